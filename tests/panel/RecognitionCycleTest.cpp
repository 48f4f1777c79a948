// The recognition cycle: output.wav, the configuration check, the engine's
// command line and wait, the result file, the information box, the message
// boxes and the voice command written to the port.
#include "tests/panel/CycleFixture.h"

#include <QPushButton>
#include <QDir>
#include <QTimer>

#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop-common/TextConventions.h"

using namespace panel;

namespace {

// The first two lines of the information box once a cycle may use the folder. The recording is
// saved before the configuration is checked, so a cycle stopped by that check shows both lines
// too. The tests compare the whole box, so a line added or moved here changes nearly all of them.
const QString kSavedAndChecked = "Enregistrement du fichier audio\r\n"
                                 "Vérification des informations de configuration\r\n";

// The whole path of a good cycle: the engine's word comes back through the result file, the
// voice-command file turns "avance" into 5, and 5 goes to the port. The empty line at the end
// comes with the write to the port; a word without a voice command ends without it.
TEST_F(CycleTest, ARecognisedWordSendsItsValueToThePort)
{
    auto form = CycleForm();
    qputenv("FAKE_ENGINE_WORD", "avance");
    StopWithSound(*form);
    EXPECT_EQ(form->InfoText(),
              kSavedAndChecked
                  + "Fichier reconnu: 'avance'.\r\n"
                    "Ecriture de '5' sur le port parallèle.\r\n"
                    "\r\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Le mot 'avance' a été reconnu!");
    EXPECT_EQ(messages[0].title, "Mot reconnu");
    EXPECT_EQ(messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(PortByte(), 5);
    // On the next tick the boxes show it.
    form->Timer_Timer();
    EXPECT_EQ(BoxesValue(*form), 5);
}

TEST_F(CycleTest, TheEngineGetsTheRecordingAndTheDictionaryInTheResultFilesFolder)
{
    auto form = CycleForm();
    qputenv("FAKE_ENGINE_WORD", "recule");
    StopWithSound(*form, QByteArray(1000, '\2'));
    const std::string recording = folder / "output.wav";
    // The log holds the engine's working folder, then its three arguments, one to a line. The
    // working folder is that of the result file (work), while the recording lies in the program's
    // folder, so its path has to be a full one.
    EXPECT_EQ(FileText(engineLog), work.path() + "\n" + recording + "\n" + (work / "dictionary.txt") + "\n-d\n");
    // Each path is quoted, so that a space in it does not split it into two arguments; the option
    // -d stays bare.
    EXPECT_EQ(form->EngineCommandLine().toStdString(),
              "\"" + std::string(FAKE_ENGINE) + "\" \"" + recording + "\" \"" + (work / "dictionary.txt") + "\" -d");
    // output.wav beside the program holds the recording.
    const auto bytes = FileBytes(recording);
    ASSERT_TRUE(bytes);
    // A WAV header of 44 bytes, then the 1000 bytes of sound as they were given: 1044 in all.
    EXPECT_EQ(bytes->size(), 44u + 1000u);
    EXPECT_EQ(PortByte(), 10);
}

TEST_F(CycleTest, AMissingConfiguredFileStopsTheCycleBeforeTheEngine)
{
    const char* const boxes[] = {"engine", "dictionary", "result", "commands"};
    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(boxes[missing]);
        messages.clear();
        // A log left by an earlier pass would look like a run of the engine in this one.
        std::remove(engineLog.c_str());
        auto form = CycleForm();
        // Same order as the names in boxes: one index picks the box to spoil and the name shown
        // when that pass fails.
        QLineEdit* const paths[] = {form->TextPathMarlo, form->TextPathDictionnary, form->TextPathOutputFile,
                                    form->TextPathCommandVocale};
        paths[missing]->setText(QString::fromStdString(work / "absent.txt"));
        StopWithSound(*form);
        EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Erreur: Paramètres de configuration incorrectes.\r\n");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Vos paramètres de configuration sont incorrectes.");
        EXPECT_EQ(messages[0].title, "Erreur de configuration");
        EXPECT_EQ(messages[0].icon, MessageIcon::Error);
        EXPECT_FALSE(EngineRan());
        EXPECT_TRUE(FileBytes(folder / "output.wav")); // written all the same
    }
}

