// The built Oreille run end to end: the command line it shares with Tovik
// (options, exit codes, messages, the distance lines, output.txt and the
// word of a file name), several takes of one word, and each engine refusing
// the other's files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "contracts/EngineContract.h"
#include "tests/support/RunProgram.h"
#include "tests/engine/TestFiles.h"

using namespace enginetest;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Starts the built engines as child processes and judges each run by its exit status, its printed
// text and the files it leaves in a scratch folder. Dictionary prepares a test's material by
// making one reference per word with -s and listing them in dictionary.txt, which later -d runs
// take as their second argument. Recognition runs write their verdict to output.txt in that same
// folder, so a test has to read it before the next run replaces it. A second fixture builds on the
// first to make long synthetic recordings and run Oreille under a memory limit.
const std::string kOreille = OREILLE_PATH;
const std::string kTovik = TOVIK_PATH;
const std::string kSamples = SAMPLES_DIR;
// Has no newline at its end, because the prompt is printed without one. The tests expect it after
// an error or an unrecognised recording, and not after the bare banner.
const std::string kPause = "Press any key to continue . . . ";
// Each word is also a file stem (references/avance.wav, tests/avance-m3.wav) and the exact text
// expected in output.txt. The order matters too: the mixed-version test takes old references for
// the even positions (avance, gauche, stop) and new ones for the odd, so reordering changes which
// old files it needs.
const std::vector<std::string> kWords = {"avance", "recule", "gauche", "droite", "stop"};

// Google Test builds a new fixture object for each test, so each one starts with its own folder
// and no output.txt, strictness.txt or references from another test.
class OreilleRun : public testing::Test {
protected:
    std::string File(const std::string& name) const { return dir_.file(name); }

    // The working directory is the scratch folder, which is why output.txt turns up where Output()
    // looks for it. TMPDIR points there as well.
    RunResult Run(const std::string& program, const std::vector<std::string>& arguments)
    {
        RunOptions options;
        options.workingDirectory = dir_.path().string();
        options.environment.emplace_back("TMPDIR", dir_.path().string());
        return RunProgram(program, arguments, options);
    }
    RunResult Run(const std::vector<std::string>& arguments) { return Run(kOreille, arguments); }

    // References of the bundled words made by Oreille -s, listed in a dictionary.
    std::string Dictionary(const std::string& suffix = ".ref")
    {
        std::string text;
        for (const std::string& word : kWords) {
            const std::string reference = File(word + suffix);
            // The file stem given here is what a later match reports: an entry avance.ref yields
            // the word avance.
            const RunResult made = Run({kSamples + "/references/" + word + ".wav", reference, "-s"});
            // EXPECT rather than ASSERT, since a fatal assertion returns without a value and
            // cannot be used in a function that returns a string. A failed reference is reported,
            // but the list is still written.
            EXPECT_EQ(made.exitStatus, 255) << made.out;
            text += reference + "\n";
        }
        WriteText(File("dictionary.txt"), text);
        // Some tests ignore this path and call the method just to have the .ref files in place.
        return File("dictionary.txt");
    }

    // Gives the whole content of the result file, so comparing it with a bare word also checks
    // that no newline or other text follows.
    std::string Output() const { return ReadText(File("output.txt")); }

private:
    ScratchDir dir_;
};

TEST_F(OreilleRun, NoArgumentsBannerOnlyNormalEnd)
{
    const RunResult r = Run({});
    // 255 is the status of a normal end throughout these tests, for a match, a made reference and
    // a comparison alike.
    EXPECT_EQ(r.exitStatus, 255);
    // Searching backwards from position 0 can match nowhere but at the start, so this checks that
    // the output begins with the banner.
    EXPECT_EQ(r.out.rfind("Oreille v", 0), 0u);
    EXPECT_NE(r.out.find("-d = Compare WAV file with a dictionnary.\n"), std::string::npos);
    EXPECT_EQ(r.out.find(kPause), std::string::npos);
}

