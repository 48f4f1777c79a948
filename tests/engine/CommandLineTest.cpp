// The built Tovik run end to end over a table of command lines: standard
// output, standard error, exit status, the pause and the files it leaves.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/RunProgram.h"
#include "tests/engine/TestFiles.h"

// Runs the built engine as a separate process on small files in a scratch directory and compares
// its output, its exit status and the files it leaves with expected values. The fixture prepares
// that directory, and its Run helper makes it the working directory and points TMPDIR into it, so
// output.txt and temporary folders land where a test can look at them. Tests that recognise words
// first call BundledDictionary, which uses the engine itself to make the reference features. The
// concurrent test starts its processes without waiting and collects them afterwards, while the
// tests about other users need root and are skipped without it.
extern char** environ;

using namespace enginetest;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const std::string kTovik = TOVIK_PATH;
const std::string kSamples = SAMPLES_DIR;

// Expected outputs are built by putting this text in front, and many are compared whole. A change
// of one character in the engine's banner, its odd spellings included, therefore fails tests
// throughout the file.
const std::string kBanner = "Tovik v0.21\n"
                            "This program run with the library FMOD\n"
                            "Isolated-word recognition by MFCC features and DTW.\n"
                            "Voice commands for the robot, offline.\n\n"
                            "Command:\n"
                            "-p = Play PCM file.\n"
                            "-s = Make MFCC file.\n"
                            "-c = Compare two MFCC files.\n"
                            "-d = Compare WAV file with a dictionnary.\n\n"
                            "Usage: MFCC file or PCM file or Text file [-p][-s][-c][-d]\n\n";
// The prompt has no line break after it, so in an expected output it is the last thing printed.
// Its absence from an expected text is checked too: runs that end with status 255 end without a
// pause.
const std::string kPause = "Press any key to continue . . . ";
const std::string kReadPcm = "Read the PCM file and write temporary a MFCC file.\n";
const std::string kCompare = "Compare PCM file with each files in the dictionnary.\n\n";
const std::string kBadFormat = "Error: Incorrect format!\nCorrect format is 'Mono 16 bits at 22050 Hz'.\n";

// A square wave with a small ramp of 0 to 6 added. For period 50 and amplitude 8000, samples 0 to
// 24 lie at 8000 to 8006 and samples 25 to 49 at -8000 to -7994. An odd period is uneven: period 9
// gives 4 high samples and 5 low ones. The amplitude must stay at or below 32761, or the ramp no
// longer fits 16 bits.
std::vector<int16_t> Tone(size_t count, int period, int amplitude)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(((static_cast<int>(i) % period) < period / 2 ? amplitude : -amplitude)
                                          + static_cast<int>(i % 7));
    return samples;
}

// A scratch working directory with a temporary-files directory of its own,
// small recordings and the reference features of the bundled vocabulary.
class TovikRun : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this runs before each one and a
    // test can overwrite these files without disturbing the next. The tmp folder has to exist
    // before the first Run, since the engine refuses a TMPDIR that is missing.
    void SetUp() override
    {
        fs::create_directory(Tmp());
        WriteFile(File("tone.wav"), MakeWav(Tone(5000, 50, 8000)));
        WriteFile(File("other.wav"), MakeWav(Tone(5000, 9, 3000)));
        // Differs from the other recordings in the rate its header declares, which is what the
        // engine's format check has to refuse.
        WriteFile(File("rate44100.wav"), MakeWav(Tone(2000, 50, 8000), WavShape {.sampleRate = 44100}));
        WriteText(File("notes.txt"), "not a recording\n");
    }

    std::string File(const std::string& name) const { return dir_.file(name); }
    std::string Tmp() const { return dir_.file("tmp"); }

    // Takes the options by value because it completes them: the working directory is overwritten
    // whatever the caller set, while TMPDIR is filled in only when the caller gave none. Relative
    // arguments such as "a.mfc" are therefore looked up in the scratch directory.
    RunResult Run(const std::vector<std::string>& arguments, RunOptions options = {})
    {
        options.workingDirectory = dir_.path().string();
        // Looks at the name alone, so a TMPDIR given as an empty string counts as given and
        // reaches the engine as it is. The test of an empty TMPDIR depends on this.
        bool tmpdirGiven = false;
        for (const auto& [name, value] : options.environment)
            tmpdirGiven = tmpdirGiven || name == "TMPDIR";
        if (!tmpdirGiven)
            options.environment.emplace_back("TMPDIR", Tmp());
        return RunProgram(kTovik, arguments, options);
    }

    // Feature files of the bundled references, made by Tovik -s, and a
    // dictionary listing them (absolute paths).
    std::string BundledDictionary()
    {
        // The file names matter: the tests expect the verdict to be the entry's name without
        // folder and ending, so ".../gauche.mfc" is reported as 'gauche'. The five .mfc files stay
        // in the scratch directory, and some tests call this just to have them.
        std::string text;
        for (const char* word : {"avance", "recule", "gauche", "droite", "stop"}) {
            const std::string features = File(std::string(word) + ".mfc");
            const RunResult made = Run({kSamples + "/references/" + word + ".wav", features, "-s"});
            // 255 is the status of a run that reached its end. Some refusals return it as well,
            // for instance an -s output that cannot be created, so the printed output has to be
            // checked to tell them apart.
            EXPECT_EQ(made.exitStatus, 255) << made.out;
            text += features + "\n";
        }
        WriteText(File("dict.txt"), text);
        return File("dict.txt");
    }

    ScratchDir dir_;
};

