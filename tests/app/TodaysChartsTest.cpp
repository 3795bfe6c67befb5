/*
 * Checks that today's charts are rebuilt correctly from the daily detection file and drawn the
 * same on every path. A daily file is written and read back through the station, which fills the
 * hourly counts, the frequency points and the hourly bars; the tests then compare these with the
 * rows. Damaged rows, the first hour of the day, a foreign time zone and a hot restart are covered
 * too. The last two tests compare pictures: saved against shown, and a chart rendered in steps
 * against one drawn whole.
 */
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "platform/DayCharts.h"
#include "views/WindowCharts.h"

#include <QChartView>
#include <QCoreApplication>
#include <QDir>
#include <QLineSeries>
#include <QValueAxis>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

const QByteArray Header =
    "Detection Start\tDetection Duration [s]\tPeak Frequency [Hz]\tPeak S/N [dB]\tPeak Width [Hz]\r\n";

// A window at 14:20 whose daily file can be replaced. The counts and series it holds are those of
// the text given to restore().
struct ChartsFixture : FormFixture {
    ChartsFixture() : FormFixture(EncodeDateTime(2024, 3, 5, 14, 20)) {}
    TForm1& restore(const QByteArray& daily)
    {
        // Creates the window on the first call and reuses it later.
        TForm1& f = form ? *form : create();
        WriteAll(root() + "today.dat", daily);
        // Binding must come before the read below, which takes its rows from whatever file is
        // bound as the daily one.
        StationTestPeer::files(f.station()).Bind(DetectionFile::Daily, root() + "today.dat");
        f.InitDailyBarChart();
        f.InitSNandFPeakChart();
        f.station().Read_SN_PeakFandDailyBarChartDatainDailyFile();
        // Comes after the read because the bars are drawn from the hourly counts that the read
        // fills in.
        f.InitVerticalBarsChart();
        return f;
    }
};

// With the clock at 14:20, the 09:12 row belongs to a finished hour and the 14:05 row to the
// running one. Both are counted and plotted, but only the finished hour gets its bar.
TEST(TodaysCharts, RestoresCountsPointsAndTheBarsOfFinishedHours)
{
    ChartsFixture fx;
    TForm1& f = fx.restore(Header + "2024-03-05 09:12:30\t  3.07\t700.5\t 12.3\t21.0\r\n"
                                    "2024-03-05 14:05:10\t  2.05\t650.0\t  9.8\t15.5\r\n");
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[9], 1);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[14], 1);
    int total = 0;
    for (int c : f.station().recorder().DailyMeteorCountArray())
        total += c;
    EXPECT_EQ(total, 2);
    // Only the 14:05 row falls in the running hour, so the current counter resumes at 1 and not at
    // the day's total of 2.
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 1);

    ASSERT_EQ(f.Series3->count(), 2);
    EXPECT_DOUBLE_EQ(f.Series3->at(0).x(), EncodeDateTime(2024, 3, 5, 9, 12, 30));
    EXPECT_DOUBLE_EQ(f.Series3->at(0).y(), 700.5);
    EXPECT_DOUBLE_EQ(f.Series3->at(1).y(), 650.0);

    // Hours 0 to 13 are finished at 14:20, which makes 14 bars; hour 14 has a count but no bar
    // yet.
    ASSERT_EQ(f.Series6->count(), 14);
    const double midnight = EncodeDateTime(2024, 3, 5);
    for (int h = 0; h < 14; ++h) {
        // Each bar stands in the middle of its hour, as 1/48 day is 30 minutes: for h = 9 that is
        // 09:30.
        EXPECT_DOUBLE_EQ(f.Series6->x(h), midnight + h / 24.0 + 1 / 48.0);
        EXPECT_EQ(f.Series6->height(h), h == 9 ? 1 : 0) << h;
    }
    EXPECT_EQ(f.Series6->pixelWidth(), 11);
}

