/*
 * Cuts recorded talk into utterances, runs a list of trials through the recognition engine at each
 * strictness level, and picks a level from the counted mistakes. TalkUtterances trains the
 * endpointer on the room's sound before it feeds the talk. RunTrialsAtEveryLevel prepares one
 * folder per level, with a strictness file and dictionaries, then adds each engine decision to
 * that level's counts. ChosenStrictness reads the finished table. The table is indexed from the
 * lowest level, so code that reads it subtracts kMinStrictness first.
 */
#include "training-assistant/Calibration.h"

#include "contracts/LittleEndian.h"
#include "endpointer/Endpointer.h"
#include "platform/capture/CaptureWav.h"
#include "training-assistant/Vocabulary.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <vector>

namespace training_assistant {

namespace {

std::vector<std::int16_t> Samples(const QByteArray& bytes)
{
    return contracts::SamplesOfLeBytes(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size()));
}

QByteArray Bytes(std::span<const std::int16_t> samples)
{
    // Two bytes per sample, so 3 samples need 6 bytes. The array gets its full size here because
    // the next call writes straight into its storage.
    QByteArray bytes(static_cast<qsizetype>(2 * samples.size()), '\0');
    contracts::WriteSamplesAsLeBytes(samples.data(), samples.size(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

bool WriteWhole(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // The write goes through a buffer, so a full disk may show up at the flush; true means that
    // all three steps succeeded. An existing file is emptied first.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size()
        && file.flush();
}

// The dictionaries of one level's folder: the whole one, and one without
// each left-out take.
struct LevelFolder {
    QString path;
    QString dictionary;
    QHash<QString, QString> without; // left-out reference -> its dictionary
};

std::optional<LevelFolder> MakeLevelFolder(const QString& workFolder, int level, const QStringList& references,
                                           const QList<CalibrationTrial>& trials)
{
    LevelFolder folder;
    folder.path = workFolder + "/niveau-" + QString::number(level);
    // The strictness file is written into the level's own folder, beside the dictionaries, so the
    // levels never share one.
    if (!QDir().mkpath(folder.path)
        || !contracts::WriteStrictnessFile(
            QFile::encodeName(folder.path + "/" + contracts::kStrictnessFileName).toStdString(), level))
        return std::nullopt;
    folder.dictionary = folder.path + "/dictionnaire.txt";
    if (!WriteWhole(folder.dictionary, DictionaryText(references)))
        return std::nullopt;
    for (const CalibrationTrial& trial : trials) {
        // Trials without a left-out reference use the whole dictionary. Several trials that leave
        // out the same reference share one file.
        if (trial.leaveOut.isEmpty() || folder.without.contains(trial.leaveOut))
            continue;
        QStringList others = references;
        // removeAll takes out each equal entry, so a reference listed twice cannot stay in and
        // match its own take.
        others.removeAll(trial.leaveOut);
        // The number comes from the map's size before the insert below: the first file is
        // sans-1.txt, the next sans-2.txt. A skipped trial uses up no number.
        const QString path = folder.path + "/sans-" + QString::number(folder.without.size() + 1) + ".txt";
        if (!WriteWhole(path, DictionaryText(others)))
            return std::nullopt;
        folder.without.insert(trial.leaveOut, path);
    }
    return folder;
}

} // namespace

QList<QByteArray> TalkUtterances(const QByteArray& room, const QByteArray& talk)
{
    endpointer::Endpointer cutter;
    QList<QByteArray> utterances;
    const auto keep = [&utterances](const endpointer::Utterance& utterance) {
        utterances.append(Bytes(utterance.samples));
    };
    // The room's sound sets the floor; whatever it held is forgotten, not the floor.
    cutter.Feed(Samples(room), [](const endpointer::Utterance&) {});
    cutter.Drop();
    cutter.Feed(Samples(talk), keep);
    // Finish gets the same callback as the talk, so an utterance handed over at the end of the
    // input joins the list after the others.
    cutter.Finish(keep);
    return utterances;
}

std::optional<LevelTable> RunTrialsAtEveryLevel(const QString& engine, const QStringList& references,
                                                const QList<CalibrationTrial>& trials, const QString& workFolder,
                                                const std::function<bool(int, int)>& progress, QString* problem)
{
    // The braces start the counts of each level at zero.
    LevelTable table {};
    const int total = kStrictnessLevels * static_cast<int>(trials.size());
    int done = 0;
    for (int level = contracts::kMinStrictness; level <= contracts::kMaxStrictness; ++level) {
        const std::optional<LevelFolder> folder = MakeLevelFolder(workFolder, level, references, trials);
        if (!folder) {
            *problem = QStringLiteral("Impossible d'écrire dans le dossier de travail '%1'.").arg(workFolder);
            return std::nullopt;
        }
        LevelCounts& counts = table[static_cast<std::size_t>(level - contracts::kMinStrictness)];
        for (const CalibrationTrial& trial : trials) {
            const QString dictionary =
                trial.leaveOut.isEmpty() ? folder->dictionary : folder->without.value(trial.leaveOut);
            const EngineRun run = RunEngine(engine, {trial.recording, dictionary, QStringLiteral("-d")}, folder->path);
            const std::optional<contracts::EngineDecision> decision = DecisionOf(run.output);
            // The exit code is not looked at: a run counts when it finished and printed a
            // decision. One failure gives up the whole table, since levels judged on different
            // numbers of trials could not be compared. The message ends with the last two lines
            // the engine printed.
            if (!run.finished || !decision) {
                *problem = QStringLiteral("Le moteur n'a pas pu juger '%1'. %2\n%3")
                               .arg(trial.recording, run.problem, run.output.trimmed().section(u'\n', -2));
                return std::nullopt;
            }
            // An empty ownWord marks a piece of talk, where being accepted is the mistake. For a
            // take, both a refusal and an acceptance as another word count as 1; only its own word
            // counts as 0.
            if (trial.ownWord.isEmpty())
                counts.talkAccepted += decision->accepted ? 1 : 0;
            else
                counts.takesRefused +=
                    decision->accepted && QString::fromLocal8Bit(decision->word) == trial.ownWord ? 0 : 1;
            // A stop asked for by the callback leaves *problem untouched, which lets the caller
            // tell it from a failure.
            if (!progress(++done, total))
                return std::nullopt;
        }
    }
    return table;
}

bool StrictnessMeetsBoth(const LevelTable& table, int level)
{
    const LevelCounts& counts = table[static_cast<std::size_t>(level - contracts::kMinStrictness)];
    return counts.talkAccepted == 0 && counts.takesRefused == 0;
}

int ChosenStrictness(const LevelTable& table)
{
    // Going upwards and returning at the first match gives the lowest level that has no mistake of
    // either kind.
    for (int level = contracts::kMinStrictness; level <= contracts::kMaxStrictness; ++level)
        if (StrictnessMeetsBoth(table, level))
            return level;
    // The search starts at the strictest level and goes down, and the strict "<" keeps the current
    // choice on a tie. With totals 3, 2, 2 from loosest to strictest, the strictest is chosen.
    int chosen = contracts::kMaxStrictness;
    for (int level = contracts::kMaxStrictness; level >= contracts::kMinStrictness; --level) {
        const LevelCounts& counts = table[static_cast<std::size_t>(level - contracts::kMinStrictness)];
        const LevelCounts& best = table[static_cast<std::size_t>(chosen - contracts::kMinStrictness)];
        if (counts.talkAccepted + counts.takesRefused < best.talkAccepted + best.takesRefused)
            chosen = level;
    }
    return chosen;
}

} // namespace training_assistant
