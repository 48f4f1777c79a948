// The lines the engines print and the programs read back: each writer's
// output is what its parser takes, with the engines' five decimals.
#include "contracts/EngineContract.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pins the exact text the engine line writers produce, then gives written and hand-made lines to
// the matching parsers. The writers round to five decimals, so a round trip is compared with the
// rounded figure and not with the original one. A parser returns an empty result for text of
// another shape, which is why the tests assert on the result before looking inside it. The tests
// share no state and can run in any order.
TEST(EngineLines, AreWrittenWithFiveDecimals)
{
    // The sixth decimal rounds the fifth: 0.123456 is printed as 0.12346. A short figure is
    // padded, so 2.0 becomes 2.00000.
    EXPECT_EQ(contracts::ComparisonLine(0.123456), "Resultat DTW: 0.12346");
    EXPECT_EQ(contracts::ComparisonLine(2.0), "Resultat DTW: 2.00000");
    EXPECT_EQ(contracts::DictionaryLine("/refs/avance.mfc", 0.5), "Fichier /refs/avance.mfc: Resultat DTW: 0.50000");
    EXPECT_EQ(contracts::RecognizedLine("avance", 0.03125), "File recognized: 'avance' - DTW value: 0.03125");
    EXPECT_STREQ(contracts::kNotRecognizedLine, "No file recognized!");
    EXPECT_STREQ(contracts::kResultFileName, "output.txt");
    // 0.5 has an exact binary form, so the plain equality is sound here.
    EXPECT_EQ(contracts::kRecognitionThreshold, 0.5);
    EXPECT_EQ(contracts::kWavSampleRate, 22050u);
}

TEST(EngineLines, EachParserTakesWhatItsWriterWrote)
{
    for (const double distance : {0.0, 0.04321, 0.5, 1.75, 12345.6789}) {
        SCOPED_TRACE(distance);
        // Rounded as the printed text is, so that the comparison does not depend on digits the
        // line never carried. 12345.6789 is printed as 12345.67890 and comes back equal to this
        // figure.
        const double printed = std::round(distance * 1e5) / 1e5;
        const auto comparison = contracts::ParseComparisonLine(contracts::ComparisonLine(distance));
        ASSERT_TRUE(comparison);
        EXPECT_DOUBLE_EQ(*comparison, printed);
        // The third entry holds the separator itself. A parser that cut at its first occurrence
        // would return "/odd" and lose the rest, so the cut has to be at the last one. The empty
        // entry must also come back as an entry.
        for (const char* entry : {"/refs/avance.mfc", "mot enregistré.mfc", "/odd: Resultat DTW: path/x.mfc", ""}) {
            const auto line = contracts::ParseDictionaryLine(contracts::DictionaryLine(entry, distance));
            ASSERT_TRUE(line) << entry;
            EXPECT_EQ(line->entry, entry);
            // The distance is optional on its own: a line may be recognised and still have no
            // usable figure.
            ASSERT_TRUE(line->distance) << entry;
            EXPECT_DOUBLE_EQ(*line->distance, printed);
        }
    }
}

TEST(EngineLines, ANotANumberDistanceIsReadAsSuch)
{
    // The sign a NaN is printed with depends on the C library and the sign bit, so the written
    // form is read back here and the form with a minus is given as text below.
    const auto comparison = contracts::ParseComparisonLine(contracts::ComparisonLine(std::nan("")));
    ASSERT_TRUE(comparison);
    // A NaN differs from itself, so an equality check would fail even on the right result.
    EXPECT_TRUE(std::isnan(*comparison));
    const auto line = contracts::ParseDictionaryLine("Fichier a.mfc: Resultat DTW: -nan");
    ASSERT_TRUE(line && line->distance);
    EXPECT_TRUE(std::isnan(*line->distance));
    // A figure that is no number keeps its entry.
    const auto garbled = contracts::ParseDictionaryLine("Fichier a.mfc: Resultat DTW: x1");
    ASSERT_TRUE(garbled);
    EXPECT_EQ(garbled->entry, "a.mfc");
    EXPECT_FALSE(garbled->distance);
}

TEST(EngineLines, OtherLinesAreNotTakenForThem)
{
    // The whole text must match: case counts, and a blank or a carriage return at either end
    // spoils it. The last text ends in a valid comparison line, so a parser that searched inside
    // the text would wrongly take it.
    for (const char* text :
         {"", "Resultat DTW:", "Resultat DTW: ", "Resultat DTW: 0.5 ", "resultat DTW: 0.5", " Resultat DTW: 0.5",
          "Resultat DTW: 0.5\r", "Resultat DTW: 0.5x", "Fichier a.mfc: Resultat DTW: 0.5"}) {
        // The quotes make a blank or an empty text visible in the failure message.
        EXPECT_FALSE(contracts::ParseComparisonLine(text)) << '"' << text << '"';
    }
    // A missing figure, or one followed by a blank, makes this no dictionary line at all, whereas
    // "x1" above only loses its distance.
    for (const char* text : {"", "Fichier a.mfc", "Fichier a.mfc: Resultat DTW: ", "Resultat DTW: 0.5",
                             "Fichier a.mfc: Resultat DTW: 0.5 ", "File recognized: 'a' - DTW value: 0.5"}) {
        EXPECT_FALSE(contracts::ParseDictionaryLine(text)) << '"' << text << '"';
    }
    EXPECT_TRUE(contracts::IsRecognitionLine("Fichier a.mfc: Resultat DTW: 0.50000"));
    EXPECT_TRUE(contracts::IsRecognitionLine("File recognized: 'a' - DTW value: 0.50000"));
    EXPECT_TRUE(contracts::IsRecognitionLine("No file recognized!"));
    EXPECT_FALSE(contracts::IsRecognitionLine("Error: Impossible to open MFCC file."));
}

