// Engine figures: analysis per second of audio, one 86 x 86 comparison (with
// each DTW kernel), the time per DTW cell on real feature vectors, reading
// one dictionary entry, the private temporary folder, and a whole -d run of
// the built Tovik against a dictionary of 1000 entries.
// bench/engine/whole_process.py measures whole runs against the code of an
// earlier commit, in the same session.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "desktop-common/RegularFile.h"
#include "engine-shell/Console.h"
#include "engine-shell/WavInput.h"
#include "engine/Analysis.h"
#include "engine/Dtw.h"
#include "engine/FeatureFile.h"
#include "engine/Records.h"
#include "transform/FFT.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

const std::string kTovik = TOVIK_PATH;
const std::string kSamples = SAMPLES_DIR;

// One second of a spoken word: the bundled reference, padded or cut to 22050 samples.
std::string OneSecondRecording(const fs::path& dir)
{
    std::ifstream in(kSamples + "/references/avance.wav", std::ios::binary);
    std::vector<char> wav((std::istreambuf_iterator<char>(in)), {});
    std::vector<char> samples(wav.begin() + 44, wav.end());
    samples.resize(22050 * 2, 0);
    std::vector<char> out(wav.begin(), wav.begin() + 44);
    const uint32_t size = static_cast<uint32_t>(samples.size());
    for (int i = 0; i < 4; ++i)
        out[40 + i] = static_cast<char>(size >> (8 * i));
    out.insert(out.end(), samples.begin(), samples.end());
    const std::string path = (dir / "second.wav").string();
    std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
    return path;
}

void BM_AnalysisOfOneSecond(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / "tovik-bench-analysis";
    fs::create_directories(dir);
    const std::string path = OneSecondRecording(dir);
    WavRecording recording;
    if (WavFile_CheckFormat(path.c_str(), recording) != -1) {
        state.SkipWithError("recording refused");
        return;
    }
    s_wSamples samples {};
    WavFile_TakeRecording(recording, &samples);
    for (auto _ : state) {
        WavFile_AllocateWindows(512, &samples);
        WavFile_MakeWindows(recording, 512, &samples);
        WavFile_MFCC(512, &samples);
        benchmark::DoNotOptimize(samples.cepstra[85][1]);
        WavFile_DeleteWindows(&samples);
    }
    fs::remove_all(dir);
    state.counters["frames"] = samples.frame_count;
}
BENCHMARK(BM_AnalysisOfOneSecond)->Unit(benchmark::kMicrosecond);

// The spectra of the 86 frames of one second with each kernel: 0 frame
// after frame, 1..3 sixteen frames side by side with the plain x86-64
// instructions, AVX2, AVX-512.
void BM_SpectraOfOneSecondKernel(benchmark::State& state)
{
    const auto kernel = static_cast<FftKernel>(state.range(0));
    if (!FFT_KernelAvailable(kernel)) {
        state.SkipWithError("kernel not on this processor");
        return;
    }
    constexpr uint32_t kFrames = 86;
    std::vector<float> signal(512 * kFrames), real(512 * kFrames), imag(512 * kFrames);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)) * 0.3);
    std::vector<s_wFrame> frames;
    for (uint32_t f = 0; f < kFrames; ++f)
        frames.push_back({signal.data() + 512 * f, real.data() + 512 * f, imag.data() + 512 * f});
    for (auto _ : state) {
        FFTAudioFramesWith(kernel, frames.data(), kFrames, 512);
        benchmark::DoNotOptimize(real[17]);
    }
}
BENCHMARK(BM_SpectraOfOneSecondKernel)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

std::vector<float*> RandomRows(uint32_t count, unsigned seed, std::vector<std::vector<float>>& storage)
{
    storage.assign(count, std::vector<float>(12));
    std::vector<float*> rows;
    for (auto& row : storage) {
        for (float& v : row) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<int16_t>(seed >> 16)) / 8192.0f;
        }
        rows.push_back(row.data());
    }
    return rows;
}

