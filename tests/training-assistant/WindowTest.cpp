// The window headless, without a sound server: the table, the files it
// rewrites, the questions before touching files it did not write, the
// similar-word warning over references the engine made, the panel's
// configuration and the refusals.
#include "tests/training-assistant/TrainingTestSupport.h"

#include "training-assistant/EngineRun.h"
#include "desktop-common/TextConventions.h"
#include "panel/PanelFiles.h"
#include "tests/support/AnotherUser.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace training_assistant;

namespace {

// Adds to the shared fixture what these tests repeat: placing a word's two reference files and
// reading a table row as one text. Files placed this way are unknown to the assistant, so
// replacing or removing them makes it ask.
class WindowTest : public AssistantTest {
protected:
    // A reference made by the engine from a bundled recording, as a user
    // could have made by hand (not written by the assistant).
    void PutReference(const QString& word, const QString& recording)
    {
        // The features and the recording carry the word's name, since the window finds a word's
        // files by that name. Call this before OpenWindow, so that the references are there when
        // the folder is read.
        ASSERT_TRUE(MakeFeatures(SamplePath(recording), InFolder(word + ".mfc")));
        ASSERT_TRUE(QFile::copy(SamplePath(recording), InFolder(word + ".wav")));
    }
    // The word, its value, its byte and its reference state.
    QString Row(int row) const
    {
        // Reads columns 0 to 3 only; column 4, the nearest other word, has its own checks. The
        // item pointers are used unchecked, so the row must exist.
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells.append(form->GridWords->item(row, column)->text());
        return cells.join(u'|');
    }
};

TEST_F(WindowTest, WordsAddedAndEditedRewriteTheVoiceCommandFile)
{
    OpenWindow();
    AddWord("avance", "5");
    AddWord("recule", "&H0A");
    AddWord("avancer", "&HFF");
    ASSERT_EQ(form->GridWords->rowCount(), 3);
    // The value stays as typed in the second column, while the third shows its byte: &H0A is 10.
    EXPECT_EQ(Row(1), "recule|&H0A|10|à enregistrer");
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), "avance 5\r\nrecule &H0A\r\navancer &HFF\r\n");
    EXPECT_EQ(ReadWhole(InFolder("dictionnaire.txt")), "") << "no word has a reference yet";

    // The edit buttons act on the selected row, so a row is selected before each group of edits.
    // Setting the value and renaming are separate steps, each reading its own text box.
    form->SelectWord(0);
    form->TextValue->setText("7");
    form->cmdSetValue_Click();
    form->TextWord->setText("marche");
    form->cmdRename_Click();
    EXPECT_EQ(Row(0), "marche|7|7|à enregistrer");
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), "marche 7\r\nrecule &H0A\r\navancer &HFF\r\n");

    form->SelectWord(1);
    form->cmdRemove_Click();
    // One question only: recule has no reference files whose removal would need asking as well.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Supprimer le mot 'recule' et ses enregistrements ?");
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), "marche 7\r\navancer &HFF\r\n");
    EXPECT_TRUE(messages.empty()) << Messages().toStdString();

    // The next start reads the vocabulary back from its voice-command file.
    form = std::make_unique<Form1>(state.path());
    // TextFolder is not filled in this time, so the folder can only come from what the first
    // window saved in the shared state folder.
    form->Form_Load();
    EXPECT_EQ(form->Folder(), QDir(vocabulary.path()).canonicalPath()) << "the last folder is reopened";
    ASSERT_EQ(form->Words().size(), 2);
    EXPECT_EQ(form->Words()[1].word, "avancer");
    EXPECT_EQ(form->Words()[1].valueText, "&HFF");
}

