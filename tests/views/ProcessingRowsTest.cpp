// The rows of the processing view in their number formats.
#include "views/ProcessingView.h"

#include <gtest/gtest.h>

namespace {

// The start-up's fixed values: 4000 samples per second, a size unit of 32768.
ProcessingFigures StationFigures(double averagePower)
{
    return {4000, 32768, 4000.0 / 16384.0, averagePower};
}

using Rows = std::vector<std::array<QString, 3>>;

TEST(ProcessingView, RowsInTheirFormats)
{
    const Rows expected{
        {"Parameter", "Value", "Unit"},
        {"Sampling frequency", " 4000", "[Hz]"},
        {"Audio buffer", "16384", "[samples]"},
        {"Time buffer duration", "4.096", "[s]"},
        {"Audio buffer update", "4096", "[samples]"},
        {"Audio buffer update period.", "1.024", "[s]"},
        {"Power spectrum", "8192", "[bins]"},
        {"Power spectrum resolution", "0.244", "[Hz]"},
        {"Average power", "-87.5", "[dB]"},
    };
    EXPECT_EQ(ProcessingRows(StationFigures(-87.46)), expected);

    const struct {
        double power;
        const char* text;
    } powers[] = {{5.2, "  5.2"}, {-87.46, "-87.5"}, {-0.04, "  0.0"}, {-123.45, "-123.5"}, {0.25, "  0.2"}};
    for (const auto& p : powers)
        EXPECT_EQ(ProcessingRows(StationFigures(p.power))[8][1], p.text) << p.power;

    // Another rate and size unit go through the same arithmetic (integer halves, quarters, eighths).
    const Rows other = ProcessingRows({8000, 32770, 0.5, 0});
    EXPECT_EQ(other[1][1], " 8000");
    EXPECT_EQ(other[2][1], "16385");
    EXPECT_EQ(other[3][1], "2.048");
    EXPECT_EQ(other[4][1], "4096");
    EXPECT_EQ(other[5][1], "0.512");
    EXPECT_EQ(other[6][1], "8192");
    EXPECT_EQ(other[7][1], "0.500");
}

} // namespace
