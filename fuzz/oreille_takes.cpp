// Oreille's dictionary of takes from the input: a few reference files (each
// a word's take, some listed again, some missing or not references), a
// dictionary naming them in any order, and a recording's rows. The engine's
// -d must give what the rule gives, worked out here on its own: each entry's
// distance by the whole-matrix DTW, the word of an entry's file name up to
// its first dot, the closest word clearly closer than every other word and
// within the cap, and near on the vocabulary's own scale.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceWordDtw.h"

#include "contracts/EngineContract.h"
#include "room-engine/FrontEnd.h"
#include "room-engine/Matcher.h"
#include "room-engine/Recognition.h"
#include "room-engine/ReferenceFile.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The file names the input picks from: takes of three words, a name with
// two dots, one in a folder with a dot, one without a dot, and two that are
// no reference (missing, not one).
const char* const kNames[] = {"avance.1.ref", "avance.2.ref", "recule.ref", "recule.3.ref", "stop.ref",
                              "a.b.ref",      "dir.x/stop.2", "gauche",     "missing.ref",  "notes.txt"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr std::size_t kMissing = 8, kNotReference = 9;

struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

oreille::Features Rows(Input& in, uint32_t dimension)
{
    const uint32_t frames = 1 + in.Byte() % 24;
    oreille::Features f {frames, dimension, {}};
    // Few distinct values, so that ties and equal takes come often.
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * dimension; ++i)
        f.values.push_back(static_cast<float>(static_cast<int8_t>(in.Byte())) / 16.0f);
    return f;
}

std::string WordOf(const std::string& entry)
{
    const std::size_t slash = entry.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

// What -d must leave in the result file; nullopt when the run must fail
// before a verdict (an entry that cannot be read).
std::optional<std::string> ExpectedVerdict(const std::vector<std::string>& entries,
                                           const std::map<std::string, oreille::Features>& files,
                                           const oreille::Features& recording)
{
    const oreille::DecisionSettings& rule = oreille::DefaultDecision();
    std::vector<float> distances;
    for (const std::string& entry : entries) {
        const auto file = files.find(entry);
        if (file == files.end())
            return std::nullopt;
        distances.push_back(reference::WordDtw(recording, file->second));
    }
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (distances[i] < oreille::kUnreachable && (!best || distances[i] < distances[*best]))
            best = i;
    if (!best)
        return "";
    const std::string word = WordOf(entries[*best]);
    float other = oreille::kUnreachable;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (WordOf(entries[i]) != word && distances[i] < other)
            other = distances[i];
    const float distance = distances[*best];
    if (!(distance <= rule.absoluteCap) || !(other >= oreille::kUnreachable || distance <= rule.relativeRatio * other))
        return "";
    float vocabulary = oreille::kUnreachable;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (WordOf(entries[i]) != word)
            vocabulary = std::min(vocabulary, reference::WordDtw(files.at(entries[*best]), files.at(entries[i])));
    if (vocabulary < oreille::kUnreachable && distance > rule.vocabularyRatio * vocabulary)
        return "";
    return word;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceStandardOutput();
    FUZZ_CHECK(chdir(fuzz::ScratchFolder().c_str()) == 0);
    std::filesystem::create_directories("dir.x");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in {data, size};
    const uint32_t dimension = oreille::FeatureDimension(oreille::DefaultFrontEnd());
    std::map<std::string, oreille::Features> files;
    for (std::size_t i = 0; i < kMissing; ++i) {
        std::filesystem::remove(kNames[i]);
        const uint8_t how = in.Byte();
        if (how % 5 == 0)
            continue; // not written: a missing entry
        // A take written as a copy of an earlier one, or rows of its own.
        oreille::Features rows = how % 5 == 1 && !files.empty() ? files.begin()->second : Rows(in, dimension);
        FUZZ_CHECK(oreille::WriteReferenceFile(kNames[i], rows, oreille::DefaultFrontEnd()));
        files.emplace(kNames[i], std::move(rows));
    }
    std::filesystem::remove(kNames[kMissing]);
    fuzz::WriteFile(kNames[kNotReference], "not a reference");
    const oreille::Features recording = Rows(in, dimension);

    std::vector<std::string> entries;
    std::string dictionary;
    const std::size_t count = in.Byte() % 12;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back(kNames[in.Byte() % kNameCount]);
        dictionary += entries.back() + (in.Byte() % 3 == 0 ? "\t" : "\n");
    }
    fuzz::WriteFile("dictionary.txt", dictionary);
    fuzz::WriteFile(contracts::kResultFileName, "stale");

    const int code = oreille::MatchDictionary(recording, "dictionary.txt");
    const std::optional<std::string> expected = ExpectedVerdict(entries, files, recording);
    const std::string result = fuzz::ReadFile(contracts::kResultFileName);
    if (!expected) {
        FUZZ_CHECK(code == 1 && result == "stale", "an unreadable entry gave code %d, result '%s'", code,
                   result.c_str());
        return 0;
    }
    FUZZ_CHECK(result == *expected, "verdict '%s', the rule says '%s'", result.c_str(), expected->c_str());
    FUZZ_CHECK(code == (expected->empty() ? 1 : oreille::kNoError), "code %d for '%s'", code, result.c_str());
    return 0;
}
