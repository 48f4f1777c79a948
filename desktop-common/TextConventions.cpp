#include "desktop-common/TextConventions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr int kEndOfFile = std::char_traits<char>::eof();

// Walks a text while skipping the blanks, tabs and line feeds that may stand
// anywhere inside a number.
class NumberCursor {
public:
    explicit NumberCursor(std::string_view text) : text_(text) { SkipBlanks(); }

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    void Next()
    {
        ++pos_;
        SkipBlanks();
    }

private:
    void SkipBlanks()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n'))
            ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// "&H..." / "&O...": the cursor stands after the letter. A value that fits
// 16 bits is a 16-bit two's-complement number, a longer one a 32-bit one.
std::optional<double> ParseRadixDigits(NumberCursor& cursor, int radix)
{
    uint64_t value = 0;
    while (DigitValue(cursor.Peek()) < radix) {
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(DigitValue(cursor.Peek()));
        if (value > 0xFFFFFFFFull)
            return std::nullopt; // no 32-bit meaning left
        cursor.Next();
    }
    if (value <= 0xFFFFull)
        return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(value)));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// Exponent digits are counted up to this magnitude, far beyond any decimal
// exponent a double can hold plus the digits any text can have before its
// first significant one: "0.000...01e20000000" keeps its true size.
constexpr int64_t kExponentLimit = 100000000000000000; // 1e17

// Beyond these decimal exponents of the leading digit a value overflows the
// 64-bit range, or lies below half the smallest subnormal (about 2.5e-324).
constexpr int64_t kOverflowExponent = 309;
constexpr int64_t kUnderflowExponent = -325;

std::optional<double> ParseDecimal(NumberCursor& cursor)
{
    bool negative = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
        negative = cursor.Peek() == '-';
        cursor.Next();
    }
    std::string whole, fraction;
    while (IsDecimalDigit(cursor.Peek())) {
        whole.push_back(cursor.Peek());
        cursor.Next();
    }
    if (cursor.Peek() == '.') {
        cursor.Next();
        while (IsDecimalDigit(cursor.Peek())) {
            fraction.push_back(cursor.Peek());
            cursor.Next();
        }
    }
    if (whole.empty() && fraction.empty())
        return 0.0;

    int64_t exponent = 0;
    char letter = cursor.Peek();
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        cursor.Next();
        bool negativeExponent = false;
        if (cursor.Peek() == '+' || cursor.Peek() == '-') {
            negativeExponent = cursor.Peek() == '-';
            cursor.Next();
        }
        while (IsDecimalDigit(cursor.Peek())) {
            if (exponent < kExponentLimit)
                exponent = exponent * 10 + (cursor.Peek() - '0');
            cursor.Next();
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    // The significant digits, without leading or trailing zeros, and the
    // decimal exponent of the first of them.
    std::string digits = whole + fraction;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return negative ? -0.0 : 0.0;
    const int64_t leading = static_cast<int64_t>(whole.size()) - static_cast<int64_t>(first) - 1 + exponent;
    digits.erase(0, first);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (leading >= kOverflowExponent)
        return std::nullopt;
    if (leading < kUnderflowExponent)
        return negative ? -0.0 : 0.0; // below the smallest magnitude: zero

    const std::string spelt = "0." + digits + "e" + std::to_string(leading + 1);
    double value = 0.0;
    auto [end, error] = std::from_chars(spelt.data(), spelt.data() + spelt.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        if (leading > 0)
            return std::nullopt;
        value = 0.0; // below the smallest magnitude: zero, not a failure
    } else if (error != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Lays out `digits` significant digits (no trailing zeros) with decimal
// exponent `exponent` of the leading digit.
std::string LayOutDigits(bool negative, std::string digits, int exponent, int maxDigits)
{
    std::string text = negative ? "-" : "";
    if (exponent >= maxDigits || exponent < -5) {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        text += exponent < 0 ? "E-" : "E+";
        std::string magnitude = std::to_string(std::abs(exponent));
        if (magnitude.size() < 2)
            magnitude.insert(0, "0");
        return text + magnitude;
    }
    if (exponent < 0)
        return text + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    size_t wholeDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= wholeDigits)
        return text + digits + std::string(wholeDigits - digits.size(), '0');
    return text + digits.substr(0, wholeDigits) + "." + digits.substr(wholeDigits);
}

// The first `count` significant digits of a magnitude, cut rather than
// rounded (its 17 significant digits are exact enough to cut from).
std::string CutToDigits(double magnitude, int count)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 16);
    std::string digits;
    for (const char* c = buffer; c < result.ptr && *c != 'e'; ++c)
        if (*c != '.')
            digits.push_back(*c);
    digits.resize(static_cast<size_t>(count));
    return digits;
}