TEST_F(CycleTest, AnEmptyOrVanishedResultIsAFailedRecognition)
{
    // Two ways to end without a word: an empty FAKE_ENGINE_WORD leaves an empty result file, and
    // FAKE_ENGINE_DELETE leaves none at all.
    for (const char* variable : {"FAKE_ENGINE_WORD", "FAKE_ENGINE_DELETE"}) {
        SCOPED_TRACE(variable);
        messages.clear();
        // Old text in the result file proves that the engine emptied or removed it. Had it stayed,
        // "stale" would be taken as the recognised word and the pass would fail.
        std::ofstream(work / "output.txt") << "stale";
        // The comparison with a std::string is by content, not by pointer. A variable set to ""
        // still exists, unlike one that is not set, with which the engine leaves the result file
        // alone.
        qputenv(variable, variable == std::string("FAKE_ENGINE_WORD") ? "" : "1");
        auto form = CycleForm();
        StopWithSound(*form);
        // Without this the empty word of the first pass would still be set in the second, which is
        // to test the deletion alone.
        qunsetenv(variable);
        EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Erreur: Echec de la reconnaissance vocale.\r\n\r\n");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Votre mot n'a pas été reconnu, veuillez recommencer.");
        EXPECT_EQ(messages[0].title, "Echec de la reconnaissance vocale");
        EXPECT_EQ(messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(PortByte(), 0);
    }
}

// The cycle does not empty the result file before it starts the engine, nor notice that the engine
// wrote nothing: the text found after the wait is the word. Here "gauche" from before the start
// sends 6.
TEST_F(CycleTest, AStaleResultIsTakenAsTheRecognisedWord)
{
    std::ofstream(work / "output.txt") << "gauche";
    auto form = CycleForm(); // the engine leaves the result file alone
    StopWithSound(*form);
    EXPECT_EQ(PortByte(), 6);
}

TEST_F(CycleTest, AWordWithoutAVoiceCommandWritesNothing)
{
    auto form = CycleForm();
    // A byte that is neither 0 nor a value of the tests' commands, so that a write by mistake
    // would show.
    SetPortFromOutside(0x33);
    qputenv("FAKE_ENGINE_WORD", "stop");
    StopWithSound(*form);
    EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Fichier reconnu: 'stop'.\r\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Mot reconnu");
    EXPECT_EQ(PortByte(), 0x33);
}

TEST_F(CycleTest, ValueTextsAsThePortGetsThem)
{
    struct Case {
        const char* line;
        const char* valueText;
        int port;
    };
    // One rule gives every value text: the line must begin with the word, letter case aside, then
    // one character is skipped, whatever it is, and the rest is the value. For "avancer 9" the six
    // letters of "avance" match, the "r" is skipped and " 9" is left; "avance  5" keeps its second
    // space in the same way. The port gets the low byte of the number: 300 is 256 + 44, so 44, and
    // -1 gives 255.
    const Case cases[] = {
        {"AVANCE 7", "7", 7}, // letter case does not matter
        {"avance  5", " 5", 5}, // one separator only
        {"avance abc", "abc", 0}, // no leading number writes 0
        {"avance 300", "300", 44}, // the low byte
        {"avance &HFF", "&HFF", 255}, // hexadecimal: &HFF is 255 in 16 bits
        {"avance -1", "-1", 255},     {"avance 2.5", "2.5", 2}, {"avance", "", 0}, // the word alone: an empty value, 0
        {"avancer 9", " 9", 9}, // a longer word beginning with it matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        messages.clear();
        std::ofstream(work / "commandes.txt", std::ios::binary) << c.line << "\r\n";
        qputenv("FAKE_ENGINE_WORD", "avance");
        auto form = CycleForm();
        // None of the rows expects 0x5a, so even the rows that expect 0 prove that a write took
        // place.
        SetPortFromOutside(0x5a);
        StopWithSound(*form);
        EXPECT_TRUE(form->InfoText().endsWith("Ecriture de '" + QString::fromLatin1(c.valueText)
                                              + "' sur le port parallèle.\r\n\r\n"))
            << form->InfoText().toStdString();
        EXPECT_EQ(PortByte(), c.port);
    }
}

// Unlike 300, which is cut to its low byte, 99999999999 is above 2147483647 and no byte is taken
// from it. The line announcing the write comes first all the same, and the error follows it.
TEST_F(CycleTest, AValueBeyond32BitsIsReportedAndNotWritten)
{
    std::ofstream(work / "commandes.txt", std::ios::binary) << "avance 99999999999\r\n";
    qputenv("FAKE_ENGINE_WORD", "avance");
    auto form = CycleForm();
    SetPortFromOutside(0x5a);
    StopWithSound(*form);
    EXPECT_TRUE(form->InfoText().endsWith("Ecriture de '99999999999' sur le port parallèle.\r\n"
                                          "Erreur: Valeur hors limites, le port n'est pas modifié.\r\n\r\n"));
    EXPECT_EQ(PortByte(), 0x5a);
}

