// The engine profile table: an engine known by its banner, its references'
// stems, and the rows the programs rely on.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "contracts/EngineProfiles.h"

using namespace contracts;

namespace {

TEST(EngineProfiles, AnEngineIsKnownByTheStartOfItsBanner)
{
    struct Case {
        const char* output;
        const char* engine;
    };
    const Case cases[] = {
        {"Oreille v1.0\nIsolated-word recognition for real voices in real rooms.\n", "Oreille"},
        {"Oreille v2.3\n", "Oreille"}, // a later version is still the same engine
        {"Tovik v0.21\nThis program run with the library FMOD\n", "Tovik"},
        {"Oreilles v1.0\n", "Tovik"}, // a name that merely starts alike is no row
        {"Usage: something else\n", "Tovik"},
        {"", "Tovik"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(EngineProfileOfBanner(c.output).name, c.engine) << c.output;
    EXPECT_STREQ(kFallbackEngine.name, "Tovik");
}

TEST(EngineProfiles, EachRowStandsApartAndItsBannerStartsWithItsName)
{
    std::set<std::string> names, extensions, dictionaries;
    for (const EngineProfile& profile : kEngineProfiles) {
        SCOPED_TRACE(profile.name);
        EXPECT_TRUE(names.insert(profile.name).second);
        EXPECT_TRUE(extensions.insert(profile.referenceExtension).second);
        EXPECT_TRUE(dictionaries.insert(profile.bundledDictionary).second);
        EXPECT_EQ(std::string(profile.banner).rfind(std::string(profile.name) + " v", 0), 0u);
        EXPECT_EQ(&EngineProfileOfBanner(profile.banner), &profile);
        EXPECT_EQ(&EngineProfileNamed(profile.name), &profile);
        EXPECT_GE(profile.takes, 1);
        EXPECT_GT(profile.similarLimit, 0.0);
    }
}

TEST(EngineProfiles, ReferenceStemsByTheNumberOfTakes)
{
    EXPECT_EQ(ReferenceStem(EngineProfileNamed("Tovik"), "avance", 1), "avance");
    EXPECT_EQ(ReferenceStem(EngineProfileNamed("Oreille"), "avance", 1), "avance.1");
    EXPECT_EQ(ReferenceStem(EngineProfileNamed("Oreille"), "droite", 3), "droite.3");
    EXPECT_EQ(MostTakesOfAnyEngine(), 3);
}

TEST(EngineProfiles, TheRulesTheEnginesDecideWith)
{
    EXPECT_EQ(EngineProfileNamed("Tovik").similarRule, SimilarWordRule::Threshold);
    EXPECT_EQ(EngineProfileNamed("Tovik").similarLimit, kRecognitionThreshold);
    EXPECT_EQ(EngineProfileNamed("Oreille").similarRule, SimilarWordRule::RelativeRatio);
    // Written as the single precision the matcher works in: no bits lost either way.
    const double ratio = EngineProfileNamed("Oreille").similarLimit;
    EXPECT_EQ(static_cast<double>(static_cast<float>(ratio)), ratio);
    EXPECT_EQ(static_cast<float>(ratio), 0.79f);
}

} // namespace
