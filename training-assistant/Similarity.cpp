/*
 * Finds the pairs of words whose recordings are too close to tell apart. One rule works on a
 * single distance per pair, with a fixed threshold and a share of the median; the other sets each
 * take's distance to its own word against its distance to the other word. The second reduces its
 * takes to pairs and calls the first for words without a second take. In both, a distance that is
 * not a number marks the pair as alike.
 */
#include "training-assistant/Similarity.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <cmath>
#include <vector>

namespace training_assistant {

namespace {

double MedianDistance(const QList<WordPair>& pairs)
{
    std::vector<double> distances;
    // NaN must be left out: it has no order, and std::sort needs one. Distances 1, 2, 4 and 9 give
    // (2 + 4) / 2 = 3.
    for (const WordPair& pair : pairs)
        if (!std::isnan(pair.distance))
            distances.push_back(pair.distance);
    if (distances.empty())
        return 0;
    std::sort(distances.begin(), distances.end());
    const std::size_t middle = distances.size() / 2;
    if (distances.size() % 2 == 1)
        return distances[middle];
    return (distances[middle - 1] + distances[middle]) / 2;
}

} // namespace

QList<WordPair> AlikePairs(const QList<WordPair>& pairs, double threshold)
{
    // With few pairs the median says little, so only the threshold and NaN count.
    const bool medianCounts = pairs.size() >= kPairsForMedian;
    const double muchCloser = medianCounts ? kMuchCloserShare * MedianDistance(pairs) : 0;
    QList<WordPair> alike;
    for (const WordPair& pair : pairs) {
        if (std::isnan(pair.distance) || pair.distance <= threshold || (medianCounts && pair.distance < muchCloser))
            alike.append(pair);
    }
    return alike;
}

QList<WordPair> AlikePairsByRelativeRule(const QList<TakeDistance>& distances, double ratio)
{
    constexpr double kFar = std::numeric_limits<double>::infinity();
    using Take = std::pair<int, int>;
    std::map<Take, double> ownNearest; // take -> nearest other take of its word
    std::map<std::pair<Take, int>, double> nearestOf; // (take, other word) -> nearest take of it
    std::map<std::pair<int, int>, double> closest; // (word, word) -> closest takes, NaN kept
    for (const TakeDistance& d : distances) {
        const Take a {d.firstWord, d.firstTake};
        const Take b {d.secondWord, d.secondTake};
        if (d.firstWord == d.secondWord) {
            if (d.firstTake == d.secondTake)
                continue;
            for (const Take& t : {a, b}) {
                auto [it, inserted] = ownNearest.try_emplace(t, d.distance);
                if (!inserted)
                    it->second = std::min(it->second, d.distance);
            }
            continue;
        }
        // Ordering the two words makes (5, 2) and (2, 5) share one key.
        const std::pair<int, int> words = std::minmax(d.firstWord, d.secondWord);
        auto [pair, inserted] = closest.try_emplace(words, d.distance);
        // Once NaN, the pair stays NaN, so a later valid distance cannot hide a failed comparison.
        if (!inserted && !std::isnan(pair->second))
            pair->second = std::isnan(d.distance) ? d.distance : std::min(pair->second, d.distance);
        for (const auto& [take, other] : {std::pair {a, d.secondWord}, std::pair {b, d.firstWord}}) {
            auto [it, fresh] = nearestOf.try_emplace({take, other}, d.distance);
            if (!fresh)
                it->second = std::min(it->second, d.distance);
        }
    }

    // The median rule stands in for the words that have one take only.
    QList<WordPair> pairs;
    for (const auto& [words, distance] : closest)
        pairs.append({words.first, words.second, distance});
    const QList<WordPair> byMedian = AlikePairs(pairs);
    std::set<std::pair<int, int>> medianFlagged;
    for (const WordPair& pair : byMedian)
        medianFlagged.insert({pair.first, pair.second});
    std::set<int> withOwn;
    for (const auto& [take, distance] : ownNearest)
        withOwn.insert(take.first);

    QList<WordPair> alike;
    for (const WordPair& pair : pairs) {
        bool flagged = std::isnan(pair.distance);
        for (const auto& [key, nearest] : nearestOf) {
            const auto& [take, other] = key;
            const bool thisPair = (take.first == pair.first && other == pair.second)
                || (take.first == pair.second && other == pair.first);
            if (!thisPair)
                continue;
            const auto own = ownNearest.find(take);
            const double ownDistance = own != ownNearest.end() ? own->second : kFar;
            // With a ratio of 0.8 and an own distance of 3, another word at 5 passes (3 <= 4) and
            // one at 3.5 is flagged (3 > 2.8). The negated form also flags NaN, for which every
            // comparison is false.
            if (own != ownNearest.end() && !(ownDistance <= ratio * nearest))
                flagged = true;
        }
        // If either word lacks a second take, the median rule is added to the ratio test, which
        // can then judge at most one side.
        const bool oneTakeOnly = !withOwn.count(pair.first) || !withOwn.count(pair.second);
        if (oneTakeOnly && medianFlagged.count({pair.first, pair.second}))
            flagged = true;
        if (flagged)
            alike.append(pair);
    }
    return alike;
}

} // namespace training_assistant
