// What the programs know about each recognition engine, one row per engine:
// its name, the banner line that identifies it, where its program is built
// and installed, how its references are named and how many takes of a word
// it keeps, its bundled dictionary, and the rule by which two words are too
// alike for it. A new engine is one folder and one row here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "contracts/EngineContract.h"

namespace contracts {

enum class SimilarWordRule {
    // Two words are alike when their references' distance is at most the limit.
    Threshold,
    // A word is recognised when its best reference is at most the limit
    // times as far as the best reference of any other word.
    RelativeRatio,
};

struct EngineProfile {
    // The program's name: its build target and its installed file.
    const char* name;
    // The banner's first line; the banner starts with the name and " v".
    const char* banner;
    // The build tree's folder that holds the program.
    const char* buildFolder;
    // The references' extension; with one take a word's reference is
    // WORD.EXT, with more its takes are WORD.1.EXT .. WORD.N.EXT.
    const char* referenceExtension;
    int takes;
    // The bundled vocabulary's dictionary of this engine's references.
    const char* bundledDictionary;
    SimilarWordRule similarRule;
    // The rule's threshold or ratio. A ratio is written as the single
    // precision the engine's matcher works in, so both read the same value.
    double similarLimit;
};

// The engines, in the order the programs prefer them when more than one is there.
inline constexpr EngineProfile kEngineProfiles[] = {
    {"Oreille", "Oreille v1.0", "room-engine", "ref", 3, "dictionary-oreille.txt", SimilarWordRule::RelativeRatio,
     0.79f},
    {"Tovik", "Tovik v0.21", "engine", "mfc", 1, "dictionary.txt", SimilarWordRule::Threshold, kRecognitionThreshold},
};

// The engine a program is taken for when its banner names none of the rows,
// and the one a configuration names when no other is installed: the one
// whose command line every engine keeps.
inline constexpr const EngineProfile& kFallbackEngine = kEngineProfiles[1];

// The row of the engine with this name; the fallback engine when no row has it.
constexpr const EngineProfile& EngineProfileNamed(std::string_view name)
{
    for (const EngineProfile& profile : kEngineProfiles)
        if (name == profile.name)
            return profile;
    return kFallbackEngine;
}

// The row of the engine whose banner starts output (what it prints when run
// without arguments).
const EngineProfile& EngineProfileOfBanner(std::string_view output);

// The file stem of a take of word: WORD for an engine of one take, WORD.N
// (take 1..takes) for the others.
std::string ReferenceStem(const EngineProfile& profile, std::string_view word, int take);

// The most takes any engine keeps of a word.
int MostTakesOfAnyEngine();

} // namespace contracts