// The decision line: every field read back as written, the optional ones
// left out where there is nothing to say.
TEST(DecisionLine, IsReadBackAsWritten)
{
    contracts::EngineDecision full;
    full.word = "avance";
    full.distance = 0.123456;
    full.otherWord = "recule";
    full.otherDistance = 0.25;
    full.threshold = 0.205;
    full.accepted = true;
    // distance is rounded, while other_distance and threshold are padded to five decimals.
    EXPECT_EQ(contracts::DecisionLine(full),
              "Decision: word=avance distance=0.12346 other=recule "
              "other_distance=0.25000 threshold=0.20500 decision=accepted");
    contracts::EngineDecision alone = full;
    // otherDistance still holds 0.25 here: the empty word alone is what leaves both fields of the
    // other word out of the line.
    alone.otherWord.clear();
    alone.accepted = false;
    EXPECT_EQ(contracts::DecisionLine(alone),
              "Decision: word=avance distance=0.12346 threshold=0.20500 decision=refused");
    // A default decision has no word, so no figure is printed either, and accepted starts out
    // false.
    EXPECT_EQ(contracts::DecisionLine({}), "Decision: decision=refused");
    for (const contracts::EngineDecision& written : {full, alone, contracts::EngineDecision {}}) {
        const auto read = contracts::ParseDecisionLine(contracts::DecisionLine(written));
        ASSERT_TRUE(read) << contracts::DecisionLine(written);
        EXPECT_EQ(read->word, written.word);
        EXPECT_EQ(read->otherWord, written.otherWord);
        EXPECT_EQ(read->accepted, written.accepted);
        // Without a word the line carries no figures, so there is nothing to compare the defaults
        // with.
        if (!written.word.empty()) {
            // Only distance has more than five decimals, so only it needs rounding; 0.205 and 0.25
            // survive the print unchanged.
            EXPECT_DOUBLE_EQ(read->distance, std::round(written.distance * 1e5) / 1e5);
            EXPECT_DOUBLE_EQ(read->threshold, written.threshold);
        }
        if (!written.otherWord.empty()) {
            EXPECT_DOUBLE_EQ(read->otherDistance, written.otherDistance);
        }
    }
}

TEST(DecisionLine, AnythingElseIsNotTakenForOne)
{
    // A field that is missing, repeated, unknown, empty or set apart by two blanks sinks the whole
    // line. There is no partial result, so a program never acts on half a decision.
    for (const char* text : {
             "",
             "Decision:",
             "Decision: ",
             "decision: decision=accepted",
             "Decision: decision=maybe",
             "Decision: word=a distance=0.1 threshold=0.2", // no decision
             "Decision: word=a threshold=0.2 decision=accepted", // no distance
             "Decision: word=a distance=0.1 decision=accepted", // no threshold
             "Decision: word= distance=0.1 threshold=0.2 decision=accepted",
             "Decision: word=a distance=x threshold=0.2 decision=accepted",
             "Decision: word=a distance=0.1 other=b threshold=0.2 decision=accepted", // other without its distance
             "Decision: word=a distance=0.1 other_distance=0.3 threshold=0.2 decision=accepted",
             "Decision: word=a distance=0.1 threshold=0.2 decision=accepted decision=refused",
             "Decision: word=a distance=0.1 threshold=0.2 colour=blue decision=accepted",
             "Decision: word=a distance=0.1  threshold=0.2 decision=accepted",
             "Decision: word=a distance=0.1 threshold=0.2 decision=accepted ",
             "Decision: word=a distance=0.1 threshold=0.2 decision=accepted\r",
             "Decision: distance=0.1 decision=refused", // a figure without its word
             "File recognized: 'a' - DTW value: 0.50000",
         }) {
        EXPECT_FALSE(contracts::ParseDecisionLine(text)) << '"' << text << '"';
    }
    // The decision line is for programs, not one of the lines a user reads.
    EXPECT_FALSE(contracts::IsRecognitionLine("Decision: decision=refused"));
    EXPECT_FALSE(contracts::ParseDictionaryLine("Decision: word=a distance=0.1 threshold=0.2 decision=accepted"));
}

} // namespace
