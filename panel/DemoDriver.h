#pragma once
// Drives the panel's window as a user at a microphone would: Record, say a
// word (a recording played into the sound server's default sink, which the
// default input hears when it is a null sink's monitor), Stop, Save as. Used
// by the headless demonstration and the end-to-end tests.

#include "panel/Form1.h"

#include <QString>
#include <QStringList>

namespace panel {

// Lets the window handle its events for that long.
void RunEventsFor(int milliseconds);

// Plays a WAV file into the default sink with paplay and waits for its end,
// the window's events going on meanwhile. False, with the reason, when it
// cannot be played.
bool PlayIntoSink(const QString& wav, QString* error = nullptr);

// Record, the word played into the microphone, Stop (which runs the
// recognition cycle when recognition mode is ticked).
bool SayIntoMicrophone(Form1& form, const QString& wav, QString* error = nullptr);

// Reference recordings made the way a user makes them: for each word, the
// recording `sourceFolder/WORD.wav` said into the microphone with
// recognition mode off, saved with Save as to `targetFolder/WORD.wav`, its
// feature file made with `engine WORD.wav WORD.mfc -s`; then
// `targetFolder/dictionary.txt` lists the feature files. Returns the
// dictionary's path, empty (with the reason) on failure.
QString RecordReferences(Form1& form, const QString& engine, const QString& sourceFolder, const QStringList& words,
                         const QString& targetFolder, QString* error = nullptr);

} // namespace panel
