#include "room-engine/Recognition.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "contracts/EngineContract.h"
#include "contracts/StrictnessFile.h"
#include "desktop-common/RegularFile.h"
#include "engine-shell/Console.h"
#include "engine-shell/DictionaryEntries.h"
#include "engine-shell/FileName.h"
#include "engine-shell/ResultFile.h"
#include "room-engine/Matcher.h"
#include "room-engine/ReferenceFile.h"
#include "room-engine/SpeechSpan.h"

namespace oreille {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens and reads one reference; false after its message was printed.
bool LoadReference(const char* path, const char* openMessage, Reference& reference)
{
    File file(File_OpenRegularStream(path, "rb"));
    if (!file) {
        const int openError = errno;
        std::printf("%s", openMessage);
        Console_SystemError(path, openError);
        return false;
    }
    const ReferenceRead read = ReadReferenceFile(file.get(), DefaultFrontEnd(), reference);
    if (read != ReferenceRead::Read) {
        std::printf("%s", ReferenceReadMessage(read, path).c_str());
        return false;
    }
    return true;
}

// With SpeechSettings::sameDepthBothSides, the word's bands cut to the
// shallower of its own depth and the other's (and the slack), so that both
// words of a comparison keep their soft ends alike; otherwise as they are.
WordBands AtCommonDepth(const WordBands& word, const WordBands& other)
{
    const SpeechSettings speech;
    const SpeechSpan own {word.wordBegin, word.wordEnd};
    if (!speech.sameDepthBothSides || own.empty() || other.wordBegin >= other.wordEnd)
        return word;
    const double depth = std::min(ReachedDepthDb(word.frameDb, own, speech),
                                  ReachedDepthDb(other.frameDb, {other.wordBegin, other.wordEnd}, speech));
    const SpeechSpan cut = CutToDepth(word.frameDb, own, depth + speech.sameDepthSlackDb, speech);
    WordBands narrowed = word;
    narrowed.wordBegin = static_cast<uint32_t>(cut.begin);
    narrowed.wordEnd = static_cast<uint32_t>(cut.end);
    return narrowed;
}

// The rows of `word` to compare with `other`: a version-1 reference's own
// rows; against a version-1 reference, rows at version 1's settings without
// any noise added (compared as they always were); otherwise the rows of the
// word's bands, with the other's noise estimate added when the front end
// matches the noise (the other, made alike, then carries this one's).
Features RowsAgainst(const Reference& word, const Reference& other)
{
    if (word.version == kFirstReferenceVersion)
        return word.rows;
    if (other.version == kFirstReferenceVersion)
        return RowsFromBands(word.bands, FirstVersionSettings());
    const FrontEndSettings& settings = DefaultFrontEnd();
    const WordBands bands = AtCommonDepth(word.bands, other.bands);
    if (settings.noiseOnBothSides == 0)
        return RowsFromBands(bands, settings);
    return RowsFromBands(WithNoiseAdded(bands, other.bands.noise), settings);
}

// The recording's word against each reference: its rows made once for each
// reference version, or for each reference when the noise or the depth is
// matched.
class TestWord {
public:
    explicit TestWord(const WordBands& bands) { word_.bands = bands; }

    const Features& RowsAgainst(const Reference& reference)
    {
        const bool first = reference.version == kFirstReferenceVersion;
        if (!first && (DefaultFrontEnd().noiseOnBothSides != 0 || SpeechSettings {}.sameDepthBothSides)) {
            matched_ = oreille::RowsAgainst(word_, reference);
            return matched_;
        }
        std::optional<Features>& rows = first ? firstVersionRows_ : rows_;
        if (!rows)
            rows = oreille::RowsAgainst(word_, reference);
        return *rows;
    }

    const Reference& Word() const { return word_; }

private:
    Reference word_;
    std::optional<Features> rows_, firstVersionRows_;
    Features matched_;
};

// The rows of every entry, each distinct reference held once: a dictionary
// that lists one reference many times holds it once (the memory grows with
// the vocabulary, not with the list).
struct Templates {
    std::vector<std::unique_ptr<Features>> distinct;
    std::unordered_multimap<std::size_t, const Features*> byContent;
    std::vector<const Features*> entries; // one per entry, in order

    static std::size_t ContentHash(const Features& f)
    {
        const std::string_view bytes(reinterpret_cast<const char*>(f.values.data()), f.values.size() * sizeof(float));
        return std::hash<std::string_view> {}(bytes) ^ (std::size_t {f.frameCount} << 1);
    }

