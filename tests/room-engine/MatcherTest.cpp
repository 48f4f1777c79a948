// The DTW with slope limits and the decision over a dictionary.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "room-engine/Matcher.h"

using namespace oreille;

namespace {

// Rows of dimension 1 with the given values.
Features Rows(const std::vector<float>& values)
{
    Features f;
    f.dimension = 1;
    f.frameCount = static_cast<uint32_t>(values.size());
    f.values = values;
    return f;
}

// The verdict's threshold is the largest accepted distance: the best entry
// moved to it is accepted, a step beyond it refused. (The word's other
// templates are left out so that this one stays its best.) `trial` names
// the case in a failure.
void ExpectTheThresholdIsTheLargestAcceptedDistance(const std::vector<EntryDistance>& entries,
                                                    const std::vector<Features>& templates,
                                                    const DecisionSettings& settings, const Verdict& v, int trial)
{
    if (v.threshold <= 0.0f)
        return;
    for (const float moved : {v.threshold, std::nextafter(v.threshold, kUnreachable)}) {
        std::vector<EntryDistance> shifted = entries;
        for (EntryDistance& e : shifted)
            if (e.word == v.word)
                e.distance = kUnreachable;
        shifted[v.entry].distance = moved;
        const Verdict again = DecideInVocabulary(shifted, templates, settings);
        EXPECT_EQ(again.word, v.word) << "trial " << trial;
        EXPECT_EQ(again.recognised, moved == v.threshold) << "trial " << trial << " at " << moved;
    }
}

TEST(CompareWords, IdenticalWordsAreAtZeroAndOrderDoesNotMatter)
{
    const Features a = Rows({0, 1, 2, 3, 2, 1});
    const Features b = Rows({0, 0, 1, 2, 3, 3, 2, 1});
    EXPECT_FLOAT_EQ(CompareWords(a, a), 0.0f);
    EXPECT_FLOAT_EQ(CompareWords(a, b), CompareWords(b, a));
}

TEST(CompareWords, MeanDistanceAlongThePath)
{
    // One frame each: the path is the single cell, weight 2, divided by 1+1.
    EXPECT_FLOAT_EQ(CompareWords(Rows({3}), Rows({1})), 2.0f);
    // Every aligned pair 1 apart, whatever the lengths: the mean is 1.
    EXPECT_FLOAT_EQ(CompareWords(Rows({0, 0, 0, 0}), Rows({1, 1, 1, 1, 1, 1})), 1.0f);
    // The same word spoken twice as slowly is still at 0.
    EXPECT_FLOAT_EQ(CompareWords(Rows({0, 2, 4}), Rows({0, 0, 2, 2, 4, 4})), 0.0f);
    // Rows 2 and 1 against one row: (2 * 2 + 1) / (2 + 1).
    EXPECT_FLOAT_EQ(CompareWords(Rows({2, 1}), Rows({0})), 5.0f / 3.0f);
}

TEST(CompareWords, UnreachableBeyondTheSlopeLimit)
{
    EXPECT_EQ(CompareWords(Rows({0, 1, 2, 3, 4, 5, 6}), Rows({0, 3, 6})), kUnreachable);
    EXPECT_EQ(CompareWords(Rows({}), Rows({1, 2})), kUnreachable);
    Features wide = Rows({1, 2});
    wide.dimension = 2;
    wide.frameCount = 1;
    EXPECT_EQ(CompareWords(wide, Rows({1, 2})), kUnreachable); // rows of another dimension
}

TEST(Decide, RelativeRuleCapAndTemplates)
{
    DecisionSettings settings;
    settings.relativeRatio = 0.8f;
    settings.absoluteCap = 2.0f;
    struct Case {
        const char* what;
        std::vector<EntryDistance> entries;
        bool recognised;
        const char* word;
    };
    const std::vector<Case> cases = {
        {"clearly closest", {{"go", 1.0f}, {"stop", 1.5f}}, true, "go"},
        {"too near another word", {{"go", 1.0f}, {"stop", 1.2f}}, false, "go"},
        {"beyond the cap", {{"go", 2.5f}, {"stop", 5.0f}}, false, "go"},
        {"one word: only the cap", {{"go", 1.9f}}, true, "go"},
        {"a word's templates do not compete", {{"go", 1.0f}, {"go", 1.05f}, {"stop", 1.5f}}, true, "go"},
        {"the best template counts", {{"stop", 1.5f}, {"go", 3.0f}, {"go", 1.0f}}, true, "go"},
        {"a tie keeps the first entry", {{"go", 1.0f}, {"stop", 1.0f}}, false, "go"},
        {"unreachable entries never win", {{"go", kUnreachable}, {"stop", 1.0f}}, true, "stop"},
        {"nothing reachable", {{"go", kUnreachable}}, false, ""},
        {"empty dictionary", {}, false, ""},
    };
    for (const Case& c : cases) {
        const Verdict v = Decide(c.entries, settings);
        EXPECT_EQ(v.recognised, c.recognised) << c.what;
        EXPECT_EQ(v.word, c.word) << c.what;
        if (!v.word.empty()) {
            EXPECT_EQ(v.recognised, v.distance <= v.threshold) << c.what;
        }
    }
}

// The threshold is the cap, or the relative rule's limit when it is lower.
TEST(Decide, TheThresholdIsTheLargestAcceptedDistance)
{
    DecisionSettings settings;
    settings.relativeRatio = 0.8f;
    settings.absoluteCap = 2.0f;
    EXPECT_FLOAT_EQ(Decide({{"go", 1.0f}, {"stop", 1.5f}}, settings).threshold, 1.2f);
    EXPECT_FLOAT_EQ(Decide({{"go", 1.0f}, {"stop", 1.2f}}, settings).threshold, 0.96f);
    EXPECT_FLOAT_EQ(Decide({{"go", 1.0f}, {"stop", 5.0f}}, settings).threshold, 2.0f);
    EXPECT_FLOAT_EQ(Decide({{"go", 3.0f}}, settings).threshold, 2.0f);
}

TEST(Decide, ReportsBothDistances)
{
    const Verdict v = Decide({{"go", 1.0f}, {"stop", 1.5f}, {"left", 2.0f}});
    EXPECT_FLOAT_EQ(v.distance, 1.0f);
    EXPECT_FLOAT_EQ(v.otherDistance, 1.5f);
}

} // namespace

