// The processing view: its rows in their number formats, and its refresh while it is shown.
#include "TestSupport.h"

#include "views/ProcessingView.h"

#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// The start-up's fixed values: 4000 samples per second, a size unit of 32768.
ProcessingFigures StationFigures(double averagePower)
{
    // The floating-point division gives 0.24414, which the resolution row shows as 0.244.
    return {4000, 32768, 4000.0 / 16384.0, averagePower};
}

using Rows = std::vector<std::array<QString, 3>>;

TEST(ProcessingView, RowsInTheirFormats)
{
    // With 32768 as the size unit, the buffer is half of it, the update an eighth and the spectrum
    // a quarter. The durations divide by the rate: 16384 / 4000 = 4.096 s and 4096 / 4000 = 1.024
    // s.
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

    // Texts are padded to five characters but not cut, so -123.5 takes six. A value that rounds to
    // zero loses its minus sign, and 0.25, which is exact in binary, rounds to the even 0.2.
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
    // 32770 / 8 is 4096.25, cut to 4096; the quarter, 8192.5, is likewise cut to 8192.
    EXPECT_EQ(other[4][1], "4096");
    EXPECT_EQ(other[5][1], "0.512");
    EXPECT_EQ(other[6][1], "8192");
    EXPECT_EQ(other[7][1], "0.500");
}

TEST(ProcessingView, RefreshesEveryBufferPeriodWhileShownOnly)
{
    SimulatedClock clock(EncodeDateTime(2024, 3, 5, 7, 15));
    ProcessingFigures figures = StationFigures(-87.46);
    QWidget main;
    main.setGeometry(100, 100, 1008, 709);
    // The lambda captures the figures by reference, so each later assignment to them is what the
    // view reads at its next refresh. The figures, clock and main window are declared first and so
    // outlive the view.
    TForm3 view(
        clock, [&] { return figures; }, &main);
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(view.Timer1->enabled());
    EXPECT_EQ(view.windowTitle(), "Audio processing debug window");
    EXPECT_FALSE(view.StringGrid1->isEnabled());
    EXPECT_EQ(view.StringGrid1->columnWidth(0), 170);
    EXPECT_EQ(view.StringGrid1->columnWidth(2), 60);

    view.show();
    EXPECT_EQ(view.ShownCount(), 1);
    EXPECT_EQ(view.geometry().center(), main.geometry().center()) << "placed over the main window";
    const std::vector<std::pair<int, const char*>> shown{{0, "Parameter"}, {1, "Value"}, {2, "Unit"}};
    for (const auto& [col, text] : shown)
        EXPECT_EQ(view.Cell(col, 0), text);
    EXPECT_EQ(view.Cell(1, 1), " 4000");
    EXPECT_EQ(view.Cell(1, 8), "-87.5");

    figures.AveragePower = 5.2;
    // One millisecond short of the 1.024 s update period, so the cell must still hold the old
    // value; the next millisecond completes it.
    clock.advanceMs(1023);
    EXPECT_EQ(view.Cell(1, 8), "-87.5");
    clock.advanceMs(1);
    EXPECT_EQ(view.Cell(1, 8), "  5.2");
    figures.AveragePower = -60;
    // A second full period shows that the timer repeats rather than firing once.
    clock.advanceMs(1024);
    EXPECT_EQ(view.Cell(1, 8), "-60.0");

    view.close();
    EXPECT_FALSE(view.Timer1->enabled());
    figures.AveragePower = -70;
    // Long enough for four periods, so a timer left running would have replaced -60.0.
    clock.advanceMs(5000);
    EXPECT_EQ(view.Cell(1, 8), "-60.0") << "a closed view is not refreshed";

    // Shown again, it is filled at once and refreshes again.
    view.show();
    EXPECT_EQ(view.ShownCount(), 2);
    // The clock has not moved since the view was shown again, so -70.0 can only come from the
    // showing itself.
    EXPECT_EQ(view.Cell(1, 8), "-70.0");
    figures.AveragePower = -71;
    clock.advanceMs(1024);
    EXPECT_EQ(view.Cell(1, 8), "-71.0");
}

} // namespace
