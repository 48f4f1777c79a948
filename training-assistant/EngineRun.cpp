/*
 * Starts the engine as a child process, waits for it within a time limit, and turns its printed
 * text into distances, entries and decisions. RunEngine fills an EngineRun whose output the
 * parsing functions then take line by line, handing each line to the parsers in contracts.
 * EngineProfileOf uses the same path to learn from the banner which engine it has. EngineProblem
 * checks the path without starting anything.
 */
#include "training-assistant/EngineRun.h"

#include "contracts/EngineContract.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace training_assistant {

EngineRun RunEngine(const QString& engine, const QStringList& arguments, const QString& workingFolder, int timeLimitMs)
{
    EngineRun run;
    QProcess process;
    process.setProgram(engine);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    // Starts from the assistant's own environment, so the engine keeps variables such as PATH and
    // only TMPDIR differs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), workingFolder);
    process.setProcessEnvironment(environment);
    process.start();
    run.started = process.waitForStarted();
    // errorString has to be read while the process object still exists. The early return leaves
    // finished false and both texts empty.
    if (!run.started) {
        run.problem =
            QStringLiteral("Le programme principal '%1' n'a pas pu être lancé : %2").arg(engine, process.errorString());
        return run;
    }
    if (!process.waitForFinished(timeLimitMs)) {
        // The second wait lets the killed child really end, because a QProcess must not be
        // destroyed while its program is running.
        process.kill();
        process.waitForFinished();
        run.problem = QStringLiteral("Le programme principal '%1' n'a pas terminé à temps.").arg(engine);
    } else if (process.exitStatus() != QProcess::NormalExit) {
        // After a crash the exit code means nothing, so exitCode keeps its 0 and finished stays
        // false.
        run.problem = QStringLiteral("Le programme principal '%1' s'est arrêté brutalement.").arg(engine);
    } else {
        run.finished = true;
        run.exitCode = process.exitCode();
    }
    // Read after a timeout or a crash too, so the caller still gets what was printed before the
    // end.
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    // Status 255 is the normal end, so even 0 is reported as an error here. finished stays true:
    // the run ended by itself.
    if (run.finished && !run.EndedNormally())
        run.problem = QStringLiteral("Le programme principal a signalé une erreur (code %1).").arg(run.exitCode);
    return run;
}

// The printed lines are in the system's 8-bit encoding, as the engine wrote them.
std::optional<double> ComparisonDistance(const QString& output)
{
    for (const QString& line : output.split(u'\n')) {
        // The parser takes bytes, so the text goes back to the 8-bit encoding it was read from.
        // The first line that parses wins.
        if (const std::optional<double> distance = contracts::ParseComparisonLine(line.toLocal8Bit().toStdString()))
            return distance;
    }
    return std::nullopt;
}

QList<DictionaryDistance> DictionaryDistances(const QString& output)
{
    QList<DictionaryDistance> distances;
    for (const QString& line : output.split(u'\n')) {
        // An entry whose line has no distance is kept with NaN. Any "<" or ">" against NaN is
        // false, so callers must test for it.
        if (const auto parsed = contracts::ParseDictionaryLine(line.toLocal8Bit().toStdString()))
            distances.append({QString::fromLocal8Bit(parsed->entry), parsed->distance.value_or(qQNaN())});
    }
    return distances;
}

QStringList RecognitionLines(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(u'\n')) {
        // Trimming also removes a carriage return left at the end of a line by the split on the
        // newline.
        const QString text = line.trimmed();
        if (contracts::IsRecognitionLine(text.toLocal8Bit().toStdString()))
            lines.append(text);
    }
    return lines;
}

std::optional<contracts::EngineDecision> DecisionOf(const QString& output)
{
    for (const QString& line : output.split(u'\n')) {
        if (auto decision = contracts::ParseDecisionLine(line.trimmed().toLocal8Bit().toStdString()))
            return decision;
    }
    return std::nullopt;
}

const contracts::EngineProfile& EngineProfileOf(const QString& engine)
{
    // With no argument, every engine prints its banner and ends at once.
    QTemporaryDir scratch;
    // With no folder to run in, the engine is not started at all and the fallback profile is used.
    if (!scratch.isValid())
        return contracts::kFallbackEngine;
    const EngineRun run = RunEngine(engine, {}, scratch.path());
    return contracts::EngineProfileOfBanner(run.output.toLocal8Bit().toStdString());
}

QString EngineNamesText()
{
    QStringList names;
    for (const contracts::EngineProfile& profile : contracts::kEngineProfiles)
        names.append(QString::fromLatin1(profile.name));
    return names.join(QStringLiteral(" ou "));
}

QString EngineProblem(const QString& engine)
{
    if (engine.trimmed().isEmpty())
        return QStringLiteral("Indiquez le chemin du programme principal (%1).").arg(EngineNamesText());
    const QFileInfo info(engine);
    if (!info.exists())
        return QStringLiteral("Le programme principal '%1' est introuvable.").arg(engine);
    // A directory usually has its execute bit set, so isExecutable alone would let one through.
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("'%1' n'est pas un programme exécutable.").arg(engine);
    return {};
}

} // namespace training_assistant
