// marlo-demo: the panel's whole chain without a screen. A bundled recording
// is said into the microphone (played into the sound server's default sink,
// recorded from its default input) and goes through the real recognition
// cycle: the engine, the result file, the voice commands, the port. The
// information box's lines, the message boxes and the port byte are printed.
//
//   marlo-demo ENGINE SAMPLES_DIR RECORDING
//       live: the references are first recorded through the same capture
//       path, as a user makes them
//   marlo-demo ENGINE SAMPLES_DIR RECORDING --from-file DICTIONARY
//       no sound server: the recording goes straight to output.wav
//   marlo-demo --installed PANEL_FOLDER RECORDING
//       the panel as installed in PANEL_FOLDER (its bin folder) starts with
//       the user's configuration, written on its first start; the recording
//       goes straight to output.wav
#include "panel/DemoDriver.h"
#include "contracts/EngineContract.h"
#include "contracts/PanelConfiguration.h"
#include "panel/Form1.h"
#include "platform/gui/MessageBox.h"
#include "desktop-common/ProcessExit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace panel {

namespace {

const QStringList kWords {"avance", "recule", "gauche", "droite", "stop"};

void Say(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

const char* IconName(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return "error";
    case MessageIcon::Exclamation:
        return "exclamation";
    default:
        return "information";
    }
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// config.ini as the panel reads it: engine, dictionary, result file, voice
// commands, address.
bool WriteConfiguration(const QString& folder, const QString& engine, const QString& dictionary,
                        const QString& commands)
{
    const QString result = folder + u'/' + QString::fromLatin1(contracts::kResultFileName);
    const auto bytes = [](const QString& line) { return line.toLocal8Bit().toStdString(); };
    const std::string text =
        contracts::PanelConfigurationText({bytes(engine), bytes(dictionary), bytes(result), bytes(commands),
                                           contracts::kDefaultPortAddressText, std::nullopt});
    return WriteFile(folder + u'/' + QString::fromLatin1(contracts::kPanelConfigurationFileName),
                     QByteArray::fromStdString(text))
        && WriteFile(result, {});
}

void PrintOutcome(Form1& form)
{
    Say(QStringLiteral("--- information box ---"));
    QStringList lines = form.InfoText().split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the last line's CR LF
    for (const QString& line : lines)
        Say(QStringLiteral("| ") + line);
    uint32_t value = 0;
    form.Port().GetPortVal(form.PortNumber(), value, 1);
    Say(QStringLiteral("--- port 0x%1 (%2): %3, lines D7..D0 = %4 ---")
            .arg(form.PortNumber(), 4, 16, QLatin1Char('0'))
            .arg(QString::fromStdString(form.Port().Description()))
            .arg(value)
            .arg(value, 8, 2, QLatin1Char('0')));
}

// The cycle on a recording put where the panel records: Stop with nothing
// recorded takes output.wav as it is.
bool RecogniseFile(Form1& form, const QString& recording)
{
    Say(QStringLiteral("No sound server: %1 goes straight to output.wav").arg(recording));
    QFile::remove(form.RecordingPath());
    if (!QFile::copy(recording, form.RecordingPath())) {
        std::fprintf(stderr, "marlo-demo: cannot copy %s\n", recording.toLocal8Bit().constData());
        return false;
    }
    form.cmdStop_Click();
    return true;
}

int RunInstalledPanel(const QString& panelFolder, const QString& recording)
{
    Form1 form(panelFolder);
    form.SetEndProgram([] {});
    form.Form_Load();
    if (form.HasEnded())
        return 1;
    Say(QStringLiteral("Installed panel in %1, configuration %2").arg(panelFolder, form.ConfigurationPath()));
    if (!RecogniseFile(form, recording))
        return 1;
    PrintOutcome(form);
    form.Form_Unload();
    return 0;
}

} // namespace

} // namespace panel

using namespace panel;

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY"); // the engine runs in this console, not in a terminal window
    qunsetenv("WAYLAND_DISPLAY");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    SetMessageBoxObserver([](const QString& text, const QString& title, MessageIcon icon) {
        Say(QStringLiteral("[message box, %1] %2: %3").arg(IconName(icon), title, text));
    });
    if (args.size() == 4 && args[1] == QStringLiteral("--installed"))
        desktop::ExitSkippingTeardown(
            RunInstalledPanel(QFileInfo(args[2]).absoluteFilePath(), QFileInfo(args[3]).absoluteFilePath()));
    const bool fromFile = args.size() == 6 && args[4] == QStringLiteral("--from-file");
    if (args.size() != 4 && !fromFile) {
        std::fprintf(stderr,
                     "usage: marlo-demo ENGINE SAMPLES_DIR RECORDING [--from-file DICTIONARY]\n"
                     "       marlo-demo --installed PANEL_FOLDER RECORDING\n");
        return 2;
    }
    const QString engine = QFileInfo(args[1]).absoluteFilePath();
    const QString samples = QFileInfo(args[2]).absoluteFilePath();
    const QString recording = QFileInfo(args[3]).absoluteFilePath();

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "marlo-demo: no temporary folder\n");
        return 1;
    }
    QString dictionary =
        fromFile ? QFileInfo(args[5]).absoluteFilePath() : folder.path() + QStringLiteral("/dictionary.txt");
    if (!WriteConfiguration(folder.path(), engine, dictionary, samples + QStringLiteral("/commandes.txt"))) {
        std::fprintf(stderr, "marlo-demo: cannot write the configuration\n");
        return 1;
    }
    Form1 form(folder.path());
    form.SetEndProgram([] {});
    form.Form_Load();
    if (form.HasEnded())
        return 1;

    QString error;
    if (fromFile) {
        if (!RecogniseFile(form, recording))
            return 1;
    } else {
        Say(QStringLiteral("Recording the references through the microphone path..."));
        if (RecordReferences(form, engine, samples + QStringLiteral("/references"), kWords, folder.path(), &error)
                .isEmpty()) {
            std::fprintf(stderr, "marlo-demo: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        form.SetInfoText({});
        Say(QStringLiteral("Saying %1 into the microphone; Stop runs the recognition cycle").arg(recording));
        if (!SayIntoMicrophone(form, recording, &error)) {
            std::fprintf(stderr, "marlo-demo: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    PrintOutcome(form);
    form.Form_Unload();
    desktop::ExitSkippingTeardown(0);
}