TEST_F(WindowTest, RefusedEditsChangeNothing)
{
    OpenWindow();
    AddWord("avance", "5");
    // Taken after the one accepted word, so that the last check shows that no refused edit rewrote
    // the file.
    const QByteArray before = ReadWhole(InFolder("commandes.txt"));
    struct Case {
        const char* word;
        const char* value;
        const char* shown; // a piece of the message shown
    };
    // Each case breaks one rule, with the other field valid. Avance differs from the existing
    // avance by its capital only, and &HFFFF is a well-formed number but too large for a byte.
    const Case cases[] = {
        {"Avance", "1", "existe déjà"}, {"deux mots", "1", "lettres"}, {"go.v2", "1", "lettres"},     {"", "1", "vide"},
        {"recule", "256", "octet"},     {"recule", "abc", "octet"},    {"recule", "&HFFFF", "octet"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count of one below belongs to this case alone.
        messages.clear();
        AddWord(QString::fromUtf8(c.word), c.value);
        ASSERT_EQ(messages.size(), 1u) << c.word;
        EXPECT_TRUE(messages[0].text.contains(QString::fromUtf8(c.shown))) << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    }
    form->SelectWord(0);
    messages.clear();
    // The same byte range holds when the value of an existing word is changed, not only when a
    // word is added.
    form->TextValue->setText("1000");
    form->cmdSetValue_Click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(form->Words().size(), 1);
    EXPECT_EQ(form->Words()[0].valueText, "5");
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), before);
}

TEST_F(WindowTest, AFileTheAssistantDidNotWriteIsReplacedOnlyAfterAsking)
{
    // Written before the window opens, so the assistant has no record of having made either file.
    const QByteArray theirs = "avance 5\r\nstop 0\r\n";
    WriteWhole(InFolder("commandes.txt"), theirs);
    WriteWhole(InFolder("dictionnaire.txt"), "/ailleurs/avance.mfc\r\n");
    OpenWindow();
    ASSERT_EQ(form->Words().size(), 2) << "the words of the existing file";

    // Declining protects the files, not the list: recule stays in the window and is written with
    // the next accepted change.
    answer = false;
    AddWord("recule", "1");
    ASSERT_EQ(questions.size(), 2u) << "one question per file";
    EXPECT_TRUE(questions[0].text.contains(InFolder("commandes.txt")));
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), theirs);
    EXPECT_EQ(ReadWhole(InFolder("dictionnaire.txt")), "/ailleurs/avance.mfc\r\n");

    answer = true;
    AddWord("gauche", "6");
    // The two declined files are still not the assistant's, so both are asked about again: 2 + 2 =
    // 4.
    EXPECT_EQ(questions.size(), 4u);
    // The refused recule appears here along with gauche, because the file is rewritten from the
    // window's whole list.
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), "avance 5\r\nstop 0\r\nrecule 1\r\ngauche 6\r\n");

    // Now the assistant's own: replaced without a question, until someone edits it.
    AddWord("droite", "9");
    EXPECT_EQ(questions.size(), 4u);
    // Changing the content on disk is enough for the assistant to stop treating the file as its
    // own.
    WriteWhole(InFolder("commandes.txt"), "edited by hand\r\n");
    answer = false;
    AddWord("haut", "2");
    // One more question, not two: dictionnaire.txt was left alone and still counts as the
    // assistant's.
    EXPECT_EQ(questions.size(), 5u);
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), "edited by hand\r\n");
}

