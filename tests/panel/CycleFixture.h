// A panel configured for the recognition cycle: the four configured files in
// a folder of the test, the engine either the fake engine or the real one,
// and a capture device that holds a known sound.
#pragma once

#include "tests/panel/PanelFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

using namespace panel;

// The samples of a canonical 44-byte-header WAV file.
inline QByteArray WavSamples(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().mid(44);
}

class CycleTest : public PanelTest {
protected:
    TempDir work; // the configured files
    std::string engineLog = work / "engine.log";

    void SetUp() override
    {
        PanelTest::SetUp();
        qunsetenv("DISPLAY"); // the engine runs without a terminal window
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("FAKE_ENGINE_LOG", QByteArray::fromStdString(engineLog));
        std::ofstream(work / "dictionary.txt") << "/refs/avance.mfc\n";
        std::ofstream(work / "output.txt");
        std::ofstream(work / "commandes.txt", std::ios::binary) << "avance 5\r\nrecule 10\r\ngauche 6\r\n";
    }
    void TearDown() override
    {
        for (const char* name : {"FAKE_ENGINE_LOG", "FAKE_ENGINE_WORD", "FAKE_ENGINE_DELETE", "FAKE_ENGINE_SLEEP_MS"})
            qunsetenv(name);
        PanelTest::TearDown();
    }

    // A loaded panel whose boxes name the engine and the files of `work`.
    std::unique_ptr<Form1> CycleForm(const std::string& engine = FAKE_ENGINE)
    {
        auto form = LoadedForm();
        form->TextPathMarlo->setText(QString::fromStdString(engine));
        form->TextPathDictionnary->setText(QString::fromStdString(work / "dictionary.txt"));
        form->TextPathOutputFile->setText(QString::fromStdString(work / "output.txt"));
        form->TextPathCommandVocale->setText(QString::fromStdString(work / "commandes.txt"));
        return form;
    }
    // Record, then Stop on a device that holds `sound`, recognition mode on.
    void StopWithSound(Form1& form, const QByteArray& sound = QByteArray(4410, '\1'))
    {
        form.cmdRecord_Click(); // no sound input here: the device is given its sound
        ASSERT_TRUE(form.Capture().OpenWithRecordedSound(sound));
        form.cmdStop_Click();
    }
    bool EngineRan() const { return std::ifstream(engineLog).good(); }
};