TEST(TodaysCharts, AFileWithOnlyItsHeaderRestoresNothing)
{
    ChartsFixture fx;
    TForm1& f = fx.restore(Header);
    EXPECT_EQ(f.Series3->count(), 0);
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 0);
    for (int c : f.station().recorder().DailyMeteorCountArray())
        EXPECT_EQ(c, 0);
    EXPECT_EQ(f.Series6->count(), 14); // the finished hours still get their (empty) bars
    EXPECT_EQ(f.Series6->maxHeight(), 0);
}

TEST(TodaysCharts, BadLinesAreSkippedAndNeverRunIntoTheNextLine)
{
    ChartsFixture fx;
    // Two good rows surround the bad ones, so a reader that took missing fields from the following
    // line would lose or distort the 11:00 row. The last row also lacks its line ending.
    TForm1& f = fx.restore(Header + "2024-03-05 08:00:01\t  3.07\t701.0\t 12.3\t21.0\r\n"
                                    "garbage without tabs\r\n"
                                    "2024-03-05 10:00:00\t  3.07\r\n" // cut short: 1 TAB
                                    "2024-03-05 11:00:00\t  3.07\t702.0\t 12.3\t21.0\r\n"
                                    "2024-03-05 12:3"); // cut by a power failure
    ASSERT_EQ(f.Series3->count(), 2);
    EXPECT_DOUBLE_EQ(f.Series3->at(0).y(), 701.0);
    EXPECT_DOUBLE_EQ(f.Series3->at(1).y(), 702.0);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[8], 1);
    // The short 10:00 row has a valid start time, yet it must not be counted: a row counts as a
    // whole or not at all.
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[10], 0);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[11], 1);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[12], 0);
}

// At 00:40 no hour of the day is finished, so the bar series stays empty, while the 00:10 row
// still counts towards the running hour.
TEST(TodaysCharts, StartBeforeOneInTheMorningHasNoBar)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 0, 40));
    TForm1& f = fx.create();
    WriteAll(fx.root() + "today.dat", Header + "2024-03-05 00:10:00\t  3.07\t701.0\t 12.3\t21.0\r\n");
    StationTestPeer::files(f.station()).Bind(DetectionFile::Daily, fx.root() + "today.dat");
    f.InitDailyBarChart();
    f.station().Read_SN_PeakFandDailyBarChartDatainDailyFile();
    EXPECT_EQ(f.Series6->count(), 0);
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 1);
}

TEST(TodaysCharts, DayAxesReadUtcInAnyTimeZoneAndSpanTheBand)
{
    const char* old = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::string saved = old ? old : "";
    setenv("TZ", "America/New_York", 1);
    // The C library takes up the changed TZ only through tzset, so it is called both here and
    // after the old value is put back.
    tzset();
    {
        // 10 March 2024 is a daylight-saving changeover day in New York.
        FormFixture fx(EncodeDateTime(2024, 3, 10, 14, 20));
        TForm1& f = fx.create();
        f.InitDailyBarChart();
        f.InitSNandFPeakChart();
        // Both day axes must run from 00:00 to 23:59 with a label at noon. Labels converted to
        // local time would be shifted by hours, and on a changeover day the shift would differ
        // within the day.
        for (DayAxis* axis : {f.Chart5BottomAxis, f.Chart2BottomAxis}) {
            const QStringList labels = axis->labelTexts();
            ASSERT_FALSE(labels.isEmpty());
            EXPECT_EQ(labels.first(), "00:00");
            EXPECT_EQ(labels.last(), "23:59");
            EXPECT_TRUE(labels.contains("12:00"));
            EXPECT_EQ(axis->titleText(), "2024-03-10");
            EXPECT_DOUBLE_EQ(axis->min(), EncodeDateTime(2024, 3, 10));
            // 0.9999 day is 23:59:51, so the last label reads 23:59 and not the 00:00 of the next
            // day.
            EXPECT_DOUBLE_EQ(axis->max(), EncodeDateTime(2024, 3, 10) + 0.9999);
        }
        EXPECT_EQ(f.Chart2LeftAxis->min(), 600);
        EXPECT_EQ(f.Chart2LeftAxis->max(), 800);
        EXPECT_EQ(f.Chart5->chart()->title(), "Hourly meteor rate (today)");
        EXPECT_EQ(f.Chart2->toolTip(), " Relative frequency of each detected meteor today");
    }
    // An unset TZ is removed again rather than set to an empty string, which the C library treats
    // differently.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(TodaysCharts, StartUpAndHotRestartShowEachRestoredPointOnce)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 14, 20));
    QDir().mkpath(fx.root() + "data");
    // Written before create(), under the name of the clock's day, so that the normal start-up
    // finds it without any binding by the test.
    WriteAll(fx.root() + "data/20240305.dat", Header + "2024-03-05 09:12:30\t  3.07\t700.5\t 12.3\t21.0\r\n"
                                                       "2024-03-05 14:05:10\t  2.05\t650.0\t  9.8\t15.5\r\n");
    TForm1& f = fx.create();
    ASSERT_EQ(f.station().FailedStartupStep(), 0) << f.station().FailedStartupMessage().toStdString();
    EXPECT_EQ(f.Series3->count(), 2);
    EXPECT_EQ(f.Series6->count(), 14);
    EXPECT_EQ(f.Series6->pixelWidth(), 11);
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 1);
    // The restart reads the same file again. If the series or counts were not emptied first, the
    // two points would become four and the counts would double.
    f.HotRestart();
    EXPECT_EQ(f.Series3->count(), 2);
    EXPECT_EQ(f.Series6->count(), 14);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[9], 1);
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 1);
}

