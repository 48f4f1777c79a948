/*
 * Runs an engine program as a child process and works out the best distances from the text it
 * printed. RunEngine polls the process, letting the caller's events run between polls, until the
 * process ends, the caller asks to stop or the time limit passes. Its output is kept only when it
 * ended without being told to, and DistancesOfOutput can then read that text; the two share no
 * state.
 */
#include "listening/EngineRun.h"

#include "contracts/EngineContract.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <sstream>

namespace listening {

namespace {

constexpr int kPollMs = 100;
// How long an engine asked to end may take before it is killed.
constexpr int kTerminateGraceMs = 300;

// Returns only once the process is gone: asked first, then killed if it is still there after the
// grace time.
void EndProcess(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(kTerminateGraceMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

} // namespace

EngineRunResult RunEngine(const EngineRunRequest& request)
{
    EngineRunResult result;
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingFolder.isEmpty())
        process.setWorkingDirectory(request.workingFolder);
    if (!request.temporaryFolder.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), request.temporaryFolder);
        process.setProcessEnvironment(environment);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    // The result still says NotStarted here, its default.
    if (!process.waitForStarted(-1))
        return result;

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The wait also returns false for a process that had already ended, as can happen during
        // processEvents below; the state check ends the loop then.
        if (process.waitForFinished(kPollMs) || process.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
        // Checked before the time limit, so a run that meets both counts as stopped.
        if (request.stopWaiting && request.stopWaiting()) {
            EndProcess(process);
            result.end = EngineEnd::Stopped;
            return result;
        }
        if (clock.elapsed() > request.timeLimitMs) {
            EndProcess(process);
            result.end = EngineEnd::TimedOut;
            return result;
        }
    }
    result.output = process.readAllStandardOutput().toStdString();
    if (request.echoOutput && !result.output.empty()) {
        std::fwrite(result.output.data(), 1, result.output.size(), stdout);
        std::fflush(stdout);
    }
    result.exitCode = process.exitCode();
    result.end = process.exitStatus() == QProcess::CrashExit ? EngineEnd::Crashed : EngineEnd::Finished;
    return result;
}

EngineDistances DistancesOfOutput(const std::string& output)
{
    std::optional<double> best, next;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto entry = contracts::ParseDictionaryLine(line);
        if (!entry || !entry->distance)
            continue;
        const double distance = *entry->distance;
        // Distances 0.30, 0.21, 0.29 give best 0.30, then best 0.21 with next 0.30, then next
        // 0.29: margin 0.08. An equal best goes to `next`, so a tie gives margin 0.
        if (!best || distance < *best) {
            next = best;
            best = distance;
        } else if (!next || distance < *next) {
            next = distance;
        }
    }
    EngineDistances distances {best, std::nullopt};
    if (best && next)
        distances.margin = *next - *best;
    return distances;
}

} // namespace listening