void BM_DtwCompare86x86(benchmark::State& state)
{
    std::vector<std::vector<float>> a, b;
    std::vector<float*> rowsA = RandomRows(86, 1, a), rowsB = RandomRows(86, 2, b);
    const s_wVector first {rowsA.data(), 86, 12};
    const s_wVector second {rowsB.data(), 86, 12};
    for (auto _ : state)
        benchmark::DoNotOptimize(DTW_Compare(&first, &second));
}
BENCHMARK(BM_DtwCompare86x86)->Unit(benchmark::kMicrosecond);

// The same comparison with each kernel: 0 plain (the row-by-row code of
// before), 1 strips by anti-diagonals with AVX2, 2 the same with AVX-512.
void BM_DtwCompare86x86Kernel(benchmark::State& state)
{
    const auto kernel = static_cast<DtwKernel>(state.range(0));
    if (!DTW_KernelAvailable(kernel)) {
        state.SkipWithError("kernel not on this processor");
        return;
    }
    std::vector<std::vector<float>> a, b;
    std::vector<float*> rowsA = RandomRows(86, 1, a), rowsB = RandomRows(86, 2, b);
    const s_wVector first {rowsA.data(), 86, 12};
    const s_wVector second {rowsB.data(), 86, 12};
    for (auto _ : state)
        benchmark::DoNotOptimize(DTW_CompareWith(kernel, &first, &second));
}
BENCHMARK(BM_DtwCompare86x86Kernel)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Tovik recording features -s, its output thrown away.
void MakeFeatures(const std::string& recording, const std::string& features)
{
    std::vector<char*> argv = {const_cast<char*>(kTovik.c_str()), const_cast<char*>(recording.c_str()),
                               const_cast<char*>(features.c_str()), const_cast<char*>("-s"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, kTovik.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

// Feature files of every bundled recording, made by Tovik -s into dir.
std::vector<std::string> BundledFeatureFiles(const fs::path& dir)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSamples)) {
        if (entry.path().extension() != ".wav")
            continue;
        const std::string recording = entry.path().string();
        const std::string features = (dir / (entry.path().stem().string() + ".mfc")).string();
        MakeFeatures(recording, features);
        files.push_back(features);
    }
    return files;
}

std::vector<s_wVector> ReadAll(const std::vector<std::string>& files)
{
    std::vector<s_wVector> vectors(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const int fd = File_OpenRegular(files[i].c_str());
        DTW_ReadVectorFile(fd, &vectors[i]);
        close(fd);
    }
    return vectors;
}

