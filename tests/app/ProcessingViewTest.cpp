// The processing view: its refresh while it is shown, and the request that shows it at the end
// of the next pass.
#include "EchoSamples.h"
#include "TestSupport.h"

#include "base/Numbers.h"
#include "views/ProcessingView.h"

#include <QAction>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

ProcessingFigures StationFigures(double averagePower)
{
    // The third figure works out at 4000 / 16384 = 0.24414, which at three decimals is the "0.244"
    // the second test reads in row 7.
    return {4000, 32768, 4000.0 / 16384.0, averagePower};
}

TEST(ProcessingView, RefreshesEveryBufferPeriodWhileShownOnly)
{
    SimulatedClock clock(EncodeDateTime(2024, 3, 5, 7, 15));
    ProcessingFigures figures = StationFigures(-87.46);
    QWidget main;
    main.setGeometry(100, 100, 1008, 709);
    // The view gets the figures through a callback that captures them by reference, so a change
    // made to them below reaches the table only when the view next refreshes.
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
    // -87.46 is rounded to one decimal and set five characters wide, which is also why 5.2 later
    // appears with two leading blanks.
    EXPECT_EQ(view.Cell(1, 8), "-87.5");

    figures.AveragePower = 5.2;
    // The period is 1024 ms, the time 4096 samples take at 4000 Hz. One millisecond short of it
    // the old text must still stand, and the next millisecond brings the new one.
    clock.advanceMs(1023);
    EXPECT_EQ(view.Cell(1, 8), "-87.5");
    clock.advanceMs(1);
    EXPECT_EQ(view.Cell(1, 8), "  5.2");
    figures.AveragePower = -60;
    clock.advanceMs(1024);
    EXPECT_EQ(view.Cell(1, 8), "-60.0");

    view.close();
    EXPECT_FALSE(view.Timer1->enabled());
    figures.AveragePower = -70;
    // Long enough for four refreshes, had the timer gone on running after the close.
    clock.advanceMs(5000);
    EXPECT_EQ(view.Cell(1, 8), "-60.0") << "a closed view is not refreshed";

    // Shown again, it is filled at once and refreshes again.
    view.show();
    EXPECT_EQ(view.ShownCount(), 2);
    EXPECT_EQ(view.Cell(1, 8), "-70.0");
    figures.AveragePower = -71;
    clock.advanceMs(1024);
    EXPECT_EQ(view.Cell(1, 8), "-71.0");
}

TEST(ProcessingView, AskedForTwiceItIsShownOnceAtTheEndOfTheNextPass)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    ASSERT_TRUE(f.Form3);
    EXPECT_FALSE(f.Form3->isVisible());
    EXPECT_FALSE(f.Form3->Timer1->enabled());

    f.Viewprocessinglive1->trigger();
    f.Viewprocessinglive1->trigger();
    // The menu only leaves a request behind. It is a flag and not a count, so the second trigger
    // adds nothing and the pass below shows the view once.
    EXPECT_TRUE(f.ProcessingViewRequested());
    EXPECT_FALSE(f.Form3->isVisible()) << "shown by the pass, not by the menu";

    // The generator has a fixed seed, and it and the phase are carried from one buffer to the
    // next, so the second buffer continues the first.
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0, 300);
    double phase = 0;
    ASSERT_TRUE(fx.deliverBuffer(Buffer700(gen, noise, phase, false)));
    EXPECT_TRUE(f.Form3->isVisible());
    EXPECT_EQ(f.Form3->ShownCount(), 1);
    EXPECT_FALSE(f.ProcessingViewRequested());
    EXPECT_EQ(f.Form3->Cell(1, 1), " 4000");
    EXPECT_EQ(f.Form3->Cell(1, 7), "0.244");
    // The expected text is made from the detector's own average, with the same width of five and
    // one decimal, because the value depends on the noise.
    EXPECT_EQ(f.Form3->Cell(1, 8), FixedText(f.station().detector().AveragePower(), 5, 1));

    f.Form3->close();
    // The first pass cleared the request, so this one must leave the closed view alone.
    ASSERT_TRUE(fx.deliverBuffer(Buffer700(gen, noise, phase, false)));
    EXPECT_FALSE(f.Form3->isVisible()) << "one request, one showing";
    EXPECT_EQ(f.Form3->ShownCount(), 1);

    // A request is served by a pass that silence ends early, too.
    f.Viewprocessinglive1->trigger();
    ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_TRUE(f.Form3->isVisible());
    EXPECT_EQ(f.Form3->ShownCount(), 2);
}

} // namespace
