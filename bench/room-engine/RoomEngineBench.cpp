// Oreille's figures: the front end on one second of a spoken word, one
// comparison of two such words, and whole -d runs of the built engines
// (wall time of the process) against dictionaries of 10 and 1000 references.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "contracts/WavFormat.h"
#include "room-engine/FrontEnd.h"
#include "room-engine/Matcher.h"
#include "room-engine/Recognition.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

const std::string kOreille = OREILLE_PATH;
const std::string kTovik = TOVIK_PATH;
const std::string kSamples = SAMPLES_DIR;
const char* const kWords[] = {"avance", "recule", "gauche", "droite", "stop"};

// The bundled word, padded with its own room to one second.
std::vector<int16_t> OneSecondWord(const char* word)
{
    std::vector<int16_t> samples;
    oreille::ReadRecording((kSamples + "/references/" + word + ".wav").c_str(), samples);
    samples.resize(22050, 0);
    return samples;
}

void BM_AnalysisOfOneSecond(benchmark::State& state)
{
    const std::vector<int16_t> samples = OneSecondWord("avance");
    for (auto _ : state)
        benchmark::DoNotOptimize(oreille::AnalyseSamples(samples));
}
BENCHMARK(BM_AnalysisOfOneSecond)->Unit(benchmark::kMicrosecond);

void BM_CompareTwoWords(benchmark::State& state)
{
    const oreille::Features a = oreille::AnalyseSamples(OneSecondWord("avance"));
    const oreille::Features b = oreille::AnalyseSamples(OneSecondWord("recule"));
    for (auto _ : state)
        benchmark::DoNotOptimize(oreille::CompareWords(a, b));
    state.counters["rows"] = static_cast<double>(a.frameCount) * b.frameCount;
}
BENCHMARK(BM_CompareTwoWords)->Unit(benchmark::kMicrosecond);

// Runs program with arguments in dir, its output thrown away; the status.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, const fs::path& dir)
{
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string tmpdir = "TMPDIR=" + dir.string();
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back(*e);
    environment.push_back(const_cast<char*>(tmpdir.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A dictionary of `size` references, the bundled words in turn (each a copy
// of the word's reference made by the engine), then -d runs of a test voice.
void DictionaryRun(benchmark::State& state, const std::string& engine, const char* extension)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("room-bench-" + fs::path(engine).filename().string());
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* word : kWords)
        Spawn(engine,
              {kSamples + "/references/" + word + ".wav", (dir / (std::string(word) + extension)).string(), "-s"}, dir);
    std::string dictionary;
    for (std::size_t i = 0; i < size; ++i) {
        const std::string word = kWords[i % 5];
        const fs::path entry = dir / (word + "." + std::to_string(i) + extension);
        fs::copy_file(dir / (word + extension), entry, fs::copy_options::overwrite_existing);
        dictionary += entry.string() + "\n";
    }
    std::ofstream(dir / "dictionary.txt") << dictionary;
    const std::vector<std::string> arguments = {kSamples + "/tests/gauche-m3.wav", (dir / "dictionary.txt").string(),
                                                "-d"};
    for (auto _ : state) {
        if (Spawn(engine, arguments, dir) != 255) {
            state.SkipWithError("the word was not recognised");
            break;
        }
    }
    fs::remove_all(dir);
}

void BM_OreilleDictionaryRun(benchmark::State& state)
{
    DictionaryRun(state, kOreille, ".ref");
}
BENCHMARK(BM_OreilleDictionaryRun)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bundled word with a faint noise of its own: a take that differs from
// every other one.
void WriteTake(const char* word, unsigned seed, const fs::path& path)
{
    std::vector<int16_t> samples;
    oreille::ReadRecording((kSamples + "/references/" + word + ".wav").c_str(), samples);
    unsigned state = seed * 2654435761u + 1u;
    std::vector<unsigned char> bytes;
    for (int16_t s : samples) {
        state = state * 1664525u + 1013904223u;
        const int noisy = std::clamp(s + static_cast<int>(state >> 28) - 8, -32768, 32767);
        bytes.push_back(static_cast<unsigned char>(noisy & 0xFF));
        bytes.push_back(static_cast<unsigned char>((noisy >> 8) & 0xFF));
    }
    const auto header = contracts::CanonicalWavHeader(static_cast<uint32_t>(bytes.size()));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// As DictionaryRun, but every reference its own take (no two alike), as in
// a real vocabulary: the vocabulary's scale then costs one more comparison
// per reference.
void DistinctDictionaryRun(benchmark::State& state, const std::string& engine)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / "room-bench-distinct";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string dictionary;
    for (std::size_t i = 0; i < size; ++i) {
        const char* word = kWords[i % 5];
        const fs::path take = dir / "take.wav";
        WriteTake(word, static_cast<unsigned>(i), take);
        const fs::path entry = dir / (std::string(word) + "." + std::to_string(i) + ".ref");
        Spawn(engine, {take.string(), entry.string(), "-s"}, dir);
        dictionary += entry.string() + "\n";
    }
    std::ofstream(dir / "dictionary.txt") << dictionary;
    const std::vector<std::string> arguments = {kSamples + "/tests/gauche-m3.wav", (dir / "dictionary.txt").string(),
                                                "-d"};
    for (auto _ : state) {
        const int status = Spawn(engine, arguments, dir);
        if (status != 255 && status != 1) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    fs::remove_all(dir);
}

void BM_OreilleDistinctDictionaryRun(benchmark::State& state)
{
    DistinctDictionaryRun(state, kOreille);
}
BENCHMARK(BM_OreilleDistinctDictionaryRun)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TovikDictionaryRun(benchmark::State& state)
{
    DictionaryRun(state, kTovik, ".mfc");
}
BENCHMARK(BM_TovikDictionaryRun)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// OREILLE_BEFORE may name another build of Oreille (the code before a
// change): its -d runs are then measured beside this one's, in the same run.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (const char* before = std::getenv("OREILLE_BEFORE"); before != nullptr && *before != '\0') {
        const std::string program = before;
        benchmark::RegisterBenchmark("BM_OreilleBeforeDictionaryRun",
                                     [program](benchmark::State& state) { DictionaryRun(state, program, ".ref"); })
            ->Arg(10)
            ->Arg(1000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_OreilleBeforeDistinctDictionaryRun",
                                     [program](benchmark::State& state) { DistinctDictionaryRun(state, program); })
            ->Arg(10)
            ->Arg(1000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