template <typename Float> std::string PlainText(Float value, int maxDigits)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : "Inf";
    if (value == 0)
        return "0";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, maxDigits - 1);
    std::string_view spelt(buffer, static_cast<size_t>(result.ptr - buffer)); // "-d.ddde+XX"
    bool negative = spelt.front() == '-';
    if (negative)
        spelt.remove_prefix(1);
    size_t e = spelt.find('e');
    std::string digits;
    for (char c : spelt.substr(0, e))
        if (c != '.')
            digits.push_back(c);
    int exponent = std::stoi(std::string(spelt.substr(e + 1)));
    // Next to the largest double, rounding to the nearest text can go beyond
    // it (1.79769313486232E+308), and that text would not read back: the
    // digits are then cut instead, which keeps the text within the range.
    if (exponent >= 308
        && !ParseLeadingNumber(std::string(digits.substr(0, 1)) + "." + digits.substr(1) + "E"
                               + std::to_string(exponent)))
        digits = CutToDigits(std::fabs(static_cast<double>(value)), maxDigits);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return LayOutDigits(negative, digits, exponent, maxDigits);
}

} // namespace

bool ReadTextLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (!in.good() || buffer == nullptr) {
        in.setstate(std::ios::failbit);
        return false;
    }
    int c = buffer->sbumpc();
    if (c == kEndOfFile) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    for (;;) {
        if (c == kEndOfFile) {
            in.setstate(std::ios::eofbit);
            return true;
        }
        if (c == '\n')
            return true;
        if (c == '\r') {
            if (buffer->sgetc() == '\n')
                buffer->sbumpc();
            return true;
        }
        if (line.size() == kMaxTextLineLength) {
            line.clear();
            in.setstate(std::ios::failbit);
            return false;
        }
        line.push_back(static_cast<char>(c));
        c = buffer->sbumpc();
    }
}

bool AtEndOfText(std::istream& in)
{
    if (!in.good() || in.rdbuf() == nullptr)
        return true;
    return in.rdbuf()->sgetc() == kEndOfFile;
}

std::optional<double> ParseLeadingNumber(std::string_view text)
{
    NumberCursor cursor(text);
    if (cursor.Peek() == '&') {
        cursor.Next();
        char letter = cursor.Peek();
        if (letter == 'H' || letter == 'h') {
            cursor.Next();
            return ParseRadixDigits(cursor, 16);
        }
        if (letter == 'O' || letter == 'o') {
            cursor.Next();
            return ParseRadixDigits(cursor, 8);
        }
        return 0.0;
    }
    return ParseDecimal(cursor);
}

std::optional<int32_t> RoundHalfEven(double value, int bits)
{
    if (bits != 16 && bits != 32)
        return std::nullopt;
    const double lowest = bits == 16 ? -32768.0 : -2147483648.0;
    const double highest = bits == 16 ? 32767.0 : 2147483647.0;
    if (!(value >= lowest - 1.0 && value <= highest + 1.0))
        return std::nullopt; // also NaN
    double below = std::floor(value);
    double rest = value - below; // exact for these magnitudes
    double rounded = below;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0))
        rounded = below + 1.0;
    if (rounded < lowest || rounded > highest)
        return std::nullopt;
    return static_cast<int32_t>(rounded);
}

std::string NumberText(double value)
{
    if (value < 0)
        return "-" + PlainNumberText(-value);
    return " " + PlainNumberText(value);
}

std::string PlainNumberText(double value)
{
    return PlainText(value, 15);
}

std::string PlainNumberText(float value)
{
    return PlainText(value, 7);
}