// Every pair of the bundled words' real feature vectors, per kernel; the
// counter is the time per cost-matrix cell.
void BM_DtwPerCellRealData(benchmark::State& state)
{
    const auto kernel = static_cast<DtwKernel>(state.range(0));
    if (!DTW_KernelAvailable(kernel)) {
        state.SkipWithError("kernel not on this processor");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / "tovik-bench-cells";
    fs::create_directories(dir);
    std::vector<s_wVector> vectors = ReadAll(BundledFeatureFiles(dir));
    double cells = 0;
    for (const s_wVector& a : vectors)
        for (const s_wVector& b : vectors)
            cells += static_cast<double>(a.frame_count) * b.frame_count;
    for (auto _ : state)
        for (const s_wVector& a : vectors)
            for (const s_wVector& b : vectors)
                benchmark::DoNotOptimize(DTW_CompareWith(kernel, &a, &b));
    // Seconds per cell (shown with its unit prefix, "n" for nanoseconds).
    state.counters["per_cell"] = benchmark::Counter(cells * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (s_wVector& v : vectors)
        DTW_DeleteVector(&v);
    fs::remove_all(dir);
}
BENCHMARK(BM_DtwPerCellRealData)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Reading one dictionary entry as the dictionary does: open, read into the
// buffer kept for the run, rows into the block kept from entry to entry,
// close; over the bundled words' feature files in turn.
void BM_ReadOneEntry(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / "tovik-bench-read";
    fs::create_directories(dir);
    const std::vector<std::string> files = BundledFeatureFiles(dir);
    size_t next = 0;
    for (auto _ : state) {
        s_wVector vector {};
        const int fd = File_OpenRegular(files[next].c_str());
        DTW_ReadVectorFile(fd, &vector);
        close(fd);
        benchmark::DoNotOptimize(vector.rows);
        DTW_DeleteVector(&vector);
        next = (next + 1) % files.size();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ReadOneEntry)->Unit(benchmark::kMicrosecond);

// The cost of the run's private temporary folder: made, tmp.mfc created new
// in it and written (2 KB, a one-second word), then both removed; against
// the same write into a fixed tmp.mfc by a truncating open, as before.
void BM_TemporaryFeatureFileInPrivateFolder(benchmark::State& state)
{
    const fs::path base = fs::temp_directory_path() / "tovik-bench-private";
    fs::create_directories(base);
    const char* saved = std::getenv("TMPDIR");
    const std::string restore = saved != nullptr ? saved : "";
    setenv("TMPDIR", base.c_str(), 1);
    const std::vector<char> bytes(12 + 86 * 24, 7);
    for (auto _ : state) {
        const std::string folder = Console_MakePrivateFolder();
        const std::string file = folder + "tmp.mfc";
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        close(fd);
        Console_RemovePrivateFolder(folder, "tmp.mfc");
    }
    if (saved != nullptr)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
    fs::remove_all(base);
}
BENCHMARK(BM_TemporaryFeatureFileInPrivateFolder)->Unit(benchmark::kMicrosecond);

void BM_TemporaryFeatureFileFixedAndTruncated(benchmark::State& state)
{
    const fs::path base = fs::temp_directory_path() / "tovik-bench-fixed";
    fs::create_directories(base);
    const std::string file = (base / "tmp.mfc").string();
    const std::vector<char> bytes(12 + 86 * 24, 7);
    for (auto _ : state) {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        close(fd);
    }
    fs::remove_all(base);
}
BENCHMARK(BM_TemporaryFeatureFileFixedAndTruncated)->Unit(benchmark::kMicrosecond);

// 1000 reference feature files (the bundled words, 200 copies each) and
// their dictionary; one Tovik -d process per iteration, wall time.
void BM_DictionaryRun1000(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / "tovik-bench-dictionary";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* words[] = {"avance", "recule", "gauche", "droite", "stop"};
    std::string dictionary;
    for (const char* word : words) {
        const std::string master = (dir / (std::string(word) + ".mfc")).string();
        const std::string recording = kSamples + "/references/" + word + ".wav";
        MakeFeatures(recording, master);
        for (int copy = 0; copy < 200; ++copy) {
            const fs::path entry = dir / (std::string(word) + "." + std::to_string(copy) + ".mfc");
            fs::copy_file(master, entry, fs::copy_options::overwrite_existing);
            dictionary += entry.string() + "\n";
        }
    }
    const std::string dictionaryPath = (dir / "dictionary.txt").string();
    std::ofstream(dictionaryPath) << dictionary;
    const std::string recording = kSamples + "/tests/gauche-m3.wav";
    const std::string tmpdir = "TMPDIR=" + dir.string();

    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back(*e);
    environment.push_back(const_cast<char*>(tmpdir.c_str()));
    environment.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(kTovik.c_str()), const_cast<char*>(recording.c_str()),
                               const_cast<char*>(dictionaryPath.c_str()), const_cast<char*>("-d"), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        pid_t pid;
        if (posix_spawn(&pid, kTovik.c_str(), &actions, nullptr, argv.data(), environment.data()) != 0) {
            state.SkipWithError("cannot start Tovik");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 255) {
            state.SkipWithError("Tovik did not recognise the word");
            break;
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_DictionaryRun1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
