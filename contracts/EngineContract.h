// What the recognition engines promise the programs that run them: the
// result file, the threshold of a recognition, and the lines they print,
// with the one parser of each line. The recording is the WAV format's
// (contracts/WavFormat.h), at its one sample rate.
//
//   ENGINE RECORDING.wav DICTIONARY.txt -d   prints one dictionary line per
//       entry, then the verdict line, and writes the word (or nothing) to
//       "output.txt" in its working folder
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

struct DictionaryDistance {
    std::string entry;
    std::optional<double> distance; // nullopt when the figure is not a number
};

// The distance of a comparison line; nullopt for any other line.
std::optional<double> ParseComparisonLine(std::string_view line);
// The entry and distance of a dictionary line; nullopt for any other line.
std::optional<DictionaryDistance> ParseDictionaryLine(std::string_view line);
// True for the lines of a -d run a user reads: the dictionary lines and the verdict.
bool IsRecognitionLine(std::string_view line);

} // namespace contracts
