// The point file without a window: what an open leaves in the count and the
// samples, for the files a user may pick.
#include "plot-viewer/PointFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>

using namespace plot_viewer;

namespace {

class PointFileTest : public ::testing::Test {
protected:
    TempDir folder;
    std::string Write(const std::string& bytes)
    {
        const std::string path = folder / "points.pts";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(PointFileTest, SamplesThenTheLastOneRepeated)
{
    struct Case {
        const char* bytes;
        std::vector<float> points;
    };
    const Case cases[] = {
        {"1\r\n-2.5\r\n3\r\n", {1.0f, -2.5f, 3.0f, 3.0f}},
        {"0.25\n1e3", {0.25f, 1000.0f, 1000.0f}}, // Linux line ends, no end on the last line
        {"  7 volts\r\n\r\n", {7.0f, 0.0f, 0.0f}}, // the leading number; an empty line is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        int32_t count = -1;
        std::vector<float> points;
        ASSERT_TRUE(ReadPointFile(Write(c.bytes), count, points));
        EXPECT_EQ(count, static_cast<int32_t>(c.points.size()) - 1);
        EXPECT_EQ(points, c.points);
    }
}

TEST_F(PointFileTest, AFailedOpenLeavesTheStateOfItsFailure)
{
    int32_t count = -1;
    std::vector<float> points;
    EXPECT_FALSE(ReadPointFile(folder / "missing.pts", count, points));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(ReadPointFile(folder.path(), count, points)) << "a folder is no point file";
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(ReadPointFile(Write(""), count, points)) << "nothing to repeat";
    EXPECT_EQ(count, 0);
    // A number beyond the 32-bit range: the count stands, the samples before it are read.
    EXPECT_FALSE(ReadPointFile(Write("4\n1e39\n5\n"), count, points));
    EXPECT_EQ(count, 3);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], 4.0f);
}

TEST(PointFileNumbers, ToSingleRoundsToNearestAndRefusesBeyondTheRange)
{
    EXPECT_EQ(ToSingle(0.1), 0.1f);
    EXPECT_EQ(ToSingle(static_cast<double>(FLT_MAX) * (1 + 1e-9)), FLT_MAX);
    EXPECT_EQ(ToSingle(-static_cast<double>(FLT_MAX) * (1 + 1e-9)), -FLT_MAX);
    EXPECT_FALSE(ToSingle(0x1.ffffffp127));
    EXPECT_FALSE(ToSingle(1e39));
    EXPECT_FALSE(ToSingle(std::nan("")));
}

} // namespace
