/*
 * Locates, reads and writes the one-digit strictness file that stands beside a dictionary. Reading
 * reports trouble through the StrictnessRead value next to the default level, and it accepts the
 * text that writing produces, such as "4\r\n".
 */
#include "contracts/StrictnessFile.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace contracts {

std::string StrictnessPathBeside(const std::string& dictionaryPath)
{
    // "voc/words.txt" gives "voc/strictness.txt"; without a '/' the bare name is left, relative to
    // the current folder.
    const std::size_t slash = dictionaryPath.find_last_of('/');
    return (slash == std::string::npos ? std::string() : dictionaryPath.substr(0, slash + 1)) + kStrictnessFileName;
}

Strictness ReadStrictnessFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {kDefaultStrictness, errno == ENOENT ? StrictnessRead::Absent : StrictnessRead::Unreadable};
    // One digit, then an optional line end and nothing else (a short file
    // read whole; anything longer is no strictness).
    char text[8] = {};
    file.read(text, sizeof text);
    const std::streamsize length = file.gcount();
    // A file shorter than the buffer sets failbit and eofbit, which is normal here; only badbit
    // means a real read error.
    if (file.bad())
        return {kDefaultStrictness, StrictnessRead::Unreadable};
    const std::string content(text, static_cast<std::size_t>(length));
    const bool oneDigit = !content.empty() && content[0] >= '0' + kMinStrictness && content[0] <= '0' + kMaxStrictness;
    const std::string rest = content.substr(oneDigit ? 1 : 0);
    if (!oneDigit || !(rest.empty() || rest == "\r\n" || rest == "\n" || rest == "\r"))
        return {kDefaultStrictness, StrictnessRead::Invalid};
    return {content[0] - '0', StrictnessRead::Read};
}

std::string StrictnessText(int level)
{
    return std::to_string(level) + "\r\n";
}

bool WriteStrictnessFile(const std::string& path, int level)
{
    // Checked before the truncating open, so a level out of range leaves the existing file
    // untouched.
    if (level < kMinStrictness || level > kMaxStrictness)
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << StrictnessText(level);
    file.close();
    // A failed open, write or close leaves the stream in a failed state, so this one test covers
    // all three.
    return static_cast<bool>(file);
}

} // namespace contracts
