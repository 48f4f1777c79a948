#include "Similarity.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double MedianDistance(const QList<WordPair>& pairs)
{
    std::vector<double> distances;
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

QList<WordPair> AlikePairs(const QList<WordPair>& pairs)
{
    const bool medianCounts = pairs.size() >= kPairsForMedian;
    const double muchCloser = medianCounts ? kMuchCloserShare * MedianDistance(pairs) : 0;
    QList<WordPair> alike;
    for (const WordPair& pair : pairs) {
        if (std::isnan(pair.distance) || pair.distance <= kRecognitionThreshold
            || (medianCounts && pair.distance < muchCloser))
            alike.append(pair);
    }
    return alike;
}
