/*
 * Turns one command text into a CaptureRequest without touching a device. The text is cut into
 * blank-delimited words, and the first two choose a parser for save, status and set, while the
 * other commands must match in full. Save goes back to the raw text, because a quoted path may
 * hold blanks that splitting would lose. The words are views into the caller's text and serve only
 * during the parse; the path is copied into the request. A text that fits no form gives a default
 * request, whose action is Unrecognized.
 */
#include "platform/capture/CaptureCommandText.h"

#include <array>
#include <charconv>

namespace capture {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimTrailingBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes the next blank-delimited word off the front of text.
std::string_view NextWord(std::string_view& text)
{
    // Leading blanks go first, so an empty word can only mean that the text is used up; SplitWords
    // stops on it.
    text = SkipBlanks(text);
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// The keyword must be written in lower case, since only the word is folded. Folding covers A to Z
// alone, so the locale has no influence.
bool SameWord(std::string_view word, std::string_view keyword)
{
    if (word.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i])
            return false;
    }
    return true;
}

// Up to eight words; a ninth means the text is longer than any command.
struct Words {
    std::array<std::string_view, 9> word {};
    std::size_t count = 0;

    // Demands the exact number of words: "stop capture now" has three and fails against the two
    // keywords of stop.
    bool Are(std::initializer_list<std::string_view> keywords) const
    {
        return keywords.size() == count && StartWith(keywords);
    }
    bool StartWith(std::initializer_list<std::string_view> keywords) const
    {
        // Checked before the loop, so that the index stays within the words actually found.
        if (keywords.size() > count)
            return false;
        std::size_t i = 0;
        for (std::string_view keyword : keywords)
            if (!SameWord(word[i++], keyword))
                return false;
        return true;
    }
};

Words SplitWords(std::string_view text)
{
    Words words;
    // A save path with many blanks may fill all nine slots and be cut here. ParseSave is
    // unaffected, as it reads the raw command and not these words.
    while (words.count < words.word.size()) {
        std::string_view word = NextWord(text);
        if (word.empty())
            break;
        words.word[words.count++] = word;
    }
    return words;
}

// The digit check refuses a sign, which from_chars would accept in "-5". A number too large for
// long long makes from_chars report an error and is refused too, while leading zeros pass.
bool ParseDecimal(std::string_view digits, long long& value)
{
    if (digits.empty())
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

CaptureRequest Request(CaptureAction action)
{
    CaptureRequest request;
    request.action = action;
    return request;
}

// "save capture " then the path in double quotes, nothing after it.
CaptureRequest ParseSave(std::string_view command)
{
    std::string_view rest = command;
    // The caller has already matched these two words, so they are only stepped over to reach the
    // path.
    NextWord(rest); // "save"
    NextWord(rest); // "capture"
    rest = TrimTrailingBlanks(SkipBlanks(rest));
    // Three characters are the least that can hold a path, as in "a". The size test also keeps a
    // lone quote from counting as both the opening and the closing one.
    if (rest.size() < 3 || rest.front() != '"' || rest.back() != '"')
        return {};
    std::string_view path = rest.substr(1, rest.size() - 2);
    // A quote inside means that something follows the closing one, as in "a.wav" "b.wav", so the
    // command is refused.
    if (path.find('"') != std::string_view::npos)
        return {};
    CaptureRequest request = Request(CaptureAction::Save);
    request.path = std::string(path);
    return request;
}

CaptureRequest ParseSetting(const Words& words)
{
    if (words.Are({"set", "capture", "time", "format", "ms"})) {
        CaptureRequest request = Request(CaptureAction::SetTimeFormat);
        request.timeFormat = CaptureTimeFormat::Milliseconds;
        return request;
    }
    if (words.Are({"set", "capture", "time", "format", "bytes"})) {
        CaptureRequest request = Request(CaptureAction::SetTimeFormat);
        request.timeFormat = CaptureTimeFormat::Bytes;
        return request;
    }
    // The remaining settings have the form "set capture channels 1": the name is at index 2 and
    // the value at index 3.
    if (words.count != 4)
        return {};
    CaptureAction action = CaptureAction::Unrecognized;
    if (SameWord(words.word[2], "samplespersec"))
        action = CaptureAction::SetSamplesPerSec;
    if (SameWord(words.word[2], "bitspersample"))
        action = CaptureAction::SetBitsPerSample;
    if (SameWord(words.word[2], "channels"))
        action = CaptureAction::SetChannels;
    long long value = 0;
    if (action == CaptureAction::Unrecognized || !ParseDecimal(words.word[3], value))
        return {};
    // The number is passed on as written. Whether the device can take it is decided later, in
    // SetFormat.
    CaptureRequest request = Request(action);
    request.number = value;
    return request;
}

CaptureRequest ParseStatus(const Words& words)
{
    if (words.count != 3)
        return {};
    // A new status item needs a row here and a case in CaptureCommands::OnOpenDevice; a keyword
    // without a row is Unrecognized.
    static constexpr std::pair<std::string_view, CaptureStatusItem> kItems[] = {
        {"mode", CaptureStatusItem::Mode},
        {"length", CaptureStatusItem::Length},
        {"channels", CaptureStatusItem::Channels},
        {"bitspersample", CaptureStatusItem::BitsPerSample},
        {"bytespersec", CaptureStatusItem::BytesPerSec},
    };
    for (const auto& [keyword, item] : kItems) {
        if (SameWord(words.word[2], keyword)) {
            CaptureRequest request = Request(CaptureAction::Status);
            request.statusItem = item;
            return request;
        }
    }
    return {};
}

} // namespace

CaptureRequest ParseCaptureCommand(std::string_view command)
{
    const Words words = SplitWords(command);
    // Once one of these three prefixes matches, its parser's answer is final. No command further
    // down starts with the same verb, so nothing is lost.
    if (words.StartWith({"save", "capture"}))
        return ParseSave(command);
    if (words.StartWith({"status", "capture"}))
        return ParseStatus(words);
    if (words.StartWith({"set", "capture"}))
        return ParseSetting(words);
    if (words.Are({"close", "all"}))
        return Request(CaptureAction::CloseAll);
    if (words.Are({"close", "capture"}))
        return Request(CaptureAction::Close);
    if (words.Are({"open", "new", "type", "waveaudio", "alias", "capture"}))
        return Request(CaptureAction::OpenNew);
    if (words.Are({"seek", "capture", "to", "start"}))
        return Request(CaptureAction::SeekToStart);
    if (words.Are({"record", "capture"}))
        return Request(CaptureAction::Record);
    if (words.Are({"stop", "capture"}))
        return Request(CaptureAction::Stop);
    // The "0" is compared as a word and not as a number, so "00" or another start position is
    // Unrecognized.
    if (words.Are({"play", "capture", "from", "0"}))
        return Request(CaptureAction::PlayFromStart);
    return {};
}

} // namespace capture