TEST_F(WindowTest, ReferencesFollowTheirWordAndFillTheDictionary)
{
    // Only two of the three words get a reference, so that both states show up in the table and
    // recule can be seen missing from the dictionary.
    PutReference("avance", "references/avance.wav");
    PutReference("stop", "references/stop.wav");
    WriteWhole(InFolder("commandes.txt"), "avance 5\r\nstop 0\r\nrecule 1\r\n");
    OpenWindow();
    EXPECT_EQ(Row(0), "avance|5|5|prête");
    EXPECT_EQ(Row(2), "recule|1|1|à enregistrer");

    form->SelectWord(0);
    form->TextWord->setText("marche");
    // Renaming moves both files of the word and rewrites the dictionary with the new path.
    form->cmdRename_Click();
    EXPECT_TRUE(QFile::exists(InFolder("marche.mfc")));
    EXPECT_TRUE(QFile::exists(InFolder("marche.wav")));
    EXPECT_FALSE(QFile::exists(InFolder("avance.mfc")));
    const QString folder = form->Folder();
    // Paths are built from the window's own folder, which is canonical and may be spelled
    // differently from the temporary folder's path. The recule line is absent because that word
    // has no reference.
    EXPECT_EQ(ReadWhole(InFolder("dictionnaire.txt")),
              (folder + "/marche.mfc\r\n" + folder + "/stop.mfc\r\n").toLocal8Bit());

    // The references were made by hand: removing them asks once more.
    questions.clear();
    form->SelectWord(1);
    form->cmdRemove_Click();
    // The accepted rename made the two vocabulary files the assistant's own, so they add no
    // question: 1 for the word and 2 for stop.mfc and stop.wav.
    EXPECT_EQ(questions.size(), 3u) << "the word, then each of its two files";
    EXPECT_FALSE(QFile::exists(InFolder("stop.mfc")));
    EXPECT_EQ(ReadWhole(InFolder("dictionnaire.txt")), (folder + "/marche.mfc\r\n").toLocal8Bit());

    // A file of another word's name in the way: renaming onto it asks; declined, nothing moves.
    WriteWhole(InFolder("gauche.mfc"), "not the assistant's");
    // Cleared so that the count below covers the declined rename alone.
    questions.clear();
    answer = false;
    form->SelectWord(0);
    form->TextWord->setText("gauche");
    form->cmdRename_Click();
    // Only gauche.mfc stands in the way; there is no gauche.wav, so a single question is asked.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].text.contains(InFolder("gauche.mfc")));
    // The question comes before any file is moved. Otherwise a refusal could leave the recording
    // under one name and the features under the other.
    EXPECT_EQ(form->Words()[0].word, "marche");
    EXPECT_EQ(ReadWhole(InFolder("gauche.mfc")), "not the assistant's");
    EXPECT_TRUE(QFile::exists(InFolder("marche.mfc")));
    EXPECT_TRUE(QFile::exists(InFolder("marche.wav")));
}

TEST_F(WindowTest, TwoRecordingsOfOneWordUnderTwoNamesAreFlagged)
{
    // avance and marche get two recordings of the same spoken word, while recule and stop are
    // there as words that must not be flagged.
    PutReference("avance", "references/avance.wav");
    PutReference("marche", "tests/avance-slow.wav");
    PutReference("recule", "references/recule.wav");
    PutReference("stop", "references/stop.wav");
    WriteWhole(InFolder("commandes.txt"), "avance 5\r\nmarche 6\r\nrecule 1\r\nstop 0\r\n");
    OpenWindow();
    ASSERT_EQ(form->AlikeWordPairs().size(), 1) << form->TxtAlike->toPlainText().toStdString();
    // A pair holds row positions in the word list, the lower one first: 0 is avance and 1 is
    // marche.
    EXPECT_EQ(form->AlikeWordPairs()[0].first, 0);
    EXPECT_EQ(form->AlikeWordPairs()[0].second, 1);
    // The distance is the engine's own for those two files.
    const TovikResult engine = RunTovik({InFolder("avance.mfc"), InFolder("marche.mfc"), "-c"}, vocabulary.path());
    // The value is compared unrounded, which the five decimals of the displayed text would not
    // allow. ComparisonDistance gives an optional that is read without a check, so the engine must
    // have printed a distance.
    EXPECT_NEAR(form->AlikeWordPairs()[0].distance, *ComparisonDistance(engine.output), 1e-9);
    EXPECT_EQ(form->TxtAlike->toPlainText(),
              "'avance' et 'marche' (distance 0.12517) : ces deux mots se ressemblent : choisissez un autre mot ou "
              "enregistrez-les à nouveau.");
    // Row 0 belongs to the flagged pair and row 2 does not, so their backgrounds must differ.
    EXPECT_NE(form->GridWords->item(0, 0)->background(), form->GridWords->item(2, 0)->background());

    // Each row names its nearest other word, at the engine's distance of the pair.
    const auto distance = [&](const char* a, const char* b) {
        // Runs the engine afresh for each call, which gives an expected value that does not pass
        // through the window's own comparison.
        return *ComparisonDistance(
            RunTovik({InFolder(QString(a) + ".mfc"), InFolder(QString(b) + ".mfc"), "-c"}, vocabulary.path()).output);
    };
    const QString words[] = {"avance", "marche", "recule", "stop"};
    // Works out the nearest word by trying every other word, then compares name and distance with
    // column 4.
    for (int row = 0; row < 4; ++row) {
        QString nearest;
        // Starting from infinity lets the first other word be taken whatever its distance; after
        // that only a strictly smaller one replaces it.
        double closest = qInf();
        for (const QString& other : words)
            if (other != words[row] && distance(qPrintable(words[row]), qPrintable(other)) < closest) {
                closest = distance(qPrintable(words[row]), qPrintable(other));
                nearest = other;
            }
        // The expected text has the form "marche (0.12517)", with five fixed decimals.
        EXPECT_EQ(form->GridWords->item(row, 4)->text(), nearest + " (" + QString::number(closest, 'f', 5) + ")")
            << row;
    }
    EXPECT_EQ(form->GridWords->item(0, 4)->text(), "marche (0.12517)");
    EXPECT_EQ(form->GridWords->item(1, 4)->text(), "avance (0.12517)");

    // Removing one of the two clears the warning.
    form->SelectWord(1);
    // Removing marche also asks about its two hand-made files; `answer` is still true, so all of
    // it is accepted.
    form->cmdRemove_Click();
    EXPECT_TRUE(form->AlikeWordPairs().isEmpty());
    EXPECT_EQ(form->TxtAlike->toPlainText(), "Aucun mot n'en rappelle un autre.");
    // avance still has a nearest word among those left, so the cell is checked for not naming
    // marche rather than for being empty.
    EXPECT_FALSE(form->GridWords->item(0, 4)->text().startsWith("marche")) << "the removed word is no one's nearest";
    EXPECT_FALSE(form->NearestWords().contains("marche"));
}

