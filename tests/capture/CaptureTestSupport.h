#pragma once
// Helpers of the capture tests: sending commands, reading WAV files back,
// running the event loop while sound flows, comparing sounds.
#include "platform/capture/CaptureCommands.h"
#include "tests/support/RunEvents.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct CaptureReply {
    int result;
    std::string text;
};

// The command texts' device the tests share; closed with the application.
capture::CaptureCommands& Commands();

// Sends a command with a 255-character buffer, as the panel's queries do.
CaptureReply Send(const std::string& command);

// The panel's Record: close all, open, seek, the three settings, record.
// Empty when every command succeeded, else the first one that failed.
std::string SendRecordSequence();

struct WavFileContent {
    QByteArray bytes; // the whole file
    std::vector<std::int16_t> samples; // the data chunk of a canonical file
};

WavFileContent ReadWholeFile(const QString& path);

// Empty when bytes are a canonical 44-byte-header WAV, mono, 22050 Hz, 16-bit
// PCM, whose sizes match the file; else what is wrong.
std::string CanonicalWavProblem(const QByteArray& bytes);

std::vector<std::int16_t> SamplesOf(const QByteArray& pcm);
QByteArray PcmOf(const std::vector<std::int16_t>& samples);

using testsupport::RunEventsFor;

// The best normalised correlation of word with any stretch of recording,
// searching around the first loud sample of each so that a lead-in of
// silence in the recording does not matter.
double BestCorrelation(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& word);

// Where piece sounds in recording: the starts of the stretches whose
// normalised correlation with piece exceeds threshold, at least one piece
// length apart.
std::vector<std::size_t> PlacesOf(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& piece,
                                  double threshold);

// The samples of sound from its first loud one on, at most count of them.
std::vector<std::int16_t> FromOnset(const std::vector<std::int16_t>& sound, std::size_t count);

// Path of a file in the test sources folder.
QString TestSourcePath(const char* name);
