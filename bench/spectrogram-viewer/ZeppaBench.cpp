// Open and draw of spectrum files through the real window (headless):
// 100 frames (25,600 lines) and 511 frames, the largest file still drawn.
#include "spectrogram-viewer/Form1.h"

#include "platform/gui/CommonDialog.h"

#include <QApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace spectrogram_viewer;

namespace {

// A spectrum of `frames` frames whose values sweep the whole palette.
std::string WriteSpectrum(int frames)
{
    // The frame count is in the name, so the two sizes get separate files.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zeppa-bench-" + std::to_string(frames) + ".spc");
    std::ofstream out(path, std::ios::binary);
    // Frame 2, row 3 holds 74 + 33.9 = 107.9. The modulus only takes effect in the larger file:
    // the last value of 100 frames is 6544.5, while that of 511 frames is 21751.5, wrapped to
    // 2751.5.
    for (int j = 0; j < frames; ++j)
        for (int i = 0; i < 256; ++i)
            out << std::fmod((j * 37.0 + i * 11.3), 9500.0) << "\r\n";
    // The stream's destructor flushes and closes the file on return, before a caller opens it.
    return path.string();
}

void OpenAndDraw(benchmark::State& state)
{
    const std::string path = WriteSpectrum(static_cast<int>(state.range(0)));
    Form1 form;
    form.show();
    // The lambda holds path by reference, so the responder is cleared before path goes out of
    // scope.
    CommonDialog::SetTestResponder([&](const CommonDialog&, bool) { return QString::fromStdString(path); });
    for (auto _ : state) {
        form.MnuFile_Open_Click();
        // Taking the pixels' address as a used result keeps the compiler from dropping the work.
        benchmark::DoNotOptimize(form.Spectre->image().constBits());
    }
    CommonDialog::SetTestResponder({});
    state.counters["lines"] = static_cast<double>(form.Spectrum().NB_PTS);
    std::filesystem::remove(path);
}

// The file is opened once before the timed loop, so an iteration costs one click handler and no
// file choice.
void DrawOnly(benchmark::State& state)
{
    const std::string path = WriteSpectrum(static_cast<int>(state.range(0)));
    Form1 form;
    form.show();
    CommonDialog::SetTestResponder([&](const CommonDialog&, bool) { return QString::fromStdString(path); });
    form.MnuFile_Open_Click();
    CommonDialog::SetTestResponder({});
    for (auto _ : state) {
        form.cmd_Zeppa_Click();
        benchmark::DoNotOptimize(form.Spectre->image().constBits());
    }
    std::filesystem::remove(path);
}

BENCHMARK(OpenAndDraw)->Arg(100)->Arg(511)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawOnly)->Arg(100)->Arg(511)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; a value
    // already set wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1); // headless by default
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