TEST_F(OreilleRun, RecognisesOtherVoicesOfTheBundledWords)
{
    const std::string dictionary = Dictionary();
    for (const std::string& word : kWords) {
        const RunResult r = Run({kSamples + "/tests/" + word + "-m3.wav", dictionary, "-d"});
        EXPECT_EQ(r.exitStatus, 255) << word << "\n" << r.out;
        EXPECT_EQ(Output(), word);
        // One distance line per entry, in the other engine's format, then the verdict.
        for (const std::string& entry : kWords)
            EXPECT_NE(r.out.find("Fichier " + File(entry + ".ref") + ": Resultat DTW: "), std::string::npos);
        EXPECT_NE(r.out.find("File recognized: '" + word + "' - DTW value: "), std::string::npos);
    }
}

// The strictness kept beside the dictionary: a stricter level accepts only
// what a looser one does; a file that holds no level is said so and read as
// the default, as a folder without the file is.
TEST_F(OreilleRun, TheStrictnessBesideTheDictionaryOnlyNarrowsWhatIsAccepted)
{
    const std::string dictionary = Dictionary();
    std::vector<std::string> sources;
    for (const std::string& word : kWords)
        for (const char* voice : {"-m3", "-f2-fast", "-slow"})
            if (std::filesystem::exists(kSamples + "/tests/" + word + voice + ".wav"))
                sources.push_back(kSamples + "/tests/" + word + voice + ".wav");
    // Voices without a recording are left out above. With none found at all, the loops below would
    // run over nothing and pass.
    ASSERT_FALSE(sources.empty());
    // Gives one entry per source, in the order of sources, with an empty string for a refusal.
    // Keeping that order lets two sets of verdicts be compared index by index. Status 1 is allowed
    // because a refusal is a valid result here.
    auto verdicts = [&] {
        std::vector<std::string> out;
        for (const std::string& source : sources) {
            const RunResult r = Run({source, dictionary, "-d"});
            EXPECT_TRUE(r.exitStatus == 255 || r.exitStatus == 1) << r.out;
            out.push_back(Output());
        }
        return out;
    };
    // Has to be taken before the loop writes strictness.txt, as it stands for a folder without
    // that file. Level 3 must reproduce it exactly.
    const std::vector<std::string> withoutFile = verdicts();
    std::vector<std::string> looser;
    for (int level = 1; level <= 5; ++level) {
        WriteText(File("strictness.txt"), std::to_string(level) + "\r\n");
        const std::vector<std::string> now = verdicts();
        if (level == 3) {
            EXPECT_EQ(now, withoutFile);
        }
        // Compares each level with the one before. A recording accepted at level 2 must have been
        // accepted at level 1 as the same word, while one refused now may have been either. At
        // level 1 looser is still empty and the loop does nothing.
        for (std::size_t i = 0; i < now.size() && !looser.empty(); ++i) {
            if (!now[i].empty()) {
                EXPECT_EQ(now[i], looser[i]) << sources[i] << " at strictness " << level;
            }
        }
        looser = now;
    }
    // Replaces the valid level 5 left by the loop, so a result equal to the baseline shows a
    // return to level 3 and not a level kept from before.
    WriteText(File("strictness.txt"), "severe\r\n");
    const RunResult r = Run({sources.front(), dictionary, "-d"});
    EXPECT_NE(
        r.out.find("Warning: " + File("strictness.txt") + " holds no strictness from 1 to 5; strictness 3 is used."),
        std::string::npos)
        << r.out;
    EXPECT_EQ(Output(), withoutFile.front());
}

