// The signal chart of a run without a window paints its trace itself rather than through the
// series, over the chart without it rendered only when that may have changed: every picture must
// still be, to the pixel, the chart with the series refilled.
#include "views/WindowCharts.h"

#include <QImage>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Calls sample once for each index in rising order, so a sample function drawing from a random
// generator uses it in a fixed sequence.
std::vector<qint32> Window(size_t n, const std::function<qint32(size_t)>& sample)
{
    std::vector<qint32> w(n);
    for (size_t k = 0; k < n; ++k)
        w[k] = sample(k);
    return w;
}

TEST(HeadlessSignalChart, EveryTraceIsThePictureOfTheChartWithItsSeriesRefilled)
{
    // Two charts from the same factory: one has its trace painted over it, the other goes through
    // its series and serves as the reference. Whatever alters one must be done to the other, or
    // the comparison means nothing.
    const SignalChart painted = MakeSignalChart();
    const SignalChart refilled = MakeSignalChart();
    SignalChartOnScene paintedScene(painted, SignalChartPlace.size());
    ChartOnScene refilledScene(refilled.chart, SignalChartPlace.size(), refilled.plot);
    EXPECT_EQ(paintedScene.render(), refilledScene.render()) << "before any trace";

    std::mt19937 gen(11);
    std::uniform_int_distribution<qint32> full(-32768, 32767), small(-40, 40);
    struct Case {
        const char* what;
        std::vector<qint32> window;
        double rate = 4000;
        // A change is not undone after its case: the new title and the visible left axis stay for
        // all the cases that follow.
        std::function<void(const SignalChart&)> change = {}; // made to both charts first
    };
    // In this order on the same two charts, so the left axis goes through wide, narrow, flat and
    // equal ranges one after another.
    const std::vector<Case> cases{
        {"noise over the whole 16-bit range", Window(16384, [&](size_t) { return full(gen); })},
        {"a sine with a spike",
         Window(16384,
                [](size_t k) {
                    return k == 12000 ? 30000
                                      : static_cast<qint32>(std::lround(5000 * std::sin(k * 0.05))) - 1000;
                })},
        {"the same trace again",
         Window(16384,
                [](size_t k) {
                    // The samples are those of the case before, so the axis range stays as it was
                    // and only a repeated painting is tested.
                    return k == 12000 ? 30000
                                      : static_cast<qint32>(std::lround(5000 * std::sin(k * 0.05))) - 1000;
                })},
        {"faint noise", Window(16384, [&](size_t) { return small(gen); })},
        {"a flat line off zero", Window(16384, [](size_t) { return 1234; })},
        {"silence", Window(16384, [](size_t) { return 0; })},
        {"two levels a step apart", Window(16384, [](size_t k) { return k < 9000 ? -7 : -6; })},
        {"one sample off the line", Window(16384, [](size_t k) { return k == 5 ? -32768 : 32767; })},
        {"the extremes, alternating", Window(16384, [](size_t k) { return k % 2 ? 32767 : -32768; })},
        {"a slow swell", Window(16384, [](size_t k) { return static_cast<qint32>(k * 4 - 32768); })},
        {"a shorter window at another rate",
         Window(8192, [&](size_t k) { return static_cast<qint32>(k % 300) * 90 - 13000; }), 8000},
        {"a window of a few samples", Window(3, [](size_t k) { return static_cast<qint32>(k) * 1000; })},
        {"no samples", {}},
        {"a new title under the axis", Window(16384, [&](size_t) { return full(gen); }), 4000,
         [](const SignalChart& c) { c.bottom->setTitleText(QStringLiteral("Audio buffer [s]")); }},
        {"the left axis shown", Window(16384, [&](size_t k) { return static_cast<qint32>(k % 700) * 20; }),
         4000, [](const SignalChart& c) { c.left->setVisible(true); }},
        {"and its range changed while shown",
         Window(16384, [&](size_t k) { return static_cast<qint32>(k % 900) * 30 - 5000; })},
        {"noise again", Window(16384, [&](size_t) { return full(gen); })},
    };
    // Every window was built before the first is drawn, so stopping at a failed case does not
    // alter the random samples of the others.
    for (const Case& c : cases) {
        if (c.change) {
            c.change(painted);
            c.change(refilled);
        }
        // The reference takes the window into its series before rendering, while the painted chart
        // gets the same window, rate and width in the render call itself.
        RefillSignalChart(refilled, c.window, c.rate, SignalChartPlace.width());
        const QImage want = refilledScene.render();
        const QImage got = paintedScene.render(c.window, c.rate, SignalChartPlace.width());
        // An empty series shows that the trace in the picture was painted, not drawn by the chart.
        EXPECT_EQ(painted.trace->count(), 0) << c.what << ": the series stays empty";
        // The sizes must agree before the loop, which reads both images at the coordinates of
        // want.
        ASSERT_EQ(got.size(), want.size()) << c.what;
        // Counting the differing pixels tells a failure's extent, a stray pixel or a shifted
        // trace, where comparing whole images would only say that they differ.
        int differ = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                differ += got.pixel(x, y) != want.pixel(x, y);
        EXPECT_EQ(differ, 0) << c.what;
        // The range is compared as well as the pixels, since a left axis that is not shown could
        // hold a wrong range without its labels giving it away.
        EXPECT_EQ(painted.left->min(), refilled.left->min()) << c.what;
        EXPECT_EQ(painted.left->max(), refilled.left->max()) << c.what;
    }
}

} // namespace