namespace {

TEST(DecideInVocabulary, HoldsTheBestWordToTheVocabularysScale)
{
    // Templates of dimension 1: "go" at 0, "stop" at 4 (4 from go), "near" at 1 (1 from go).
    DecisionSettings settings;
    settings.relativeRatio = 0.8f;
    settings.absoluteCap = 20.0f;
    settings.vocabularyRatio = 0.5f;
    const Features go = Rows({0, 0}), stop = Rows({4, 4}), near = Rows({1, 1});
    struct Case {
        const char* what;
        std::vector<EntryDistance> entries;
        std::vector<Features> templates;
        bool recognised;
        float vocabularyDistance;
    };
    const std::vector<Case> cases = {
        {"well within half the distance to the other word", {{"go", 1.0f}, {"stop", 3.0f}}, {go, stop}, true, 4.0f},
        {"beyond half the distance to the other word", {{"go", 2.5f}, {"stop", 6.0f}}, {go, stop}, false, 4.0f},
        {"the nearest other word sets the scale",
         {{"go", 0.8f}, {"stop", 3.0f}, {"near", 2.0f}},
         {go, stop, near},
         false,
         1.0f},
        {"a word's own other templates do not count",
         {{"go", 1.0f}, {"go", 1.1f}, {"stop", 3.0f}},
         {go, near, stop},
         true,
         4.0f},
        {"a dictionary of one word keeps the cap alone", {{"go", 5.0f}}, {go}, true, kUnreachable},
    };
    for (const Case& c : cases) {
        const Verdict v = DecideInVocabulary(c.entries, c.templates, settings);
        EXPECT_EQ(v.recognised, c.recognised) << c.what;
        EXPECT_EQ(v.word, "go") << c.what;
        EXPECT_EQ(v.recognised, v.distance <= v.threshold) << c.what;
        if (c.recognised) // measured only as far as it could refuse the word
            EXPECT_GE(settings.vocabularyRatio * v.vocabularyDistance, v.distance) << c.what;
        else
            EXPECT_FLOAT_EQ(v.vocabularyDistance, c.vocabularyDistance) << c.what;
        EXPECT_EQ(v.tooFar, !c.recognised) << c.what;
    }
}

TEST(DecideInVocabulary, ARefusalByTheRelativeRuleIsNotTooFar)
{
    const Features go = Rows({0}), stop = Rows({4});
    const Verdict v = DecideInVocabulary({{"go", 1.0f}, {"stop", 1.1f}}, {go, stop});
    EXPECT_FALSE(v.recognised);
    EXPECT_FALSE(v.tooFar);
}

} // namespace

