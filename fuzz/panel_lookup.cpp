// The panel's small readers, each against a plain reference: the
// voice-command lookup, the port address, the wildcard matcher and the
// splitting of the engine's command line.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceText.h"

#include "panel/Form1.h"
#include "panel/Module1.h"
#include "desktop-common/TextConventions.h"
#include "panel/VoiceCommands.h"

#include <QString>

#include <sstream>
#include <vector>

using namespace panel;

namespace {

bool IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameAsciiIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

// The first line whose first N characters are the word; the value text after
// the one separator. The letter-case rule is checked on ASCII text only
// (accented letters follow the code page's own rules).
void CheckVoiceCommands(const std::string& word, std::string_view file)
{
    std::istringstream in(std::string(file), std::ios::binary);
    const std::optional<std::string> found = FindVoiceCommandValue(in, word);
    const auto lines = reference::Lines(file, kMaxTextLineLength);
    FUZZ_CHECK(lines.has_value());
    std::optional<std::string> expected;
    for (const std::string& line : *lines)
        if (!word.empty() && line.size() >= word.size() && SameAsciiIgnoringCase(line.substr(0, word.size()), word)) {
            expected = line.size() > word.size() + 1 ? line.substr(word.size() + 1) : std::string();
            break;
        }
    if (IsAscii(word) && IsAscii(file))
        FUZZ_CHECK(found == expected, "word '%s'", word.c_str());
    if (found) {
        // Characters, not bytes, are counted: the value text ends some line.
        bool fromALine = false;
        for (const std::string& line : *lines)
            fromALine |= line.size() > found->size() && line.ends_with(*found);
        FUZZ_CHECK(found->empty() || fromALine, "value text '%s' is no line's", found->c_str());
        std::optional<double> number = reference::LeadingNumber(*found);
        FUZZ_CHECK(VoiceCommandValue(*found) == (number ? reference::HalfEven(*number, 32) : std::nullopt));
    }
}

// The box holds hexadecimal digits without prefix; blanks count for nothing.
void CheckPortAddress(const std::string& text)
{
    const std::optional<int16_t> address =
        PortAddressFromText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    std::optional<double> number = reference::LeadingNumber("&H" + text);
    std::optional<int32_t> expected = number ? reference::HalfEven(*number, 16) : std::nullopt;
    FUZZ_CHECK(address.has_value() == expected.has_value(), "address '%s'", text.c_str());
    if (address)
        FUZZ_CHECK(*address == *expected);
}

// Classic whole-table matching: * any run, ? one character.
bool ReferenceMatch(std::string_view name, std::string_view pattern)
{
    std::vector<std::vector<char>> m(name.size() + 1, std::vector<char>(pattern.size() + 1, 0));
    m[0][0] = 1;
    for (size_t p = 1; p <= pattern.size(); ++p)
        m[0][p] = pattern[p - 1] == '*' && m[0][p - 1];
    for (size_t n = 1; n <= name.size(); ++n)
        for (size_t p = 1; p <= pattern.size(); ++p) {
            const char c = pattern[p - 1];
            if (c == '*')
                m[n][p] = m[n][p - 1] || m[n - 1][p];
            else
                m[n][p] = (c == '?' || c == name[n - 1]) && m[n - 1][p - 1];
        }
    return m[name.size()][pattern.size()];
}

void CheckWildcards(const std::string& name, const std::string& pattern)
{
    if (name.size() * pattern.size() > 1000000)
        return;
    FUZZ_CHECK(MatchesWildcards(name, pattern) == ReferenceMatch(name, pattern), "'%s' ~ '%s'", name.c_str(),
               pattern.c_str());
}

// Items: a quoted item runs to its closing quote (or the end), others end at
// a blank; blanks between items are skipped.
QStringList ReferenceSplit(const QString& line)
{
    QStringList items;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == u' ') {
            ++i;
            continue;
        }
        QString item;
        if (line[i] == u'"') {
            for (++i; i < line.size() && line[i] != u'"'; ++i)
                item += line[i];
            ++i;
        } else {
            for (; i < line.size() && line[i] != u' '; ++i)
                item += line[i];
        }
        items << item;
    }
    return items;
}

void CheckCommandLine(const QString& line, const QStringList& paths)
{
    FUZZ_CHECK(SplitCommandLine(line) == ReferenceSplit(line), "'%s'", line.toUtf8().constData());
    // The engine's own command line gives back its three paths and -d.
    const QString engineLine = u'"' + paths[0] + QStringLiteral("\" \"") + paths[1] + QStringLiteral("\" \"") + paths[2]
        + QStringLiteral("\" -d");
    FUZZ_CHECK(SplitCommandLine(engineLine) == (paths + QStringList {QStringLiteral("-d")}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = fuzz::AsText(data, size);
    const size_t nul = input.find('\0');
    const std::string word(input.substr(0, nul == std::string_view::npos ? 0 : nul));
    const std::string_view file = nul == std::string_view::npos ? input : input.substr(nul + 1);
    CheckVoiceCommands(word, file);

    const auto lines = reference::Lines(file, kMaxTextLineLength);
    const std::string first = lines && !lines->empty() ? (*lines)[0] : std::string();
    CheckPortAddress(first);
    CheckWildcards(word, first);

    const QString line = QString::fromLatin1(input.data(), static_cast<qsizetype>(input.size()));
    QStringList paths;
    for (const std::string_view part :
         {std::string_view(word), file.substr(0, file.size() / 2), file.substr(file.size() / 2)}) {
        QString path = QString::fromLatin1(part.data(), static_cast<qsizetype>(part.size()));
        path.remove(u'"');
        paths << path;
    }
    CheckCommandLine(line, paths);
    return 0;
}
