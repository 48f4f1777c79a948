// Which pairs of reference words the engine could mistake for one another.
#pragma once

#include "contracts/EngineContract.h"

#include <QList>

namespace training_assistant {

// The engine recognises a word whose distance is at most this.
using contracts::kRecognitionThreshold;
// A pair is also flagged when its distance is under this share of the median
// distance of all the pairs: much closer than the words usually are, even if
// not under the threshold.
inline constexpr double kMuchCloserShare = 0.5;
// The median means something only over this many pairs (three words).
inline constexpr int kPairsForMedian = 3;

struct WordPair {
    int first = 0; // indexes into the caller's words
    int second = 0;
    double distance = 0; // the engine's -c distance of the two reference files
};

// The pairs that sound alike, in the order given: a distance at most the
// recognition threshold, or under kMuchCloserShare of the median distance.
// A distance that is not a number is flagged too: the engine cannot tell
// those two apart.
QList<WordPair> AlikePairs(const QList<WordPair>& pairs, double threshold = kRecognitionThreshold);

// The relative rule of an engine that keeps several takes, on the distances
// between the takes of the words (each take's feature file against every
// other, same word too). A word is recognised when its best take is at most
// `ratio` times as far as the best take of any other word, so two words are alike
// when a take of one, said again, would not be clearly nearer its own other
// takes than the other word's: its nearest own take is further than
// `ratio` times its nearest take of the other word. Words with
// one take only have no own distance yet: for them the pairs much closer
// than the median pair count, as in AlikePairs; a distance that is not a
// number flags its pair as well.

struct TakeDistance {
    int firstWord = 0;
    int firstTake = 0;
    int secondWord = 0;
    int secondTake = 0;
    double distance = 0;
};

// The alike word pairs (first < second), each with the smallest distance
// between their takes, in the order of the words.
// The ratio is the engine's own (its row's limit), so the warning follows
// the engine's rule.
QList<WordPair> AlikePairsByRelativeRule(const QList<TakeDistance>& distances, double ratio);

} // namespace training_assistant
