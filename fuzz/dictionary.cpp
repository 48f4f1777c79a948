// The dictionary loop: a fuzzed dictionary over a folder of known reference
// files. The verdict, the result code and the result file must be what the
// entries, compared one by one with the whole-matrix DTW, decide.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceDtw.h"

#include "engine-shell/DictionaryEntries.h"
#include "engine/Dictionary.h"
#include "engine/FeatureFile.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

// A feature file of `frames` frames of 12 values from a small generator.
std::string FeatureBytes(int frames, int seed, int wobble)
{
    std::string bytes = "MFCC";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    put32(static_cast<uint32_t>(frames));
    put32(12);
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < 12; ++k) {
            const int16_t v =
                static_cast<int16_t>(((f * 37 + k * 11 + seed) % 200 - 100) * 40 + wobble * ((f + k) % 3));
            bytes.push_back(static_cast<char>(v & 0xFF));
            bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
        }
    return bytes;
}

s_wVector ReadVector(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    s_wVector vector {};
    FUZZ_CHECK(file != nullptr && DTW_CreateVector(file, &vector));
    std::fclose(file);
    return vector;
}

// The reference folder: good files (their distance to the recording known
// from the whole-matrix DTW) and files the reader refuses.
struct Folder {
    std::string recording; // the recording's features
    std::map<std::string, float> distance; // readable references
    Folder()
    {
        // The references have a folder of their own, the working folder
        // (where output.txt goes); the recording and the dictionary lie
        // outside it, so no entry can name them.
        const std::string references = fuzz::ScratchPath("refs");
        std::filesystem::create_directory(references);
        recording = fuzz::ScratchPath("tmp.mfc");
        fuzz::WriteFile(recording, FeatureBytes(20, 0, 0));
        const struct {
            const char* name;
            std::string bytes;
        } files[] = {
            {"avance.mfc", FeatureBytes(20, 0, 0)}, // the very recording: 0
            {"stop.mfc", FeatureBytes(22, 0, 30)}, // close
            {"recule.v2.mfc", FeatureBytes(15, 5, 0)}, // far
            {"vide.mfc", FeatureBytes(0, 0, 0)}, // no frame: 100000 / 20
            {"gauche", FeatureBytes(20, 0, 1)}, // no extension
        };
        const s_wVector recorded = ReadVector(recording);
        for (const auto& file : files) {
            fuzz::WriteFile(references + "/" + file.name, file.bytes);
            s_wVector reference = ReadVector(references + "/" + file.name);
            distance[file.name] = reference::Dtw(recorded, reference);
            s_wVector copy = reference;
            DTW_DeleteVector(&copy);
        }
        s_wVector release = recorded;
        DTW_DeleteVector(&release);
        fuzz::WriteFile(references + "/bad.mfc", "MFCX\x01\0\0\0\x0c\0\0\0");
        fuzz::WriteFile(references + "/short.mfc", std::string("MFCC\x02\0\0\0\x0c\0\0\0\x01\x02", 14));
    }
};

const Folder* folder = nullptr;

// The word of an entry: after the last backslash, up to the leftmost dot.
std::string WordOf(const std::string& entry)
{
    const size_t slash = entry.rfind('\\');
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

struct Verdict {
    int code;
    std::optional<std::string> result; // nullopt: the result file untouched
};

Verdict Expected(std::string_view dictionary)
{
    std::vector<std::string> entries;
    std::string entry;
    for (char c : dictionary) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!entry.empty())
                entries.push_back(entry);
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    if (!entry.empty())
        entries.push_back(entry);
    float best = 100000.0f;
    std::string bestWord;
    for (const std::string& e : entries) {
        if (e.size() > kMaxEntryLength)
            return {1, std::nullopt};
        const auto known = folder->distance.find(e);
        if (known == folder->distance.end())
            return {1, std::nullopt}; // missing, refused or a folder
        if (known->second < best) {
            best = known->second;
            bestWord = WordOf(e);
        }
    }
    if (static_cast<double>(best) > 0.5)
        return {1, std::string()};
    return {-1, bestWord};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceStandardOutput();
    static const Folder made;
    folder = &made;
    if (chdir(fuzz::ScratchPath("refs").c_str()) != 0)
        std::abort(); // output.txt is written here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view dictionary = fuzz::AsText(data, size);
    // Entries stay inside the reference folder: a path elsewhere could name
    // any file of the machine.
    if (dictionary.find('/') != std::string_view::npos || dictionary.find('\0') != std::string_view::npos)
        return 0;
    const std::string dictionaryPath = fuzz::ScratchPath("dictionary.txt");
    fuzz::WriteFile(dictionaryPath, dictionary);
    fuzz::WriteFile("output.txt", "untouched");
    const int code = Dictionary_Match(folder->recording.c_str(), dictionaryPath.c_str());
    const Verdict expected = Expected(dictionary);
    FUZZ_CHECK(code == expected.code, "code %d, expected %d", code, expected.code);
    const std::string result = fuzz::ReadFile("output.txt");
    FUZZ_CHECK(result == expected.result.value_or("untouched"), "output.txt holds '%s'", result.c_str());
    return 0;
}
