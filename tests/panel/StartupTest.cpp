// The window's start-up from config.ini, its shut-down, saving the
// configuration and the four path pickers.
#include "tests/panel/PanelFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace panel;

namespace fs = std::filesystem;

namespace {

// Gives the path and address boxes in the order of the lines in config.ini, so a whole vector can
// be compared with the lines a test wrote or typed. The expected values throughout rely on that
// order.
std::vector<QString> BoxTexts(const Form1& form)
{
    return {form.TextPathMarlo->text(), form.TextPathDictionnary->text(), form.TextPathOutputFile->text(),
            form.TextPathCommandVocale->text(), form.TextLPTAddress->text()};
}

} // namespace

// Each row starts from a clean state, writes its file if it has one, loads a window and checks how
// far the start-up got. Rows that fail still expect the boxes filled before the failure: "three
// lines" keeps a, b and c, and its address box stays empty instead of getting the default 378.
TEST_F(PanelTest, StartUpFollowsTheConfigurationFile)
{
    // The address is read as leading hexadecimal digits: "3g8" stops at the g and gives 3, "zz"
    // has none and gives 0, and both still count as a good start-up. 10000 is 65536, one more than
    // 16 bits can hold, so that row fails and the address stays 0.
    struct Case {
        const char* what;
        std::optional<std::string> file; // nullopt: no config.ini
        std::vector<QString> boxes;
        bool portReady; // start-up went through to port access
        // Signed 16 bits, so the row with FFFF expects -1.
        int16_t address;
    } cases[] = {
        {"no file", std::nullopt, {"", "", "", "", "378"}, true, 0x378},
        {"five lines",
         "/e/Tovik\r\n/d/dico.txt\r\n/r/output.txt\r\n/c/cmd.txt\r\n3BC\r\n",
         {"/e/Tovik", "/d/dico.txt", "/r/output.txt", "/c/cmd.txt", "3BC"},
         true,
         0x3BC},
        {"last line without its end", "a\r\nb\r\nc\r\nd\r\n278", {"a", "b", "c", "d", "278"}, true, 0x278},
        {"empty fifth line", "a\r\nb\r\nc\r\nd\r\n\r\n", {"a", "b", "c", "d", "378"}, true, 0x378},
        {"more than five lines",
         "a\r\nb\r\nc\r\nd\r\n2F8\r\nsixth\r\nseventh\r\n",
         {"a", "b", "c", "d", "2F8"},
         true,
         0x2F8},
        {"lines ended by CR alone", "a\rb\rc\rd\r378", {"a", "b", "c", "d", "378"}, true, 0x378},
        {"lines ended by LF alone", "a\nb\nc\nd\n3BC\n", {"a", "b", "c", "d", "3BC"}, true, 0x3BC},
        {"FFFF is port 0xFFFF", "a\r\nb\r\nc\r\nd\r\nFFFF\r\n", {"a", "b", "c", "d", "FFFF"}, true, -1},
        {"not hexadecimal gives 0", "a\r\nb\r\nc\r\nd\r\nzz\r\n", {"a", "b", "c", "d", "zz"}, true, 0},
        {"leading hexadecimal digits", "a\r\nb\r\nc\r\nd\r\n3g8\r\n", {"a", "b", "c", "d", "3g8"}, true, 3},
        // Failures end the start-up silently, before port access.
        {"three lines", "a\r\nb\r\nc\r\n", {"a", "b", "c", "", ""}, false, 0},
        {"empty file", "", {"", "", "", "", ""}, false, 0},
        {"address beyond 16 bits", "a\r\nb\r\nc\r\nd\r\n10000\r\n", {"a", "b", "c", "d", "10000"}, false, 0},
        {"address beyond 32 bits", "a\r\nb\r\nc\r\nd\r\n123456789\r\n", {"a", "b", "c", "d", "123456789"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the file of the row before would still be there, and a row with no file of
        // its own would read it.
        fs::remove(ConfigPath());
        // Several rows use port 378; what an earlier one left behind must not satisfy the check on
        // the port's file.
        fs::remove_all(portDir.path() + "/");
        if (c.file)
            WriteConfig(*c.file);
        auto form = LoadedForm();
        EXPECT_EQ(BoxTexts(*form), c.boxes);
        EXPECT_EQ(form->Port().IsReady(), c.portReady);
        EXPECT_EQ(form->PORT_ADDRESS, c.address);
        EXPECT_TRUE(form->Timer->isActive());
        // The interval is 2 from the window's construction and becomes 1 only when the start-up
        // goes through, so it also tells where a silent failure stopped.
        EXPECT_EQ(form->Timer->interval(), c.portReady ? 1 : 2);
        if (c.portReady) {
            // The cast turns the signed address back into a port number: -1 becomes 0xFFFF.
            EXPECT_EQ(PortByte(static_cast<uint16_t>(c.address)), 0) << "the port's file is there";
        }
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(form->HasEnded());
    }
}

// Unlike a missing file, which gives the default address and a ready port, a config.ini that
// exists but cannot be read leaves the boxes empty and the port closed.
TEST_F(PanelTest, AConfigurationPathThatCannotBeReadEndsTheStartUpSilently)
{
    fs::create_directory(ConfigPath()); // found by the search, but no file to read
    auto form = LoadedForm();
    EXPECT_EQ(BoxTexts(*form), std::vector<QString>(5));
    EXPECT_FALSE(form->Port().IsReady());
    EXPECT_EQ(form->Timer->interval(), 2);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(form->HasEnded());
}

// The selections are a parallel port device that does not exist, a simulation folder that does not
// exist and an unknown backend name. This failure is the loud one: a message, the program's end
// and a stopped timer, where a bad config.ini leaves the timer running and says nothing.
TEST_F(PanelTest, PortAccessThatCannotBeOpenedShowsTheMessageAndEndsTheProgram)
{
    for (const char* selection : {"ppdev:/nonexistent/parport0", "sim:/nonexistent/dir", "nosuchbackend"}) {
        SCOPED_TRACE(selection);
        // The fixture's records outlive one pass of the loop, so they are reset for the counts
        // below to hold for each selection.
        messages.clear();
        endOfProgram = 0;
        // Must be set before the window loads, since the start-up opens the port; it lasts until
        // the end of this pass.
        ScopedEnv env("MARLO_PORT", selection);
        auto form = LoadedForm();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Impossible d'initialiser la librairie WinIO.dll.");
        EXPECT_EQ(messages[0].title, "WinIO.dll");
        EXPECT_EQ(messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(form->HasEnded());
        EXPECT_EQ(endOfProgram, 1);
        EXPECT_FALSE(form->Timer->isActive());
    }
}

TEST_F(PanelTest, ShutDownReleasesThePortAndEndsTheProgramOnce)
{
    auto quit = LoadedForm();
    ASSERT_TRUE(quit->Port().IsReady());
    quit->cmdQuitter->click();
    EXPECT_TRUE(quit->HasEnded());
    EXPECT_FALSE(quit->Port().IsReady());
    EXPECT_FALSE(quit->Timer->isActive());
    EXPECT_EQ(endOfProgram, 1);
    quit->Form_Unload(); // a second unload (the window closing after Quit) does nothing more
    EXPECT_EQ(endOfProgram, 1);

    // The counter is not reset here: going from 1 to 2 shows that closing this window ended the
    // program exactly once more.
    auto closeBox = ShownForm();
    closeBox->close();
    EXPECT_TRUE(closeBox->HasEnded());
    EXPECT_FALSE(closeBox->Port().IsReady());
    EXPECT_EQ(endOfProgram, 2);
}

TEST_F(PanelTest, SavedConfigurationIsFiveLinesAsTypedAndTheListeningLineAndRestoresEveryBox)
{
    auto form = LoadedForm();
    // Values that careless handling would change: outer spaces, accents, quotes and an empty box,
    // which must still take up its line so that the address stays fifth.
    const std::vector<QString> typed = {"  /opt/robot/Tovik ", "/home/léa/mes mots/dico.txt", "\"quoted\".txt", "",
                                        "3BC"};
    form->TextPathMarlo->setText(typed[0]);
    form->TextPathDictionnary->setText(typed[1]);
    form->TextPathOutputFile->setText(typed[2]);
    form->TextPathCommandVocale->setText(typed[3]);
    form->TextLPTAddress->setText(typed[4]);
    form->cmdConfigSav->click();
    EXPECT_TRUE(messages.empty());
    // With no config.ini at the start, the save adds a sixth line, 0. A file loaded with five
    // lines is saved back with five, as the tests below expect.
    EXPECT_EQ(ConfigBytes(),
              std::string("  /opt/robot/Tovik \r\n") + typed[1].toLocal8Bit().toStdString()
                  + "\r\n\"quoted\".txt\r\n\r\n3BC\r\n0\r\n");

    // The address saved takes effect at the next start only.
    form->cmdResetLPT->click();
    EXPECT_EQ(form->PORT_ADDRESS, 0x378);
    EXPECT_FALSE(fs::exists(PortFile(0x3BC)));

    // A second window reads the file just saved, which also shows that the sixth line does not
    // disturb the five boxes.
    auto next = LoadedForm();
    EXPECT_EQ(BoxTexts(*next), typed);
    EXPECT_EQ(next->PORT_ADDRESS, 0x3BC);
}

// The address box accepts 4 typed characters, and a plain QLineEdit also cuts text set by code to
// its limit. 10000 would then become 1000, a different and valid address, and the next save would
// write it to the file.
TEST_F(PanelTest, AnAddressLongerThanTheTypingLimitIsKeptWholeAndSavedBack)
{
    const std::string file = "a\r\nb\r\nc\r\nd\r\n10000\r\n";
    WriteConfig(file);
    auto form = LoadedForm();
    EXPECT_EQ(form->TextLPTAddress->text(), "10000");
    form->cmdConfigSav->click();
    EXPECT_EQ(ConfigBytes(), file);
}

TEST_F(PanelTest, SavingWhereNoFileCanBeWrittenSaysSoAndTheProgramGoesOn)
{
    auto form = LoadedForm();
    // Made after the window has loaded; a directory there earlier would stop the start-up instead
    // of the save.
    fs::create_directory(ConfigPath()); // config.ini cannot be created
    form->cmdConfigSav->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QString::fromStdString(ConfigPath()))) << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_FALSE(form->HasEnded());
    EXPECT_EQ(endOfProgram, 0);

    // The second way to fail: the folder itself is missing. This window is built directly, so its
    // end-of-program callback is set by hand to have a wrongful end counted.
    Form1 gone(QString::fromStdString(folder / "no/such/folder"));
    gone.SetEndProgram([this] { ++endOfProgram; });
    gone.cmdConfigSav->click();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_FALSE(gone.HasEnded());
}

// A FIFO in config.ini's place is refused at once, with the same message,
// whether some process holds it open for reading (nothing is sent into it)
// or nobody does (the save does not wait for a reader).
TEST_F(PanelTest, SavingOverAFifoIsRefusedWithoutWaiting)
{
    // Loaded before the FIFO exists, so that the start-up does not meet it in config.ini's place.
    auto form = LoadedForm();
    ASSERT_EQ(mkfifo(ConfigPath().c_str(), 0600), 0);
    // O_NONBLOCK lets the read end open without a writer; a plain open would wait for one and hang
    // the test.
    const int reader = open(ConfigPath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    form->cmdConfigSav->click();
    char sent[64];
    // Gives 0 when no writer is left or -1 when there is nothing to read; only a positive count
    // means bytes were sent.
    const ssize_t got = read(reader, sent, sizeof sent);
    // Closed before the second click, which needs a FIFO that nobody reads.
    close(reader);
    EXPECT_LE(got, 0) << "the configuration went into the FIFO";
    ASSERT_EQ(messages.size(), 1u) << "a FIFO with a reader was taken for config.ini";
    EXPECT_EQ(messages[0].text,
              "Impossible d'enregistrer la configuration dans le fichier " + QString::fromStdString(ConfigPath())
                  + ".");
    EXPECT_EQ(messages[0].title, "Sauvegarder configuration");

    form->cmdConfigSav->click(); // no reader: refused, not waited on
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, messages[0].text);
    EXPECT_FALSE(form->HasEnded());
}

// Each button is clicked twice, first with a cancelled dialog, then with a confirmed one. The
// buttons share the last chosen file: the second picker opens with the name confirmed in the
// first.
TEST_F(PanelTest, PathPickersFillTheirBoxWithTheConfirmedPathOnly)
{
    auto form = LoadedForm();
    struct Case {
        QPushButton* button;
        QLineEdit* box;
        const char* filter;
    } cases[] = {
        {form->cmdPathMarlo, form->TextPathMarlo, "Fichier executable (*.exe*)|*.exe"},
        {form->cmdPathDictionnary, form->TextPathDictionnary, "Dictionnaire audio (*.txt*)|*.txt"},
        {form->cmdPathOutputFile, form->TextPathOutputFile, "Fichier de sortie (*.txt*)|*.txt"},
        {form->cmdPathCommandVocale, form->TextPathCommandVocale, "Fichier de commandes (*.txt*)|*.txt"},
    };
    QString previousChoice;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        c.box->setText("before");
        QString filterSeen, startingName;
        // Starts as true so that the check below fails if the button never opens a dialog.
        bool saveSeen = true;
        // The responder holds references to this pass's variables, so it must be replaced before a
        // click in the next one.
        CommonDialog::SetTestResponder([&](const CommonDialog& dialog, bool save) -> std::optional<QString> {
            filterSeen = dialog.Filter;
            startingName = dialog.FileName;
            saveSeen = save;
            return std::nullopt; // cancel
        });
        c.button->click();
        EXPECT_EQ(c.box->text(), "before");
        EXPECT_EQ(filterSeen, c.filter);
        EXPECT_FALSE(saveSeen) << "an open dialog";
        EXPECT_EQ(startingName, previousChoice) << "the last chosen file persists";

        const QString chosen = QString("/chosen/path %1/file.txt").arg(++n);
        CommonDialog::SetTestResponder([&](const CommonDialog&, bool) -> std::optional<QString> { return chosen; });
        c.button->click();
        EXPECT_EQ(c.box->text(), chosen);
        previousChoice = chosen;
    }
}

