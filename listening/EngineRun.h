// Runs a recognition engine with no terminal: its standard input at its end
// (a pause for a key ends at once), its standard output kept for its
// distance lines, within a time limit. The wait lets the caller's event loop
// run once per poll, as the panel's wait does.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace listening {

// How long an engine run may take before it counts as hung: Tovik's -d on
// the sample vocabulary takes about 0.1 s, a slow board a few seconds.
inline constexpr int kEngineTimeLimitMs = 20000;

struct EngineRunRequest {
    QString program;
    QStringList arguments;
    QString workingFolder; // the engine writes its result file here
    int timeLimitMs = kEngineTimeLimitMs;
    // Checked once per poll: true ends the run at once (the engine is ended too).
    std::function<bool()> stopWaiting;
    // Where the engine keeps its temporary files (TMPDIR), empty: inherited.
    QString temporaryFolder;
    // Copy the engine's standard output to ours once it has ended (the
    // panel's console shows it; marlo-listen's standard output is its events).
    bool echoOutput = false;
};

enum class EngineEnd {
    Finished, // ended by itself (any exit code)
    NotStarted, // the program could not be started
    Crashed, // ended by a signal
    TimedOut, // ended by us after the time limit
    Stopped, // ended by us because stopWaiting said so
};

struct EngineRunResult {
    EngineEnd end = EngineEnd::NotStarted;
    int exitCode = 0;
    std::string output; // its standard output
};

EngineRunResult RunEngine(const EngineRunRequest& request);

// The best and next best distances of a dictionary run's lines (an engine
// prints one line per entry); nullopt members when the output has none.
struct EngineDistances {
    std::optional<double> best;
    std::optional<double> margin; // next best minus best, with two entries or more
};
EngineDistances DistancesOfOutput(const std::string& output);

} // namespace listening