// Counts overlapping matches too, since the search goes on one character after the last hit: "aa"
// occurs twice in "aaa". The part must not be empty, as an empty one matches at each position.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One command line with the complete result expected of it. Standard output and standard error are
// kept apart, so a message that moves from one stream to the other fails the case.
struct LineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out; // after the banner
    std::string err;
    int status;
};

TEST_F(TovikRun, TableOfCommandLines)
{
    const std::string tone = File("tone.wav");
    // The cases also fix the order of the engine's checks. With -c and -s together, two paths are
    // too many and one is too few, although a.mfc and b.mfc do not exist: the arguments are judged
    // before a file is opened. A lone -d prints the line about reading the recording before it
    // complains, and with a recording but no dictionary it gets as far as opening the dictionary,
    // which gives status 6 instead of 1.
    const std::vector<LineCase> cases = {
        {"no arguments", {}, "", "", 255},
        {"a path alone opens nothing", {File("absent.wav")}, "", "", 255},
        {"third path", {tone, "b.txt", "c.txt", "-d"}, "Error: Incorrect argument.\n" + kPause, "", 7},
        {"third path, -d first", {"-d", tone, "b.txt", "c.txt"}, "Error: Incorrect argument.\n" + kPause, "", 7},
        {"-c with -s", {"-c", "a.mfc", "b.mfc", "-s"}, "Error: Too lot arguments.\n" + kPause, "", 1},
        {"-c -s one path", {"-c", "-s", "a.mfc"}, "Error: Too few argument.\n" + kPause, "", 1},
        {"-s without path 2", {tone, "-s"}, "Error: Too few argument.\n" + kPause, "", 1},
        {"-p without path", {"-p"}, "Error: Too few argument.\n" + kPause, "", 1},
        {"lone -d", {"-d"}, kReadPcm + "Error: Too few argument.\n" + kPause, "", 1},
        {"-d without dictionary",
         {tone, "-d"},
         kReadPcm + kCompare + "Error: Impossible to open dictionnary file!\n" + kPause,
         "",
         6},
        {"44100 Hz is not played", {File("rate44100.wav"), "-p"}, kPause, kBadFormat, 3},
        {"text file", {File("notes.txt"), "x.mfc", "-s"}, kPause, "Error: Input file is not a PCM file.\n", 2},
        {"missing recording",
         {File("absent.wav"), "x.mfc", "-s"},
         kPause,
         "Error: Impossible to open the input file.\n",
         1},
        {"-s into a missing directory",
         {tone, File("no/such/dir/x.mfc"), "-s"},
         "Error: Impossible to create the output MFCC File.\n",
         "",
         255},
        {"-c with one path", {"-c", "a.mfc"}, "Error: Too few argument.\n" + kPause, "", 1},
        {"-c with missing files", {"-c", "a.mfc", "b.mfc"}, "Error: Impossible to open MFCC files.\n" + kPause, "", 1},
        {"-c of a non-feature file",
         {"-c", File("notes.txt"), File("notes.txt")},
         "Error: Incorrect MFCC file format.\n",
         "",
         255},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = Run(c.arguments);
        // Whole texts are compared, not parts of them, so one extra line or a missing pause is
        // caught as well.
        EXPECT_EQ(result.out, kBanner + c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exitStatus, c.status);
    }
}

// A run that plays: the audio stack (PortAudio and ALSA, loaded at run time)
// keeps allocations of its own to the end, which are not the engine's leaks.
RunOptions WithTheAudioStack()
{
    RunOptions options;
    // Read by programs built with AddressSanitizer; in an ordinary build it changes nothing. Runs
    // that do not play keep their leak check, so use these options only where -p gets as far as
    // playing.
    options.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    return options;
}

// Playback ends at the first byte or end of input; the audio stack prints
// nothing of its own, also where there is no sound device or server.
TEST_F(TovikRun, PlaysAndEndsAtTheAnswer)
{
    const std::string tone = File("tone.wav");
    // A repeated -p and the unknown option -x must make no difference: the three command lines
    // share one expected result.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {tone, "-p"}, {tone, "-p", "-p"}, {tone, "-x", "-p"}}) {
        // The empty input is at its end from the start, the other one holds a single byte. Both
        // must stop the playback.
        for (const char* input : {"", "\n"}) {
            RunOptions options = WithTheAudioStack();
            options.input = input;
            const RunResult result = Run(arguments, options);
            EXPECT_EQ(result.exitStatus, 255);
            // Nothing follows the banner, so a run that has played does not pause as well.
            EXPECT_EQ(result.out, kBanner);
            EXPECT_EQ(result.err, "");
        }
    }
}

// Combines -p and -d in one run. The single byte of input ends the playback, and the recognition
// must still follow and write its word to output.txt.
TEST_F(TovikRun, PlaysBeforeAnalysing)
{
    const std::string dict = BundledDictionary();
    RunOptions answer = WithTheAudioStack();
    answer.input = "\n";
    const RunResult result = Run({"-p", kSamples + "/references/recule.wav", dict, "-d"}, answer);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(ReadText(File("output.txt")), "recule");
}