TEST_F(PanelTest, WindowHasTheDesignStatesAndLayout)
{
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Marlo");
    EXPECT_EQ(form->size(), QSize(788, 308));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "not resizable";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);

    // Before the start-up: the window's own values.
    EXPECT_TRUE(form->cmdRecord->isEnabled());
    EXPECT_FALSE(form->cmdStop->isEnabled());
    EXPECT_FALSE(form->cmdPlay->isEnabled());
    EXPECT_FALSE(form->cmdSave->isEnabled());
    EXPECT_TRUE(form->CheckMarlo->isChecked());
    EXPECT_TRUE(form->Timer->isActive());
    EXPECT_EQ(form->Timer->interval(), 2);

    // The bit boxes stand in Frame5 inside Frame4, LPT7 on the left.
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(form->LPT[bit]->parentWidget(), form->Frame5);
        EXPECT_EQ(form->LPT[bit]->objectName(), QString("LPT%1").arg(bit));
        // Worked out: LPT7 is at x = 120 / 15 = 8 and LPT0 at 1800 / 15 = 120. The step is 16 and
        // the width 17, so neighbours overlap by one pixel.
        EXPECT_EQ(form->LPT[bit]->geometry(), QRect((120 + 240 * (7 - bit)) / 15, 16, 17, 17));
    }
    EXPECT_EQ(form->Frame5->parentWidget(), form->Frame4);
    EXPECT_EQ(form->TextPortData->geometry(), QRect(144, 16, 41, 19));
    EXPECT_EQ(form->TextPortData->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(form->TextLPTAddress->maxLength(), 4);
}

