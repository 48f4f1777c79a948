// Oreille's dictionary of takes from the input: a few reference files (each
// a word's take, its bands and noise, some listed again, some missing or not
// references), a dictionary naming them in any order, and a recording's
// bands. The engine's -d must give what the rule gives, worked out here on
// its own: each entry's distance by the whole-matrix DTW between the rows of
// the two (each in the other's noise when the noise is matched), the word of an entry's file name up to
// its first dot, the closest word clearly closer than every other word and
// within the cap, and near on the vocabulary's own scale, its cohort's and
// its takes' spread.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceWordDtw.h"

#include "contracts/EngineContract.h"
#include "room-engine/FrontEnd.h"
#include "room-engine/Matcher.h"
#include "room-engine/Recognition.h"
#include "room-engine/ReferenceFile.h"

#include <algorithm>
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

// A word's bands: a few frames (some digital silence), the word among them,
// energies and noise of few distinct values, so that ties and equal takes
// come often.
oreille::WordBands Bands(Input& in)
{
    oreille::WordBands b;
    b.bandCount = oreille::DefaultFrontEnd().bandCount;
    b.frameCount = 1 + in.Byte() % 24;
    b.wordBegin = in.Byte() % 3 == 0 ? 1 : 0;
    b.wordEnd = std::max(b.wordBegin, b.frameCount - in.Byte() % 2);
    for (std::size_t f = 0; f < b.frameCount; ++f)
        b.frameDb.push_back(in.Byte() % 16 == 0 ? -200.0 : -30.0);
    for (std::size_t i = 0; i < std::size_t {b.frameCount} * b.bandCount; ++i)
        b.energies.push_back(static_cast<double>(in.Byte()) / 16.0);
    const double noise = static_cast<double>(in.Byte() % 4) / 32.0;
    b.noise.assign(b.bandCount, noise);
    return b;
}

// The rows of a word compared with another: in the other's noise when the
// front end matches the noise.
oreille::Features RowsIn(const oreille::WordBands& word, const oreille::WordBands& other)
{
    if (oreille::DefaultFrontEnd().noiseOnBothSides == 0)
        return oreille::RowsFromBands(word);
    return oreille::RowsFromBands(oreille::WithNoiseAdded(word, other.noise));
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
                                           const std::map<std::string, oreille::WordBands>& files,
                                           const oreille::WordBands& recording)
{
    const oreille::DecisionSettings& rule = oreille::DefaultDecision();
    std::vector<float> distances;
    for (const std::string& entry : entries) {
        const auto file = files.find(entry);
        if (file == files.end())
            return std::nullopt;
        distances.push_back(reference::WordDtw(RowsIn(recording, file->second), RowsIn(file->second, recording)));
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
    // The best template against the other references, each distinct one
    // once (a copy of the best is the best): the nearest of another word,
    // the mean over the other words of each one's nearest (its cohort), the
    // mean to the word's other takes (their spread); the last two over those
    // within reach.
    const oreille::Features bestRows = RowsIn(files.at(entries[*best]), recording);
    std::vector<std::vector<float>> compared = {bestRows.values};
    std::map<std::string, float> nearestOfWord;
    double spreadSum = 0.0;
    std::size_t spreadCount = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const oreille::Features rows = RowsIn(files.at(entries[i]), recording);
        if (std::find(compared.begin(), compared.end(), rows.values) != compared.end())
            continue;
        compared.push_back(rows.values);
        const float d = reference::WordDtw(bestRows, rows);
        if (WordOf(entries[i]) == word) {
            if (d < oreille::kUnreachable) {
                spreadSum += d;
                ++spreadCount;
            }
            continue;
        }
        auto [it, fresh] = nearestOfWord.try_emplace(WordOf(entries[i]), d);
        if (!fresh)
            it->second = std::min(it->second, d);
    }
    // No other word within reach: each stretched to the best template's
    // length, row by row from the same place in time.
    const bool noneWithinReach = std::none_of(nearestOfWord.begin(), nearestOfWord.end(),
                                              [](const auto& w) { return w.second < oreille::kUnreachable; });
    if (noneWithinReach && bestRows.frameCount > 0)
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto it = nearestOfWord.find(WordOf(entries[i]));
            const oreille::Features rows = RowsIn(files.at(entries[i]), recording);
            if (it == nearestOfWord.end() || rows.values == bestRows.values || rows.frameCount == 0)
                continue;
            oreille::Features stretched;
            stretched.dimension = rows.dimension;
            stretched.frameCount = bestRows.frameCount;
            for (std::size_t j = 0; j < bestRows.frameCount; ++j) {
                const std::size_t from = (2 * j + 1) * rows.frameCount / (2 * std::size_t {bestRows.frameCount});
                stretched.values.insert(stretched.values.end(), rows.Row(from), rows.Row(from) + rows.dimension);
            }
            it->second = std::min(it->second, reference::WordDtw(bestRows, stretched));
        }
    float vocabulary = oreille::kUnreachable;
    double cohortSum = 0.0;
    std::size_t cohortCount = 0;
    for (const auto& [other, d] : nearestOfWord) {
        vocabulary = std::min(vocabulary, d);
        if (d < oreille::kUnreachable) {
            cohortSum += d;
            ++cohortCount;
        }
    }
    const float cohort =
        cohortCount > 0 ? static_cast<float>(cohortSum / static_cast<double>(cohortCount)) : oreille::kUnreachable;
    const float spread =
        spreadCount > 0 ? static_cast<float>(spreadSum / static_cast<double>(spreadCount)) : oreille::kUnreachable;
    for (const auto& [ratio, measured] : {std::pair {rule.vocabularyRatio, vocabulary},
                                          std::pair {rule.cohortRatio, cohort}, std::pair {rule.spreadRatio, spread}})
        if (measured < oreille::kUnreachable && distance > ratio * measured)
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
    std::map<std::string, oreille::WordBands> files;
    for (std::size_t i = 0; i < kMissing; ++i) {
        std::filesystem::remove(kNames[i]);
        const uint8_t how = in.Byte();
        if (how % 5 == 0)
            continue; // not written: a missing entry
        // A take written as a copy of an earlier one, or rows of its own.
        oreille::WordBands bands = how % 5 == 1 && !files.empty() ? files.begin()->second : Bands(in);
        FUZZ_CHECK(oreille::WriteReferenceFile(kNames[i], bands, oreille::DefaultFrontEnd()));
        files.emplace(kNames[i], std::move(bands));
    }
    std::filesystem::remove(kNames[kMissing]);
    fuzz::WriteFile(kNames[kNotReference], "not a reference");
    const oreille::WordBands recording = Bands(in);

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
