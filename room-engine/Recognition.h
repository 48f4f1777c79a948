#pragma once
// Oreille's jobs behind its command line: the recording read and analysed,
// a reference made, two references compared, a recording recognised
// against a dictionary. Each returns the engine's result code (-1: no
// error) and prints its messages as the command line promises.

#include <cstdint>
#include <string>
#include <vector>

#include "engine-shell/EngineMain.h"
#include "room-engine/FrontEnd.h"

namespace oreille {

constexpr int kNoError = kEngineNoError;

// The 16-bit samples of a checked recording (the data of tag 7 read as
// 16-bit samples too), taken from it.
std::vector<int16_t> RecordingSamples(WavRecording&& recording);

// Checks the recording (the engines' WAV rules) and reads its samples. -1,
// or the check's code (already reported).
int ReadRecording(const char* path, std::vector<int16_t>& samples);

// -s: the reference of a recording's word at referencePath.
int MakeReference(const std::vector<int16_t>& samples, const char* referencePath);

// -c: prints "Resultat DTW: D" for two references (each in the other's
// noise).
int CompareReferences(const char* firstPath, const char* secondPath);

// -d: compares the recording's word with every reference the dictionary
// lists (each reference in the recording's noise), prints one distance line
// each and the verdict, and writes the recognised word (or nothing) to
// "output.txt" in the working directory.
int MatchDictionary(const WordBands& recording, const char* dictionaryPath);

} // namespace oreille

namespace oreille {

// Oreille's banner and modes for the engines' shared main.
EngineModes Oreille_Modes();

} // namespace oreille
