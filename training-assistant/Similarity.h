// Which pairs of reference words the engine could mistake for one another.
#pragma once

#include "EngineContract.h"

#include <QList>

// The engine recognises a word whose distance is at most this.
using contracts::kRecognitionThreshold;
// A pair is also flagged when its distance is under this share of the median
// distance of all the pairs: much closer than the words usually are, even if
// not under the threshold.
inline constexpr double kMuchCloserShare = 0.5;
// The median means something only over this many pairs (three words).
inline constexpr int kPairsForMedian = 3;

struct WordPair {
    int first = 0;   // indexes into the caller's words
    int second = 0;
    double distance = 0; // the engine's -c distance of the two reference files
};

// The pairs that sound alike, in the order given: a distance at most the
// recognition threshold, or under kMuchCloserShare of the median distance.
// A distance that is not a number is flagged too: the engine cannot tell
// those two apart.
QList<WordPair> AlikePairs(const QList<WordPair>& pairs);
