// The capture's two timed paths: "save capture" of a 10-second recording
// (Save as, and each recognition cycle) and the status query that the
// panel's timer sends on every 1 ms tick.
#include "platform/capture/CaptureCommands.h"
#include "desktop-common/ProcessExit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The panel's device, as the panel's window holds it.
capture::CaptureCommands* g_commands = nullptr;

// Ten seconds of a 440 Hz tone at 22050 Hz, 16 bits, mono.
QByteArray TenSecondSound()
{
    QByteArray pcm(2 * 220500, '\0');
    for (int i = 0; i < 220500; ++i) {
        const auto sample = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 22050.0));
        pcm[2 * i] = static_cast<char>(sample & 0xFF);
        pcm[2 * i + 1] = static_cast<char>((sample >> 8) & 0xFF);
    }
    return pcm;
}

void BM_SaveTenSecondRecording(benchmark::State& state)
{
    QTemporaryDir folder;
    g_commands->OpenWithRecordedSound(TenSecondSound());
    const std::string command = "save capture \"" + folder.filePath(QStringLiteral("output.wav")).toStdString() + "\"";
    for (auto _ : state) {
        if (g_commands->Send(command.c_str(), nullptr, 0) != 0)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * (44 + 2 * 220500));
    g_commands->Send("close all", nullptr, 0);
}
BENCHMARK(BM_SaveTenSecondRecording)->Unit(benchmark::kMillisecond);

void BM_StatusModeOfARecording(benchmark::State& state)
{
    g_commands->OpenWithRecordedSound(TenSecondSound());
    char reply[255];
    for (auto _ : state) {
        g_commands->Send("status capture mode", reply, sizeof reply);
        benchmark::DoNotOptimize(reply);
    }
    g_commands->Send("close all", nullptr, 0);
}
BENCHMARK(BM_StatusModeOfARecording)->Unit(benchmark::kNanosecond);

// Before the first Record the query fails on the closed device.
void BM_StatusModeBeforeAnyRecording(benchmark::State& state)
{
    g_commands->Send("close all", nullptr, 0);
    char reply[255];
    for (auto _ : state) {
        g_commands->Send("status capture mode", reply, sizeof reply);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_StatusModeBeforeAnyRecording)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    capture::CaptureCommands commands;
    g_commands = &commands;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktop::ExitSkippingTeardown(0);
}