    void Add(Features&& rows)
    {
        const std::size_t hash = ContentHash(rows);
        const auto [first, end] = byContent.equal_range(hash);
        for (auto it = first; it != end; ++it) {
            const Features& held = *it->second;
            if (held.frameCount == rows.frameCount && held.dimension == rows.dimension
                && held.values.size() == rows.values.size()
                && (rows.values.empty() // a reference whose word has no frames left
                    || std::memcmp(held.values.data(), rows.values.data(), rows.values.size() * sizeof(float)) == 0)) {
                entries.push_back(&held);
                return;
            }
        }
        distinct.push_back(std::make_unique<Features>(std::move(rows)));
        byContent.emplace(hash, distinct.back().get());
        entries.push_back(distinct.back().get());
    }
};

// The decision line, for the programs that show the decision.
void PrintDecision(const Verdict& verdict)
{
    contracts::EngineDecision decision;
    decision.accepted = verdict.recognised;
    if (verdict.distance < kUnreachable) {
        decision.word = verdict.word;
        decision.distance = static_cast<double>(verdict.distance);
        decision.threshold = static_cast<double>(verdict.threshold);
        if (!verdict.otherWord.empty()) {
            decision.otherWord = verdict.otherWord;
            decision.otherDistance = static_cast<double>(verdict.otherDistance);
        }
    }
    std::puts(contracts::DecisionLine(decision).c_str());
}

// The verdict into "output.txt": the word, or an empty file.
int WriteVerdict(const Verdict& verdict, const DecisionSettings& rules)
{
    const int result = ResultFile_Open();
    if (result < 0)
        return 1;
    PrintDecision(verdict);
    int code = kNoError;
    std::string content;
    if (!verdict.recognised) {
        if (verdict.distance < kUnreachable && verdict.distance > rules.absoluteCap)
            std::printf("Closest word '%s' (%0.5f) is too far from every reference.\n", verdict.word.c_str(),
                        static_cast<double>(verdict.distance));
        else if (verdict.distance < kUnreachable && verdict.beyondCohort)
            std::printf("Closest word '%s' (%0.5f) is too far for its neighbours (%0.5f to the other words on "
                        "average).\n",
                        verdict.word.c_str(), static_cast<double>(verdict.distance),
                        static_cast<double>(verdict.cohortDistance));
        else if (verdict.distance < kUnreachable && verdict.beyondSpread)
            std::printf("Closest word '%s' (%0.5f) is too far from its takes (%0.5f between them on average).\n",
                        verdict.word.c_str(), static_cast<double>(verdict.distance),
                        static_cast<double>(verdict.spreadDistance));
        else if (verdict.distance < kUnreachable && verdict.tooFar)
            std::printf("Closest word '%s' (%0.5f) is too far for this vocabulary (%0.5f to another word).\n",
                        verdict.word.c_str(), static_cast<double>(verdict.distance),
                        static_cast<double>(verdict.vocabularyDistance));
        else if (verdict.distance < kUnreachable)
            std::printf("Closest word '%s' (%0.5f) is too near another word (%0.5f).\n", verdict.word.c_str(),
                        static_cast<double>(verdict.distance), static_cast<double>(verdict.otherDistance));
        std::puts(contracts::kNotRecognizedLine);
        code = 1;
    } else {
        std::puts(contracts::RecognizedLine(verdict.word, static_cast<double>(verdict.distance)).c_str());
        content = verdict.word;
    }
    return ResultFile_Write(result, content) ? code : 1;
}

// The rules at the strictness kept beside the dictionary; a file that holds
// none is said so, and the default strictness used.
const DecisionSettings& RulesBeside(const char* dictionaryPath)
{
    const std::string path = contracts::StrictnessPathBeside(dictionaryPath);
    const contracts::Strictness strictness = contracts::ReadStrictnessFile(path);
    if (strictness.read == contracts::StrictnessRead::Invalid)
        std::printf("Warning: %s holds no strictness from %d to %d; strictness %d is used.\n", path.c_str(),
                    contracts::kMinStrictness, contracts::kMaxStrictness, strictness.level);
    else if (strictness.read == contracts::StrictnessRead::Unreadable)
        std::printf("Warning: %s cannot be read; strictness %d is used.\n", path.c_str(), strictness.level);
    return DecisionAtStrictness(strictness.level);
}

} // namespace

std::vector<int16_t> RecordingSamples(WavRecording&& recording)
{
    // sampleCount counts 16-bit samples for PCM and bytes for tag 7, whose
    // data are read as 16-bit samples too (the check demands 16 bits).
    const std::size_t count = recording.header.formatTag == 1 ? recording.sampleCount : recording.sampleCount / 2;
    if (recording.samples.size() > count)
        recording.samples.resize(count);
    return std::move(recording.samples);
}