TEST_F(CycleTest, AnEngineThatCannotStartIsReportedAndThePanelGoesOn)
{
    // The file exists, so the configuration check lets it pass and the failure comes from the
    // start of the engine itself.
    const std::string notAProgram = work / "engine.txt";
    std::ofstream(notAProgram) << "not a program";
    auto form = CycleForm(notAProgram);
    StopWithSound(*form);
    EXPECT_EQ(form->InfoText(),
              kSavedAndChecked + "Erreur: Impossible de lancer le moteur de reconnaissance vocale.\r\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Erreur de lancement");
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_FALSE(form->HasEnded());
    // The buttons held during a cycle must come back on this early way out too, or the user could
    // not try again.
    EXPECT_TRUE(form->cmdRecord->isEnabled());
    EXPECT_TRUE(form->cmdStop->isEnabled());
}

TEST_F(CycleTest, CaptureButtonsAreHeldDuringTheWaitAndComeBackAfterwards)
{
    auto form = CycleForm();
    qputenv("FAKE_ENGINE_SLEEP_MS", "400");
    qputenv("FAKE_ENGINE_WORD", "avance");
    bool sampled = false;
    // Starts as true, so that the test cannot pass on a value that no tick has set.
    bool anyEnabledDuringWait = true;
    int ticksDuringWait = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // Ticks count only until the engine has left its log, which it does after its sleep. A
        // later tick could find the cycle over and the buttons enabled again.
        if (EngineRan())
            return;
        sampled = true;
        anyEnabledDuringWait = form->cmdRecord->isEnabled() || form->cmdStop->isEnabled() || form->cmdPlay->isEnabled()
            || form->cmdSave->isEnabled();
        ++ticksDuringWait;
    });
    // A tick every 50 ms leaves room for about eight in the engine's 400 ms sleep; the test asks
    // for two, which a slow machine can still reach.
    sampler.start(50);
    StopWithSound(*form);
    ASSERT_TRUE(sampled);
    EXPECT_FALSE(anyEnabledDuringWait);
    EXPECT_GE(ticksDuringWait, 2); // the window's events went on during the wait
    EXPECT_TRUE(form->cmdRecord->isEnabled());
    EXPECT_TRUE(form->cmdStop->isEnabled());
    EXPECT_TRUE(form->cmdPlay->isEnabled());
    EXPECT_TRUE(form->cmdSave->isEnabled());
}

TEST_F(CycleTest, QuittingDuringTheWaitEndsTheCycleThere)
{
    auto form = CycleForm();
    qputenv("FAKE_ENGINE_SLEEP_MS", "600");
    qputenv("FAKE_ENGINE_WORD", "avance");
    // Fires at 150 ms, well inside the engine's 600 ms, from the events handled while
    // StopWithSound is still waiting. The cycle must therefore look, when the wait is over,
    // whether the panel has ended: no result line, no box.
    QTimer::singleShot(150, [&] { form->cmdQuitter_Click(); });
    StopWithSound(*form);
    EXPECT_TRUE(form->HasEnded());
    EXPECT_EQ(form->InfoText(), kSavedAndChecked);
    EXPECT_TRUE(messages.empty());
}

// The real engine against the bundled references: a recording that is the
// reference of "avance" itself is recognised, and its byte goes out.
TEST_F(CycleTest, TheRealEngineRecognisesABundledWord)
{
    std::ofstream(work / "dictionary.txt") << FileText(SAMPLES_DICTIONARY);
    std::ofstream(work / "commandes.txt", std::ios::binary) << FileText(SAMPLES_DIR "/commandes.txt");
    auto form = CycleForm(TOVIK);
    const QByteArray sound = WavSamples(SAMPLES_DIR "/references/avance.wav");
    // Without samples the recognition would fail further down with a less telling message.
    ASSERT_FALSE(sound.isEmpty());
    StopWithSound(*form, sound);
    EXPECT_EQ(form->InfoText(),
              kSavedAndChecked
                  + "Fichier reconnu: 'avance'.\r\n"
                    "Ecriture de '5' sur le port parallèle.\r\n"
                    "\r\n");
    // The engine writes the word alone, with no line ending.
    EXPECT_EQ(FileText(work / "output.txt"), "avance");
    EXPECT_EQ(PortByte(), 5);
}

} // namespace

