// Where the simulated port's files are, for the panel and the simulator alike.
#include "contracts/SimulatedPortPath.h"

#include <gtest/gtest.h>

namespace {

TEST(SimulatedPortFolder, FollowsTheEnvironment)
{
    struct Case {
        const char* xdg;
        const char* tmp;
        unsigned uid;
        const char* folder;
    };
    const Case cases[] = {
        {"/run/user/1000", "/var/tmp", 1000, "/run/user/1000/marlo"},
        {"/run/user/1000/", nullptr, 1000, "/run/user/1000/marlo"}, // one folder, one spelling
        {"/run/user/1000//", nullptr, 1000, "/run/user/1000/marlo"},
        {"/", nullptr, 1000, "/marlo"},
        {nullptr, "/var/tmp", 1000, "/var/tmp/marlo-1000"},
        {"", "/var/tmp", 5, "/var/tmp/marlo-5"},
        {nullptr, "/var/tmp/", 5, "/var/tmp/marlo-5"},
        {nullptr, "/", 5, "/marlo-5"},
        {nullptr, "", 7, "/tmp/marlo-7"},
        {nullptr, nullptr, 0, "/tmp/marlo-0"},
        {"", nullptr, 1000, "/tmp/marlo-1000"},
        {"run/user/1000", "tmp", 3, "/tmp/marlo-3"}, // relative values are not trusted
        {"relative", "/var/tmp", 3, "/var/tmp/marlo-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(contracts::SimulatedPortFolder(c.xdg, c.tmp, c.uid), c.folder);
    }
}

TEST(SimulatedPortFileName, IsTheAddressInFourLowercaseHexDigits)
{
    EXPECT_EQ(contracts::SimulatedPortFileName(0x378), "port-0378");
    EXPECT_EQ(contracts::SimulatedPortFileName(0xFFFF), "port-ffff");
    EXPECT_EQ(contracts::SimulatedPortFileName(0x0000), "port-0000");
    EXPECT_EQ(contracts::SimulatedPortFileName(0x3BC), "port-03bc");
}

} // namespace