TEST_F(TovikRun, OptionsMayStandAnywhere)
{
    const std::string dict = BundledDictionary();
    const std::string word = kSamples + "/references/gauche.wav";
    const RunResult before = Run({"-d", word, dict});
    const RunResult after = Run({word, dict, "-d"});
    EXPECT_EQ(before.exitStatus, 255);
    EXPECT_EQ(before.out, after.out);
    // The distance is exactly zero because the dictionary entry was made from this same recording,
    // so equal features are compared with each other.
    EXPECT_NE(before.out.find("File recognized: 'gauche' - DTW value: 0.00000\n"), std::string::npos);
}

TEST_F(TovikRun, MakesTheFeatureFileOfARecording)
{
    const RunResult result = Run({File("tone.wav"), File("tone.mfc"), "-s"});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, kBanner);
    // The size is asserted before the header is compared, because taking the first 12 bytes is
    // valid only when the file has them. Each frame takes 24 bytes, 12 values of 2 bytes, so the
    // file is 12 + 19 * 24 = 468 bytes long.
    const Bytes bytes = ReadFile(File("tone.mfc"));
    // 5000 samples: ceil(5000 / 256) - 1 = 19 frames of 12 values.
    ASSERT_EQ(bytes.size(), 12u + 19u * 24u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), MakeFeatureFile(19, 12, {}));
}

