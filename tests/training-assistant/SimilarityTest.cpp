// Which pairs of references sound alike.
#include "Similarity.h"

#include <QtNumeric>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(Flagged({{0, 1, 0.5}}), (QList<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(Flagged({{0, 1, 0.50001}}), (QList<std::pair<int, int>>{}));
    EXPECT_EQ(Flagged({{0, 1, 0.12}, {0, 2, 0.9}}), (QList<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(Flagged({}), (QList<std::pair<int, int>>{}));
}

TEST(Similarity, PairsMuchCloserThanTheOthers)
{
    // Median 2.0: a pair under 1.0 is flagged though above the threshold.
    const QList<WordPair> pairs = {{0, 1, 0.8}, {0, 2, 2.0}, {1, 2, 2.2}, {0, 3, 1.9}, {1, 3, 2.1}, {2, 3, 1.01}};
    EXPECT_EQ(Flagged(pairs), (QList<std::pair<int, int>>{{0, 1}}));
    // Distances all alike: nothing stands out.
    EXPECT_EQ(Flagged({{0, 1, 0.9}, {0, 2, 1.0}, {1, 2, 1.1}}), (QList<std::pair<int, int>>{}));
    // An even count of pairs: the median is the mean of the middle two (1.5 and 2.5).
    EXPECT_EQ(Flagged({{0, 1, 0.99}, {0, 2, 1.5}, {1, 2, 2.5}, {0, 3, 3.0}}), (QList<std::pair<int, int>>{{0, 1}}));
}

TEST(Similarity, ADistanceThatIsNotANumberIsFlagged)
{
    EXPECT_EQ(Flagged({{0, 1, qQNaN()}, {0, 2, 1.0}, {1, 2, 1.2}}), (QList<std::pair<int, int>>{{0, 1}}));
}

} // namespace
