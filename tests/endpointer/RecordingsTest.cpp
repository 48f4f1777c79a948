// The endpointer on the recordings its settings were chosen on
// (make-recordings.sh): spoken commands with pauses over a -60 dBFS floor,
// the floor alone, soft music and babble at -30 dBFS, a cough and a click
// before a command.
#include "endpointer/Endpointer.h"
#include "platform/sound/SoundFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using endpointer::Span;

std::vector<std::int16_t> Recording(const std::string& name)
{
    DecodedSound sound;
    const std::string path = std::string(RECORDINGS_DIR) + "/" + name;
    EXPECT_TRUE(SoundFile_Decode(path.c_str(), sound)) << path;
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.sampleRate, 22050);
    return sound.samples;
}

std::vector<Span> SpeechSpans(const std::vector<std::int16_t>& samples)
{
    std::vector<Span> spans;
    endpointer::Endpointer finder;
    const endpointer::UtteranceHandler keep = [&](const endpointer::Utterance& u) { spans.push_back(u.speech); };
    // In pieces of 20 ms, as a sound input delivers them.
    for (std::size_t at = 0; at < samples.size(); at += 441)
        finder.Feed(std::span(samples).subspan(at, std::min<std::size_t>(441, samples.size() - at)), keep);
    finder.Finish(keep);
    return spans;
}

struct Label {
    std::string word;
    Span span;
};

std::vector<Label> Labels(const std::string& name)
{
    std::vector<Label> labels;
    std::ifstream file(std::string(RECORDINGS_DIR) + "/" + name);
    Label label;
    while (file >> label.word >> label.span.begin >> label.span.end)
        labels.push_back(label);
    return labels;
}

bool Overlap(const Span& a, const Span& b)
{
    return a.begin < b.end && b.begin < a.end;
}

// The recording with a DC offset added, as a cheap microphone or sound
// adapter delivers it (clipped at full scale).
std::vector<std::int16_t> WithOffset(std::vector<std::int16_t> samples, int offset)
{
    for (std::int16_t& sample : samples)
        sample = static_cast<std::int16_t>(std::clamp(sample + offset, -32768, 32767));
    return samples;
}

void ExpectEachCommandOnceInOrder(const std::vector<Span>& spans)
{
    const std::vector<Label> labels = Labels("commands-labels.txt");
    ASSERT_EQ(labels.size(), 10u);
    ASSERT_EQ(spans.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(Overlap(spans[i], labels[i].span)) << labels[i].word;
        // The word's own sound lies inside its label (which holds the
        // synthesiser's silences too), give or take a frame.
        EXPECT_GE(spans[i].begin, labels[i].span.begin - 256) << labels[i].word;
        EXPECT_LE(spans[i].end, labels[i].span.end + 256) << labels[i].word;
    }
}

class Commands : public testing::TestWithParam<const char*> { };

TEST_P(Commands, AreFoundEachOnceInOrder)
{
    ExpectEachCommandOnceInOrder(SpeechSpans(Recording(GetParam())));
}

// A DC offset of -30 dBFS and more hides no word, and starts none over the
// floor alone.
TEST(Recordings, ADcOffsetNeitherHidesACommandNorStartsOne)
{
    for (const int offset : {1000, -1000, 1500, 3000}) {
        SCOPED_TRACE(offset);
        ExpectEachCommandOnceInOrder(SpeechSpans(WithOffset(Recording("commands.wav"), offset)));
        ExpectEachCommandOnceInOrder(SpeechSpans(WithOffset(Recording("commands-soft.wav"), offset)));
        EXPECT_TRUE(SpeechSpans(WithOffset(Recording("floor.wav"), offset)).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Commands, testing::Values("commands.wav", "commands-soft.wav"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param) == "commands.wav" ? "AtSpeakingLevel"
                                                                               : "TwentyDecibelsSofter";
                         });

class Background : public testing::TestWithParam<const char*> { };

TEST_P(Background, StartsNothingInAMinute)
{
    EXPECT_TRUE(SpeechSpans(Recording(GetParam())).empty());
}

INSTANTIATE_TEST_SUITE_P(Recordings, Background, testing::Values("floor.wav", "music.wav", "babble.wav"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

// A background that starts while commands are said, 20 dB under them:
// learned within two seconds, after which every command is found on its
// own, and the background alone starts nothing.
class BackgroundThatStarts : public testing::TestWithParam<const char*> { };

TEST_P(BackgroundThatStarts, HidesNoCommandFromTwoSecondsOn)
{
    const std::string name = std::string(GetParam()) + "-commands";
    const std::vector<Span> spans = SpeechSpans(Recording(name + ".wav"));
    const std::vector<Label> labels = Labels(name + "-labels.txt");
    std::ifstream onsetFile(std::string(RECORDINGS_DIR) + "/" + name + "-onset.txt");
    long long onset = -1;
    onsetFile >> onset;
    ASSERT_GE(onset, 0);
    ASSERT_EQ(labels.size(), 20u);
    const auto covered = [&](const Span& span) {
        return std::count_if(labels.begin(), labels.end(), [&](const Label& l) { return Overlap(span, l.span); });
    };
    for (const Label& label : labels) {
        if (label.span.begin < onset + 2 * 22050)
            continue;
        const auto own = std::count_if(spans.begin(), spans.end(),
                                       [&](const Span& s) { return Overlap(s, label.span) && covered(s) == 1; });
        EXPECT_EQ(own, 1) << label.word << " at " << label.span.begin;
    }
    for (const Span& span : spans)
        EXPECT_GE(covered(span), 1) << "an utterance of the background alone at " << span.begin;
}

INSTANTIATE_TEST_SUITE_P(Recordings, BackgroundThatStarts, testing::Values("babble", "white", "fan"));

TEST(Recordings, AClickBeforeACommandIsIgnored)
{
    const std::vector<Span> spans = SpeechSpans(Recording("click-command.wav"));
    ASSERT_EQ(spans.size(), 1u);
    // The command starts 1 s + 3 ms + 0.6 s in.
    EXPECT_NEAR(static_cast<double>(spans[0].begin) / 22050, 1.603, 0.05);
}

TEST(Recordings, ACoughIsAnUtteranceOfItsOwnBeforeTheCommand)
{
    // Loud and long enough to start, it is cut apart from the command; the
    // engine has no word for it.
    const std::vector<Span> spans = SpeechSpans(Recording("cough-command.wav"));
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(static_cast<double>(spans[0].begin) / 22050, 1.0, 0.03);
    EXPECT_NEAR(static_cast<double>(spans[1].begin) / 22050, 2.24, 0.05);
}

} // namespace