TEST_F(WindowTest, UseInThePanelWritesItsConfigurationAndKeepsTheAddress)
{
    PutReference("avance", "references/avance.wav");
    WriteWhole(InFolder("commandes.txt"), "avance 5\r\n");
    QTemporaryDir panel;
    // An empty file of that name is enough, as the panel is not started here.
    WriteWhole(panel.filePath("Marlo"), "");
    // Four lines to be replaced and a fifth, 278, that must survive. The letters make it plain if
    // an old line is left in place.
    WriteWhole(panel.filePath("config.ini"), "a\r\nb\r\nc\r\nd\r\n278\r\n"); // the panel's own
    OpenWindow();
    form->TextPanel->setText(panel.filePath("Marlo"));
    form->cmdUsePanel_Click();

    ASSERT_EQ(questions.size(), 2u) << "the hand-made dictionary's replacement is asked too";
    // The question about the panel's configuration comes last, after the one about the vocabulary.
    EXPECT_TRUE(questions[1].text.contains(panel.filePath("config.ini")));
    const QString folder = form->Folder();
    // The order of the lines matters: engine, dictionary, result file, voice commands, then the
    // kept 278.
    EXPECT_EQ(ReadWhole(panel.filePath("config.ini")),
              (TovikPath() + "\r\n" + folder + "/dictionnaire.txt\r\n" + folder + "/output.txt\r\n" + folder
               + "/commandes.txt\r\n278\r\n")
                  .toLocal8Bit());
    EXPECT_TRUE(QFile::exists(InFolder("output.txt"))) << "the panel checks that its result file exists";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, MessageIcon::Information);

    // Declined: the panel's file stays as it was.
    WriteWhole(panel.filePath("config.ini"), "x\r\n");
    // The content was changed by hand just before, so the configuration is no longer the one the
    // assistant wrote and needs a new answer.
    answer = false;
    form->cmdUsePanel_Click();
    EXPECT_EQ(ReadWhole(panel.filePath("config.ini")), "x\r\n");
}