int ReadRecording(const char* path, std::vector<int16_t>& samples)
{
    WavRecording recording;
    const int check = WavFile_CheckFormat(path, recording);
    if (check != kWavAccepted)
        return check;
    samples = RecordingSamples(std::move(recording));
    return kNoError;
}

int MakeReference(const std::vector<int16_t>& samples, const char* referencePath)
{
    const WordBands bands = AnalyseBands(samples);
    if (RowsFromBands(bands).frameCount == 0) {
        std::printf("Error: The recording holds no sound.\n");
        return 1;
    }
    if (bands.frameCount > kMaxReferenceFrames) { // the reader would call it damaged
        std::printf("Error: The recording's word is too long for a reference (%u frames, at most %u).\n",
                    static_cast<unsigned>(bands.frameCount), static_cast<unsigned>(kMaxReferenceFrames));
        return 1;
    }
    if (!WriteReferenceFile(referencePath, bands, DefaultFrontEnd())) {
        const int writeError = errno;
        std::printf("Error: Impossible to create the output reference file.\n");
        Console_SystemError(referencePath, writeError);
        return 1;
    }
    return kNoError;
}

int CompareReferences(const char* firstPath, const char* secondPath)
{
    Reference first, second;
    constexpr char kOpenMessage[] = "Error: Impossible to open reference files.\n";
    if (!LoadReference(firstPath, kOpenMessage, first) || !LoadReference(secondPath, kOpenMessage, second))
        return 1;
    const float distance = CompareWords(RowsAgainst(first, second), RowsAgainst(second, first));
    std::puts(contracts::ComparisonLine(static_cast<double>(distance)).c_str());
    return kNoError;
}

int MatchDictionary(const WordBands& recording, const char* dictionaryPath)
{
    std::printf("Compare PCM file with each files in the dictionnary.\n\n");
    File dictionary(dictionaryPath != nullptr ? File_OpenRegularStream(dictionaryPath, "r") : nullptr);
    if (!dictionary) {
        std::printf("Error: Impossible to open dictionnary file!\n");
        return 6;
    }
    std::vector<EntryDistance> distances;
    Templates templates; // kept for the vocabulary's scale
    TestWord test(recording);
    char entry[kMaxEntryLength + 1];
    char word[kMaxEntryLength + 1];
    for (;;) {
        const EntryRead read = Dictionary_ReadEntry(dictionary.get(), entry);
        if (read == EntryRead::End)
            break;
        if (read != EntryRead::Entry)
            return Dictionary_ReportReadProblem(read, dictionaryPath);
        Reference reference;
        if (!LoadReference(entry, "Error: Impossible to open reference file.\n", reference))
            return 1;
        const Features& testRows = test.RowsAgainst(reference);
        Features rows = RowsAgainst(reference, test.Word());
        const float distance = CompareWords(testRows, rows);
        std::puts(contracts::DictionaryLine(entry, static_cast<double>(distance)).c_str());
        GetFileName(entry, word);
        distances.push_back({word, distance});
        templates.Add(std::move(rows));
    }
    const DecisionSettings& rules = RulesBeside(dictionaryPath);
    return WriteVerdict(DecideInVocabulary(distances, templates.entries, rules), rules);
}

} // namespace oreille

namespace oreille {

namespace {

constexpr char kBannerBody[] =
    "Isolated-word recognition for real voices in real rooms.\n"
    "Speech frames only, room noise taken off, normalised cepstra, DTW with slope limits.\n\n"
    "Command:\n"
    "-p = Play PCM file.\n"
    "-s = Make reference file.\n"
    "-c = Compare two reference files.\n"
    "-d = Compare WAV file with a dictionnary.\n\n"
    "Usage: reference file or PCM file or Text file [-p][-s][-c][-d]\n\n";

} // namespace

EngineModes Oreille_Modes()
{
    EngineModes modes;
    modes.bannerBody = kBannerBody;
    modes.dictionaryNotice = "Read the PCM file and analyse it.\n";
    modes.makeReference = [](WavRecording& recording, const char* referencePath) {
        return MakeReference(RecordingSamples(std::move(recording)), referencePath);
    };
    modes.matchDictionary = [](WavRecording& recording, const char* dictionaryPath) {
        return MatchDictionary(AnalyseBands(RecordingSamples(std::move(recording))), dictionaryPath);
    };
    modes.compare = CompareReferences;
    // Only playing needs the audio library: every other run leaves it unloaded.
    modes.soundOnlyToPlay = true;
    modes.outOfMemory = [] { // a recording or a reference beyond this machine's memory
        std::printf("Error: Not enough memory for this recording and its references.\n");
        return 1;
    };
    return modes;
}

} // namespace oreille
