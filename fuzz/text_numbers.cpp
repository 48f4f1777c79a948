// The desktop text conventions against the reference written from their
// rules: line reading, the leading number, rounding halves to even, and the
// number texts, which must read back to the digits written.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceText.h"

#include "desktop-common/TextConventions.h"

#include <cfloat>
#include <cstring>
#include <sstream>

namespace {

bool SameDouble(double a, double b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckLines(std::string_view text)
{
    std::istringstream in(std::string(text), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    bool failed = false;
    while (!AtEndOfText(in)) {
        if (!ReadTextLine(in, line)) {
            failed = true;
            break;
        }
        lines.push_back(line);
    }
    const auto expected = reference::Lines(text, kMaxTextLineLength);
    FUZZ_CHECK(failed == !expected.has_value());
    if (expected)
        FUZZ_CHECK(lines == *expected, "%zu lines, expected %zu", lines.size(), expected->size());
}

void CheckNumberTexts(double value)
{
    if (!std::isfinite(value))
        return;
    const std::string text = PlainNumberText(value);
    const std::optional<double> back = ParseLeadingNumber(text);
    FUZZ_CHECK(back.has_value(), "%s does not read back", text.c_str());
    FUZZ_CHECK(PlainNumberText(*back) == text, "%.17g: %s reads back as %.17g", value, text.c_str(), *back);
    FUZZ_CHECK(value == 0 ? *back == 0 : std::fabs(*back - value) <= std::fabs(value) * 1e-14, "%.17g: %s", value,
               text.c_str());
    FUZZ_CHECK(NumberText(value) == (value < 0 ? "-" + PlainNumberText(-value) : " " + text));

    const float single = static_cast<float>(value);
    if (!std::isfinite(single))
        return;
    const std::string singleText = PlainNumberText(single);
    const std::optional<double> singleBack = ParseLeadingNumber(singleText);
    FUZZ_CHECK(singleBack.has_value() && std::fabs(*singleBack) <= FLT_MAX, "%s", singleText.c_str());
    // Seven digits do not always pick the same float again (1E+28 reads as
    // the float 9.999999E+27): the text is the value to its seven digits.
    FUZZ_CHECK(std::fabs(*singleBack - single) <= 5.000001e-7 * std::fabs(single), "%.9g: %s",
               static_cast<double>(single), singleText.c_str());
}

void CheckNumber(std::string_view text)
{
    const std::optional<double> value = ParseLeadingNumber(text);
    const std::optional<double> expected = reference::LeadingNumber(text);
    FUZZ_CHECK(value.has_value() == expected.has_value(), "'%.*s': %s, expected %s", static_cast<int>(text.size()),
               text.data(), value ? "a value" : "a failure", expected ? "a value" : "a failure");
    if (!value)
        return;
    FUZZ_CHECK(SameDouble(*value, *expected), "'%.*s' gives %.17g, expected %.17g", static_cast<int>(text.size()),
               text.data(), *value, *expected);
    for (int bits : {16, 32})
        FUZZ_CHECK(RoundHalfEven(*value, bits) == reference::HalfEven(*value, bits));
    CheckNumberTexts(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::AsText(data, size);
    CheckLines(text);
    CheckNumber(text);
    if (const auto lines = reference::Lines(text, kMaxTextLineLength))
        for (const std::string& line : *lines)
            CheckNumber(line);
    // The input's first bytes as a double: every magnitude, NaNs and
    // subnormals included.
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        CheckNumberTexts(value);
        for (int bits : {16, 32})
            FUZZ_CHECK(RoundHalfEven(value, bits) == reference::HalfEven(value, bits));
    }
    return 0;
}