TEST_F(WindowTest, UseInAnInstalledPanelWritesTheConfigurationInTheUsersFolder)
{
    PutReference("avance", "references/avance.wav");
    WriteWhole(InFolder("commandes.txt"), "avance 5\r\n");
    // An installed panel: bin/Marlo and the bundled vocabulary where it looks.
    QTemporaryDir prefix, home;
    // bin must exist first, because VOCABULARY_FROM_BIN is a path relative to it.
    QDir(prefix.path()).mkpath("bin");
    QDir(prefix.path() + "/bin").mkpath(VOCABULARY_FROM_BIN);
    WriteWhole(prefix.filePath("bin/Marlo"), "");
    WriteWhole(prefix.filePath(QStringLiteral("bin/%1/dictionary.txt").arg(VOCABULARY_FROM_BIN)), "");
    // Points the configuration folder into a temporary one, so the test leaves the real user's
    // configuration alone. It must be set before the button is pressed.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    OpenWindow();
    form->TextPanel->setText(prefix.filePath("bin/Marlo"));
    form->cmdUsePanel_Click();
    // The variable belongs to the whole process and would otherwise still be set for the tests
    // that follow.
    qunsetenv("XDG_CONFIG_HOME");

    const QString configuration = home.filePath("config/marlo/config.ini");
    const QString folder = form->Folder();
    // There was no earlier configuration to keep a line from, so the last line is the default 378.
    EXPECT_EQ(ReadWhole(configuration),
              (TovikPath() + "\r\n" + folder + "/dictionnaire.txt\r\n" + folder + "/output.txt\r\n" + folder
               + "/commandes.txt\r\n378\r\n")
                  .toLocal8Bit());
    // Nothing may be written beside the installed program, unlike in the previous test, where
    // config.ini sits next to the panel.
    EXPECT_FALSE(QFile::exists(prefix.filePath("bin/config.ini")));
}

