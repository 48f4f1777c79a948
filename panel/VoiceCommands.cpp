#include "panel/VoiceCommands.h"

#include "desktop-common/TextConventions.h"

#include <QLocale>
#include <QString>
#include <QStringDecoder>

#include <vector>

namespace panel {

namespace {

QString Characters(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The number of characters (code points) of a text in the system's encoding.
std::size_t CharacterCount(const std::string& text)
{
    return static_cast<std::size_t>(Characters(text).toUcs4().size());
}

// The byte offset at which each of the line's first `count` characters ends,
// decoded by the system's encoding (UTF-8 on Linux), so that a multi-byte
// character is one character and the bytes around it stay as they are.
std::vector<std::size_t> CharacterEnds(const std::string& line, std::size_t count)
{
    std::vector<std::size_t> ends;
    QStringDecoder decoder(QStringDecoder::System);
    for (std::size_t i = 0; i < line.size() && ends.size() < count; ++i) {
        const QString decoded = decoder.decode(QByteArrayView(line.data() + i, 1));
        for (const QChar c : decoded) {
            if (!c.isHighSurrogate())
                ends.push_back(i + 1);
        }
    }
    return ends;
}

// Both sides upper-cased by the user's locale rules ("été" is "ÉTÉ").
bool SameWordIgnoringCase(const std::string& lineStart, const std::string& word)
{
    const QLocale locale = QLocale::system();
    return locale.toUpper(Characters(lineStart)) == locale.toUpper(Characters(word));
}

} // namespace

std::optional<std::string> FindVoiceCommandValue(std::istream& file, const std::string& word)
{
    const std::size_t n = CharacterCount(word);
    std::string line;
    while (!AtEndOfText(file)) {
        if (!ReadTextLine(file, line))
            return std::nullopt; // a line beyond the line-length bound: the file is unreadable
        if (n == 0)
            continue;
        const std::vector<std::size_t> ends = CharacterEnds(line, n + 1);
        if (ends.size() < n || !SameWordIgnoringCase(line.substr(0, ends[n - 1]), word))
            continue;
        // One separator character is skipped unread.
        return ends.size() > n ? line.substr(ends[n]) : std::string();
    }
    return std::nullopt;
}

} // namespace panel
