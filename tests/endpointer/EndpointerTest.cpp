// The endpointer on made-up sounds: a quiet noise floor and tone bursts whose
// every boundary is known, so that starts, ends, rolls and the noise floor
// can be checked to the frame.
#include "endpointer/Endpointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace {

using endpointer::Endpointer;
using endpointer::Settings;
using endpointer::Span;
using endpointer::Utterance;

constexpr int kRate = 22050;
constexpr long long Ms(double milliseconds)
{
    return static_cast<long long>(milliseconds * kRate / 1000);
}

// Sound built piece by piece: noise at a level, tones at a level.
class Sound {
public:
    Sound& Noise(double milliseconds, double levelDb)
    {
        // Uniform noise in [-a, a] has the power a^2 / 3.
        const double amplitude = 32768.0 * std::pow(10.0, levelDb / 20.0) * std::sqrt(3.0);
        for (long long i = 0; i < Ms(milliseconds); ++i) {
            seed_ = seed_ * 1103515245u + 12345u;
            const double unit = static_cast<double>((seed_ >> 8) & 0xFFFF) / 32768.0 - 1.0;
            samples.push_back(static_cast<std::int16_t>(std::lround(amplitude * unit)));
        }
        return *this;
    }
    Sound& Tone(double milliseconds, double levelDb)
    {
        const double amplitude = 32768.0 * std::pow(10.0, levelDb / 20.0) * std::sqrt(2.0);
        for (long long i = 0; i < Ms(milliseconds); ++i, phase_ += 1.0)
            samples.push_back(
                static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 440 * phase_ / kRate))));
        return *this;
    }
    // A tone whose level goes from `fromDb` to `toDb` in dB at an even rate.
    Sound& Glide(double milliseconds, double fromDb, double toDb)
    {
        const long long count = Ms(milliseconds);
        for (long long i = 0; i < count; ++i, phase_ += 1.0) {
            const double db = fromDb + (toDb - fromDb) * static_cast<double>(i) / static_cast<double>(count);
            const double amplitude = 32768.0 * std::pow(10.0, db / 20.0) * std::sqrt(2.0);
            samples.push_back(
                static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 440 * phase_ / kRate))));
        }
        return *this;
    }
    // Noise at a level added under everything so far.
    Sound& Under(double levelDb)
    {
        const double amplitude = 32768.0 * std::pow(10.0, levelDb / 20.0) * std::sqrt(3.0);
        for (std::int16_t& sample : samples) {
            seed_ = seed_ * 1103515245u + 12345u;
            const double unit = static_cast<double>((seed_ >> 8) & 0xFFFF) / 32768.0 - 1.0;
            sample = static_cast<std::int16_t>(std::lround(sample + amplitude * unit));
        }
        return *this;
    }
    Sound& Silence(double milliseconds)
    {
        samples.insert(samples.end(), static_cast<std::size_t>(Ms(milliseconds)), 0);
        return *this;
    }
    long long Now() const { return static_cast<long long>(samples.size()); }
    std::vector<std::int16_t> samples;

private:
    std::uint32_t seed_ = 12345;
    double phase_ = 0;
};

struct Found {
    Span cut;
    Span speech;
    std::vector<std::int16_t> samples;
};

std::vector<Found> Utterances(const std::vector<std::int16_t>& samples, std::size_t piece = 0,
                              const Settings& settings = endpointer::kSettings)
{
    std::vector<Found> found;
    Endpointer finder(settings);
    const endpointer::UtteranceHandler keep = [&](const Utterance& u) {
        found.push_back({u.cut, u.speech, {u.samples.begin(), u.samples.end()}});
    };
    const std::span<const std::int16_t> all(samples);
    const std::size_t step = piece == 0 ? all.size() : piece;
    for (std::size_t at = 0; at < all.size(); at += step)
        finder.Feed(all.subspan(at, std::min(step, all.size() - at)), keep);
    finder.Finish(keep);
    return found;
}

const Settings& S()
{
    return endpointer::kSettings;
}
const long long kFrame = S().frameSamples;

