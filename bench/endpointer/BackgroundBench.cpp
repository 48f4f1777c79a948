// Commands over a background that starts while listening: for each
// recording (by default the babble, white noise and fan ones that
// make-recordings.sh makes, the background 20 dB under the words), fed in
// 20 ms pieces as a sound input delivers them, prints when the noise floor
// has learned the background, when the first command is found and how many
// are found in each 10 s after the background starts. A command is found
// when one utterance covers it and no other command. Settings may be
// overridden for a trial, as with endpointer_tune:
//   endpointer_background [NAME=VALUE...] [RECORDING.wav...]
// Each recording needs NAME-labels.txt (word, first sample, end) and
// NAME-onset.txt (the sample where the background starts) beside it.
#include "bench/endpointer/SettingsOverride.h"
#include "endpointer/Endpointer.h"
#include "platform/sound/SoundFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using endpointer::Span;

struct Label {
    std::string word;
    Span span;
};

struct Found {
    Span speech;
    long long handedAt = 0; // samples fed when it was handed over
};

std::string Beside(const std::string& wav, const std::string& suffix)
{
    return wav.substr(0, wav.size() - 4) + suffix;
}

std::vector<Label> Labels(const std::string& wav)
{
    std::vector<Label> labels;
    std::ifstream file(Beside(wav, "-labels.txt"));
    Label label;
    while (file >> label.word >> label.span.begin >> label.span.end)
        labels.push_back(label);
    return labels;
}

bool Overlap(const Span& a, const Span& b)
{
    return a.begin < b.end && b.begin < a.end;
}

struct Run {
    std::vector<Found> found;
    long long learnedAt = -1; // samples fed when the floor first stood 10 dB over its level at the onset
};

Run Listen(const std::vector<std::int16_t>& samples, long long onset, const endpointer::Settings& settings)
{
    Run run;
    endpointer::Endpointer finder(settings);
    const endpointer::UtteranceHandler keep = [&](const endpointer::Utterance& u) {
        run.found.push_back({u.speech, finder.SamplesFed()});
    };
    double floorAtOnset = 0.0;
    constexpr std::size_t kPiece = 441;
    for (std::size_t at = 0; at < samples.size(); at += kPiece) {
        finder.Feed(std::span(samples).subspan(at, std::min(kPiece, samples.size() - at)), keep);
        const long long fed = finder.SamplesFed();
        if (fed <= onset)
            floorAtOnset = finder.NoiseFloorDb();
        else if (run.learnedAt < 0 && finder.NoiseFloorDb() >= floorAtOnset + 10.0)
            run.learnedAt = fed;
    }
    finder.Finish(keep);
    return run;
}

// The utterance that covers the label alone, or null.
const Found* FoundFor(const Label& label, const std::vector<Label>& labels, const std::vector<Found>& found)
{
    for (const Found& f : found) {
        if (!Overlap(f.speech, label.span))
            continue;
        const auto covers = [&](const Label& other) { return Overlap(f.speech, other.span); };
        return std::count_if(labels.begin(), labels.end(), covers) == 1 ? &f : nullptr;
    }
    return nullptr;
}

int Report(const std::string& wav, const endpointer::Settings& settings)
{
    DecodedSound sound;
    std::ifstream onsetFile(Beside(wav, "-onset.txt"));
    long long onset = -1;
    onsetFile >> onset;
    const std::vector<Label> labels = Labels(wav);
    if (!SoundFile_Decode(wav.c_str(), sound) || sound.channels != 1 || onset < 0 || labels.empty()) {
        std::fprintf(stderr, "%s: not a mono recording with its labels and onset\n", wav.c_str());
        return 2;
    }
    const double rate = settings.sampleRate;
    const auto after = [&](long long sample) { return static_cast<double>(sample - onset) / rate; };
    const Run run = Listen(sound.samples, onset, settings);

    std::printf("%s: background from %.2f s, %zu commands from %+.2f s\n", wav.c_str(),
                static_cast<double>(onset) / rate, labels.size(), after(labels.front().span.begin));
    if (run.learnedAt >= 0)
        std::printf("  floor learned (10 dB over its level before) at %+.2f s\n", after(run.learnedAt));
    else
        std::printf("  floor never learned the background\n");

    std::vector<int> said, heard;
    const Label* first = nullptr;
    const Found* firstFound = nullptr;
    for (const Label& label : labels) {
        const auto bin = static_cast<std::size_t>(std::max(0.0, after(label.span.begin)) / 10.0);
        said.resize(std::max(said.size(), bin + 1));
        heard.resize(said.size());
        ++said[bin];
        const Found* f = FoundFor(label, labels, run.found);
        if (!f)
            continue;
        ++heard[bin];
        if (!first) {
            first = &label;
            firstFound = f;
        }
    }
    if (first)
        std::printf("  first command found: \"%s\" said at %+.2f s, handed over at %+.2f s\n", first->word.c_str(),
                    after(first->span.begin), after(firstFound->handedAt));
    else
        std::printf("  no command found\n");
    std::printf("  found, per 10 s after the onset:");
    for (std::size_t bin = 0; bin < said.size(); ++bin)
        std::printf("  %zu-%zu s: %d/%d", 10 * bin, 10 * bin + 10, heard[bin], said[bin]);
    const auto onNoCommand = [&](const Found& f) {
        return std::none_of(labels.begin(), labels.end(), [&](const Label& l) { return Overlap(f.speech, l.span); });
    };
    std::printf("\n  utterances: %zu, of them on no command: %td\n", run.found.size(),
                std::count_if(run.found.begin(), run.found.end(), onNoCommand));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    endpointer::Settings settings = endpointer::kSettings;
    std::vector<std::string> files = endpointer_bench::SettingsAndFiles(argc, argv, settings);
    if (files.empty()) {
        for (const char* name : {"babble-commands.wav", "white-commands.wav", "fan-commands.wav"})
            files.push_back(std::string(ENDPOINTER_RECORDINGS) + "/" + name);
    }
    for (const std::string& wav : files) {
        if (const int fault = Report(wav, settings))
            return fault;
    }
    return 0;
}
