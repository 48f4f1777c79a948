// What the recognition engines promise the programs that run them: the
// result file, the threshold of a recognition, and the lines they print,
// with the one parser of each line. The recording is the WAV format's
// (contracts/WavFormat.h), at its one sample rate.
//
//   ENGINE RECORDING.wav DICTIONARY.txt -d   prints one dictionary line per
//       entry, then the verdict line, and writes the word (or nothing) to
//       "output.txt" in its working folder
//       (Oreille also prints its decision line just before the verdict)
//   ENGINE A.mfc B.mfc -c                    prints the comparison line
#pragma once

#include "contracts/WavFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace contracts {

// A word is recognised when its best distance is at most this.
inline constexpr double kRecognitionThreshold = 0.5;

// The result file the engine writes in its working folder.
inline constexpr char kResultFileName[] = "output.txt";

// "Resultat DTW: 0.12345"  (the comparison of two feature files, -c)
std::string ComparisonLine(double distance);
// "Fichier ENTRY: Resultat DTW: 0.12345"  (one per dictionary entry, -d)
std::string DictionaryLine(std::string_view entry, double distance);
// "File recognized: 'WORD' - DTW value: 0.12345"  (the verdict, -d)
std::string RecognizedLine(std::string_view word, double distance);
// "No file recognized!"
inline constexpr char kNotRecognizedLine[] = "No file recognized!";
// Each line is printed followed by '\n'.

// The decision of a -d run, for the programs that show it:
// "Decision: word=W distance=D other=O other_distance=E threshold=T decision=accepted"
// (or decision=refused); other and other_distance are left out when the
// dictionary holds one word, every field but the decision when no entry
// could be compared. Words hold no blank (dictionary entries hold none).
struct EngineDecision {
    std::string word; // the best word; empty when no entry could be compared
    double distance = 0;
    std::string otherWord; // the best other word; empty when there is none
    double otherDistance = 0;
    double threshold = 0; // the largest distance at which `word` would have been accepted
    bool accepted = false;
};
std::string DecisionLine(const EngineDecision& decision);

struct DictionaryDistance {
    std::string entry;
    std::optional<double> distance; // nullopt when the figure is not a number
};

// The distance of a comparison line; nullopt for any other line.
std::optional<double> ParseComparisonLine(std::string_view line);
// The entry and distance of a dictionary line; nullopt for any other line.
std::optional<DictionaryDistance> ParseDictionaryLine(std::string_view line);
// The decision of a decision line; nullopt for any other line, or one with
// a field missing, repeated, unknown or not a number.
std::optional<EngineDecision> ParseDecisionLine(std::string_view line);
// True for the lines of a -d run a user reads: the dictionary lines and the verdict.
bool IsRecognitionLine(std::string_view line);

} // namespace contracts
