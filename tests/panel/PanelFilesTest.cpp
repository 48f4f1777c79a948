// Where the panel keeps config.ini and output.wav: beside a program the user
// can write to, in the user's XDG folders when installed, and the default
// configuration of an installed panel's first start.
#include "tests/panel/PanelFixture.h"

#include "panel/PanelFiles.h"

#include <QLineEdit>

#include <filesystem>

#include <unistd.h>

using namespace panel;

namespace fs = std::filesystem;

namespace {

// A prefix laid out as `cmake --install` does: bin/ and the bundled
// vocabulary where an installed program looks for it.
struct InstalledLayout {
    TempDir prefix;
    TempDir home;
    ScopedEnv homeVariable {"HOME", home.path()};
    ScopedEnv config {"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv state {"XDG_STATE_HOME", std::nullopt};

    InstalledLayout()
    {
        fs::create_directories(Bin());
        const fs::path vocabulary = fs::path(Bin()) / VOCABULARY_FROM_BIN;
        fs::create_directories(vocabulary);
        std::ofstream(vocabulary / "dictionary.txt") << "/nowhere/droite.mfc\n";
        std::ofstream(vocabulary / "commandes.txt") << "droite 9\r\n";
    }
    std::string Bin() const { return prefix / "bin"; }
    std::string Vocabulary() const { return fs::weakly_canonical(fs::path(Bin()) / VOCABULARY_FROM_BIN).string(); }
};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TEST(PanelFiles, AFolderTheUserCanWriteKeepsBothFilesBesideTheProgram)
{
    TempDir program;
    const PanelFolders folders = PanelFilesFolders(Q(program.path()));
    EXPECT_EQ(folders.configuration, Q(program.path()));
    EXPECT_EQ(folders.state, Q(program.path()));
    EXPECT_TRUE(InstalledVocabularyFolder(Q(program.path())).isEmpty());
}

TEST(PanelFiles, AnInstalledPanelUsesTheXdgFoldersOrTheirDefaultsUnderHome)
{
    InstalledLayout installed;
    // Even a user who may write to bin/ (root) keeps no files there.
    PanelFolders folders = PanelFilesFolders(Q(installed.Bin()));
    EXPECT_EQ(folders.configuration, Q(installed.home / ".config/marlo"));
    EXPECT_EQ(folders.state, Q(installed.home / ".local/state/marlo"));

    ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
    ScopedEnv state("XDG_STATE_HOME", "/somewhere/state");
    folders = PanelFilesFolders(Q(installed.Bin()));
    EXPECT_EQ(folders.configuration, "/somewhere/config/marlo");
    EXPECT_EQ(folders.state, "/somewhere/state/marlo");

    // A relative value is not an XDG folder: the default stands.
    ScopedEnv relative("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(PanelFilesFolders(Q(installed.Bin())).configuration, Q(installed.home / ".config/marlo"));
}

TEST(PanelFiles, AFolderTheUserCannotWriteUsesTheXdgFolders)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write to any folder";
    TempDir program;
    TempDir home;
    ScopedEnv homeVariable("HOME", home.path());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    fs::permissions(program.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(PanelFilesFolders(Q(program.path())).configuration, Q(home / ".config/marlo"));
}

class InstalledPanel : public PanelTest {
protected:
    InstalledLayout installed;

    std::unique_ptr<Form1> LoadedInstalledForm()
    {
        auto form = std::make_unique<Form1>(Q(installed.Bin()));
        form->SetEndProgram([this] { ++endOfProgram; });
        form->Form_Load();
        return form;
    }
    std::string ConfigurationFile() const { return installed.home / ".config/marlo/config.ini"; }
};

// With the room engine installed beside the panel (and its references of
// the bundled words), the first start's default is Oreille; Tovik stays the
// default of an installation without it.
TEST_F(InstalledPanel, TheFirstStartPrefersTheRoomEngineWhenItIsInstalled)
{
    std::ofstream(installed.Bin() + "/Oreille") << "";
    std::ofstream(installed.Vocabulary() + "/dictionary-oreille.txt") << "/nowhere/droite.ref\n";
    auto form = LoadedInstalledForm();
    const std::string state = installed.home / ".local/state/marlo";
    EXPECT_EQ(FileText(ConfigurationFile()),
              installed.Bin() + "/Oreille\r\n" + installed.Vocabulary() + "/dictionary-oreille.txt\r\n" + state
                  + "/output.txt\r\n" + installed.Vocabulary() + "/commandes.txt\r\n378\r\n");
    EXPECT_EQ(form->TextPathMarlo->text(), Q(installed.Bin() + "/Oreille"));
}

TEST_F(InstalledPanel, TheFirstStartWritesADefaultPointingAtTheInstalledEngineAndVocabulary)
{
    auto form = LoadedInstalledForm();
    const std::string state = installed.home / ".local/state/marlo";
    const std::string expected = installed.Bin() + "/Tovik\r\n" + installed.Vocabulary() + "/dictionary.txt\r\n" + state
        + "/output.txt\r\n" + installed.Vocabulary() + "/commandes.txt\r\n378\r\n";
    EXPECT_EQ(FileText(ConfigurationFile()), expected);
    EXPECT_EQ(form->ConfigurationPath(), Q(ConfigurationFile()));
    EXPECT_EQ(form->TextPathMarlo->text(), Q(installed.Bin() + "/Tovik"));
    EXPECT_EQ(form->TextPathDictionnary->text(), Q(installed.Vocabulary() + "/dictionary.txt"));
    EXPECT_EQ(form->TextLPTAddress->text(), "378");
    // The result file exists, as the cycle's check wants; the recording goes beside it.
    EXPECT_TRUE(fs::is_regular_file(state + "/output.txt"));
    EXPECT_EQ(FileText(state + "/output.txt"), "");
    EXPECT_EQ(form->RecordingPath(), Q(state + "/output.wav"));
    EXPECT_FALSE(fs::exists(installed.Bin() + "/config.ini"));
    EXPECT_EQ(endOfProgram, 0);
}

TEST_F(InstalledPanel, ALaterStartKeepsTheUsersConfigurationAndSavesWhereItReads)
{
    fs::create_directories(installed.home / ".config/marlo");
    std::ofstream(ConfigurationFile(), std::ios::binary)
        << "/my/Tovik\r\n/my/dict.txt\r\n/my/output.txt\r\n/my/c.txt\r\n3BC\r\n";
    auto form = LoadedInstalledForm();
    EXPECT_EQ(form->TextPathMarlo->text(), "/my/Tovik");
    EXPECT_EQ(form->TextLPTAddress->text(), "3BC");

    form->TextPathMarlo->setText("/other/Tovik");
    form->cmdConfigSav_Click();
    EXPECT_EQ(FileText(ConfigurationFile()), "/other/Tovik\r\n/my/dict.txt\r\n/my/output.txt\r\n/my/c.txt\r\n3BC\r\n");
    EXPECT_TRUE(messages.empty());
}
