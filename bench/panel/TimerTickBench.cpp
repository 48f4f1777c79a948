// Cost of one timer tick of the panel (status line step, port read, eight
// bit boxes, value box) on the simulated port. The timer runs every 1 ms, so
// the idle panel's load on one core is about the tick's time per millisecond.
#include "panel/Form1.h"
#include "desktop-common/ProcessExit.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace panel;

namespace {

struct Panel {
    std::string folder;
    std::unique_ptr<Form1> form;
    int portFd = -1; // the port file, written as the robot simulator would

    explicit Panel(bool shown)
    {
        char pattern[] = "/tmp/panelbench-XXXXXX";
        folder = mkdtemp(pattern);
        setenv("MARLO_PORT", ("sim:" + folder + "/port").c_str(), 1);
        form = std::make_unique<Form1>(QString::fromStdString(folder));
        form->Form_Load();
        form->Timer->stop(); // the benchmark drives the ticks itself
        if (shown) {
            form->show();
            QCoreApplication::processEvents();
        }
        portFd = open((folder + "/port/port-0378").c_str(), O_WRONLY);
    }
    ~Panel()
    {
        close(portFd);
        form.reset();
        std::filesystem::remove_all(folder);
    }
    // A byte not written would time ticks that find nothing new: stop there.
    void SetPort(unsigned char value) const
    {
        if (pwrite(portFd, &value, 1, 0) != 1) {
            std::perror("the simulated port's file");
            std::exit(1);
        }
    }
};

void BM_PortRead(benchmark::State& state)
{
    Panel panel(false);
    for (auto _ : state) {
        uint32_t value = 0;
        panel.form->Port().GetPortVal(panel.form->PortNumber(), value, 1);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_PortRead);

// The usual case: the port keeps its byte, the display is up to date.
void BM_TimerTick_PortSteady(benchmark::State& state)
{
    Panel panel(true);
    panel.SetPort(0xA5);
    panel.form->Timer_Timer();
    for (auto _ : state)
        panel.form->Timer_Timer();
}
BENCHMARK(BM_TimerTick_PortSteady);

// The same with a capture device open: the status line's query answers.
void BM_TimerTick_CaptureDeviceOpen(benchmark::State& state)
{
    Panel panel(true);
    panel.form->Capture().OpenWithRecordedSound(QByteArray(44100, '\0'));
    panel.SetPort(0xA5);
    panel.form->Timer_Timer();
    for (auto _ : state)
        panel.form->Timer_Timer();
    panel.form->Capture().Send("close all", nullptr, 0);
}
BENCHMARK(BM_TimerTick_CaptureDeviceOpen);

// Every tick finds a new byte: all eight boxes and the value box change.
void BM_TimerTick_PortChanging(benchmark::State& state)
{
    Panel panel(true);
    unsigned char value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panel.SetPort(value = static_cast<unsigned char>(~value));
        state.ResumeTiming();
        panel.form->Timer_Timer();
    }
}
BENCHMARK(BM_TimerTick_PortChanging);

// The same with the repaint that follows in the event loop (offscreen).
void BM_TimerTickAndRepaint_PortChanging(benchmark::State& state)
{
    Panel panel(true);
    unsigned char value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panel.SetPort(value = static_cast<unsigned char>(~value));
        state.ResumeTiming();
        panel.form->Timer_Timer();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TimerTickAndRepaint_PortChanging);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktop::ExitSkippingTeardown(0);
}
