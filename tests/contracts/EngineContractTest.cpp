// The lines the engines print and the programs read back: each writer's
// output is what its parser takes, with the engines' five decimals.
#include "contracts/EngineContract.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(EngineLines, AreWrittenWithFiveDecimals)
{
    EXPECT_EQ(contracts::ComparisonLine(0.123456), "Resultat DTW: 0.12346");
    EXPECT_EQ(contracts::ComparisonLine(2.0), "Resultat DTW: 2.00000");
    EXPECT_EQ(contracts::DictionaryLine("/refs/avance.mfc", 0.5), "Fichier /refs/avance.mfc: Resultat DTW: 0.50000");
    EXPECT_EQ(contracts::RecognizedLine("avance", 0.03125), "File recognized: 'avance' - DTW value: 0.03125");
    EXPECT_STREQ(contracts::kNotRecognizedLine, "No file recognized!");
    EXPECT_STREQ(contracts::kResultFileName, "output.txt");
    EXPECT_EQ(contracts::kRecognitionThreshold, 0.5);
    EXPECT_EQ(contracts::kWavSampleRate, 22050u);
}

TEST(EngineLines, EachParserTakesWhatItsWriterWrote)
{
    for (const double distance : {0.0, 0.04321, 0.5, 1.75, 12345.6789}) {
        SCOPED_TRACE(distance);
        const double printed = std::round(distance * 1e5) / 1e5;
        const auto comparison = contracts::ParseComparisonLine(contracts::ComparisonLine(distance));
        ASSERT_TRUE(comparison);
        EXPECT_DOUBLE_EQ(*comparison, printed);
        for (const char* entry : {"/refs/avance.mfc", "mot enregistré.mfc", "/odd: Resultat DTW: path/x.mfc", ""}) {
            const auto line = contracts::ParseDictionaryLine(contracts::DictionaryLine(entry, distance));
            ASSERT_TRUE(line) << entry;
            EXPECT_EQ(line->entry, entry);
            ASSERT_TRUE(line->distance) << entry;
            EXPECT_DOUBLE_EQ(*line->distance, printed);
        }
    }
}

TEST(EngineLines, ANotANumberDistanceIsReadAsSuch)
{
    const auto comparison = contracts::ParseComparisonLine(contracts::ComparisonLine(std::nan("")));
    ASSERT_TRUE(comparison);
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
    for (const char* text :
         {"", "Resultat DTW:", "Resultat DTW: ", "Resultat DTW: 0.5 ", "resultat DTW: 0.5", " Resultat DTW: 0.5",
          "Resultat DTW: 0.5\r", "Resultat DTW: 0.5x", "Fichier a.mfc: Resultat DTW: 0.5"}) {
        EXPECT_FALSE(contracts::ParseComparisonLine(text)) << '"' << text << '"';
    }
    for (const char* text : {"", "Fichier a.mfc", "Fichier a.mfc: Resultat DTW: ", "Resultat DTW: 0.5",
                             "Fichier a.mfc: Resultat DTW: 0.5 ", "File recognized: 'a' - DTW value: 0.5"}) {
        EXPECT_FALSE(contracts::ParseDictionaryLine(text)) << '"' << text << '"';
    }
    EXPECT_TRUE(contracts::IsRecognitionLine("Fichier a.mfc: Resultat DTW: 0.50000"));
    EXPECT_TRUE(contracts::IsRecognitionLine("File recognized: 'a' - DTW value: 0.50000"));
    EXPECT_TRUE(contracts::IsRecognitionLine("No file recognized!"));
    EXPECT_FALSE(contracts::IsRecognitionLine("Error: Impossible to open MFCC file."));
}

} // namespace