// The panel's own first-start default holds nothing of the user's but its
// address and listening lines: it is replaced without asking, those kept. A
// default the user changed is replaced only after asking.
TEST_F(WindowTest, UseInAnInstalledPanelReplacesItsUntouchedDefaultWithoutAsking)
{
    PutReference("avance", "references/avance.wav");
    WriteWhole(InFolder("commandes.txt"), "avance 5\r\n");
    QTemporaryDir prefix, home;
    const QString bin = prefix.filePath("bin");
    const QString vocabularyFolder = QStringLiteral("%1/%2").arg(bin, VOCABULARY_FROM_BIN);
    QDir().mkpath(vocabularyFolder);
    // Empty files stand for the installed programs and vocabulary; only their names and places
    // count here.
    for (const char* file : {"Marlo", "Oreille", "Tovik"})
        WriteWhole(bin + "/" + file, "");
    for (const char* file : {"dictionary.txt", "dictionary-oreille.txt", "commandes.txt"})
        WriteWhole(vocabularyFolder + "/" + file, "");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_STATE_HOME", home.filePath("state").toLocal8Bit());
    const QString configuration = home.filePath("config/marlo/config.ini");
    QDir().mkpath(home.filePath("config/marlo"));
    // Taken from the panel's own function rather than spelled out, so the test keeps following the
    // default if the panel changes it.
    const QByteArray panelDefault = panel::InstalledDefaultConfiguration(bin, panel::PanelFilesFolders(bin));
    // Derives the other accepted default by changing the engine and its dictionary together.
    // replace() edits in place, so it works on a copy and leaves panelDefault for the cases below.
    const QByteArray tovikDefault = QByteArray(panelDefault)
                                        .replace(QFile::encodeName(bin + "/Oreille"), QFile::encodeName(bin + "/Tovik"))
                                        .replace("dictionary-oreille.txt", "dictionary.txt");
    struct Case {
        const char* what;
        QByteArray before;
        bool asked;
        QByteArray keptLines;
    };
    const Case cases[] = {
        {"the default as written", panelDefault, false, "378\r\n"},
        {"its address and listening changed", QByteArray(panelDefault).replace("378\r\n", "3BC\r\n1\r\n"), false,
         "3BC\r\n1\r\n"},
        {"an earlier default with Tovik", tovikDefault, false, "378\r\n"},
        {"its dictionary changed", QByteArray(panelDefault).replace("dictionary-oreille.txt", "mine.txt"), true,
         "378\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces what the previous case left, so each case starts from its own configuration
        // although the folders are shared.
        WriteWhole(configuration, c.before);
        questions.clear();
        messages.clear();
        answer = true;
        OpenWindow();
        form->TextPanel->setText(bin + "/Marlo");
        form->cmdUsePanel_Click();
        // Counts the questions about config.ini only: the first case may also ask about the
        // hand-made vocabulary file, which the later ones find already taken over.
        const auto aboutConfiguration = std::count_if(questions.begin(), questions.end(), [](const auto& question) {
            return question.text.contains("config.ini");
        });
        EXPECT_EQ(aboutConfiguration, c.asked ? 1 : 0);
        const QString folder = form->Folder();
        // The result is the same with or without a question, since `answer` is true; only the kept
        // lines vary by case.
        EXPECT_EQ(ReadWhole(configuration),
                  (TovikPath() + "\r\n" + folder + "/dictionnaire.txt\r\n" + folder + "/output.txt\r\n" + folder
                   + "/commandes.txt\r\n")
                          .toLocal8Bit()
                      + c.keptLines);
        ASSERT_EQ(messages.size(), 1u);
        // When nothing was asked, the closing message has to tell the user that the default was
        // replaced; after a question it does not say so.
        EXPECT_EQ(messages[0].text.contains("remplace la configuration par défaut du panneau"), !c.asked)
            << messages[0].text.toStdString();
    }
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_STATE_HOME");
}

// Enter in "Valeur" adds the word as "Ajouter" does; Enter in "Mot" goes on to the value.
TEST_F(WindowTest, EnterInTheValueBoxAddsTheWord)
{
    OpenWindow();
    form->TextWord->setText("avance");
    // Return is pressed here while the value is still empty. The row checked below holds the 5
    // typed afterwards, so it comes from the second Return.
    QTest::keyClick(form->TextWord, Qt::Key_Return);
    form->TextValue->setText("5");
    QTest::keyClick(form->TextValue, Qt::Key_Return);
    ASSERT_EQ(form->GridWords->rowCount(), 1);
    EXPECT_EQ(Row(0), "avance|5|5|à enregistrer");
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), "avance 5\r\n");
}

// The settings live in the user's configuration folder; those an earlier
// version kept with its state are read until saved again.
TEST_F(WindowTest, TheSettingsLiveUnderTheConfigurationFolder)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    // The application name is part of the settings path, so it is changed for this test and put
    // back afterwards.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Entraineur");
    {
        // The inner block matters: QSettings writes its file when destroyed at the latest, so the
        // earlier settings are on disk before the window looks for them.
        QSettings earlier(home.filePath("data/Entraineur/entraineur.ini"), QSettings::IniFormat);
        earlier.setValue("folder", vocabulary.path());
    }
    // Built without a state folder, unlike in OpenWindow, so that the window picks the default
    // places for its settings.
    auto window = std::make_unique<Form1>();
    window->Form_Load();
    EXPECT_EQ(window->Folder(), QDir(vocabulary.path()).canonicalPath()) << "the earlier settings are read";
    // The window is closed and destroyed while the name and the variables still point to the
    // temporary home; only then are they restored.
    window->close();
    window.reset();
    QCoreApplication::setApplicationName(name);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    // Reads the new place directly: the folder found in the earlier file must have been saved
    // here, in its canonical form.
    const QSettings saved(home.filePath("config/Entraineur/entraineur.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("folder").toString(), QDir(vocabulary.path()).canonicalPath());
}

TEST_F(WindowTest, WhatCannotWorkIsRefusedWithAReason)
{
    OpenWindow();
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* shown;
    };
    // Every action must end in exactly one message containing the given piece of text. The cases
    // share one window, so a refusal must also leave it usable for the next case.
    const Case cases[] = {
        {"use in the panel without references", [this] { form->cmdUsePanel_Click(); }, "Marlo"},
        {"keep without a take", [this] { form->cmdKeep_Click(); }, "Enregistrez d'abord"},
        {"try without a take", [this] { form->cmdTry_Click(); }, "Enregistrez d'abord"},
        {"record without any sound input", [this] { form->cmdRecord_Click(); }, "entrée son"},
        {"a folder with a blank",
         [this] {
             form->TextFolder->setText(vocabulary.filePath("mes mots"));
             form->cmdOpenFolder_Click();
         },
         "espace"},
    };
    for (const Case& c : cases) {
        messages.clear();
        c.action();
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_TRUE(messages[0].text.contains(QString::fromUtf8(c.shown)))
            << c.what << ": " << messages[0].text.toStdString();
    }
    // The name is refused before the folder is created, so nothing is left on disk.
    EXPECT_FALSE(QDir(vocabulary.filePath("mes mots")).exists());
    EXPECT_FALSE(form->cmdStop->isEnabled()) << "no recording runs after a refused start";
}

