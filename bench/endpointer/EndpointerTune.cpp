// How the endpointer's settings fare on recordings: for each WAV file given,
// the utterances found (speech span and cut, in seconds) and the noise floor
// at the end. Settings may be overridden for a trial, e.g.
//   endpointer_tune marginDb=10 hangoverMs=150 commands.wav music.wav
// The labels of a recording (NAME-labels.txt beside NAME.wav) are checked:
// each command found once, in order, nothing else.
#include "bench/endpointer/SettingsOverride.h"
#include "endpointer/Endpointer.h"
#include "platform/sound/SoundFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Label {
    std::string word;
    long long begin = 0;
    long long end = 0;
};

std::vector<Label> LabelsBeside(const std::string& wav)
{
    std::vector<Label> labels;
    const auto slash = wav.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : wav.substr(0, slash);
    const std::string name = wav.substr(slash + 1);
    if (name.size() < 4 || name.substr(name.size() - 4) != ".wav")
        return labels;
    std::ifstream file(folder + "/" + name.substr(0, name.size() - 4) + "-labels.txt");
    Label label;
    while (file >> label.word >> label.begin >> label.end)
        labels.push_back(label);
    return labels;
}

} // namespace

int main(int argc, char* argv[])
{
    endpointer::Settings settings = endpointer::kSettings;
    std::vector<std::string> files = endpointer_bench::SettingsAndFiles(argc, argv, settings);
    int faults = 0;
    for (const std::string& path : files) {
        DecodedSound sound;
        if (!SoundFile_Decode(path.c_str(), sound) || sound.channels != 1) {
            std::fprintf(stderr, "%s: not a mono recording\n", path.c_str());
            return 2;
        }
        const double rate = settings.sampleRate;
        std::vector<endpointer::Span> found;
        endpointer::Endpointer finder(settings);
        const auto print = [&](const endpointer::Utterance& u) {
            found.push_back(u.speech);
            const auto seconds = [&](long long sample) { return static_cast<double>(sample) / rate; };
            std::printf("  speech %7.3f-%7.3f s  cut %7.3f-%7.3f s\n", seconds(u.speech.begin), seconds(u.speech.end),
                        seconds(u.cut.begin), seconds(u.cut.end));
        };
        std::printf("%s\n", path.c_str());
        finder.Feed(sound.samples, print);
        finder.Finish(print);
        const std::vector<Label> labels = LabelsBeside(path);
        if (!labels.empty()) {
            bool right = found.size() == labels.size();
            for (std::size_t i = 0; right && i < labels.size(); ++i) {
                right = found[i].begin < labels[i].end && labels[i].begin < found[i].end;
            }
            faults += right ? 0 : 1;
            std::printf("  labels: %s\n", right ? "each command found once" : "WRONG");
        }
        std::printf("  %zu utterances, floor at the end %.1f dBFS\n", found.size(), finder.NoiseFloorDb());
    }
    return faults == 0 ? 0 : 1;
}
