#pragma once
// Oreille's reference file: one word's feature rows behind a header that
// says what made them.
//
//   offset  width   field
//   0       8       magic: the ASCII letters "ORLREF", then 0x1A 0x0A
//   8       uint16  version (1)
//   10      uint16  header size in bytes (76 for version 1)
//   12      uint32  sample rate
//   16      uint16  frame length, hop, band count, low Hz, high Hz,
//                   cepstrum count, slope window, variance normalised
//   32      float32 pre-emphasis, floor below peak (dB), noise subtraction,
//                   noise remainder, energy weight
//   52      uint32  frame count F
//   56      uint32  row dimension D
//   60      16      reserved, zero
//   76      F x D float32 rows, frame by frame
//
// All numbers little-endian. The reader refuses, each with its own message,
// a file of the other engine (magic "MFCC"), any other magic, another
// version, rows made with other front-end settings, a short file and
// non-finite values: never a wrong answer.

#include <cstdio>
#include <string>

#include "room-engine/FrontEnd.h"

namespace oreille {

constexpr char kReferenceMagic[8] = {'O', 'R', 'L', 'R', 'E', 'F', 0x1A, 0x0A};
constexpr uint16_t kReferenceVersion = 1;
constexpr uint16_t kReferenceHeaderSize = 76;
// Far beyond any spoken word (about 17 minutes of frames): a header asking
// for more is damaged.
constexpr uint32_t kMaxReferenceFrames = 100000;

// Writes the rows and the settings that made them (only ever into a regular
// file). False with errno when the file cannot be created or written
// (nothing is printed; the caller reports).
bool WriteReferenceFile(const std::string& path, const Features& features, const FrontEndSettings& settings);

enum class ReferenceRead {
    Read,
    OtherEngine, // a feature file of the MFCC engine
    NotReference, // unknown magic, or shorter than a header
    OtherVersion,
    OtherSettings,
    Damaged // short, oversized or non-finite rows
};

// Reads a reference made with `expected` settings from an open file.
ReferenceRead ReadReferenceFile(FILE* file, const FrontEndSettings& expected, Features& features);

// The engine's message for a refusal (ends with a line break).
std::string ReferenceReadMessage(ReferenceRead result, const std::string& path);

} // namespace oreille
