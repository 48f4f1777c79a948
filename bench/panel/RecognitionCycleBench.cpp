// From Stop to the port write: the recording saved as output.wav, the
// configuration check, the real engine started and waited for (recognition
// against the bundled dictionary), the result and the voice commands read,
// the byte written. Message boxes are answered at once (not timed).
#include "panel/Form1.h"
#include "desktop-common/ProcessExit.h"
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace panel;

namespace {

QByteArray WavSamples(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().mid(44) : QByteArray();
}

void BM_StopToPortWrite(benchmark::State& state)
{
    char pattern[] = "/tmp/cyclebench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    setenv("MARLO_PORT", ("sim:" + folder + "/port").c_str(), 1);
    unsetenv("DISPLAY"); // the engine runs without a terminal window
    std::ofstream(folder + "/output.txt");
    SetMessageBoxObserver([](const QString&, const QString&, MessageIcon) {});

    Form1 form(QString::fromStdString(folder));
    form.SetEndProgram([] {});
    form.Form_Load();
    form.TextPathMarlo->setText(TOVIK);
    form.TextPathDictionnary->setText(SAMPLES_DICTIONARY);
    form.TextPathOutputFile->setText(QString::fromStdString(folder + "/output.txt"));
    form.TextPathCommandVocale->setText(SAMPLES_DIR "/commandes.txt");
    const QByteArray sound = WavSamples(SAMPLES_DIR "/tests/droite-m3.wav");

    for (auto _ : state) {
        state.PauseTiming();
        form.cmdRecord_Click();
        form.Capture().OpenWithRecordedSound(sound);
        form.SetInfoText({});
        state.ResumeTiming();
        form.cmdStop_Click();
    }
    state.counters["recognised"] = form.InfoText().contains("droite") ? 1 : 0;
    form.Capture().Send("close all", nullptr, 0);
    SetMessageBoxObserver({});
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StopToPortWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PULSE_SERVER", "unix:/nonexistent/no-sound-server"); // the device is given its sound
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktop::ExitSkippingTeardown(0);
}
