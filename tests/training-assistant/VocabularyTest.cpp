// The words, the bytes and the two files the panel and the engine read.
#include "training-assistant/Vocabulary.h"

#include "desktop-common/TextConventions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sstream>

#include <sys/stat.h>

using namespace training_assistant;

namespace {

// WordProblem answers with the reason for a refusal and with an empty text for a usable word, so
// `taken` is checked against isEmpty().
TEST(Vocabulary, WordsThatCanNameAReference)
{
    struct Case {
        const char* word;
        bool taken;
    };
    const Case cases[] = {
        {"avance", true},
        {"Arrête", true},
        {"tourne-droite", true},
        {"mot_2", true},
        {"", false},
        {"deux mots", false},
        {"stop.v2", false},
        {"ref/go", false},
        {"ref\\go", false},
        {"tab\tmot", false},
        {"\"go\"", false},
        {"go*", false},
        {"RECULE", false /* differs from recule by letter case only */},
    };
    for (const Case& c : cases) {
        // The second argument holds the words already in the vocabulary; of these cases only
        // RECULE collides with it.
        const QString problem = WordProblem(QString::fromUtf8(c.word), {QStringLiteral("recule")});
        EXPECT_EQ(problem.isEmpty(), c.taken) << c.word << ": " << problem.toStdString();
    }
    // Both sides of the length limit: exactly kLongestWord letters pass, one more is refused.
    EXPECT_TRUE(WordProblem(QString(kLongestWord, u'a'), {}).isEmpty());
    EXPECT_FALSE(WordProblem(QString(kLongestWord + 1, u'a'), {}).isEmpty());
}

TEST(Vocabulary, ValueTextsAreBytesAsThePanelReadsThem)
{
    struct Case {
        const char* text;
        std::optional<int> byte;
    };
    // Outer blanks, a plus sign and &H in either letter case are accepted. The range ends at 255:
    // &HFF would fit, while &H100 is 256 and gives no byte. A number followed by letters is
    // refused whole, not cut at the first letter.
    const Case cases[] = {
        {"5", 5},    {"0", 0},    {"255", 255}, {"&H0A", 10}, {"&hff", 255},  {" 12 ", 12},
        {"+7", 7},   {"256", {}}, {"300", {}},  {"-1", {}},   {"&HFFFF", {}}, {"&H100", {}},
        {"abc", {}}, {"", {}},    {"2.5", {}},  {"0x10", {}}, {"12abc", {}},  {"&H", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByteOfValueText(QString::fromUtf8(c.text)), c.byte) << '"' << c.text << '"';
}

// The result lists positions in the input, not words. In the first case AV (3) begins avance (2),
// which begins avancer (0), so they come out as 3, 2, 0, and the unrelated stop (1) follows.
TEST(Vocabulary, AShorterWordGoesBeforeTheLongerWordsItBegins)
{
    // The panel takes the first line that begins with the recognised word.
    EXPECT_EQ(VoiceCommandOrder({"avancer", "stop", "avance", "AV"}), (QList<int> {3, 2, 0, 1}));
    // No word begins another here, so the input order is kept.
    EXPECT_EQ(VoiceCommandOrder({"gauche", "droite", "stop"}), (QList<int> {0, 1, 2}));
    // Letter case is ignored: Stop begins stops and moves ahead of it.
    EXPECT_EQ(VoiceCommandOrder({"stops", "Stop"}), (QList<int> {1, 0}));
    EXPECT_EQ(VoiceCommandOrder({}), QList<int> {});
}

TEST(Vocabulary, FilesAreWrittenWithCrLf)
{
    const QList<VocabularyWord> words = {{"avancer", "&H0A"}, {"avance", " 5 "}, {"stop", "0"}};
    // The writer applies the shorter-word-first order itself and trims the blanks around a value,
    // but keeps the notation: &H0A is not turned into 10.
    EXPECT_EQ(VoiceCommandFileText(words), QByteArray("avance 5\r\navancer &H0A\r\nstop 0\r\n"));
    EXPECT_EQ(DictionaryText({"/v/avance.mfc", "/v/stop.mfc"}), QByteArray("/v/avance.mfc\r\n/v/stop.mfc\r\n"));
    EXPECT_EQ(DictionaryText({}), QByteArray());
}

TEST(Vocabulary, AnExistingVoiceCommandFileIsReadBack)
{
    // One input covers a tab as separator, an empty line, a word without a value and a last line
    // without a line end.
    std::istringstream file("avance 5\r\nrecule\t&H0A\r\n\r\nstop\r\nstop.v2 3\r\nAVANCE 9\r\ngauche 6");
    const VoiceCommandFileContent content = ReadVoiceCommandFile(file);
    ASSERT_EQ(content.words.size(), 4);
    EXPECT_EQ(content.words[0].word, "avance");
    EXPECT_EQ(content.words[0].valueText, "5");
    EXPECT_EQ(content.words[1].word, "recule");
    EXPECT_EQ(content.words[1].valueText, "&H0A");
    EXPECT_EQ(content.words[2].word, "stop");
    // A word alone on its line is kept with an empty value rather than refused.
    EXPECT_EQ(content.words[2].valueText, "");
    EXPECT_EQ(content.words[3].word, "gauche");
    // A word that cannot name a reference and a second AVANCE are set aside, with why.
    ASSERT_EQ(content.refusedLines.size(), 2);
    // Only the beginning is compared, because the reason follows the refused line.
    EXPECT_TRUE(content.refusedLines[0].startsWith("stop.v2 3"));
    EXPECT_TRUE(content.refusedLines[1].startsWith("AVANCE 9"));
}

// A line beyond the line-length bound ends the reading there, and says so:
// the words before it stay.
TEST(Vocabulary, AnOverlongLineStopsTheReadingAndIsReported)
{
    // The middle line is one character over the limit; stop, though well formed, must not be read
    // after it.
    std::istringstream file("avance 5\r\n" + std::string(kMaxTextLineLength + 1, 'x') + "\r\nstop 0\r\n");
    const VoiceCommandFileContent content = ReadVoiceCommandFile(file);
    ASSERT_EQ(content.words.size(), 1);
    EXPECT_EQ(content.words[0].word, "avance");
    ASSERT_EQ(content.refusedLines.size(), 1);
    EXPECT_TRUE(content.refusedLines[0].contains(QStringLiteral("trop longue")))
        << content.refusedLines[0].toStdString();
}

TEST(Vocabulary, TheFolderMustFitTheEnginesDictionary)
{
    EXPECT_TRUE(FolderProblem("/home/robot/vocabulaire").isEmpty());
    EXPECT_FALSE(FolderProblem("/home/robot/mes mots").isEmpty());
    EXPECT_FALSE(FolderProblem("/home/robot/tab\there").isEmpty());
    // The longest path must fit in 255 characters: slash, folder name, slash, longest word and the
    // four of ".mfc". The 255 - 1 - 1 - kLongestWord - 4 letters used here bring it to exactly
    // 255; the next check has one letter more and reaches 256.
    EXPECT_TRUE(FolderProblem("/" + QString(255 - 1 - 1 - kLongestWord - 4, u'd')).isEmpty());
    EXPECT_FALSE(FolderProblem("/" + QString(255 - 1 - kLongestWord - 4, u'd')).isEmpty());
}

TEST(Vocabulary, TheFolderMustBeWritableByTheUserAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path());
    EXPECT_TRUE(FolderProblem(folder.path()).isEmpty());
    // Each mode lets the group or everyone write. The sticky bit in 01777 makes no difference, and
    // 0730 is refused although the group cannot list the folder.
    for (const mode_t mode : {01777, 0777, 0775, 0730}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(path.constData(), mode), 0);
        EXPECT_TRUE(FolderProblem(folder.path()).contains("n'est pas à vous seul"));
    }
    // Others may read and enter the folder; only their right to write matters.
    ASSERT_EQ(chmod(path.constData(), 0755), 0);
    EXPECT_TRUE(FolderProblem(folder.path()).isEmpty());
    EXPECT_TRUE(FolderProblem(folder.filePath("not-yet-made")).isEmpty()); // not there yet
}

} // namespace
