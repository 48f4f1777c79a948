// Runs a recognition engine as a child process from an argument vector
// (never through a shell), with an empty standard input so that the key the
// engine waits for after an error is answered at once by the end of input,
// and reads what it printed.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "contracts/EngineContract.h"
#include "contracts/EngineProfiles.h"

namespace training_assistant {

struct EngineRun {
    bool started = false;
    bool finished = false; // false: could not start, crashed or ran past the time limit
    int exitCode = 0;
    QString output; // standard output
    QString errors; // standard error
    QString problem; // why the run did not end normally, in French; empty when it did

    // The engine's normal end is result code -1, exit status 255.
    bool EndedNormally() const { return finished && exitCode == 255; }
};

// Long enough for any word, short enough that a hung engine cannot hold the
// window for ever.
inline constexpr int kEngineTimeLimitMs = 30000;

// Runs `engine` with `arguments` in `workingFolder`, whose path also becomes
// the engine's temporary-files folder (TMPDIR), so the temporary feature file
// of a -d run is the assistant's own and never the panel's.
EngineRun RunEngine(const QString& engine, const QStringList& arguments, const QString& workingFolder,
                    int timeLimitMs = kEngineTimeLimitMs);

// The distance of a -c run: its "Resultat DTW: " line.
std::optional<double> ComparisonDistance(const QString& output);

struct DictionaryDistance {
    QString entry;
    double distance = 0;
};

// The "Fichier ENTRY: Resultat DTW: D" lines of a -d run, in order.
QList<DictionaryDistance> DictionaryDistances(const QString& output);

// The lines of a -d run that a user reads: every distance line and the
// verdict ("File recognized: ..." or "No file recognized!").
QStringList RecognitionLines(const QString& output);

// The decision line of a -d run (Oreille prints one; Tovik none).
std::optional<contracts::EngineDecision> DecisionOf(const QString& output);

// Which engine `engine` is, by the banner it prints (contracts/EngineProfiles.h).
const contracts::EngineProfile& EngineProfileOf(const QString& engine);

// The engines' names as the captions list them: "A ou B".
QString EngineNamesText();

// Why `engine` cannot be run, in French; empty when it can.
QString EngineProblem(const QString& engine);

} // namespace training_assistant
