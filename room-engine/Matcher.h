#pragma once
// Oreille's matcher: a path-length-normalised DTW with a slope limit between
// two words' feature rows, and the decision over a whole dictionary.

#include <limits>
#include <string>
#include <vector>

#include "contracts/EngineProfiles.h"
#include "contracts/StrictnessFile.h"
#include "room-engine/FrontEnd.h"

namespace oreille {

// Distance of two words that cannot be aligned within the slope limits
// (one more than twice as long as the other), or of a word without rows.
constexpr float kUnreachable = 100000.0f;

// Symmetric DTW (diagonal steps weigh 2, steps across or down 1); the local
// cost is the Euclidean distance of two rows, and the total is divided by
// the path weight, the sum of the two lengths: the mean distance between
// aligned rows. The path's overall slope is limited: words more than twice
// as long as each other are kUnreachable.
// Only two rows of costs are held (the total is the last cell), so the
// memory is a few rows whatever the lengths; std::bad_alloc when even that
// cannot be had.
float CompareWords(const Features& first, const Features& second);

// The ways the comparison can be computed, all with the same bits: the plain
// row-by-row order, and strips of rows stepped by anti-diagonals, 8 rows with
// AVX2 (chosen at run time) or 4 with Advanced SIMD on AArch64 (the proof is
// in Matcher.cpp). x86-64 processors without AVX2 take the plain one.
enum class WordKernel { Plain, StripsAvx2, StripsNeon };

// True when this processor can run the kernel.
bool WordKernelAvailable(WordKernel kernel);

// The kernel CompareWords uses here: the widest the processor offers.
WordKernel ChosenWordKernel();

// CompareWords with the given kernel (the plain one when this processor
// cannot run it).
float CompareWordsWith(WordKernel kernel, const Features& first, const Features& second);

// CompareWordsWith, given up once the distance cannot end below `limit`:
// the distance when it is below the limit, otherwise some value at or
// beyond it (kUnreachable when given up).
float CompareWordsBelow(WordKernel kernel, const Features& first, const Features& second, float limit);

// The rows of a word stretched or squeezed to `frames` rows, each taken
// from the row at the same place in time: a word of another length made
// comparable, for a scale only (its slopes are not remade). No rows for a
// word without rows.
Features Stretched(const Features& word, uint32_t frames);

// One compared dictionary entry.
struct EntryDistance {
    std::string word; // the entry's word (file name up to its first dot)
    float distance;
};

struct DecisionSettings {
    // The best word must be at least this much closer than the best other
    // word: its distance at most relativeRatio times the other's (the
    // engine's row in the profile table, which the training assistant's
    // warning follows too)...
    float relativeRatio = static_cast<float>(contracts::EngineProfileNamed("Oreille").similarLimit);
    // ...and never beyond this mean row distance.
    float absoluteCap = 20.0f;
    // The vocabulary's own scale: the best template must also be nearer the
    // recording than this times its distance to the nearest reference of
    // another word. Words that lie close together in this vocabulary thus
    // need a closer match than words that stand apart.
    float vocabularyRatio = 0.93f;
    // The word's neighbourhood (a cohort): the best template must also be
    // nearer the recording than this times its mean distance to the other
    // words, each by its nearest reference, of those within reach (a word
    // too unlike it in length to be aligned says nothing of how near it
    // lies). A word whose neighbours crowd it needs a closer match than one
    // whose neighbours stand apart, which the nearest one alone does not
    // tell. Infinity never refuses.
    float cohortRatio = std::numeric_limits<float>::infinity();
    // The spread of the word's takes, when the dictionary holds several: the
    // best template must also be nearer the recording than this times its
    // mean distance to the word's other takes. A word said alike each time
    // needs a closer match than one said in many ways. Infinity never refuses.
    float spreadRatio = std::numeric_limits<float>::infinity();
};

// The rules at the user's strictness (contracts/StrictnessFile.h: 1 accepts
// the most, 5 the least; clamped to 1..5). Every limit tightens as the
// strictness rises, so a stricter rule accepts a subset of what a looser one
// accepts: wrong answers and foreign words accepted never rise with it.
const DecisionSettings& DecisionAtStrictness(int strictness);

// The rules at the default strictness.
const DecisionSettings& DefaultDecision();

struct Verdict {
    bool recognised = false;
    std::string word; // the best word, also when refused
    float distance = kUnreachable; // its distance
    float otherDistance = kUnreachable; // the best other word's
    std::string otherWord; // the best other word; empty when there is none
    std::size_t entry = 0; // the entry of the best template
    // Measured when the word could be compared: the best template's distance
    // to the nearest reference of another word, its mean distance to the
    // other words within reach (the cohort), and its mean distance to the
    // word's other takes within reach (their spread); kUnreachable when not
    // measured or there is no such reference.
    float vocabularyDistance = kUnreachable;
    float cohortDistance = kUnreachable;
    float spreadDistance = kUnreachable;
    // Refused by the cap, the vocabulary's scale, the cohort or the spread;
    // the first of those that refuses it says why (a word the relative rule
    // refuses is not too far).
    bool tooFar = false;
    bool beyondCohort = false; // refused by the cohort, not the vocabulary's scale
    bool beyondSpread = false; // refused by the spread alone
    // The largest distance at which the best word would have been accepted,
    // everything else as it is: recognised exactly when distance <= threshold.
    // 0 when no entry could be compared.
    float threshold = 0.0f;
};

// Every entry of a word counts by its best template. The closest word wins
// when it is within the cap and clearly closer than every other word; a
// dictionary of one word has only the cap. An equal distance does not
// replace an earlier entry.
Verdict Decide(const std::vector<EntryDistance>& entries, const DecisionSettings& settings = DefaultDecision());

// Decide, then hold the best word to the vocabulary's scale, to its cohort
// and to the spread of its takes: templates[i] are the rows of entries[i].
// Costs one comparison of the best template with every other reference,
// also when the word is refused (the threshold is theirs too).
// A template that stands for several entries (one pointer) is compared, and
// counted, once.
Verdict DecideInVocabulary(const std::vector<EntryDistance>& entries, const std::vector<const Features*>& templates,
                           const DecisionSettings& settings = DefaultDecision());
Verdict DecideInVocabulary(const std::vector<EntryDistance>& entries, const std::vector<Features>& templates,
                           const DecisionSettings& settings = DefaultDecision());

} // namespace oreille
