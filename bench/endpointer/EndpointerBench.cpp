// An hour of listening fed faster than real time: the recordings the
// settings were chosen on (commands, floor, music, babble, cough, click)
// played one after another, again and again, in 20 ms pieces as a sound
// input delivers them. Prints how much faster than real time, the cost of
// one second of sound (the endpointer's share of an idle listening), and the
// process's memory and the samples held every ten minutes: both must stay flat.
//   endpointer_bench [RECORDINGS_DIR] [MINUTES]
#include "endpointer/Endpointer.h"
#include "platform/sound/SoundFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string folder = argc > 1 ? argv[1] : ENDPOINTER_RECORDINGS;
    const int minutes = argc > 2 ? std::atoi(argv[2]) : 60;
    std::vector<std::int16_t> round;
    for (const char* name : {"commands.wav", "floor.wav", "cough-command.wav", "music.wav", "click-command.wav",
                             "babble.wav", "commands-soft.wav"}) {
        DecodedSound sound;
        const std::string path = folder + "/" + name;
        if (!SoundFile_Decode(path.c_str(), sound)) {
            std::fprintf(stderr, "cannot read %s (make it with tests/endpointer/make-recordings.sh)\n", path.c_str());
            return 2;
        }
        round.insert(round.end(), sound.samples.begin(), sound.samples.end());
    }
    const long long rate = endpointer::kSettings.sampleRate;
    const long long total = minutes * 60LL * rate;
    constexpr std::size_t kPiece = 441; // 20 ms

    endpointer::Endpointer finder;
    long long utterances = 0;
    std::size_t mostHeld = 0;
    const endpointer::UtteranceHandler count = [&](const endpointer::Utterance&) { ++utterances; };
    std::printf("%-8s %12s %14s %12s\n", "minute", "resident KiB", "samples held", "utterances");
    std::printf("%-8d %12ld %14zu %12lld\n", 0, ResidentKiB(), finder.SamplesHeld(), utterances);
    const auto start = std::chrono::steady_clock::now();
    long long fed = 0;
    std::size_t at = 0;
    long long nextReport = 10 * 60 * rate;
    while (fed < total) {
        const std::size_t n = std::min(kPiece, round.size() - at);
        finder.Feed(std::span(round).subspan(at, n), count);
        mostHeld = std::max(mostHeld, finder.SamplesHeld());
        fed += static_cast<long long>(n);
        at = (at + n) % round.size();
        if (fed >= nextReport) {
            std::printf("%-8lld %12ld %14zu %12lld\n", fed / rate / 60, ResidentKiB(), finder.SamplesHeld(),
                        utterances);
            nextReport += 10 * 60 * rate;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double soundSeconds = static_cast<double>(total) / static_cast<double>(rate);
    std::printf("\n%d minutes of sound in %.2f s: %.0f times faster than real time\n", minutes, seconds,
                soundSeconds / seconds);
    std::printf("one second of sound costs %.1f us: %.4f %% of one core while listening\n",
                1e6 * seconds / soundSeconds, 100.0 * seconds / soundSeconds);
    std::printf("most samples held: %zu (%.2f s); utterances found: %lld\n", mostHeld,
                static_cast<double>(mostHeld) / static_cast<double>(rate), utterances);
    return 0;
}
