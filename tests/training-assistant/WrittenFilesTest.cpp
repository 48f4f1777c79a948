// A file is replaced without asking only when it is missing or still holds
// what the assistant wrote.
#include "training-assistant/WrittenFiles.h"

#include "tests/training-assistant/TrainingTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace training_assistant;

namespace {

// One path goes through its states in order, so each expectation rests on the step before it.
// Nothing here creates the subfolder "etat", so the record has to make its own folder when it is
// stored.
TEST(WrittenFiles, OnlyTheAssistantsOwnUnchangedFilesAreReplacedWithoutAsking)
{
    QTemporaryDir folder;
    const QString record = folder.filePath("etat/fichiers.txt");
    const QString path = folder.filePath("commandes.txt");
    WrittenFiles written(record);

    EXPECT_TRUE(written.MayReplaceWithoutAsking(path)) << "a missing file";
    WriteWhole(path, "avance 5\r\n");
    EXPECT_FALSE(written.MayReplaceWithoutAsking(path)) << "someone else's file";
    written.Remember(path);
    EXPECT_TRUE(written.MayReplaceWithoutAsking(path));
    // A second object on the same record file knows nothing but what reached the disk, so an entry
    // kept in memory alone would fail here.
    EXPECT_TRUE(WrittenFiles(record).MayReplaceWithoutAsking(path)) << "the record is kept for the next start";

    // The new content has the same length as the old, 10 bytes, so a comparison by size alone
    // would miss the edit.
    WriteWhole(path, "avance 6\r\n");
    EXPECT_FALSE(written.MayReplaceWithoutAsking(path)) << "edited since the assistant wrote it";
    // Remembered again first, so that the refusal below can come from Forget and not from the
    // edit.
    written.Remember(path);
    written.Forget(path);
    EXPECT_FALSE(written.MayReplaceWithoutAsking(path));
}

TEST(WrittenFiles, ADirectoryInTheWayIsNeverReplaced)
{
    QTemporaryDir folder;
    WrittenFiles written(folder.filePath("fichiers.txt"));
    // Without the directory the path would simply be missing, a case that may be replaced, hence
    // the ASSERT.
    ASSERT_TRUE(QDir(folder.path()).mkdir("config.ini"));
    EXPECT_FALSE(written.MayReplaceWithoutAsking(folder.filePath("config.ini")));
}

} // namespace