// The decision line says what the verdict did, with the distances the
// dictionary lines gave, at every strictness; Tovik prints none.
TEST_F(OreilleRun, TheDecisionLineAgreesWithTheVerdictAndTheDistances)
{
    const std::string dictionary = Dictionary();
    // Count both outcomes, so that the test fails if the chosen levels ever exercise just one of
    // the two branches below.
    std::size_t accepted = 0, refused = 0;
    for (const int level : {1, 5}) {
        WriteText(File("strictness.txt"), std::to_string(level) + "\r\n");
        for (const std::string& word : kWords) {
            for (const char* voice : {"-m3", "-f2-fast", "-slow"}) {
                const std::string source = kSamples + "/tests/" + word + voice + ".wav";
                if (!fs::exists(source))
                    continue;
                SCOPED_TRACE(word + voice + " at strictness " + std::to_string(level));
                const RunResult r = Run({source, dictionary, "-d"});
                std::optional<contracts::EngineDecision> decision;
                std::map<std::string, double> nearest; // each word's distance
                std::istringstream lines(r.out);
                for (std::string line; std::getline(lines, line);) {
                    if (const auto d = contracts::ParseDecisionLine(line)) {
                        ASSERT_FALSE(decision) << "one decision line";
                        decision = d;
                    }
                    if (const auto entry = contracts::ParseDictionaryLine(line)) {
                        const std::string name = fs::path(entry->entry).stem().string();
                        // The right side of an assignment is evaluated before the left, so
                        // contains() runs before nearest[name] can insert a 0.0 entry that would
                        // win every minimum. A word's first distance is compared with 1e9 and
                        // stored, and later entries with the same stem can then lower it.
                        nearest[name] = std::min(nearest.contains(name) ? nearest[name] : 1e9, *entry->distance);
                    }
                }
                ASSERT_TRUE(decision) << r.out;
                EXPECT_EQ(decision->accepted, !Output().empty());
                // Ties three signs of one verdict together: the decision line, the result file
                // (empty when refused) and the exit status (255 or 1).
                EXPECT_EQ(decision->accepted, r.exitStatus == 255);
                if (decision->accepted) {
                    EXPECT_EQ(decision->word, Output());
                }
                // Holds for refusals too: the decision line then still names a word, and its
                // distance must be the one printed for that entry.
                EXPECT_DOUBLE_EQ(decision->distance, nearest[decision->word]);
                double other = 1e9;
                for (const auto& [name, distance] : nearest)
                    if (name != decision->word)
                        other = std::min(other, distance);
                EXPECT_DOUBLE_EQ(decision->otherDistance, other);
                EXPECT_TRUE(nearest.contains(decision->otherWord)) << decision->otherWord;
                // The second word is checked through its distance and not by name, so two words
                // tied for second place may be reported either way.
                EXPECT_DOUBLE_EQ(nearest[decision->otherWord], other);
                // Within the five printed decimals.
                if (decision->accepted) {
                    // Distance and threshold are each rounded to five decimals, so each can be off
                    // by 0.000005 and the pair by 0.00001. The same margin serves the refusal
                    // below, and a distance equal to the threshold passes in both branches.
                    EXPECT_LE(decision->distance, decision->threshold + 1e-5);
                } else {
                    EXPECT_GE(decision->distance, decision->threshold - 1e-5);
                }
                EXPECT_LE(decision->threshold, 20.0);
                (decision->accepted ? accepted : refused)++;
            }
        }
    }
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u) << "strictness 5 refuses some of the bundled voices";
    std::string tovikDictionary;
    for (const std::string& word : kWords) {
        // Tovik gets feature files of its own, as it does not take Oreille's references.
        ASSERT_EQ(Run(kTovik, {kSamples + "/references/" + word + ".wav", File(word + ".mfc"), "-s"}).exitStatus, 255);
        tovikDictionary += File(word + ".mfc") + "\n";
    }
    WriteText(File("tovik.txt"), tovikDictionary);
    // strictness.txt still holds level 5 from the last pass of the loop and lies beside this
    // dictionary, yet Tovik is expected to recognise the word.
    const RunResult tovik = Run(kTovik, {kSamples + "/tests/avance-m3.wav", File("tovik.txt"), "-d"});
    EXPECT_EQ(Output(), "avance") << tovik.out;
    EXPECT_EQ(tovik.out.find("Decision:"), std::string::npos) << tovik.out;
}