// A vocabulary folder other users may write in (a shared folder such as
// /tmp) is refused: another user could plant a link under the name of a file
// the assistant writes, or change the dictionary and the commands.
TEST_F(WindowTest, AVocabularyFolderOtherUsersMayWriteInIsRefused)
{
    // Acting as a second user takes root rights; without them the test is skipped, not failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant files as another user";
    const QString victim = state.filePath("victim.txt");
    WriteWhole(victim, "the victim's own text");
    // A temporary folder starts out private to its owner, so it is opened to everyone for the
    // other user to create a link in it.
    ASSERT_EQ(chmod(QFile::encodeName(vocabulary.path()).constData(), 01777), 0);
    const std::string planted = QFile::encodeName(InFolder("commandes.txt")).toStdString();
    const std::string target = QFile::encodeName(victim).toStdString();
    // Goes on only if the link was really made; without it the last check on the text would pass
    // without proving anything.
    ASSERT_EQ(testsupport::AsAnotherUser([&] { return symlink(target.c_str(), planted.c_str()) == 0; }),
              testsupport::AsAnotherUserOutcome::Done);

    // OpenWindow cannot be used here, as it asserts that the folder was accepted.
    form = std::make_unique<Form1>(state.path());
    form->Form_Load();
    form->TextEngine->setText(TovikPath());
    form->TextFolder->setText(vocabulary.path());
    messages.clear();
    form->cmdOpenFolder_Click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Messages().contains("n'est pas à vous seul")) << Messages().toStdString();
    // A refused folder is not kept as the current one, so the word added next has no place to be
    // written.
    EXPECT_TRUE(form->Folder().isEmpty());
    AddWord("avance", "5"); // where the folder was taken, its file would be written through the link
    EXPECT_EQ(ReadWhole(victim), "the victim's own text");

    // A folder of the user's own that the group may write in: refused too.
    ASSERT_EQ(chmod(QFile::encodeName(vocabulary.path()).constData(), 0770), 0);
    // Opening is tried again on the same window, and the message count restarts for the second
    // refusal.
    messages.clear();
    form->cmdOpenFolder_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains("n'est pas à vous seul")) << messages[0].text.toStdString();
}

TEST_F(WindowTest, WithoutTheEngineTheComparisonSaysWhy)
{
    PutReference("avance", "references/avance.wav");
    PutReference("stop", "references/stop.wav");
    WriteWhole(InFolder("commandes.txt"), "avance 5\r\nstop 0\r\n");
    OpenWindow();
    // OpenWindow has already compared the words with the real engine, so this path to a missing
    // program must replace that earlier result.
    form->TextEngine->setText(vocabulary.filePath("nowhere/Tovik"));
    // Changing the engine's path alone is not relied on; opening the folder again runs the
    // comparison.
    form->cmdOpenFolder_Click();
    // Only the beginning is checked, because the reason that follows depends on how the start
    // failed.
    EXPECT_TRUE(form->TxtAlike->toPlainText().startsWith("Comparaison impossible"))
        << form->TxtAlike->toPlainText().toStdString();
}

} // namespace