// Feature files of bundled recordings as the arithmetic rules decide them to
// the bit (checked once against an independent transcription of the rules).
TEST_F(TovikRun, FeatureFilesKeepTheirBits)
{
    const struct {
        const char* recording;
        const char* golden;
    } cases[] = {
        {"references/stop.wav", "stop.mfc"},
        {"references/avance.wav", "avance.mfc"},
        {"tests/gauche-f2-fast.wav", "gauche-f2-fast.mfc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recording);
        const RunResult result = Run({kSamples + "/" + c.recording, File("made.mfc"), "-s"});
        EXPECT_EQ(result.exitStatus, 255);
        // A comparison byte for byte: a change in rounding or in the order of floating-point
        // operations that alters a single stored value fails here, even if recognition still
        // works.
        EXPECT_EQ(ReadFile(File("made.mfc")), ReadFile(std::string(GOLDEN_DIR) + "/" + c.golden));
    }
}

TEST_F(TovikRun, ShortAndEmptyRecordings)
{
    // The frame count is ceil(samples / 256) - 1, but at least 1 once there is a sample. For 256
    // samples the formula gives 0 and the minimum makes it 1; 257 gives 2 - 1 = 1; 513 gives 3 - 1
    // = 2, a file of 12 + 48 = 60 bytes. No samples leave the 12-byte header alone.
    const struct {
        size_t samples;
        uint32_t frames;
    } cases[] = {{0, 0}, {1, 1}, {100, 1}, {256, 1}, {257, 1}, {513, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        WriteFile(File("short.wav"), MakeWav(Tone(c.samples, 50, 8000)));
        const RunResult result = Run({File("short.wav"), File("short.mfc"), "-s"});
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_EQ(result.out, kBanner);
        EXPECT_EQ(ReadFile(File("short.mfc")).size(), 12u + 24u * c.frames);
    }
}

// A recording without samples is no error of its own: it runs through the matching, fits no entry
// and ends like any unknown word, with status 1 and an empty output.txt.
TEST_F(TovikRun, EmptyRecordingIsNotRecognised)
{
    const std::string dict = BundledDictionary();
    WriteFile(File("empty.wav"), MakeWav({}));
    const RunResult result = Run({File("empty.wav"), dict, "-d"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.out.find("No file recognized!\n"), std::string::npos);
    EXPECT_EQ(ReadText(File("output.txt")), "");
}

TEST_F(TovikRun, StreamingDataSizeAnalysesWhatIsThere)
{
    const std::vector<int16_t> samples = Tone(5000, 50, 8000);
    // The header claims 2147479552 bytes of sound where 10000 follow, as a recorder does that
    // writes its header before it knows the length. The samples are those of tone.wav, so both
    // feature files must be equal.
    WriteFile(File("stream.wav"), MakeWav(samples, WavShape {.declaredDataSize = 0x7ffff000}));
    const RunResult streamed = Run({File("stream.wav"), File("stream.mfc"), "-s"});
    const RunResult plain = Run({File("tone.wav"), File("tone.mfc"), "-s"});
    EXPECT_EQ(streamed.exitStatus, 255);
    EXPECT_EQ(streamed.out, kBanner);
    EXPECT_EQ(ReadFile(File("stream.mfc")), ReadFile(File("tone.mfc")));
}

TEST_F(TovikRun, CompareTwoFeatureFiles)
{
    Run({File("tone.wav"), File("a.mfc"), "-s"});
    Run({File("other.wav"), File("b.mfc"), "-s"});
    const RunResult same = Run({"-c", File("a.mfc"), File("a.mfc")});
    EXPECT_EQ(same.exitStatus, 255);
    EXPECT_EQ(same.out, kBanner + "Resultat DTW: 0.00000\n");
    const RunResult different = Run({File("b.mfc"), "-c", File("a.mfc")});
    EXPECT_EQ(different.exitStatus, 255);
    // A search from the end limited to position 0 asks whether the text starts with this prefix.
    // The distance itself is left open; the next check only asks that the output differ from that
    // of two equal files.
    EXPECT_EQ(different.out.rfind(kBanner + "Resultat DTW: ", 0), 0u);
    EXPECT_NE(different.out, same.out);
    // A second file that is cut short: the reader's message, no pause.
    Bytes cut = ReadFile(File("b.mfc"));
    // Removes the last 2-byte value and half of the one before it, while the header still
    // announces the full number of frames. The reader has to notice the end of the file inside the
    // data.
    cut.resize(cut.size() - 3);
    WriteFile(File("cut.mfc"), cut);
    const RunResult refused = Run({"-c", File("a.mfc"), File("cut.mfc")});
    EXPECT_EQ(refused.out, kBanner + "Error: During create DTW vectors.\n");
    EXPECT_EQ(refused.exitStatus, 255);
}

TEST_F(TovikRun, RecognisesTheBundledWords)
{
    const std::string dict = BundledDictionary();
    for (const char* word : {"avance", "recule", "gauche", "droite", "stop"}) {
        SCOPED_TRACE(word);
        const RunResult result = Run({kSamples + "/references/" + word + ".wav", dict, "-d"});
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_EQ(result.err, "");
        std::string expected = kBanner + kReadPcm + kCompare;
        const std::string verdict = std::string("File recognized: '") + word + "' - DTW value: 0.00000\n";
        EXPECT_EQ(result.out.rfind(expected, 0), 0u);
        EXPECT_EQ(result.out.substr(result.out.size() - verdict.size()), verdict);
        // One line for each dictionary entry: the search goes through all five even when the first
        // one already has distance zero, as it does for "avance".
        EXPECT_EQ(Occurrences(result.out, "Fichier "), 5u);
        EXPECT_EQ(ReadText(File("output.txt")), word);
        EXPECT_TRUE(fs::is_empty(Tmp())) << "the run's temporary folder is removed";
    }
}

TEST_F(TovikRun, ShowsEveryEntryAndItsDistance)
{
    const std::string dict = BundledDictionary();
    const RunResult result = Run({kSamples + "/references/stop.wav", dict, "-d"});
    for (const char* word : {"avance", "recule", "gauche", "droite"}) {
        // The entry is shown with the path written in the dictionary. For the four other words
        // only the text before the number is fixed; the recording's own entry must show 0.00000.
        const std::string line = "Fichier " + File(std::string(word) + ".mfc") + ": Resultat DTW: ";
        EXPECT_NE(result.out.find(line), std::string::npos) << word;
    }
    EXPECT_NE(result.out.find("Fichier " + File("stop.mfc") + ": Resultat DTW: 0.00000\n"), std::string::npos);
}

TEST_F(TovikRun, SDWithDictionaryLeavesTheDictionaryAlone)
{
    // With -s the second path is the file to write, with -d the dictionary to read. When both are
    // given -d must win, or the run would overwrite the dictionary with features. The text is read
    // before the run so that it can be compared afterwards.
    const std::string dict = BundledDictionary();
    const std::string before = ReadText(dict);
    const RunResult result = Run({"-s", "-d", kSamples + "/references/droite.wav", dict});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(ReadText(dict), before);
    EXPECT_EQ(ReadText(File("output.txt")), "droite");
}

TEST_F(TovikRun, NothingCloseEnough)
{
    BundledDictionary();
    // The old text shows that a search without a match empties the result file, so a reader of
    // output.txt does not take an earlier word for the new one.
    WriteText(File("output.txt"), "old");
    WriteText(File("one.txt"), File("avance.mfc")); // no line break at the end
    const RunResult result = Run({File("tone.wav"), File("one.txt"), "-d"});
    EXPECT_EQ(result.exitStatus, 1);
    // 20 is the length of "No file recognized!" with its line break, so the piece compared is
    // exactly the end of the output.
    EXPECT_EQ(result.out.substr(result.out.size() - kPause.size() - 20), "No file recognized!\n" + kPause);
    EXPECT_TRUE(fs::exists(File("output.txt")));
    EXPECT_EQ(ReadText(File("output.txt")), "");
}

TEST_F(TovikRun, EmptyOrBlankDictionary)
{
    // White space of any of these kinds, a carriage return included, separates entries and is none
    // itself. Since the whole output is compared, no "Fichier" line can have appeared.
    for (const char* text : {"", "  \r\n\t\n"}) {
        WriteText(File("blank.txt"), text);
        const RunResult result = Run({File("tone.wav"), File("blank.txt"), "-d"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, kBanner + kReadPcm + kCompare + "No file recognized!\n" + kPause);
        EXPECT_EQ(ReadText(File("output.txt")), "");
    }
}

TEST_F(TovikRun, MissingEntryEndsTheMatching)
{
    BundledDictionary();
    WriteText(File("output.txt"), "earlier");
    const std::string missing = File("missing.mfc");
    // Two entries stand on one line, parted by a space, and the missing one is in the middle. The
    // first is compared, the second ends the run, and stop.mfc is never reached, hence the single
    // "Fichier" line expected below.
    WriteText(File("gap.txt"), File("avance.mfc") + " " + missing + "\n" + File("stop.mfc") + "\n");
    RunOptions merged;
    // The system's reason goes to standard error between two texts on standard output. Merging the
    // streams lets the test check that order, which two separate texts could not show.
    merged.mergeErrorIntoOutput = true;
    const RunResult result = Run({File("tone.wav"), File("gap.txt"), "-d"}, merged);
    EXPECT_EQ(result.exitStatus, 1);
    const std::string tail =
        "Error: Impossible to open MFCC file.\n" + missing + ": No such file or directory\n" + kPause;
    // Asserted first because substr throws when its start lies past the end, which a
    // wrapped-around difference of the sizes would be.
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_EQ(Occurrences(result.out, "Fichier "), 1u);
    // The result file is opened only once the matching has gone through, so a run that breaks off
    // leaves the earlier result as it was. Compare the search without a match, which empties it.
    EXPECT_EQ(ReadText(File("output.txt")), "earlier");
}

TEST_F(TovikRun, BrokenEntryEndsTheMatching)
{
    BundledDictionary();
    // The broken entry comes first, so no distance has been printed and the whole output is known
    // in advance.
    WriteText(File("bad.txt"), File("notes.txt") + "\n" + File("stop.mfc") + "\n");
    const RunResult result = Run({File("tone.wav"), File("bad.txt"), "-d"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, kBanner + kReadPcm + kCompare + "Error: Incorrect MFCC file format.\n" + kPause);
    EXPECT_FALSE(fs::exists(File("output.txt")));
}

TEST_F(TovikRun, TooLongEntryIsRefused)
{
    BundledDictionary();
    // The second entry has 1 + 300 + 4 = 305 characters. The first one matches the recording
    // perfectly, yet the run must end as an error and write no result.
    WriteText(File("long.txt"), File("stop.mfc") + "\n/" + std::string(300, 'a') + ".mfc\n");
    const RunResult result = Run({kSamples + "/references/stop.wav", File("long.txt"), "-d"});
    EXPECT_EQ(result.exitStatus, 1);
    const std::string tail = "Error: Dictionary entry longer than 255 characters.\n" + kPause;
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_FALSE(fs::exists(File("output.txt")));
}

TEST_F(TovikRun, ResultFileThatCannotBeCreated)
{
    const std::string dict = BundledDictionary();
    // Also serves as the check that the engine does not replace or remove what stands under this
    // name.
    fs::create_directory(File("output.txt")); // fails to open for writing, also as root
    RunOptions merged;
    merged.mergeErrorIntoOutput = true;
    const RunResult result = Run({kSamples + "/references/stop.wav", dict, "-d"}, merged);
    EXPECT_EQ(result.exitStatus, 1);
    const std::string tail = "Error: Impossible to create the result file.\noutput.txt: Is a directory\n" + kPause;
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_TRUE(fs::is_directory(File("output.txt")));
}

TEST_F(TovikRun, TemporaryFeatureFile)
{
    const std::string dict = BundledDictionary();
    const std::string stop = kSamples + "/references/stop.wav";

    // A long temporary directory (past the 256-byte buffer of old) works,
    // and the run leaves nothing in it.
    std::string deep = Tmp();
    // Adds 23 characters a round until the path has at least 300, while each single name stays far
    // below the usual limit of 255 for one path component. The slash added to TMPDIR below checks
    // that a trailing one is accepted.
    while (deep.size() < 300)
        deep += "/deeper-directory-level";
    fs::create_directories(deep);
    RunOptions longTmp;
    longTmp.environment.emplace_back("TMPDIR", deep + "/");
    EXPECT_EQ(Run({stop, dict, "-d"}, longTmp).exitStatus, 255);
    EXPECT_TRUE(fs::is_empty(deep));

    // An earlier run's file, or anything else, under the old fixed name is
    // never read: every run has a folder of its own.
    fs::create_directory(Tmp() + "/tmp.mfc");
    const RunResult besideStale = Run({stop, dict, "-d"});
    EXPECT_EQ(besideStale.exitStatus, 255);
    EXPECT_EQ(ReadText(File("output.txt")), "stop");
    EXPECT_TRUE(fs::is_directory(Tmp() + "/tmp.mfc"));
}

// A TMPDIR that is set but cannot hold the run's folder ends the run before
// the recording is read: code 1, output.txt as it was.
TEST_F(TovikRun, UnusableTemporaryDirectory)
{
    const std::string dict = BundledDictionary();
    const std::string stop = kSamples + "/references/stop.wav";
    const std::string folderError = "Error: Impossible to create the temporary folder.\n";
    WriteText(File("output.txt"), "earlier");
    WriteText(File("plain-file"), "x");
    const struct {
        const char* name;
        std::string tmpdir;
        std::string err;
    } cases[] = {
        {"missing", File("no-such-dir"), File("no-such-dir") + ": No such file or directory\n"},
        {"a file", File("plain-file"), File("plain-file") + ": Not a directory\n"},
        {"relative", "relative/dir", "TMPDIR is not an absolute path: relative/dir\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.environment.emplace_back("TMPDIR", c.tmpdir);
        const RunResult result = Run({stop, dict, "-d"}, options);
        EXPECT_EQ(result.exitStatus, 1);
        // The message about reading the recording is printed, but the folder is made before the
        // file is opened, so the folder's error is the only one. The relative path is refused for
        // its form, without a system error text.
        EXPECT_EQ(result.out, kBanner + kReadPcm + folderError + kPause);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadText(File("output.txt")), "earlier");
    }
    // An empty TMPDIR is no TMPDIR: /tmp.
    RunOptions empty;
    // This run really uses the machine's /tmp, so the test needs it to be writable.
    empty.environment.emplace_back("TMPDIR", "");
    EXPECT_EQ(Run({stop, dict, "-d"}, empty).exitStatus, 255);
}

// Root may write anywhere, so a read-only TMPDIR is tried by another user.
TEST_F(TovikRun, ReadOnlyTemporaryDirectory)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the engine as another user";
    const std::string dict = BundledDictionary();
    fs::create_directory(File("read-only"));
    fs::permissions(File("read-only"), fs::perms(0555));
    // The other user must be able to create output.txt here. Otherwise its absence at the end
    // would prove nothing about the run having stopped early.
    fs::permissions(dir_.path(), fs::perms(0777));
    fs::permissions(dict, fs::perms(0644));
    // The engine and the recording run from the shared folder: the build
    // tree may sit where the other user cannot go (a clone in /root).
    const std::string engine = File("Tovik"), recording = File("stop.wav");
    fs::copy_file(kTovik, engine);
    fs::copy_file(kSamples + "/references/stop.wav", recording);
    fs::permissions(engine, fs::perms(0755));
    fs::permissions(recording, fs::perms(0644));
    RunOptions asNobody;
    asNobody.userId = 65534;
    asNobody.workingDirectory = dir_.path().string();
    asNobody.environment.emplace_back("TMPDIR", File("read-only"));
    // Calls RunProgram directly because the program is the copied engine. Run would start the
    // built one, so the working directory and TMPDIR it normally fills in are set by hand above.
    const RunResult result = RunProgram(engine, {recording, dict, "-d"}, asNobody);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, kBanner + kReadPcm + "Error: Impossible to create the temporary folder.\n" + kPause);
    EXPECT_EQ(result.err, File("read-only") + ": Permission denied\n");
    EXPECT_FALSE(fs::exists(File("output.txt")));
}

// Runs `plant` as the user nobody in a child process. False when the child
// cannot become that user (the caller skips) or the planting fails.
template <typename Plant> bool AsAnotherUser(Plant plant, bool* couldSwitch)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The group has to change first: once the user is no longer root, the process may not
        // change its group any more. Exit code 2 is kept for this failure, so the parent can tell
        // it from a failed planting, which gives 1.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        // _exit ends the child without running the exit handlers or flushing the output buffers it
        // inherited from the test program, which would otherwise print things twice.
        _exit(plant() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *couldSwitch = !(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another user plants a file, a FIFO or a link under the old fixed name in a
// shared temporary directory: the victim's run neither reads it (its own
// word is recognised), nor waits on it, nor writes through it.
TEST_F(TovikRun, FilesPlantedByAnotherUserAreIgnored)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant files as another user";
    const std::string dict = BundledDictionary();
    const std::string shared = File("shared");
    fs::create_directory(shared);
    // The permissions of a usual /tmp: everyone may create files, but the sticky bit lets only a
    // file's owner, the folder's owner or root remove them. The scratch directory is opened to
    // 0755 below so that the other user can reach this folder.
    fs::permissions(shared, fs::perms(01777));
    fs::permissions(dir_.path(), fs::perms(0755));
    const std::string planted = shared + "/tmp.mfc";
    // Features of another word than the one recognised below. A run that read the planted file
    // would answer "avance" instead of "stop".
    const Bytes forward = ReadFile(File("avance.mfc"));
    const std::string precious = File("precious.txt");
    WriteText(precious, "the victim's own file");

    const struct {
        const char* name;
        std::function<bool()> plant;
        fs::file_type type;
    } cases[] = {
        {"regular file of another word",
         [&] {
             // O_EXCL makes the planting fail if the name is still taken, so a leftover of the
             // previous case cannot pass for a new file.
             const int fd = open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             return fd >= 0 && write(fd, forward.data(), forward.size()) == static_cast<ssize_t>(forward.size())
                 && close(fd) == 0;
         },
         fs::file_type::regular},
        {"FIFO", [&] { return mkfifo(planted.c_str(), 0666) == 0; }, fs::file_type::fifo},
        {"link to the victim's file", [&] { return symlink(precious.c_str(), planted.c_str()) == 0; },
         fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the name itself: for a link that is the link, not the file it points to. In the
        // first round there is nothing to remove, which is no error.
        fs::remove(planted);
        bool couldSwitch = true;
        const bool plantedIt = AsAnotherUser(c.plant, &couldSwitch);
        if (!couldSwitch)
            GTEST_SKIP() << "cannot switch to the user nobody";
        ASSERT_TRUE(plantedIt);
        RunOptions options;
        options.environment.emplace_back("TMPDIR", shared);
        // Opening a FIFO that has no other end waits without limit. The time limit turns such a
        // hang into a failed check.
        options.timeoutSeconds = 20;
        const RunResult result = Run({kSamples + "/references/stop.wav", dict, "-d"}, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_NE(result.out.find("File recognized: 'stop' - DTW value: 0.00000\n"), std::string::npos);
        EXPECT_EQ(ReadText(File("output.txt")), "stop");
        EXPECT_EQ(ReadText(precious), "the victim's own file");
        // symlink_status does not follow a link. The plain status would report the victim's
        // regular file and miss that the link had been replaced.
        EXPECT_EQ(fs::symlink_status(planted).type(), c.type);
        // Nothing but the planted name is left in the shared directory.
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
    }
}

// Starts Tovik without waiting: standard output into outPath, its own
// working directory, the given TMPDIR.
pid_t StartTovik(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                 const std::string& tmpdir, const std::string& outPath)
{
    // The argument and environment arrays hold pointers into these strings and do not copy them,
    // so the strings must live until posix_spawn has returned. The caller receives the process id,
    // or -1 on failure, and has to wait for the process itself.
    const std::vector<std::string> command = ProgramCommand(kTovik);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string tmpdirSetting = "TMPDIR=" + tmpdir;
    std::vector<char*> environment;
    // Copies the test's own environment without its TMPDIR, so the child finds exactly one setting
    // of that name. 7 is the length of "TMPDIR=".
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0)
            environment.push_back(*e);
    }
    environment.push_back(const_cast<char*>(tmpdirSetting.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty standard input, so that a run that reaches the pause ends it at once instead of
    // waiting for a key.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The file actions are carried out in the order they are added, so outPath is opened before
    // the change of directory. A relative outPath would refer to the test's directory, not to the
    // run's.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t pid = -1;
    // posix_spawn returns an error number rather than -1, so anything but 0 is a failure.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// 50 runs at the same moment in one temporary directory: each gives the
// verdict it gives alone.
TEST_F(TovikRun, ConcurrentRunsEachGiveTheirOwnVerdict)
{
    const std::string dict = BundledDictionary();
    std::vector<std::string> recordings;
    for (const char* word : {"avance", "recule", "gauche", "droite", "stop"}) {
        recordings.push_back(kSamples + "/references/" + word + ".wav");
        for (const char* variant : {"-m3", "-slow", "-f2-fast"})
            recordings.push_back(kSamples + "/tests/" + word + variant + ".wav");
    }
    // The yardstick is what each of the 20 recordings gives when run by itself, whether or not it
    // is the right word. The test is about runs disturbing each other, not about recognition.
    std::vector<std::string> alone;
    for (const std::string& recording : recordings) {
        const RunResult result = Run({recording, dict, "-d"});
        ASSERT_FALSE(result.timedOut);
        alone.push_back(result.out);
    }
    constexpr int kRuns = 50;
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        // A folder for each run, because output.txt is written into the working directory. The
        // temporary directory is the one thing they are meant to share. With 20 recordings, 50
        // runs use the first ten three times and the others twice.
        const std::string folder = File("run" + std::to_string(i));
        fs::create_directory(folder);
        runs.push_back(StartTovik({recordings[i % recordings.size()], dict, "-d"}, folder, Tmp(), folder + "/out"));
        ASSERT_GT(runs.back(), 0);
    }
    for (int i = 0; i < kRuns; ++i) {
        int status = 0;
        waitpid(runs[i], &status, 0);
        const std::string folder = File("run" + std::to_string(i));
        EXPECT_EQ(ReadText(folder + "/out"), alone[i % recordings.size()]) << "run " << i;
    }
    // Checked after all runs have been waited for, since a running engine still has its folder
    // there.
    EXPECT_TRUE(fs::is_empty(Tmp()));
}

// Special files given for any file the engine reads or writes are refused
// at once, as a file that cannot be opened, and are left as they are.
TEST_F(TovikRun, SpecialFilesAreRefusedWithoutWaiting)
{
    const std::string dict = BundledDictionary();
    const std::string stop = kSamples + "/references/stop.wav";
    const std::string fifo = File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(File("folder"));
    const std::string openInput = "Error: Impossible to open the input file.\n";
    const std::string noDictionary = "Error: Impossible to open dictionnary file!\n";
    const std::string noEntry = "Error: Impossible to open MFCC file.\n";
    struct SpecialCase {
        std::string name;
        std::vector<std::string> arguments;
        std::string out; // after the banner
        std::string err;
        int status;
    };
    std::vector<SpecialCase> cases;
    int kind = 0;
    for (const std::string& special : {fifo, File("folder"), std::string("/dev/zero")}) {
        // The expected system message depends on the kind: a folder gives "Is a directory", while
        // the FIFO and /dev/zero give "Invalid argument".
        const std::string entryError =
            special + (special == File("folder") ? ": Is a directory\n" : ": Invalid argument\n");
        const std::string entryDictionary = File("entry-dict" + std::to_string(kind++) + ".txt");
        // A good entry comes first, so the special file is met in the middle of the matching and
        // one distance has already been printed. The counter gives each kind its own dictionary,
        // since the cases run only after all of them are written.
        WriteText(entryDictionary, File("avance.mfc") + "\n" + special + "\n");
        const std::vector<SpecialCase> forOne = {
            {special + " as the recording", {special, File("x.mfc"), "-s"}, kPause, openInput, 1},
            {special + " as the recording of -d", {special, dict, "-d"}, kReadPcm + kPause, openInput, 1},
            {special + " as the dictionary", {stop, special, "-d"}, kReadPcm + kCompare + noDictionary + kPause, "", 6},
            {special + " as an entry", {stop, entryDictionary, "-d"}, "", entryError, 1},
            {special + " as a -c file",
             {"-c", File("avance.mfc"), special},
             "Error: Impossible to open MFCC files.\n" + kPause,
             "",
             1},
            {special + " as the -s output",
             {stop, special, "-s"},
             "Error: Impossible to create the output MFCC File.\n",
             "",
             255},
        };
        cases.insert(cases.end(), forOne.begin(), forOne.end());
    }
    WriteText(File("output.txt"), "earlier");
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        // A FIFO could block the open, and /dev/zero never comes to an end, so without a limit a
        // failure here would hang the whole test.
        options.timeoutSeconds = 20;
        const RunResult result = Run(c.arguments, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, c.status);
        // An empty expected output marks the entry cases. Their text contains the distance to the
        // first entry, which is not fixed here, so only the end is compared.
        if (c.out.empty()) // an entry: the first entry's line comes first
            EXPECT_EQ(result.out.substr(result.out.size() - noEntry.size() - kPause.size()), noEntry + kPause);
        else
            EXPECT_EQ(result.out, kBanner + c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadText(File("output.txt")), "earlier");
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// A directory as the dictionary is a dictionary that cannot be opened; a
// read error in a dictionary is not its end.
TEST_F(TovikRun, DictionaryThatCannotBeRead)
{
    BundledDictionary();
    WriteText(File("output.txt"), "earlier");
    fs::create_directory(File("words"));
    RunOptions merged;
    merged.mergeErrorIntoOutput = true;
    const RunResult folder = Run({kSamples + "/references/stop.wav", File("words"), "-d"}, merged);
    EXPECT_EQ(folder.exitStatus, 6);
    EXPECT_EQ(folder.out, kBanner + kReadPcm + kCompare + "Error: Impossible to open dictionnary file!\n" + kPause);

    // /proc/self/mem is a regular file whose first read fails.
    const RunResult failing = Run({kSamples + "/references/stop.wav", "/proc/self/mem", "-d"}, merged);
    EXPECT_EQ(failing.exitStatus, 6);
    EXPECT_EQ(failing.out,
              kBanner + kReadPcm + kCompare + "Error: Impossible to read dictionnary file!\n"
                  + "/proc/self/mem: Input/output error\n" + kPause);
    EXPECT_EQ(ReadText(File("output.txt")), "earlier");
}

// output.txt that is no regular file is refused, and stays what it is.
TEST_F(TovikRun, ResultFileThatIsAFifo)
{
    const std::string dict = BundledDictionary();
    ASSERT_EQ(mkfifo(File("output.txt").c_str(), 0600), 0);
    RunOptions options;
    options.timeoutSeconds = 20;
    const RunResult result = Run({kSamples + "/references/stop.wav", dict, "-d"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1);
    const std::string tail = "Error: Impossible to create the result file.\n" + kPause;
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    // This is the error of a non-blocking open for writing on a FIFO that nobody reads. A blocking
    // open would wait for a reader and run into the time limit.
    EXPECT_EQ(result.err, "output.txt: No such device or address\n"); // no reader on the FIFO
    EXPECT_EQ(fs::status(File("output.txt")).type(), fs::file_type::fifo);
}

TEST_F(TovikRun, MessagesKeepTheirOrderOnOneStream)
{
    RunOptions merged;
    merged.mergeErrorIntoOutput = true;
    const RunResult result = Run({File("rate44100.wav"), "-p"}, merged);
    // The format error goes to standard error, between two texts on standard output. Output to a
    // pipe is normally buffered, so this order holds only if the engine flushes the banner before
    // it writes the error.
    EXPECT_EQ(result.out, kBanner + kBadFormat + kPause);
}

TEST_F(TovikRun, SoundLibraryThatCannotStart)
{
    // None of these gets as far as its own result: even the empty command line and the comparison
    // of missing files end with status 4. The sound library is therefore started before the
    // arguments are judged, also for runs that play nothing.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {}, {"-c", "a.mfc", "b.mfc"}, {File("tone.wav"), "-p"}}) {
        RunOptions noAudio;
        noAudio.environment.emplace_back("TOVIK_PORTAUDIO", "/nonexistent/libportaudio.so");
        const RunResult result = Run(arguments, noAudio);
        EXPECT_EQ(result.exitStatus, 4);
        EXPECT_EQ(result.out, kBanner + "Error during initialization of FMOD.\n" + kPause);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(TovikRun, PauseTakesOneKeyWithoutEnterOnATerminal)
{
    // The key is sent without a line break. A terminal in its usual line mode would hold it back
    // until Enter, so the engine has to switch that mode off for the pause.
    const RunResult result = RunOnTerminal(kTovik, {"-p"}, dir_.path().string(), kPause, "k");
    EXPECT_EQ(result.exitStatus, 1);
    // The terminal turns each line break the engine prints into a carriage return and a line feed,
    // hence the \r that the piped runs do not show.
    EXPECT_NE(result.out.find("Error: Too few argument.\r\n" + kPause), std::string::npos);
}

TEST_F(TovikRun, PauseEndsAtEndOfInputOrOneByte)
{
    // No input, one byte, and more bytes than the pause needs: the surplus must not cause further
    // output, as the prompt has to stay the last thing printed.
    for (const char* input : {"", "x", "\n\n\n"}) {
        RunOptions options;
        options.input = input;
        const RunResult result = Run({"-d"}, options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out.substr(result.out.size() - kPause.size()), kPause);
    }
}

} // namespace