// The samples of a canonical 44-byte-header WAV file.
std::vector<int16_t> WavSamplesOf(const std::string& path)
{
    // The header is skipped, not parsed. Samples are little-endian pairs: 0x18 0xFC gives 0xFC18,
    // which the cast turns into -1000. An odd last byte is dropped, and a file too short to hold a
    // sample gives an empty list, which the caller asserts against.
    const Bytes bytes = ReadFile(path);
    std::vector<int16_t> samples;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8)));
    return samples;
}

// Recorded through an input with a DC offset of -30 dBFS (cheap microphones
// and sound adapters have one): each voice of each word is still found and
// recognised, against references made without one.
TEST_F(OreilleRun, RecordingsWithADcOffsetAreRecognisedAsWithout)
{
    const std::string dictionary = Dictionary();
    for (const std::string& word : kWords) {
        for (const char* voice : {"-m3", "-f2-fast", "-slow"}) {
            SCOPED_TRACE(word + voice);
            std::vector<int16_t> samples = WavSamplesOf(kSamples + "/tests/" + word + voice + ".wav");
            ASSERT_FALSE(samples.empty());
            // 1000 out of 32768 is about -30 dB. The sum is made in int and clamped before it is
            // narrowed: 32000 + 1000 becomes 32767, where a plain cast would wrap to -32536 and
            // add a loud click.
            for (int16_t& sample : samples)
                sample = static_cast<int16_t>(std::clamp(sample + 1000, -32768, 32767));
            WriteFile(File("offset.wav"), MakeWav(samples));
            const RunResult r = Run({File("offset.wav"), dictionary, "-d"});
            EXPECT_EQ(r.exitStatus, 255) << r.out;
            EXPECT_EQ(Output(), word);
        }
    }
}

TEST_F(OreilleRun, SeveralTakesOfOneWordNameOneWord)
{
    std::string text;
    for (const std::string& word : {std::string("avance"), std::string("stop")}) {
        for (const char* take : {"1", "2"}) {
            const std::string source =
                std::string(take) == "1" ? "/references/" + word + ".wav" : "/tests/" + word + "-slow.wav";
            // Gives names such as avance.1.ref and avance.2.ref. The verdict must still be avance,
            // so the take number is not part of the word.
            const std::string reference = File(word + "." + take + ".ref");
            ASSERT_EQ(Run({kSamples + source, reference, "-s"}).exitStatus, 255);
            // Entries are separated by spaces here and by newlines in the other tests; the engine
            // has to accept both.
            text += reference + " ";
        }
    }
    WriteText(File("takes.txt"), text);
    const RunResult r = Run({kSamples + "/tests/avance-m3.wav", File("takes.txt"), "-d"});
    EXPECT_EQ(r.exitStatus, 255) << r.out;
    EXPECT_EQ(Output(), "avance");
}