namespace {

// Three folders are kept apart: the current one (work), the engine's (work/result) and the
// program's. If "dictionary.txt" were passed on as typed, the engine would look for it in
// work/result, so the panel has to complete the paths before the start.
TEST_F(CycleTest, RelativePathsAreTakenFromThePanelsFolderAlthoughTheEngineRunsElsewhere)
{
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(work.path()));
    std::filesystem::copy_file(FAKE_ENGINE, work / "engine");
    std::filesystem::create_directory(work / "result");
    // An empty file is enough for the configuration check, which wants the result file to exist
    // before the engine runs.
    std::ofstream(work / "result/output.txt");
    qputenv("FAKE_ENGINE_WORD", "avance");
    auto form = CycleForm("engine");
    form->TextPathDictionnary->setText("dictionary.txt");
    form->TextPathOutputFile->setText("result/output.txt");
    StopWithSound(*form);
    // The current folder belongs to the whole process, so it is put back before the checks, for
    // the tests that follow.
    QDir::setCurrent(before);
    EXPECT_EQ(FileText(engineLog),
              (work / "result") + "\n" + (folder / "output.wav") + "\n" + (work / "dictionary.txt") + "\n-d\n");
    EXPECT_EQ(PortByte(), 5);
}

} // namespace

// A FIFO in place of a file the cycle reads would keep it waiting without
// limit: it is not found, so the configuration check stops the cycle.
TEST_F(CycleTest, AFifoInPlaceOfAFileTheCycleReadsIsAConfigurationError)
{
    for (const char* name : {"output.txt", "commandes.txt"}) {
        SCOPED_TRACE(name);
        messages.clear();
        std::remove(engineLog.c_str());
        // mkfifo fails on a name that already exists, so the regular file goes first.
        std::filesystem::remove(work / name);
        ASSERT_EQ(mkfifo((work / name).c_str(), 0600), 0);
        auto form = CycleForm();
        StopWithSound(*form);
        EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Erreur: Paramètres de configuration incorrectes.\r\n");
        EXPECT_FALSE(EngineRan());
        std::filesystem::remove(work / name);
        // A regular file takes the name again, so that in the second pass commandes.txt is the
        // only FIFO and the only cause of the error.
        std::ofstream(work / name, std::ios::binary) << "avance 5\r\n";
    }
}

// A voice-command line beyond the line-length bound before the word's line:
// the file cannot be read, which the information box says; the port stays.
TEST_F(CycleTest, AVoiceCommandFileWithAnOverlongLineIsReportedUnreadable)
{
    // One character over the bound is enough. Lines are read in order, so the search for "gauche"
    // has to get past the long line before it reaches its own.
    std::ofstream(work / "commandes.txt", std::ios::binary)
        << "avance 5\r\n"
        << std::string(kMaxTextLineLength + 1, 'x') << "\r\ngauche 6\r\n";
    qputenv("FAKE_ENGINE_WORD", "gauche");
    auto form = CycleForm();
    SetPortFromOutside(0x33);
    StopWithSound(*form);
    EXPECT_EQ(form->InfoText(),
              kSavedAndChecked
                  + "Fichier reconnu: 'gauche'.\r\n"
                    "Erreur: Impossible de lire le fichier de commandes vocales.\r\n");
    EXPECT_EQ(PortByte(), 0x33);
}

// Another panel of the user, or marlo-listen, in a cycle on the same result
// folder: Stop's cycle is refused at once with a box, its recording not
// saved over the other's and its engine not run; once the other cycle has
// ended, Stop recognises again.
TEST_F(CycleTest, AStopWhileAnotherCycleHoldsTheFolderIsRefusedAtOnce)
{
    const std::string lock = work / listening::kCycleLockName;
    // flock belongs to the open file, not to the process, so this descriptor shuts the panel out
    // although both live in the same process. O_CLOEXEC keeps it from programs started later,
    // which would otherwise hold the lock on after the close below.
    const int other = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    qputenv("FAKE_ENGINE_WORD", "avance");
    auto form = CycleForm();
    StopWithSound(*form);
    // The two usual first lines are absent: the lock is tried before the recording is saved.
    EXPECT_EQ(form->InfoText(),
              "Erreur: Une autre reconnaissance est en cours dans le dossier de '" + QString::fromStdString(work.path())
                  + "'.\r\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Une autre reconnaissance est en cours avec le même fichier de communication, "
              "veuillez recommencer quand elle sera terminée.");
    EXPECT_EQ(messages[0].title, "Reconnaissance en cours");
    EXPECT_EQ(messages[0].icon, MessageIcon::Exclamation);
    EXPECT_FALSE(EngineRan());
    EXPECT_FALSE(FileBytes(folder / "output.wav"));
    EXPECT_EQ(PortByte(), 0);

    // Closing the only descriptor releases the lock. The lock file itself stays, so it is the lock
    // that refuses a cycle and not the presence of the file.
    close(other);
    messages.clear();
    StopWithSound(*form);
    EXPECT_EQ(PortByte(), 5);
}
