#pragma once
// Oreille's reference file: one word's band energies, with what the rows
// are made from at comparison time, behind a header that says what made
// them.
//
// Version 2 (written):
//   offset  width   field
//   0       8       magic: the ASCII letters "ORLREF", then 0x1A 0x0A
//   8       uint16  version (2)
//   10      uint16  header size in bytes (76)
//   12      uint32  sample rate
//   16      uint16  frame length, hop, band count B, low Hz, high Hz,
//                   cepstrum count, slope window, variance normalised
//   32      float32 pre-emphasis, floor below peak (dB), noise subtraction,
//                   noise remainder, energy weight
//   52      uint32  frames held F (the word and a margin each side)
//   56      uint32  the word's first frame among them
//   60      uint32  one past the word's last frame (at most F)
//   64      12      reserved, zero
//   76      B float64       the recording's noise estimate per band
//           F float64       each frame's level (dB full scale)
//           F x B float64   band energies, frame by frame
//
// Version 1 (read only): the same header to offset 52, then
//   52      uint32  frame count F
//   56      uint32  row dimension D
//   60      16      reserved, zero
//   76      F x D float32 rows, frame by frame
//
// All numbers little-endian. The band energies are those of the first
// stage of the front end: a version-2 file is only read where the band
// analysis (rate, frame, hop, bands, range, pre-emphasis) is the same, and
// its rows are made by this build's second stage. A version-1 file holds
// finished rows: it is read when every one of its settings is version 1's.
// The reader refuses, each with its own message, a file of the other engine
// (magic "MFCC"), any other magic, another version, another analysis, a
// short file and values that are not finite (or energies negative or beyond
// kMaxBandEnergy): never a wrong answer.

#include <cstdio>
#include <string>

#include "room-engine/FrontEnd.h"

namespace oreille {

constexpr char kReferenceMagic[8] = {'O', 'R', 'L', 'R', 'E', 'F', 0x1A, 0x0A};
constexpr uint16_t kReferenceVersion = 2; // the version written
constexpr uint16_t kFirstReferenceVersion = 1; // rows only, still read
constexpr uint16_t kReferenceHeaderSize = 76; // of both versions
// Far beyond any spoken word (about 17 minutes of frames): a header asking
// for more is damaged.
constexpr uint32_t kMaxReferenceFrames = 100000;
// Far above the band energy of any 16-bit frame (full scale gives about
// 1e8): a file holding more is damaged, and sums of energies stay finite.
constexpr double kMaxBandEnergy = 1e12;

// The settings every version-1 file was made with.
const FrontEndSettings& FirstVersionSettings();

// One reference as read.
struct Reference {
    uint16_t version = kReferenceVersion;
    FrontEndSettings settings; // as stored
    Features rows; // version 1: its rows
    WordBands bands; // version 2: its band energies
};

// Writes a version-2 reference of the bands and the settings that made
// them (only ever into a regular file). False with errno when the file
// cannot be created or written (nothing is printed; the caller reports).
bool WriteReferenceFile(const std::string& path, const WordBands& bands, const FrontEndSettings& settings);

enum class ReferenceRead {
    Read,
    OtherEngine, // a feature file of the MFCC engine
    NotReference, // unknown magic, or shorter than a header
    OtherVersion,
    OtherSettings,
    Damaged // short, oversized or non-finite values
};

// Reads a reference of either version from an open file, for a front end
// with `expected` settings. `reference` is left as it was when refused.
ReferenceRead ReadReferenceFile(FILE* file, const FrontEndSettings& expected, Reference& reference);

// The engine's message for a refusal (ends with a line break).
std::string ReferenceReadMessage(ReferenceRead result, const std::string& path);

} // namespace oreille
