// Open and draw a point file of 1,000,000 lines through the real window:
// the two reading passes, then one segment per sample without thinning.
#include "plot-viewer/Form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>

using namespace plot_viewer;

namespace {

constexpr int kLines = 1000000;

// Each line is one integer sample, the sum of a slow and a fast sine. The sum stays within ±31000,
// so each value fits in 16 bits. Binary mode writes the CR LF endings as given.
QString WritePointFile(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("million.pts"));
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (int k = 0; k < kLines; ++k)
        out << std::lround(30000.0 * std::sin(k * 0.001) + 1000.0 * std::sin(k * 0.37)) << "\r\n";
    return path;
}

// Member order matters: path's initialiser writes the file into folder, so folder must exist
// first. At destruction form goes first and the directory last.
struct Viewer {
    QTemporaryDir folder;
    QString path = WritePointFile(folder);
    Form1 form;
    Viewer()
    {
        // Answers the open dialog with path, so MnuFileOpen_Click runs unattended. The lambda
        // holds this, so a Viewer must stay where it was built.
        CommonDialog::SetTestResponder([this](const CommonDialog&, bool) { return std::optional<QString>(path); });
    }
};

Viewer& SharedViewer()
{
    // Built on the first call, after main has made the QApplication that widgets need. The file is
    // written once, outside the timed loops.
    static Viewer viewer;
    return viewer;
}

void OpenAndDraw(benchmark::State& state)
{
    Viewer& viewer = SharedViewer();
    for (auto _ : state) {
        viewer.form.MnuFileOpen_Click();
        viewer.form.cmdDraw_Click();
        benchmark::DoNotOptimize(viewer.form.SignalView->image().constBits()); // the drawing is done
    }
    state.counters["samples"] = viewer.form.NB_PTS;
}

void OpenOnly(benchmark::State& state)
{
    Viewer& viewer = SharedViewer();
    for (auto _ : state)
        viewer.form.MnuFileOpen_Click();
}

void DrawOnly(benchmark::State& state)
{
    Viewer& viewer = SharedViewer();
    // Opened here so that reading is not timed and the benchmark also works when a filter selects
    // it alone.
    viewer.form.MnuFileOpen_Click();
    for (auto _ : state) {
        viewer.form.cmdDraw_Click();
        benchmark::DoNotOptimize(viewer.form.SignalView->image().constBits());
    }
}

void DrawZoomedIn(benchmark::State& state)
{ // most segments far beyond the right edge
    Viewer& viewer = SharedViewer();
    viewer.form.MnuFileOpen_Click();
    // Set after the open, so 1000 holds when drawing starts. The shared form keeps it afterwards.
    viewer.form.Txt_Xmax->setText(QStringLiteral("1000"));
    for (auto _ : state) {
        viewer.form.cmdDraw_Click();
        benchmark::DoNotOptimize(viewer.form.SignalView->image().constBits());
    }
}

BENCHMARK(OpenAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawZoomedIn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin. A value
    // already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
