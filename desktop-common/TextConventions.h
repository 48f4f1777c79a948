// Line reading and number conversions shared by the desktop programs.
// Numbers move between text and arithmetic in one locale-independent way:
// '.' is always the decimal separator, whatever the user's locale says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

// The longest line the desktop programs read, line end not counted. Their
// lines hold a path, a word and a value, or one number: 1 MiB is far beyond
// any of them, yet keeps a file without line ends (a stray binary file) from
// filling the memory.
constexpr std::size_t kMaxTextLineLength = std::size_t {1} << 20;

// Reads the next line of an 8-bit text file opened in binary mode.
// A line ends at CR LF, at CR, or at a lone LF (files made on Linux end their
// lines with LF). Text after the last line end is a last line.
// Returns false, with `line` emptied, when nothing is left to read, and also
// when the line is longer than kMaxTextLineLength: the stream is then left
// failed (not at its end), and the reading command fails as on a file that
// cannot be opened. Commands that read to the end therefore test AtEndOfText
// before each read and treat a false ReadTextLine as a failure.
bool ReadTextLine(std::istream& in, std::string& line);

// True when the next ReadTextLine would return false (the file's end test
// that commands reading to the end make before each read).
bool AtEndOfText(std::istream& in);

// The number spelt at the start of the text: blanks, tabs and line feeds are
// skipped wherever they stand; "&H"/"&O" introduce hexadecimal/octal digits
// (16-bit two's complement when the value fits 16 bits, 32-bit otherwise);
// otherwise sign, digits, one '.', fraction, exponent with E or D.
// Reading stops at the first character that cannot continue the number;
// without a digit the value is 0.
// nullopt: a magnitude beyond the 64-bit float range (or hexadecimal/octal
// digits beyond 32 bits), a failure the calling command ends on.
std::optional<double> ParseLeadingNumber(std::string_view text);

// Nearest integer, halves to the even neighbour, for `bits` 16 or 32.
// nullopt: the result lies outside the width (or the value is not a number).
std::optional<int32_t> RoundHalfEven(double value, int bits);

// Decimal text after one sign position: " 5", "-3", " 0", " 0.25".
std::string NumberText(double value);

// Shortest decimal text without a sign position: at most 15 significant
// digits for a 64-bit float, 7 for a 32-bit float; whole numbers without a
// decimal point; exponent form ("1E+20", "1.5E-07") when the decimal exponent
// reaches the digit count or falls below -5.
std::string PlainNumberText(double value);
std::string PlainNumberText(float value);
