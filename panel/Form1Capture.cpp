// Audio capture and the capture report: the handlers of Frame1's buttons and
// of cmdStats, the capture status line of every timer tick and the closing
// of the capture device at shut-down. Built with the capture layer; until
// then they do nothing.
#include "Form1.h"

void Form1::cmdRecord_Click() {}

void Form1::cmdStop_Click() {}

void Form1::cmdPlay_Click() {}

void Form1::cmdSave_Click() {}

void Form1::cmdStats_Click() {}

// First half of the timer tick: Label1 shows the capture device's mode.
void Form1::RefreshCaptureStatus() {}

// First step of the shut-down: the capture device is closed.
void Form1::CloseCaptureDevice() {}
