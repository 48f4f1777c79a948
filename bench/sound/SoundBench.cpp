// Cost of the sound layer's start: SoundLayer_Init + SoundLayer_Close in a
// fresh process (what every engine run pays) and in a warm one, and the
// first play's deferred start of the audio library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/sound/SoundLayer.h"

extern char** environ;

namespace {

// A one-second 22050 Hz mono tone, written once beside the benchmark.
const std::string& Recording()
{
    // Runs on the first call only; later calls return the same path. The process id in the name
    // keeps simultaneous runs apart.
    static const std::string path = [] {
        std::string file = (std::string(P_tmpdir) + "/sound-bench-" + std::to_string(getpid()) + ".wav");
        const int frames = 22050;
        // Writes the low byte first, as WAV requires: 22050 is 0x5622, so with size 4 it goes out
        // as 22 56 00 00.
        auto put = [](std::ofstream& out, std::uint32_t value, int size) {
            for (int i = 0; i < size; ++i)
                out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
        };
        std::ofstream out(file, std::ios::binary);
        out << "RIFF";
        // The RIFF size counts what follows this field: 36 bytes of remaining header plus 44100 of
        // samples, 44136 in all.
        put(out, 36 + frames * 2, 4);
        out << "WAVEfmt ";
        put(out, 16, 4); // format chunk size
        put(out, 1, 2); // PCM
        put(out, 1, 2); // mono
        put(out, 22050, 4); // frames per second
        put(out, 44100, 4); // bytes per second
        put(out, 2, 2); // bytes per frame
        put(out, 16, 2); // bits per sample
        out << "data";
        put(out, frames * 2, 4);
        // The step of 0.125 radian per frame gives about 439 Hz. Going through int16_t keeps a
        // negative sample's two's complement bits: -2 is written as FE FF.
        for (int i = 0; i < frames; ++i)
            put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000.0 * std::sin(0.125 * i))), 2);
        return file;
    }();
    return path;
}

// Runs the probe once; false when it could not run or measure.
bool RunProbe(double& initCloseSeconds, double& firstPlaySeconds)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The probe's standard output becomes the pipe's write end, through which its two figures come
    // back.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    const std::string probe = SOUND_START_PROBE_PATH;
    char* argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(Recording().c_str()), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading. Otherwise a probe that exits without
    // printing would leave read waiting forever for the end of the data.
    close(ends[1]);
    // posix_spawn returns the error number itself. On failure there is no child to wait for, only
    // the read end to close.
    if (failed != 0) {
        close(ends[0]);
        return false;
    }
    // The array is zeroed and its last byte held back, so sscanf finds a terminated string.
    char text[128] = {};
    const ssize_t read = ::read(ends[0], text, sizeof text - 1);
    close(ends[0]);
    int status = 0;
    // Reaps the child even when nothing was read, so that repeated iterations leave no zombies.
    waitpid(pid, &status, 0);
    long long initClose = 0;
    long long firstPlay = 0;
    // The figures count only after a normal exit with status 0 and two parsed integers. On failure
    // the caller's variables stay untouched.
    if (read <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0
        || std::sscanf(text, "%lld %lld", &initClose, &firstPlay) != 2)
        return false;
    // The probe reports nanoseconds: "1500000 42000000" becomes 0.0015 s and 0.042 s.
    initCloseSeconds = static_cast<double>(initClose) * 1e-9;
    firstPlaySeconds = static_cast<double>(firstPlay) * 1e-9;
    return true;
}

void BM_InitCloseFreshProcess(benchmark::State& state)
{
    for (auto _ : state) {
        double initClose = 0.0;
        double firstPlay = 0.0;
        if (!RunProbe(initClose, firstPlay)) {
            state.SkipWithError("the probe did not run");
            return;
        }
        // Only the time the probe measured itself is recorded, in seconds; spawning it and reading
        // the pipe are left out.
        state.SetIterationTime(initClose);
    }
}
// The count is fixed because the library would otherwise choose it from the reported times alone,
// which omit the cost of starting each process.
BENCHMARK(BM_InitCloseFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A first play happens once per process, so each iteration needs a new probe. Its start and close
// time is discarded here.
void BM_FirstPlayFreshProcess(benchmark::State& state)
{
    for (auto _ : state) {
        double initClose = 0.0;
        double firstPlay = 0.0;
        if (!RunProbe(initClose, firstPlay)) {
            state.SkipWithError("the probe did not run");
            return;
        }
        state.SetIterationTime(firstPlay);
    }
}
BENCHMARK(BM_FirstPlayFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_InitCloseWarm(benchmark::State& state)
{
    for (auto _ : state) {
        if (!SoundLayer_Init(22050, 16, 0)) {
            state.SkipWithError("the sound layer does not start");
            return;
        }
        // Closing inside the loop lets the next iteration's SoundLayer_Init start from a closed
        // layer; both calls are timed.
        SoundLayer_Close();
    }
}
BENCHMARK(BM_InitCloseWarm)->Unit(benchmark::kMicrosecond);

void BM_StreamOpenOneSecond(benchmark::State& state)
{
    // Starting and closing the layer stay outside the loop, so their cost is not counted with the
    // opening of the stream.
    if (!SoundLayer_Init(22050, 16, 0)) {
        state.SkipWithError("the sound layer does not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(SoundLayer_StreamOpen(Recording().c_str(), 1, 0, 0));
    SoundLayer_Close();
}
BENCHMARK(BM_StreamOpenOneSecond)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removed only after the benchmarks, since the probes and the stream benchmark open the file
    // by its path.
    std::remove(Recording().c_str());
    return 0;
}