// Saving keeps every box the user left alone byte for byte: a path in
// another encoding (Latin-1 \xE9, which the boxes show as U+FFFD) and a line
// longer than a text box's default limit of 32767 characters.
TEST_F(PanelTest, SavingKeepsTheBytesOfEveryBoxTheUserLeftAlone)
{
    const std::string longPath = "/" + std::string(40000, 'p');
    // The literal is split after \xE9 because a hexadecimal escape takes in every hex digit that
    // follows, and the a of the path is one.
    const std::string file = "/home/l\xE9"
                             "a/Tovik\r\n/d/dico\xE9.txt\r\n"
        + longPath + "\r\n/c/commandes.txt\r\n3BC\r\n";
    WriteConfig(file);
    auto form = LoadedForm();
    // The slash and 40000 letters: the box was not cut at the default limit.
    EXPECT_EQ(form->TextPathOutputFile->text().size(), 40001);
    form->cmdConfigSav->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ConfigBytes(), file);

    // One box edited: that line is its new text, the others keep their bytes.
    form->TextPathCommandVocale->setText(QStringLiteral("/c/léa.txt"));
    form->cmdConfigSav->click();
    // The edited line is written as UTF-8 while the untouched ones keep their Latin-1 byte, so one
    // file may hold both encodings.
    EXPECT_EQ(ConfigBytes(),
              "/home/l\xE9"
              "a/Tovik\r\n/d/dico\xE9.txt\r\n"
                  + longPath
                  + "\r\n/c/l\xC3\xA9"
                    "a.txt\r\n3BC\r\n");
}