namespace {

// The vocabulary's scale with comparisons cut short: the same verdict, and
// the same distance where it refuses, as every comparison made whole, over
// random vocabularies whose words lie near each other and far apart.
TEST(DecideInVocabulary, CutShortComparisonsGiveTheWholeComparisonsVerdict)
{
    unsigned state = 41;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::size_t refused = 0, recognised = 0;
    for (int round = 0; round < 400; ++round) {
        const char* const words[] = {"go", "stop", "left", "right"};
        std::vector<EntryDistance> entries;
        std::vector<Features> templates;
        const std::size_t count = 2 + next() % 7;
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<float> values(4 + next() % 12);
            const float centre = static_cast<float>(next() % 5);
            for (float& v : values)
                v = centre + static_cast<float>(next() % 100) / 50.0f;
            templates.push_back(Rows(values));
            entries.push_back({words[next() % 4], static_cast<float>(next() % 400) / 100.0f});
        }
        DecisionSettings settings;
        settings.vocabularyRatio = 0.3f + static_cast<float>(next() % 100) / 100.0f;
        const Verdict v = DecideInVocabulary(entries, templates, settings);
        // Every comparison whole.
        Verdict whole = Decide(entries, settings);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].word != whole.word)
                whole.vocabularyDistance =
                    std::min(whole.vocabularyDistance, CompareWords(templates[whole.entry], templates[i]));
        // No other word within reach: each stretched to the best template's length.
        if (!whole.word.empty() && !(whole.vocabularyDistance < kUnreachable))
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].word != whole.word)
                    whole.vocabularyDistance =
                        std::min(whole.vocabularyDistance,
                                 CompareWords(templates[whole.entry],
                                              Stretched(templates[i], templates[whole.entry].frameCount)));
        if (whole.vocabularyDistance < kUnreachable) {
            whole.threshold = std::min(whole.threshold, settings.vocabularyRatio * whole.vocabularyDistance);
            if (whole.recognised && whole.distance > settings.vocabularyRatio * whole.vocabularyDistance) {
                whole.recognised = false;
                whole.tooFar = true;
            }
        }
        ASSERT_EQ(v.threshold, whole.threshold) << round;
        ASSERT_EQ(v.recognised, v.distance <= v.threshold) << round;
        ExpectTheThresholdIsTheLargestAcceptedDistance(entries, templates, settings, v, round);
        ASSERT_EQ(v.recognised, whole.recognised) << round;
        ASSERT_EQ(v.tooFar, whole.tooFar) << round;
        ASSERT_EQ(v.word, whole.word) << round;
        if (v.tooFar && v.distance <= settings.absoluteCap) {
            ASSERT_EQ(v.vocabularyDistance, whole.vocabularyDistance) << round;
        }
        refused += v.tooFar;
        recognised += v.recognised;
    }
    EXPECT_GT(refused, 20u);
    EXPECT_GT(recognised, 20u);
}

// The strictness promise holds by construction: every limit only tightens
// from one level to the next, so a stricter level accepts a subset.
TEST(Decide, EveryLimitTightensAsTheStrictnessRises)
{
    for (int level = contracts::kMinStrictness; level < contracts::kMaxStrictness; ++level) {
        const oreille::DecisionSettings& looser = oreille::DecisionAtStrictness(level);
        const oreille::DecisionSettings& stricter = oreille::DecisionAtStrictness(level + 1);
        EXPECT_LT(stricter.relativeRatio, looser.relativeRatio) << level;
        EXPECT_LE(stricter.absoluteCap, looser.absoluteCap) << level;
        EXPECT_LT(stricter.vocabularyRatio, looser.vocabularyRatio) << level;
        EXPECT_LT(stricter.cohortRatio, looser.cohortRatio) << level;
        EXPECT_LE(stricter.spreadRatio, looser.spreadRatio) << level; // no limit up to the default
    }
    EXPECT_EQ(&oreille::DecisionAtStrictness(0), &oreille::DecisionAtStrictness(contracts::kMinStrictness));
    EXPECT_EQ(&oreille::DecisionAtStrictness(9), &oreille::DecisionAtStrictness(contracts::kMaxStrictness));
    EXPECT_EQ(&oreille::DefaultDecision(), &oreille::DecisionAtStrictness(contracts::kDefaultStrictness));
}