TEST(Endpointer, AWordOverTheFloorIsCutWithItsRolls)
{
    Sound sound;
    sound.Noise(1000, -60);
    const long long wordBegin = sound.Now();
    sound.Tone(500, -20);
    const long long wordEnd = sound.Now();
    sound.Noise(1000, -60);

    const std::vector<Found> found = Utterances(sound.samples);
    ASSERT_EQ(found.size(), 1u);
    // The speech span is the loud frames: within a frame of the tone.
    EXPECT_LE(std::llabs(found[0].speech.begin - wordBegin), kFrame);
    EXPECT_LE(std::llabs(found[0].speech.end - wordEnd), kFrame);
    EXPECT_EQ(found[0].cut.begin, found[0].speech.begin - Ms(S().preRollMs));
    EXPECT_EQ(found[0].cut.end, found[0].speech.end + Ms(S().postRollMs));
    // The samples handed over are the cut's own.
    ASSERT_EQ(static_cast<long long>(found[0].samples.size()), found[0].cut.Length());
    EXPECT_TRUE(
        std::equal(found[0].samples.begin(), found[0].samples.end(), sound.samples.begin() + found[0].cut.begin));
    // Before any quiet frame the floor is the lowest one.
    EXPECT_DOUBLE_EQ(Endpointer().NoiseFloorDb(), S().lowestFloorDb);
}

TEST(Endpointer, TheUtteranceIsHandedOverOneHangoverAfterTheWord)
{
    Sound sound;
    sound.Noise(1000, -60).Tone(400, -20);
    const long long wordEnd = sound.Now();
    sound.Noise(2000, -60);
    Endpointer finder;
    long long handedAt = -1;
    for (std::size_t at = 0; at < sound.samples.size() && handedAt < 0; at += 64)
        finder.Feed(std::span(sound.samples).subspan(at, 64),
                    [&](const Utterance&) { handedAt = finder.SamplesFed(); });
    ASSERT_GE(handedAt, 0);
    EXPECT_LE(std::llabs(handedAt - wordEnd - Ms(S().hangoverMs)), 2 * kFrame);
}

