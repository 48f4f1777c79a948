#pragma once
// How loud the capture is while it records, for a level meter. Read-only: it
// looks at the samples the device has just pulled in from its input and never
// opens an input of its own.
#include <QByteArrayView>

// The device calls this with its whole sound each time new samples arrived,
// newFrom being where they start (16-bit mono samples, little-endian).
void CaptureLevel_Observe(QByteArrayView sound, qsizetype newFrom);

// The loudest sample magnitude heard since the previous call, 0 to 32768;
// 0 when nothing came in meanwhile.
int CaptureLevel_TakePeak();
