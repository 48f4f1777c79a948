// Which pairs of references sound alike.
#include "training-assistant/Similarity.h"

#include "contracts/EngineProfiles.h"

#include <QtNumeric>

#include <gtest/gtest.h>

using namespace training_assistant;

namespace {

// The ratio Oreille's matcher decides with.
const double kRatio = contracts::EngineProfileNamed("Oreille").similarLimit;

QList<std::pair<int, int>> Flagged(const QList<WordPair>& pairs)
{
    QList<std::pair<int, int>> flagged;
    for (const WordPair& pair : AlikePairs(pairs))
        flagged.append({pair.first, pair.second});
    return flagged;
}

TEST(Similarity, PairsWithinTheRecognitionThreshold)
{
    // Two pairs: the median rule does not apply; 0.5 itself is recognised.
    EXPECT_EQ(Flagged({{0, 1, 0.5}}), (QList<std::pair<int, int>> {{0, 1}}));
    EXPECT_EQ(Flagged({{0, 1, 0.50001}}), (QList<std::pair<int, int>> {}));
    EXPECT_EQ(Flagged({{0, 1, 0.12}, {0, 2, 0.9}}), (QList<std::pair<int, int>> {{0, 1}}));
    EXPECT_EQ(Flagged({}), (QList<std::pair<int, int>> {}));
}

TEST(Similarity, PairsMuchCloserThanTheOthers)
{
    // Median 2.0: a pair under 1.0 is flagged though above the threshold.
    const QList<WordPair> pairs = {{0, 1, 0.8}, {0, 2, 2.0}, {1, 2, 2.2}, {0, 3, 1.9}, {1, 3, 2.1}, {2, 3, 1.01}};
    EXPECT_EQ(Flagged(pairs), (QList<std::pair<int, int>> {{0, 1}}));
    // Distances all alike: nothing stands out.
    EXPECT_EQ(Flagged({{0, 1, 0.9}, {0, 2, 1.0}, {1, 2, 1.1}}), (QList<std::pair<int, int>> {}));
    // An even count of pairs: the median is the mean of the middle two (1.5 and 2.5).
    EXPECT_EQ(Flagged({{0, 1, 0.99}, {0, 2, 1.5}, {1, 2, 2.5}, {0, 3, 3.0}}), (QList<std::pair<int, int>> {{0, 1}}));
}

TEST(Similarity, ADistanceThatIsNotANumberIsFlagged)
{
    EXPECT_EQ(Flagged({{0, 1, qQNaN()}, {0, 2, 1.0}, {1, 2, 1.2}}), (QList<std::pair<int, int>> {{0, 1}}));
}

} // namespace

// Oreille's rule on the takes: words 0, 1, 2 with two takes each.
TEST(Similarity, RelativeRuleOnTheTakesOfEachWord)
{
    // Takes of one word 1.0 apart, of different words `cross` apart, except
    // take 0 of word 0 against word 1, at `near`.
    auto distances = [](double near, double cross) {
        QList<TakeDistance> d;
        for (int w = 0; w < 3; ++w)
            d.append({w, 0, w, 1, 1.0});
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j)
                        d.append({a, i, b, j, (a == 0 && b == 1 && i == 0) ? near : cross});
        return d;
    };
    struct Case {
        const char* what;
        double near;
        bool flagged;
    };
    const Case cases[] = {
        {"every take clearly nearer its own word", 3.0, false},
        {"own take just within the engine's ratio of the other word's: still told apart", (1.0 + 1e-9) / kRatio, false},
        {"own take further than the engine's ratio of the other word's", 1.1, true},
        {"a take nearer the other word than its own", 0.7, true},
    };
    for (const Case& c : cases) {
        const QList<WordPair> alike = AlikePairsByRelativeRule(distances(c.near, 3.0), kRatio);
        ASSERT_EQ(alike.size(), c.flagged ? 1 : 0) << c.what;
        if (c.flagged) {
            EXPECT_EQ(alike[0].first, 0) << c.what;
            EXPECT_EQ(alike[0].second, 1) << c.what;
            EXPECT_DOUBLE_EQ(alike[0].distance, c.near) << c.what << ": the closest takes' distance";
        }
    }
}

TEST(Similarity, RelativeRuleWithOneTakeFallsBackOnTheMedian)
{
    // One take per word: no own distance, so only a pair much closer than
    // the others (or not a number) is flagged.
    const QList<TakeDistance> d = {{0, 0, 1, 0, 10.0}, {0, 0, 2, 0, 11.0}, {1, 0, 2, 0, 4.0},
                                   {0, 0, 3, 0, 12.0}, {1, 0, 3, 0, 10.5}, {2, 0, 3, 0, qQNaN()}};
    const QList<WordPair> alike = AlikePairsByRelativeRule(d, kRatio);
    ASSERT_EQ(alike.size(), 2);
    EXPECT_EQ(std::pair(alike[0].first, alike[0].second), std::pair(1, 2));
    EXPECT_EQ(std::pair(alike[1].first, alike[1].second), std::pair(2, 3));
}