// Sounds and what becomes of them; each case: the pieces, the utterances.
struct Case {
    const char* name;
    std::vector<std::pair<char, double>> pieces; // 'n' floor, 't' tone at -20 dBFS, 's' silence; ms
    int utterances;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Cases : public testing::TestWithParam<Case> { };

TEST_P(Cases, FindTheirUtterances)
{
    Sound sound;
    for (const auto& [kind, ms] : GetParam().pieces) {
        if (kind == 'n')
            sound.Noise(ms, -60);
        else if (kind == 't')
            sound.Tone(ms, -20);
        else
            sound.Silence(ms);
    }
    EXPECT_EQ(Utterances(sound.samples).size(), static_cast<std::size_t>(GetParam().utterances));
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, Cases,
    testing::Values(
        Case {"FloorAlone", {{'n', 5000}}, 0},
        Case {"ClickShorterThanTheStart", {{'n', 1000}, {'t', 30}, {'n', 1000}}, 0},
        Case {"BurstJustLongerThanTheStart", {{'n', 1000}, {'t', 90}, {'n', 1000}}, 1},
        Case {"PauseInsideTheWordShorterThanTheHangover",
              {{'n', 1000}, {'t', 200}, {'n', 120}, {'t', 200}, {'n', 1000}},
              1},
        Case {"PauseLongerThanTheHangover", {{'n', 1000}, {'t', 200}, {'n', 400}, {'t', 200}, {'n', 1000}}, 2},
        Case {"SoundLongerThanTheMaximumIsBackground", {{'n', 1000}, {'t', 4000}, {'n', 1000}}, 0},
        // A long word leaves enough of the room in the floor's window to stay
        // a word; so do words said one after another with short pauses.
        Case {"LongWordIsNoBackground", {{'n', 1000}, {'t', 1600}, {'n', 1000}}, 1},
        Case {"WordsWithShortPausesForLong",
              {{'n', 1000},
               {'t', 1000},
               {'n', 250},
               {'t', 1000},
               {'n', 250},
               {'t', 1000},
               {'n', 250},
               {'t', 1000},
               {'n', 250},
               {'t', 1000},
               {'n', 250},
               {'t', 1000},
               {'n', 1000}},
              6},
        Case {"WordEndingWithTheSound", {{'n', 1000}, {'t', 300}}, 1},
        // Digital silence is no noise floor: the quiet floor after it starts
        // nothing, and a word right after it is heard.
        Case {"DigitalSilenceThenTheFloor", {{'s', 1000}, {'n', 3000}}, 0},
        Case {"WordAfterDigitalSilence", {{'s', 1000}, {'n', 500}, {'t', 300}, {'n', 1000}}, 1},
        Case {"WordStraightAfterDigitalSilence", {{'s', 1000}, {'t', 300}, {'s', 1000}}, 1}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(Endpointer, PiecesOfAnySizeFindTheSameUtterances)
{
    Sound sound;
    sound.Noise(700, -60).Tone(300, -20).Noise(800, -60).Tone(60, -20).Noise(50, -60).Tone(450, -25).Noise(900, -60);
    const std::vector<Found> whole = Utterances(sound.samples);
    ASSERT_EQ(whole.size(), 2u);
    for (std::size_t piece : {1u, 7u, 255u, 256u, 257u, 4096u}) {
        const std::vector<Found> pieces = Utterances(sound.samples, piece);
        ASSERT_EQ(pieces.size(), whole.size()) << piece;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(pieces[i].cut, whole[i].cut) << piece;
            EXPECT_EQ(pieces[i].speech, whole[i].speech) << piece;
            EXPECT_EQ(pieces[i].samples, whole[i].samples) << piece;
        }
    }
}

TEST(Endpointer, TheFloorFollowsTheRoomAndAStartIsAMarginAboveIt)
{
    // A louder room (-40 dBFS) for a while: the floor climbs to it, and then
    // a sound 10 dB above the room is not loud enough, 20 dB above is.
    Sound sound;
    sound.Noise(1000, -60).Noise(30000, -40);
    Endpointer finder;
    int count = 0;
    const endpointer::UtteranceHandler counting = [&](const Utterance&) { ++count; };
    finder.Feed(sound.samples, counting);
    EXPECT_NEAR(finder.NoiseFloorDb(), -40.0, 1.0);
    EXPECT_EQ(count, 0);

    Sound softer;
    softer.Tone(400, -30).Noise(1000, -40);
    finder.Feed(softer.samples, counting);
    EXPECT_EQ(count, 0);
    Sound louder;
    louder.Tone(400, -20).Noise(1000, -40);
    finder.Feed(louder.samples, counting);
    EXPECT_EQ(count, 1);
}

TEST(Endpointer, ABackgroundSoundTooLongForAWordBecomesTheFloor)
{
    // Music starts at -30 dBFS and goes on: dropped at the maximum length,
    // the floor is then the music's.
    Sound sound;
    sound.Noise(1000, -60).Tone(6000, -30);
    Endpointer finder;
    int count = 0;
    finder.Feed(sound.samples, [&](const Utterance&) { ++count; });
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(finder.InSpeech());
    EXPECT_NEAR(finder.NoiseFloorDb(), -30.0, 1.0);
}

// A background that rises and stays, 20 dB under the words: learned within
// the floor's window. The word under way then goes on from its own onset;
// the word said as the background rose merged into it and is not handed
// over seconds late.
TEST(Endpointer, ARisenBackgroundIsLearnedAndTheWordUnderWayGoesOn)
{
    Sound sound;
    sound.Noise(1000, -60);
    const long long rise = sound.Now();
    sound.Noise(500, -40).Tone(300, -20).Noise(800, -40);
    const long long wordBegin = sound.Now();
    sound.Tone(500, -20);
    const long long wordEnd = sound.Now();
    sound.Noise(1500, -40);
    Endpointer finder;
    std::vector<Span> found;
    long long learnedAt = -1;
    for (std::size_t at = 0; at < sound.samples.size(); at += 441) {
        finder.Feed(std::span(sound.samples).subspan(at, std::min<std::size_t>(441, sound.samples.size() - at)),
                    [&](const Utterance& u) { found.push_back(u.speech); });
        if (learnedAt < 0 && finder.NoiseFloorDb() > -45.0)
            learnedAt = finder.SamplesFed();
    }
    ASSERT_GT(learnedAt, 0);
    EXPECT_LE(learnedAt - rise, Ms(S().floorWindowMs));
    EXPECT_NEAR(finder.NoiseFloorDb(), -40.0, 2.0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LE(std::llabs(found[0].begin - wordBegin), kFrame);
    EXPECT_LE(std::llabs(found[0].end - wordEnd), kFrame);
}

// When the background stops, the floor falls back to the room at once, and
// a soft word, quieter than the background was, is heard right after.
TEST(Endpointer, ABackgroundThatStopsIsFollowedBackToTheQuietRoom)
{
    Sound sound;
    sound.Noise(1000, -60).Noise(8000, -35).Noise(300, -60);
    const long long wordBegin = sound.Now();
    sound.Tone(400, -40).Noise(1000, -60);
    const std::vector<Found> found = Utterances(sound.samples, 441);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LE(std::llabs(found[0].speech.begin - wordBegin), kFrame);
}

TEST(Endpointer, DropForgetsTheWordUnderWayButKeepsTheFloor)
{
    Sound before;
    before.Noise(1000, -60).Tone(200, -20);
    Endpointer finder;
    int count = 0;
    const endpointer::UtteranceHandler counting = [&](const Utterance&) { ++count; };
    finder.Feed(before.samples, counting);
    ASSERT_TRUE(finder.InSpeech());
    const double floor = finder.NoiseFloorDb();
    finder.Drop();
    EXPECT_FALSE(finder.InSpeech());
    EXPECT_DOUBLE_EQ(finder.NoiseFloorDb(), floor);
    EXPECT_EQ(finder.SamplesHeld(), 0u);

    // The rest of that word starts nothing on its own tail; a new word after
    // the drop is found where it is, counted on from the samples fed.
    Sound after;
    after.Tone(40, -20).Noise(1000, -60);
    const long long wordBegin = finder.SamplesFed() + after.Now();
    after.Tone(300, -20).Noise(1000, -60);
    Span speech;
    finder.Feed(after.samples, [&](const Utterance& u) {
        ++count;
        speech = u.speech;
    });
    EXPECT_EQ(count, 1);
    EXPECT_LE(std::llabs(speech.begin - wordBegin), kFrame);
}

// A word that rises from 30 dB under its peak and dies away to 40 dB under
// it, in a quiet room and under noise 25 dB under its peak: the utterance
// keeps it down to 30 dB under the peak or 4 dB over the floor, well beyond
// the loud frames (15 dB over the floor). A take is cut alike.
TEST(Endpointer, ASoftStartAndASoftTailStayWithTheWord)
{
    struct Room {
        double floorDb;
        double keptFromMs; // into the rise
        double keptToMs; // into the tail
    };
    // Under noise the edge is where the tone and the noise reach 4 dB over
    // the noise: the tone at -38.2 dB.
    for (const Room c : {Room {-60.0, 0.0, 300.0}, Room {-40.0, 34.0, 232.0}}) {
        SCOPED_TRACE(c.floorDb);
        // Long enough a lead for the noise to be learnt as the floor.
        Sound sound;
        sound.Silence(S().maxLengthMs + 1000);
        const long long riseBegin = sound.Now();
        sound.Glide(150, -45, -15).Tone(300, -15);
        const long long tailBegin = sound.Now();
        sound.Glide(400, -15, -55).Silence(1000).Under(c.floorDb);

        const std::vector<Found> found = Utterances(sound.samples);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_LE(std::llabs(found[0].speech.begin - (riseBegin + Ms(c.keptFromMs))), 2 * kFrame);
        EXPECT_LE(std::llabs(found[0].speech.end - (tailBegin + Ms(c.keptToMs))), 2 * kFrame);
        // The post-roll may be shorter: the sound heard ends with the hangover.
        EXPECT_EQ(found[0].cut.begin, found[0].speech.begin - Ms(S().preRollMs));
        EXPECT_GE(found[0].cut.end, found[0].speech.end);
        EXPECT_LE(found[0].cut.end, found[0].speech.end + Ms(S().postRollMs));

        const std::optional<endpointer::Word> take = endpointer::FindWord(sound.samples);
        ASSERT_TRUE(take.has_value());
        EXPECT_EQ(take->speech, found[0].speech);
    }
}

TEST(Endpointer, AWordsStartIsNotLookedForInTheWordBefore)
{
    // Two words a hangover and a little apart: the second one's soft start
    // is looked for no further back than the first one's end.
    Sound sound;
    sound.Noise(1000, -60).Tone(300, -20).Glide(200, -20, -50);
    sound.Noise(S().hangoverMs + 40, -60);
    const long long second = sound.Now();
    sound.Tone(300, -20).Noise(1000, -60);
    const std::vector<Found> found = Utterances(sound.samples);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_GE(found[1].speech.begin, found[0].cut.end);
    EXPECT_LE(std::llabs(found[1].speech.begin - second), kFrame);
}

TEST(Endpointer, ThePreRollStopsAtTheFirstSampleHeld)
{
    // A word at the very start (after a single quiet frame) has no full pre-roll.
    Sound sound;
    sound.Noise(12, -60).Tone(300, -20).Noise(1000, -60);
    const std::vector<Found> found = Utterances(sound.samples);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].cut.begin, 0);
}

TEST(FindWord, GivesTheLongestUtteranceOfATake)
{
    Sound sound;
    sound.Noise(500, -60).Tone(100, -20).Noise(600, -60);
    const long long wordBegin = sound.Now();
    sound.Tone(450, -20).Noise(400, -60);
    const std::optional<endpointer::Word> word = endpointer::FindWord(sound.samples);
    ASSERT_TRUE(word.has_value());
    EXPECT_LE(std::llabs(word->speech.begin - wordBegin), kFrame);
    EXPECT_LE(std::llabs(word->speech.Length() - Ms(450)), 2 * kFrame); // a frame at either end

    EXPECT_FALSE(endpointer::FindWord(Sound().Noise(2000, -60).samples).has_value());
    EXPECT_FALSE(endpointer::FindWord({}).has_value());
    // A take that ends inside the word keeps what there is.
    const std::optional<endpointer::Word> cutShort =
        endpointer::FindWord(Sound().Noise(300, -60).Tone(300, -20).samples);
    ASSERT_TRUE(cutShort.has_value());
    EXPECT_EQ(cutShort->cut.end, Ms(600) / kFrame * kFrame);
}

// A take recorded through an input with a DC offset (-30 dBFS and more, as
// cheap microphones give): the same word, cut at the same samples.
TEST(FindWord, ATakeWithADcOffsetGivesTheSameWord)
{
    Sound sound;
    sound.Noise(500, -60).Tone(450, -20).Noise(400, -60);
    const std::optional<endpointer::Word> plain = endpointer::FindWord(sound.samples);
    ASSERT_TRUE(plain.has_value());
    for (const int offset : {1000, -1500, 4000}) {
        SCOPED_TRACE(offset);
        std::vector<std::int16_t> shifted = sound.samples;
        for (std::int16_t& sample : shifted)
            sample = static_cast<std::int16_t>(sample + offset);
        const std::optional<endpointer::Word> word = endpointer::FindWord(shifted);
        ASSERT_TRUE(word.has_value());
        EXPECT_EQ(word->cut, plain->cut);
        EXPECT_EQ(word->speech, plain->speech);
    }
}

TEST(Endpointer, WhatItHoldsStaysBoundedOverAnyLength)
{
    // Ten minutes of floor, words and over-long sounds: never more than the
    // longest utterance and a few frames.
    Endpointer finder;
    const long long bound =
        Ms(std::max(S().preRollMs, S().edgeSearchMs) + S().maxLengthMs + S().hangoverMs) + 8 * kFrame;
    std::size_t most = 0;
    for (int round = 0; round < 60; ++round) {
        Sound sound;
        sound.Noise(4000, -60).Tone(400, -20).Noise(1000, -60).Tone(round % 2 ? 3000 : 2400, -20).Noise(1600, -60);
        for (std::size_t at = 0; at < sound.samples.size(); at += 441) {
            finder.Feed(std::span(sound.samples).subspan(at, std::min<std::size_t>(441, sound.samples.size() - at)),
                        [](const Utterance&) {});
            most = std::max(most, finder.SamplesHeld());
        }
    }
    EXPECT_LE(static_cast<long long>(most), bound);
}

} // namespace