TEST_F(OreilleRun, SilenceIsNoWordAndLeavesAnEmptyResult)
{
    const std::string dictionary = Dictionary();
    WriteFile(File("silence.wav"), MakeWav(std::vector<int16_t>(22050, 0)));
    // A recording that matches nothing is a completed run and must replace the old result with an
    // empty one. Runs that end in an error leave the file as it was, which other tests check with
    // the text "kept".
    WriteText(File("output.txt"), "stale");
    const RunResult r = Run({File("silence.wav"), dictionary, "-d"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("No file recognized!\n" + kPause), std::string::npos);
    EXPECT_EQ(Output(), "");

    const RunResult made = Run({File("silence.wav"), File("silence.ref"), "-s"});
    EXPECT_EQ(made.exitStatus, 1);
    EXPECT_NE(made.out.find("Error: The recording holds no sound.\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(File("silence.ref")));
}

TEST_F(OreilleRun, CompareTwoReferences)
{
    Dictionary();
    // The option may stand after the two files, as here, or before them, as in the next
    // comparison.
    const RunResult same = Run({File("stop.ref"), File("stop.ref"), "-c"});
    EXPECT_EQ(same.exitStatus, 255);
    EXPECT_NE(same.out.find("Resultat DTW: 0.00000\n"), std::string::npos);
    const RunResult other = Run({"-c", File("stop.ref"), File("avance.ref")});
    EXPECT_EQ(other.exitStatus, 255);
    EXPECT_NE(other.out.find("Resultat DTW: "), std::string::npos);
    EXPECT_EQ(other.out.find("Resultat DTW: 0.00000"), std::string::npos);
}

// References of the first version (rows only, made by an earlier Oreille)
// are compared as they always were: a word's own recording lies at 0 from
// its old reference, as from its new one, and a dictionary mixing both
// versions still recognises the other voices.
TEST_F(OreilleRun, FirstVersionReferencesAreStillCompared)
{
    // Old references are read from the source tree and never remade, since the current engine
    // would write them in its newer form.
    const std::string golden = GOLDEN_DIR;
    Dictionary();
    for (const std::string word : {"avance", "stop"}) {
        const std::string old = golden + "/" + word + ".ref";
        WriteText(File("old.txt"), old + "\n");
        const RunResult own = Run({kSamples + "/references/" + word + ".wav", File("old.txt"), "-d"});
        EXPECT_EQ(own.exitStatus, 255) << own.out;
        EXPECT_NE(own.out.find("Fichier " + old + ": Resultat DTW: 0.00000\n"), std::string::npos) << own.out;
        const RunResult compared = Run({"-c", old, File(word + ".ref")});
        EXPECT_NE(compared.out.find("Resultat DTW: 0.00000\n"), std::string::npos) << compared.out;
    }
    std::string mixed;
    for (std::size_t i = 0; i < kWords.size(); ++i)
        mixed += (i % 2 == 0 ? golden + "/" + kWords[i] : File(kWords[i])) + ".ref\n";
    WriteText(File("mixed.txt"), mixed);
    for (const std::string& word : kWords) {
        const RunResult r = Run({kSamples + "/tests/" + word + "-m3.wav", File("mixed.txt"), "-d"});
        EXPECT_EQ(r.exitStatus, 255) << word << "\n" << r.out;
        EXPECT_EQ(Output(), word);
    }
}

// The command-line errors of the shared contract: code, message, pause.
TEST_F(OreilleRun, ErrorsOfTheSharedContract)
{
    // Must come before the table, whose -c rows name stop.ref and avance.ref, both made by this
    // call.
    const std::string dictionary = Dictionary();
    WriteFile(File("rate44100.wav"), MakeWav(std::vector<int16_t>(4000, 300), WavShape {.sampleRate = 44100}));
    WriteText(File("notes.txt"), "not a recording\n");
    const std::string word = kSamples + "/references/stop.wav";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // Each row pairs a command line with its exit status and message. The rows cover both a
    // missing dictionary and a folder given as one (the "." row), and these must end alike.
    const std::vector<Case> cases = {
        {{"a.wav", "b.txt", "c.txt", "-d"}, 7, "Error: Incorrect argument.\n"},
        {{"-d"}, 1, "Error: Too few argument.\n"},
        {{word, "-s"}, 1, "Error: Too few argument.\n"},
        {{"-c", File("stop.ref")}, 1, "Error: Too few argument.\n"},
        {{"-c", File("stop.ref"), File("avance.ref"), "-s"}, 1, "Error: Too lot arguments.\n"},
        {{File("missing.wav"), dictionary, "-d"}, 1, "Error: Impossible to open the input file.\n"},
        {{File("notes.txt"), dictionary, "-d"}, 2, "Error: Input file is not a PCM file.\n"},
        {{File("rate44100.wav"), "-p"}, 3, "Error: Incorrect format!\n"},
        {{word, File("missing.txt"), "-d"}, 6, "Error: Impossible to open dictionnary file!\n"},
        {{word, File("."), "-d"}, 6, "Error: Impossible to open dictionnary file!\n"},
        {{word, File("no/folder/x.ref"), "-s"}, 1, "Error: Impossible to create the output reference file.\n"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that one case spoiling the file does not make the
        // following ones fail.
        WriteText(File("output.txt"), "kept");
        const RunResult r = Run(c.arguments);
        // The message may come on either stream, so both are searched, while the pause is required
        // on standard output.
        const std::string all = r.out + r.err;
        EXPECT_EQ(r.exitStatus, c.status) << c.arguments[0] << " " << c.message << all;
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
        EXPECT_NE(r.out.find(kPause), std::string::npos) << c.message;
        EXPECT_EQ(Output(), "kept") << "a failed run leaves the result file alone: " << c.message;
    }
}

TEST_F(OreilleRun, MissingEntryEndsTheMatchingWithTheSystemsReason)
{
    Dictionary();
    // The missing entry stands between two good ones: the line for stop.ref shows that matching
    // had begun, and the absence of one for avance.ref shows that it ended at the gap.
    WriteText(File("holes.txt"), File("stop.ref") + "\n" + File("gone.ref") + "\n" + File("avance.ref") + "\n");
    WriteText(File("output.txt"), "kept");
    const RunResult r = Run({kSamples + "/tests/stop-m3.wav", File("holes.txt"), "-d"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("Fichier " + File("stop.ref") + ": Resultat DTW: "), std::string::npos);
    EXPECT_EQ(r.out.find("Fichier " + File("avance.ref")), std::string::npos);
    EXPECT_NE(r.out.find("Error: Impossible to open reference file.\n"), std::string::npos);
    EXPECT_NE(r.err.find(File("gone.ref") + ": No such file or directory"), std::string::npos);
    EXPECT_EQ(Output(), "kept");
}

// Each engine refuses the other's files, with a message and no verdict.
TEST_F(OreilleRun, EachEngineRefusesTheOthersFiles)
{
    const std::string recording = kSamples + "/tests/gauche-m3.wav";
    const std::string oreilleDictionary = Dictionary(".ref");
    const std::string tovikFeatures = File("gauche.mfc");
    // Made by Tovik from the same word, so the refusals below come from the kind of file and not
    // from an unknown word.
    ASSERT_EQ(Run(kTovik, {kSamples + "/references/gauche.wav", tovikFeatures, "-s"}).exitStatus, 255);
    WriteText(File("tovik-dictionary.txt"), tovikFeatures + "\n");

    WriteText(File("output.txt"), "kept");
    const RunResult oreille = Run({recording, File("tovik-dictionary.txt"), "-d"});
    EXPECT_EQ(oreille.exitStatus, 1);
    EXPECT_NE(oreille.out.find("Error: " + tovikFeatures
                               + " is a feature file of the Tovik engine; Oreille needs "
                                 "references made with Oreille -s.\n"),
              std::string::npos)
        << oreille.out;
    EXPECT_EQ(oreille.out.find("File recognized"), std::string::npos);
    EXPECT_EQ(Output(), "kept");

    const RunResult compared = Run({"-c", tovikFeatures, File("gauche.ref")});
    EXPECT_EQ(compared.exitStatus, 1);
    EXPECT_EQ(compared.out.find("Resultat DTW"), std::string::npos);

    const RunResult tovik = Run(kTovik, {recording, oreilleDictionary, "-d"});
    EXPECT_EQ(tovik.exitStatus, 1);
    EXPECT_NE(tovik.out.find("Error: Incorrect MFCC file format.\n"), std::string::npos) << tovik.out;
    EXPECT_EQ(tovik.out.find("File recognized"), std::string::npos);
    EXPECT_EQ(Output(), "kept");
}

} // namespace

// Long recordings and references: the engine's memory stays bounded by the
// words' lengths and the vocabulary, and what it cannot take it refuses
// with a message and a code (never an abort).
class OreilleLongWords : public OreilleRun {
protected:
    // A skip raised in SetUp keeps the test body from running. GCC announces the sanitizer with a
    // macro and Clang through __has_feature, which is tested in a nested #if because a compiler
    // without it could not parse the call.
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a memory limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a memory limit";
#endif
#endif
        if (ProgramCommand(kOreille).size() > 1)
            GTEST_SKIP() << "a memory limit does not reach a program under user-mode emulation (qemu ignores it)";
    }

    // A steady sound of `frames` frames (no frame stands out: every one is the word's).
    std::string SteadySound(const std::string& name, std::size_t frames)
    {
        // The first frame takes 512 samples and each further one adds 220, so 3 frames need 2 *
        // 220 + 512 = 952. frames must be at least 1, as the subtraction is unsigned and would
        // wrap at 0.
        std::vector<int16_t> samples((frames - 1) * 220 + 512);
        // A fixed seed gives the same noise in every run. The unsigned arithmetic wraps by
        // definition, and the top 12 bits (0 to 4095) less 2048 give samples from -2048 to 2047;
        // the first one is 978 - 2048 = -1070.
        unsigned state = 7;
        for (int16_t& s : samples) {
            state = state * 1664525u + 1013904223u;
            s = static_cast<int16_t>(static_cast<int>(state >> 20) - 2048);
        }
        WriteFile(File(name), MakeWav(samples));
        return File(name);
    }

    // Caps the address space of the child process, not of the test: 400 becomes 400 * 1048576
    // bytes. The folder is reached through File(".") because dir_ is private to the base class.
    RunResult RunWithin(unsigned long long megabytes, const std::vector<std::string>& arguments)
    {
        RunOptions options;
        options.workingDirectory = File(".");
        options.addressSpaceBytes = megabytes << 20;
        options.timeoutSeconds = 120;
        return RunProgram(kOreille, arguments, options);
    }
};

TEST_F(OreilleLongWords, ALongWordIsComparedInAFewRowsOfMemory)
{
    // 12,000 frames: two whole cost matrices would take 1.15 GB.
    const std::string recording = SteadySound("long.wav", 12000);
    // Made without a limit, so that the runs below measure comparing and matching, not the making
    // of the reference.
    ASSERT_EQ(Run({recording, File("long.ref"), "-s"}).exitStatus, 255);
    // Each full matrix would have 12,000 * 12,000 = 144 million cells, far beyond 400 MB.
    const RunResult compared = RunWithin(400, {"-c", File("long.ref"), File("long.ref")});
    EXPECT_EQ(compared.exitStatus, 255) << compared.out << compared.err;
    EXPECT_NE(compared.out.find("Resultat DTW: 0.00000\n"), std::string::npos) << compared.out;

    WriteText(File("dictionary.txt"), File("long.ref") + "\n");
    const RunResult matched = RunWithin(400, {recording, File("dictionary.txt"), "-d"});
    EXPECT_EQ(matched.exitStatus, 255) << matched.out << matched.err;
    EXPECT_NE(matched.out.find("Fichier " + File("long.ref") + ": Resultat DTW: 0.00000\n"), std::string::npos);
    EXPECT_EQ(Output(), "long");
}

TEST_F(OreilleLongWords, WhatDoesNotFitIsRefusedWithAMessage)
{
    // The samples of 60,000 frames and their analysis take more than 40 MB.
    const std::string recording = SteadySound("long.wav", 60000);
    WriteText(File("output.txt"), "kept");
    WriteText(File("dictionary.txt"), kSamples + "/references/stop.wav\n");
    // 60,000 frames are 13,200,292 samples of two bytes, about 26 MB, so the analysis on top is
    // what passes the limit. The refusal must come as a message and status 1, with the earlier
    // result kept.
    const RunResult r = RunWithin(40, {recording, File("dictionary.txt"), "-d"});
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Error: Not enough memory for this recording and its references.\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(kPause), std::string::npos);
    EXPECT_EQ(Output(), "kept");
}

TEST_F(OreilleLongWords, MakeRefusesAWordItsReaderWouldCallDamaged)
{
    // Just past the reader's 100,000 frames.
    const std::string recording = SteadySound("long.wav", 100001);
    // One frame over the limit. The message must count exactly 100001, which also shows that no
    // frame of the steady sound was trimmed away.
    const RunResult r = Run({recording, File("long.ref"), "-s"});
    EXPECT_EQ(r.exitStatus, 1) << r.out;
    EXPECT_NE(r.out.find("Error: The recording's word is too long for a reference (100001 frames, at most 100000).\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(File("long.ref")));
}

TEST_F(OreilleLongWords, ADictionaryListingOneReferenceOftenHoldsItOnce)
{
    // A 1.25 MB reference listed 400 times: held once per listing, 500 MB.
    SteadySound("long.wav", 12000);
    ASSERT_EQ(Run({File("long.wav"), File("long.ref"), "-s"}).exitStatus, 255);
    std::string dictionary;
    for (int i = 0; i < 400; ++i)
        dictionary += File("long.ref") + "\n";
    WriteText(File("dictionary.txt"), dictionary);
    // 300 MB lies well under the 500 MB of repeated copies and well over a single one, so the run
    // can finish only if listings share the loaded reference.
    const RunResult r = RunWithin(300, {kSamples + "/tests/stop-m3.wav", File("dictionary.txt"), "-d"});
    // Status 1 is the ordinary refusal, since noise is not close to the word. On failure the last
    // 2000 characters are shown, because 400 distance lines would bury the reason; the size test
    // keeps the unsigned subtraction from wrapping on shorter output.
    EXPECT_EQ(r.exitStatus, 1) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0) << r.err;
    EXPECT_NE(r.out.find("No file recognized!\n"), std::string::npos);
}

// Only playing loads the audio library: without one, recognition, references
// and comparisons still run, and -p says what is missing.
TEST_F(OreilleRun, OnlyPlayingNeedsTheAudioLibrary)
{
    const std::string dictionary = Dictionary();
    RunOptions noAudio;
    noAudio.workingDirectory = File(".");
    // Names a library path that does not exist, so loading fails even on a machine that has the
    // audio library installed.
    noAudio.environment.emplace_back("TOVIK_PORTAUDIO", "/nonexistent/libportaudio.so");
    const std::string recording = kSamples + "/tests/gauche-m3.wav";
    const RunResult matched = RunProgram(kOreille, {recording, dictionary, "-d"}, noAudio);
    EXPECT_EQ(matched.exitStatus, 255) << matched.out;
    EXPECT_EQ(ReadText(File("output.txt")), "gauche");
    EXPECT_EQ(RunProgram(kOreille, {recording, File("made.ref"), "-s"}, noAudio).exitStatus, 255);
    // Uses the reference made just above without audio together with one from Dictionary, so that
    // line has to run first.
    EXPECT_EQ(RunProgram(kOreille, {"-c", File("made.ref"), File("gauche.ref")}, noAudio).exitStatus, 255);

    const RunResult played = RunProgram(kOreille, {recording, "-p"}, noAudio);
    // Playing has a status of its own, 4, which sets a missing audio library apart from the errors
    // of reading files.
    EXPECT_EQ(played.exitStatus, 4);
    EXPECT_NE(played.out.find("Error during initialization of FMOD.\n" + kPause), std::string::npos) << played.out;
}