TEST(Decide, TheRatioIsTheEnginesRowInTheProfileTable)
{
    EXPECT_EQ(oreille::DefaultDecision().relativeRatio, 0.79f);
    EXPECT_EQ(static_cast<double>(oreille::DefaultDecision().relativeRatio),
              contracts::EngineProfileNamed("Oreille").similarLimit);
}

} // namespace

namespace {

// Templates of dimension 1 whose rows are all `at`: two of them lie |a - b|
// apart, whatever their lengths within the slope limit.
Features At(float at, std::size_t frames = 2)
{
    return Rows(std::vector<float>(frames, at));
}

TEST(DecideInVocabulary, TheCohortAndTheSpreadOfTakesCalibrateEachWord)
{
    DecisionSettings settings;
    settings.relativeRatio = 0.9f;
    settings.absoluteCap = 20.0f;
    settings.vocabularyRatio = 10.0f; // out of the way: the nearest reference alone refuses nothing here
    settings.cohortRatio = 0.5f;
    settings.spreadRatio = 2.0f;
    enum Outcome { Accepted, BeyondCohort, BeyondSpread, BeyondScale };
    struct Case {
        const char* what;
        std::vector<EntryDistance> entries;
        std::vector<Features> templates;
        Outcome outcome;
        float cohortDistance;
        float spreadDistance;
    };
    const std::vector<Case> cases = {
        {"neighbours far on average: accepted",
         {{"go", 2.0f}, {"stop", 3.0f}, {"left", 9.0f}},
         {At(0), At(1), At(9)},
         Accepted,
         5.0f,
         kUnreachable},
        {"the same nearest neighbour, the others crowding in: refused",
         {{"go", 2.0f}, {"stop", 3.0f}, {"left", 9.0f}},
         {At(0), At(1), At(2)},
         BeyondCohort,
         1.5f,
         kUnreachable},
        {"a reference too short to be aligned says nothing of the neighbourhood",
         {{"go", 2.0f}, {"stop", 3.0f}, {"left", 9.0f}, {"right", 9.0f}},
         {At(0, 6), At(1, 6), At(9, 6), At(0.5f, 2)},
         Accepted,
         5.0f,
         kUnreachable},
        {"no other word within reach: the others stretched to its length, a near one refuses",
         {{"go", 2.0f}, {"stop", 3.0f}},
         {At(0, 6), At(1, 2)},
         BeyondCohort,
         1.0f,
         kUnreachable},
        {"no other word within reach: the others stretched to its length, far ones accept",
         {{"go", 2.0f}, {"stop", 3.0f}, {"left", 9.0f}},
         {At(0, 2), At(7, 6), At(9, 7)},
         Accepted,
         8.0f,
         kUnreachable},
        {"takes said alike need a close match",
         {{"go", 0.8f}, {"go", 1.0f}, {"stop", 3.0f}},
         {At(0), At(0.3f), At(8)},
         BeyondSpread,
         8.0f,
         0.3f},
        {"takes said in many ways accept more",
         {{"go", 0.8f}, {"go", 1.0f}, {"stop", 3.0f}},
         {At(0), At(0.5f), At(8)},
         Accepted,
         8.0f,
         0.5f},
        {"the spread is the mean over the word's other takes",
         {{"go", 1.1f}, {"go", 1.5f}, {"go", 2.0f}, {"stop", 3.0f}},
         {At(0), At(0.2f), At(1.0f), At(8)},
         Accepted,
         8.0f,
         0.6f},
    };
    for (const Case& c : cases) {
        const Verdict v = DecideInVocabulary(c.entries, c.templates, settings);
        EXPECT_EQ(v.word, "go") << c.what;
        EXPECT_EQ(v.recognised, c.outcome == Accepted) << c.what;
        EXPECT_EQ(v.tooFar, c.outcome != Accepted) << c.what;
        EXPECT_EQ(v.beyondCohort, c.outcome == BeyondCohort) << c.what;
        EXPECT_EQ(v.beyondSpread, c.outcome == BeyondSpread) << c.what;
        EXPECT_FLOAT_EQ(v.cohortDistance, c.cohortDistance) << c.what;
        EXPECT_FLOAT_EQ(v.spreadDistance, c.spreadDistance) << c.what;
        EXPECT_EQ(v.recognised, v.distance <= v.threshold) << c.what;
    }
    // The threshold is the lowest limit: here the cohort's, 0.5 times 1.5.
    EXPECT_FLOAT_EQ(DecideInVocabulary(cases[1].entries, cases[1].templates, settings).threshold, 0.75f);

    // The nearest reference's own limit is said first when it refuses too.
    settings.vocabularyRatio = 1.0f;
    const Verdict both = DecideInVocabulary({{"go", 2.0f}, {"stop", 3.0f}}, {At(0), At(1)}, settings);
    EXPECT_TRUE(both.tooFar);
    EXPECT_FALSE(both.beyondCohort);
    EXPECT_FALSE(both.beyondSpread);
}

TEST(DecideInVocabulary, AReferenceListedAgainCountsOnceInTheCohort)
{
    DecisionSettings settings;
    settings.relativeRatio = 0.9f;
    settings.vocabularyRatio = 10.0f;
    settings.cohortRatio = 0.5f;
    const Features go = At(0), stop = At(1), left = At(9);
    // Listed once each, "stop" and "left" average 5; "stop" listed three
    // times would pull the mean to 3 if it counted each time, and refuse.
    const Verdict v = DecideInVocabulary({{"go", 2.0f}, {"stop", 3.0f}, {"stop", 3.0f}, {"stop", 3.0f}, {"left", 9.0f}},
                                         std::vector<const Features*> {&go, &stop, &stop, &stop, &left}, settings);
    EXPECT_TRUE(v.recognised);
    EXPECT_FLOAT_EQ(v.cohortDistance, 5.0f);
}

// The strictness promise on the rules themselves: over random vocabularies
// (close words and distinct ones, words with several takes), whatever a
// level accepts, every looser level accepts too, as the same word.
TEST(DecideInVocabulary, AStricterLevelAcceptsASubsetOfALooserOne)
{
    unsigned state = 7;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::size_t> accepted(contracts::kMaxStrictness + 1, 0);
    for (int round = 0; round < 2000; ++round) {
        const char* const words[] = {"go", "stop", "left", "right"};
        std::vector<EntryDistance> entries;
        std::vector<Features> templates;
        const std::size_t count = 2 + next() % 8;
        const float spacing = 0.2f + static_cast<float>(next() % 200) / 100.0f;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t word = next() % 4;
            templates.push_back(
                At(spacing * static_cast<float>(word) + static_cast<float>(next() % 40) / 100.0f, 2 + next() % 3));
            entries.push_back({words[word], static_cast<float>(next() % 300) / 100.0f});
        }
        Verdict looser;
        for (int level = contracts::kMinStrictness; level <= contracts::kMaxStrictness; ++level) {
            const DecisionSettings& rules = DecisionAtStrictness(level);
            const Verdict v = DecideInVocabulary(entries, templates, rules);
            ASSERT_EQ(v.recognised, v.distance <= v.threshold) << "round " << round << ", level " << level;
            ExpectTheThresholdIsTheLargestAcceptedDistance(entries, templates, rules, v, round * 10 + level);
            if (level > contracts::kMinStrictness && v.recognised) {
                ASSERT_TRUE(looser.recognised) << "round " << round << ", level " << level;
                ASSERT_EQ(looser.word, v.word) << "round " << round << ", level " << level;
            }
            accepted[static_cast<std::size_t>(level)] += v.recognised;
            looser = v;
        }
    }
    // The levels differ: each one refuses some of what the one before accepts.
    for (int level = contracts::kMinStrictness; level < contracts::kMaxStrictness; ++level)
        EXPECT_GT(accepted[static_cast<std::size_t>(level)], accepted[static_cast<std::size_t>(level) + 1]) << level;
    EXPECT_GT(accepted[contracts::kMaxStrictness], 0u);
}

} // namespace