// The saved pictures show the charts as the screen does: the axis of the latest range (not the
// ticks of the range before, which a chart keeps until it is laid out again), no grey frame, and
// every label inside the picture.
TEST(TodaysCharts, SavedPicturesMatchTheChartsOnScreen)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 14, 20));
    TForm1& f = fx.create();
    EXPECT_GE(f.Chart5LeftAxis->titleFont().pixelSize(), 8) << "[meteor/hour] stays readable";
    const double day = EncodeDateTime(2024, 3, 5);
    f.Series3->append(day + 0.3, 700);
    f.Series6->addBar(day + 1.0 / 48, 3);
    // Lays the chart out for a largest bar of 3, so that the bar of 68 added later needs a new
    // axis range.
    StationTestPeer::savePicture(f.station(), StationPicture::HourlyChart, fx.root() + "earlier");
    QCoreApplication::processEvents();
    // A later hour with a larger count, saved at once, as the rollover does.
    f.Series6->addBar(day + 3.0 / 48, 68);
    for (QChartView* chart : {f.Chart5, f.Chart2}) {
        const QString name = chart->objectName();
        const StationPicture which =
            chart == f.Chart5 ? StationPicture::HourlyChart : StationPicture::FrequencyChart;
        // The first picture is taken before the event loop has run and the second after it. They
        // can match to the byte only if saving brings the layout up to date by itself.
        StationTestPeer::savePicture(f.station(), which, fx.root() + name + "_saved");
        QCoreApplication::processEvents();
        StationTestPeer::savePicture(f.station(), which, fx.root() + name + "_shown");
        EXPECT_EQ(ReadAll(fx.root() + name + "_saved.jpg"), ReadAll(fx.root() + name + "_shown.jpg"))
            << name.toStdString();

        const QImage picture = chart->grab().toImage();
        ASSERT_EQ(picture.size(), chart->size());
        const QRgb background = qRgb(255, 255, 255); // the charts' light theme
        // Counts every pixel on the four edges that is not pure white, so a frame or a label cut
        // off at the border shows up. Corners are visited twice, which does not matter as the
        // expected count is 0.
        int notBackground = 0;
        for (int x = 0; x < picture.width(); ++x)
            for (int y : {0, picture.height() - 1})
                notBackground += picture.pixel(x, y) != background;
        for (int y = 0; y < picture.height(); ++y)
            for (int x : {0, picture.width() - 1})
                notBackground += picture.pixel(x, y) != background;
        EXPECT_EQ(notBackground, 0) << name.toStdString() << ": the edges are the chart's own background";
    }
}

