// The desktop text conventions written a second time, as plainly as they are
// told, for the harnesses to hold the real ones against: line ends, the
// leading number (through the C library's correctly rounded strtod),
// rounding halves to even.
#pragma once

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// Lines end at CR (an LF right after it belongs to it) or at a lone LF; text
// after the last end is a last line. nullopt when a line is longer than
// `longest`.
inline std::optional<std::vector<std::string>> Lines(std::string_view text, size_t longest)
{
    std::vector<std::string> lines;
    std::string line;
    bool pending = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
            pending = false;
            continue;
        }
        line.push_back(c);
        pending = true;
        if (line.size() > longest)
            return std::nullopt;
    }
    if (pending)
        lines.push_back(line);
    return lines;
}

inline bool IsSkipped(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

inline int DigitIn(char c, int radix)
{
    int value = 99;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < radix ? value : -1;
}

// The leading number; nullopt for a magnitude beyond the 64-bit range (or
// radix digits beyond 32 bits).
inline std::optional<double> LeadingNumber(std::string_view raw)
{
    // Blanks, tabs and line feeds count for nothing wherever they stand.
    std::string text;
    for (char c : raw)
        if (!IsSkipped(c))
            text.push_back(c);
    size_t i = 0;
    if (i < text.size() && text[i] == '&') {
        ++i;
        int radix = 0;
        if (i < text.size() && (text[i] == 'H' || text[i] == 'h'))
            radix = 16;
        if (i < text.size() && (text[i] == 'O' || text[i] == 'o'))
            radix = 8;
        if (radix == 0)
            return 0.0;
        ++i;
        uint64_t value = 0;
        for (; i < text.size() && DigitIn(text[i], radix) >= 0; ++i) {
            value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(DigitIn(text[i], radix));
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        if (value <= 0xFFFF)
            return static_cast<int16_t>(value);
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    std::string sign;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        sign = text.substr(i++, 1);
    std::string whole, fraction;
    while (i < text.size() && DigitIn(text[i], 10) >= 0)
        whole.push_back(text[i++]);
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && DigitIn(text[i], 10) >= 0)
            fraction.push_back(text[i++]);
    }
    if (whole.empty() && fraction.empty())
        return 0.0;
    std::string exponentSign, exponent;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            exponentSign = text.substr(i++, 1);
        while (i < text.size() && DigitIn(text[i], 10) >= 0)
            exponent.push_back(text[i++]);
    }
    // strtod reads this very grammar once the exponent letter is an E.
    const std::string spelt = sign + (whole.empty() ? "0" : whole) + "." + fraction + "e" + exponentSign
        + (exponent.empty() ? "0" : exponent);
    errno = 0;
    const double value = std::strtod(spelt.c_str(), nullptr);
    if (std::isinf(value))
        return std::nullopt;
    return value;
}

// Nearest integer, halves to even, within 16 or 32 bits.
inline std::optional<int32_t> HalfEven(double value, int bits)
{
    if (std::isnan(value))
        return std::nullopt;
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    const double lowest = bits == 16 ? -32768.0 : -2147483648.0;
    const double highest = bits == 16 ? 32767.0 : 2147483647.0;
    if (rounded < lowest || rounded > highest)
        return std::nullopt;
    return static_cast<int32_t>(rounded);
}

} // namespace reference
