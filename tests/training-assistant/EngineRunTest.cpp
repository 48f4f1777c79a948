// The engine started from an argument vector, its output read.
#include "training-assistant/EngineRun.h"

#include "tests/training-assistant/TrainingTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace training_assistant;

namespace {

// Features come first: both recordings must be turned into .mfc files before the -c run can
// compare them, and a failure in either MakeFeatures stops the test there, so a wrong distance
// cannot be confused with a missing input.
TEST(EngineRun, AComparisonGivesTheEnginesDistance)
{
    QTemporaryDir folder;
    const QString avance = folder.filePath("avance.mfc");
    const QString slow = folder.filePath("avance-slow.mfc");
    ASSERT_TRUE(MakeFeatures(SamplePath("references/avance.wav"), avance));
    ASSERT_TRUE(MakeFeatures(SamplePath("tests/avance-slow.wav"), slow));
    const EngineRun run = RunEngine(TovikPath(), {avance, slow, "-c"}, folder.path());
    ASSERT_TRUE(run.EndedNormally()) << run.problem.toStdString();
    const std::optional<double> distance = ComparisonDistance(run.output);
    // Asserted rather than expected, because the next line dereferences the optional and that is
    // undefined when no distance was found in the output.
    ASSERT_TRUE(distance);
    EXPECT_NEAR(*distance, 0.12517, 1e-5);
}

// Two kinds of failure are kept apart: an engine that ran and exited with 1, and a program that
// could not be started at all. Both must leave a text in problem.
TEST(EngineRun, AFailedRunEndsAtOnceAndSaysSo)
{
    QTemporaryDir folder;
    // On an error the engine waits for a key: the empty input answers it.
    const EngineRun refused = RunEngine(TovikPath(), {folder.filePath("missing.wav"), "x.mfc", "-s"}, folder.path());
    // finished only tells that the process came to its end, not that it succeeded: here it is true
    // while EndedNormally() is false, the exit code being 1.
    EXPECT_TRUE(refused.finished);
    EXPECT_FALSE(refused.EndedNormally());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_FALSE(refused.problem.isEmpty());

    // Nothing in this test puts a Tovik into the temporary folder, so this path names no program
    // and started stays false.
    const EngineRun missing = RunEngine(folder.filePath("Tovik"), {"-c"}, folder.path());
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.problem.isEmpty());
    // EngineProblem judges a path without any arguments, and an empty answer means nothing is
    // wrong with it. A missing file, a folder and an empty path each give a text; the real engine
    // gives none.
    EXPECT_FALSE(EngineProblem(folder.filePath("Tovik")).isEmpty());
    EXPECT_FALSE(EngineProblem(folder.path()).isEmpty()) << "a folder is no program";
    EXPECT_FALSE(EngineProblem("").isEmpty());
    EXPECT_TRUE(EngineProblem(TovikPath()).isEmpty());
}

TEST(EngineRun, ADictionaryRunWritesItsTemporaryFilesInItsOwnFolder)
{
    QTemporaryDir folder;
    const QString features = folder.filePath("avance.mfc");
    ASSERT_TRUE(MakeFeatures(SamplePath("references/avance.wav"), features));
    // The dictionary holds one reference path per line, ended by CR LF and in the local 8-bit
    // encoding. A single entry means a single distance to expect below.
    WriteWhole(folder.filePath("dictionnaire.txt"), features.toLocal8Bit() + "\r\n");
    const EngineRun run = RunEngine(
        TovikPath(), {SamplePath("tests/avance-m3.wav"), folder.filePath("dictionnaire.txt"), "-d"}, folder.path());
    ASSERT_TRUE(run.EndedNormally()) << run.output.toStdString();
    // The engine's private folder for tmp.mfc lived in this folder and is gone.
    EXPECT_TRUE(QDir(folder.path()).entryList({"tovik-*", "tmp.mfc"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // The result file appears in the folder given to RunEngine and holds the bare word without a
    // line end: avance.mfc is reported as "avance".
    EXPECT_EQ(ReadWhole(folder.filePath("output.txt")), "avance");
    const QList<DictionaryDistance> distances = DictionaryDistances(run.output);
    ASSERT_EQ(distances.size(), 1);
    // Unlike the result file, the parsed entry keeps the full path exactly as the dictionary
    // spelled it.
    EXPECT_EQ(distances[0].entry, features);
    EXPECT_NEAR(distances[0].distance, 0.23211, 1e-5);
    EXPECT_EQ(RecognitionLines(run.output),
              (QStringList {"Fichier " + features + ": Resultat DTW: 0.23211",
                            "File recognized: 'avance' - DTW value: 0.23211"}));
}

// Oreille's -d run: its decision line is read as such, and neither taken
// for a distance nor shown among the lines a user reads.
TEST(EngineRun, OreillesDecisionLineIsReadApartFromTheDistances)
{
    QTemporaryDir folder;
    QByteArray dictionary;
    // One reference per word, each made by its own -s run. A path joins the dictionary only after
    // its run ended normally, so all three entries exist when the -d run reads them.
    for (const char* word : {"avance", "recule", "stop"}) {
        const QString reference = folder.filePath(QString(word) + ".1.ref");
        const EngineRun made = RunEngine(
            OREILLE_PATH, {SamplePath(QString("references/") + word + ".wav"), reference, "-s"}, folder.path());
        ASSERT_TRUE(made.EndedNormally()) << made.output.toStdString();
        dictionary += reference.toLocal8Bit() + "\r\n";
    }
    WriteWhole(folder.filePath("dictionnaire.txt"), dictionary);
    const EngineRun run = RunEngine(
        OREILLE_PATH, {SamplePath("tests/avance-m3.wav"), folder.filePath("dictionnaire.txt"), "-d"}, folder.path());
    ASSERT_TRUE(run.EndedNormally()) << run.output.toStdString();
    EXPECT_EQ(DictionaryDistances(run.output).size(), 3);
    const QStringList shown = RecognitionLines(run.output);
    // Four lines are shown: one for each of the three references, then the verdict. If the
    // decision line slipped through there would be five, and last() might no longer be the
    // verdict.
    ASSERT_EQ(shown.size(), 4) << run.output.toStdString();
    EXPECT_TRUE(shown.last().startsWith("File recognized: 'avance'"));
    const std::optional<contracts::EngineDecision> decision = DecisionOf(run.output);
    ASSERT_TRUE(decision) << run.output.toStdString();
    EXPECT_TRUE(decision->accepted);
    EXPECT_EQ(decision->word, "avance");
    // An accepted word lies at or under its threshold; equality still counts as accepted.
    EXPECT_LE(decision->distance, decision->threshold);
    // A Tovik run on a dictionary that does not exist yields no decision, and the reader must then
    // return an empty optional, not a default decision.
    EXPECT_FALSE(DecisionOf(RunTovik({SamplePath("tests/avance-m3.wav"), "missing.txt", "-d"}, folder.path()).output));
}

} // namespace