// A box whose text cannot be written as one line that reads back the same
// is reported, and the file is left as it was rather than changed.
TEST_F(PanelTest, ABoxThatCannotBeKeptAsALineIsReportedAndNothingIsWritten)
{
    const std::string file = "a\r\nb\r\nc\r\nd\r\n378\r\n";
    // A line feed or a carriage return would each be read back as a line end, moving the later
    // lines down by one box.
    const QString unkeepable[] = {QStringLiteral("two\nlines"), QStringLiteral("cr\rinside"),
                                  QString(QChar(0xD800)) /* a lone surrogate has no bytes */};
    int tried = 0;
    for (const QString& text : unkeepable) {
        WriteConfig(file);
        messages.clear();
        auto form = LoadedForm();
        form->TextPathDictionnary->setText(text);
        // A text that the box altered on entry no longer tests the save, so it is skipped and not
        // counted.
        if (form->TextPathDictionnary->text() != text)
            continue; // the box itself did not take it
        ++tried;
        form->cmdConfigSav->click();
        ASSERT_EQ(messages.size(), 1u);
        // The message has to name the box at fault, so that the user knows which one to correct.
        EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Dictionnaire"))) << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(ConfigBytes(), file);
    }
    // Without this count the test would pass having checked nothing, if the box had refused each
    // text.
    EXPECT_GT(tried, 0) << "no unkeepable text reached the box";
}