// The frequency chart without a window paints only the points added since its last render:
// every render must still be, to the byte, the whole chart drawn afresh, whatever changed.
TEST(TodaysCharts, TheFrequencyChartRenderedInStepsIsTheChartDrawnWhole)
{
    // Two equal charts receive the same changes; one is rendered through the stepping scene and
    // the other through the plain one, which serves as the reference.
    const FrequencyChart stepped = MakeFrequencyChart();
    const FrequencyChart whole = MakeFrequencyChart();
    FrequencyChartOnScene steppedScene(stepped, FrequencyChartPlace.size());
    ChartOnScene wholeScene(whole.chart, FrequencyChartPlace.size());
    const double day = EncodeDateTime(2024, 3, 5);
    // A fixed seed, so that a failing step can be repeated with the same points.
    std::mt19937 gen(5);
    // Both ranges reach a little beyond the axes set below, a day and 300 to 1000 Hz, so points at
    // and past the edges of the plot are drawn as well.
    std::uniform_real_distribution<double> at(-0.01, 1.01), hz(280, 1020);
    auto both = [&](const std::function<void(const FrequencyChart&)>& change) {
        change(stepped);
        change(whole);
    };
    // The points are drawn once and handed to both charts. Calling the generator inside the change
    // would give each chart different points.
    auto batch = [&](int n) {
        QList<QPointF> points;
        for (int i = 0; i < n; ++i)
            points << QPointF(day + at(gen), hz(gen));
        both([&](const FrequencyChart& c) { AddFrequencyPoints(c, points); });
    };
    both([&](const FrequencyChart& c) {
        c.bottom->setDay(day, QStringLiteral("2024-03-05"));
        c.left->setRange(300, 1000);
    });
    // One change to both charts, and whether the stepping scene must then paint all points again
    // instead of adding the new ones.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool paintsEveryPoint;
    };
    // The steps build on each other and must run in this order: the replaced points 7 and 9, for
    // instance, exist only because the first step added 3000. Appending may be painted on top;
    // changing a point, the band or the day may not.
    const std::vector<Step> steps{
        {"the first render", [&] { batch(3000); }, true},
        {"nothing new", [] {}, false},
        {"a busy hour's points", [&] { batch(800); }, false},
        {"one detection",
         [&] { both([&](const FrequencyChart& c) { c.points->append(day + 0.5, 650.25); }); }, false},
        {"the same point again",
         [&] { both([&](const FrequencyChart& c) { c.points->append(day + 0.5, 650.25); }); }, false},
        {"a point changed",
         [&] { both([&](const FrequencyChart& c) { c.points->replace(7, day + 0.2, 500); }); }, true},
        // Closer than QPointF's own comparison tells apart, which says nothing of the pixels.
        {"a point moved by a hair",
         [&] {
             both([&](const FrequencyChart& c) {
                 // 1e-10 day is about 9 microseconds. The picture must still be painted afresh, so
                 // a change cannot be detected with QPointF's tolerant comparison.
                 c.points->replace(9, c.points->at(9).x() + 1e-10, c.points->at(9).y());
             });
         },
         true},
        {"another band",
         [&] {
             both([&](const FrequencyChart& c) { c.left->setRange(400, 900); });
             batch(50);
         },
         true},
        {"a new day, its points cleared",
         [&] {
             both([&](const FrequencyChart& c) {
                 c.points->clear();
                 c.bottom->setDay(day + 1, QStringLiteral("2024-03-06"));
             });
             batch(20);
         },
         true},
        {"the next hour", [&] { batch(200); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Full renders are counted as a difference, since the scene's counter runs on over all
        // steps.
        const int before = steppedScene.FullRenders();
        step.change();
        const QImage steppedPicture = steppedScene.render();
        EXPECT_TRUE(steppedPicture == wholeScene.render());
        // Equal pictures alone would also pass if everything were painted each time; this checks
        // that the short way is taken where it is allowed, and only there.
        EXPECT_EQ(steppedScene.FullRenders() - before, step.paintsEveryPoint ? 1 : 0);
        EXPECT_EQ(stepped.points->count(), whole.points->count());
    }
}

} // namespace
