/*
 * Checks the spectrogram, the signal chart and the picture frames by what they hold: pixels, axis
 * ranges and chart points. Each test makes a FormFixture at a fixed clock time, writes the files
 * start-up is to find, if it needs some, and then calls create() for the form. From there
 * StationTestPeer puts bands, amplitude limits and samples straight into the station, so no sound
 * device takes part. A drawn column scrolls Image2 left and fills its last column, x = 586, while
 * a minute mark lands one to the left, at x = 585. The signal chart is fed separately: samples
 * slide into the spectrum's time window, and RefillTimeChart turns that window into the points of
 * Series1.
 */
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "platform/ImageFiles.h"
#include "views/Palette.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr QRgb White = 0xffffffff;

// Turns a pixel back into its level, so that brightness can be compared as a number. The alpha
// bits are set before the comparison, so only red, green and blue decide. A colour outside the
// palette, such as the face colour of an empty column may be, gives -1, which callers must tell
// apart from level 0.
int paletteIndex(QRgb c)
{
    // The highest index of that colour (a few neighbouring entries share one).
    for (int i = 255; i >= 0; --i)
        if (ColorPalette[static_cast<size_t>(i)] == (c | 0xff000000u))
            return i;
    return -1;
}

// Minute marks are found by counting pure white. This works only while the colours of the data
// differ from white: a column holding a pixel of palette entry 255 is expected to count 0 further
// down.
int whiteInColumn(const Bitmap& b, int x)
{
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        n += b.pixel(x, y) == White;
    return n;
}

// One pass's share of the views: scroll, then the newest column.
void drawColumn(TForm1& f, const std::vector<double>& band)
{
    StationTestPeer::drawColumn(f.station(), band);
}

TEST(SpectrogramViews, ControlsSitWhereTheWindowPlacesThem)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    struct Place {
        QWidget* w;
        QRect r;
    };
    for (const Place& p : std::vector<Place>{{f.Image1, {11, 128, 332, 249}},
                                             {f.Image2, {364, 48, 587, 300}},
                                             {f.Chart3, {952, 46, 32, 313}},
                                             {f.Chart1, {13, 26, 327, 92}},
                                             {f.Image12, {358, 577, 332, 89}},
                                             {f.Image3, {11, 383, 332, 138}},
                                             {f.Image4, {11, 16, 332, 105}},
                                             {f.Image5, {350, 16, 646, 361}},
                                             {f.Image6, {350, 383, 345, 289}},
                                             {f.Image7, {11, 525, 332, 147}},
                                             {f.Image9, {701, 615, 295, 57}},
                                             {f.Image10, {701, 383, 295, 126}},
                                             {f.Image11, {701, 515, 295, 94}}})
        EXPECT_EQ(p.w->geometry(), p.r) << p.w->objectName().toStdString();
    // Without a picture this view has a resting place of its own; a loaded picture moves and
    // resizes it, as the start-up test with saved pictures shows.
    EXPECT_EQ(f.Image8->pos(), QPoint(404, 402)) << "no burst picture saved yet";
    EXPECT_EQ(f.Label6->text(), "[Hz]");
    EXPECT_EQ(f.Label6->pos(), QPoint(960, 23));
    EXPECT_EQ(f.Image2->hint(), "Detailed spectrogram of last 10 minutes in analyzed frequency band");
    EXPECT_EQ(f.Image8->hint(), "View of the latest burst in the frequency domain");
    EXPECT_EQ(f.Image12->hint(), "View of the latest ping in the time domain");
    EXPECT_EQ(f.Chart1->toolTip(), "Autoscaled audio input signal ");
    EXPECT_EQ(f.Image2->picture().width(), 587);
    EXPECT_EQ(f.Image2->picture().height(), 300);
}

TEST(SpectrogramViews, ChartsShowTheBandScaleAndTheAudioBuffer)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    EXPECT_EQ(f.Chart3RightAxis->min(), f.station().StartFrequency());
    EXPECT_EQ(f.Chart3RightAxis->max(), f.station().StopFrequency());
    EXPECT_EQ(f.Chart3RightAxis->alignment(), Qt::AlignRight);
    EXPECT_EQ(f.Chart3RightAxis->minorTickCount(), 4);
    EXPECT_EQ(f.Chart3->chart()->axes().size(), 1) << "only the right axis";
    EXPECT_EQ(f.Series5->count(), 0);

    EXPECT_EQ(f.Chart1BottomAxis->titleText(), "Audio buffer [s]");
    EXPECT_DOUBLE_EQ(f.Chart1BottomAxis->min(), 0);
    // The axis spans the whole time window: 16384 samples at 4000 per second are 4.096 s.
    EXPECT_DOUBLE_EQ(f.Chart1BottomAxis->max(), 4.096);
    EXPECT_FALSE(f.Chart1LeftAxis->isVisible());
    EXPECT_EQ(f.Series1->pen().color(), QColor(0x44, 0x66, 0xA3));
    EXPECT_FALSE(f.Series1->useOpenGL());
    EXPECT_FALSE(f.Chart1->chart()->legend()->isVisible());

    // The axis keeps its own copy of the limits, so InitSpectrogramVerticalScale has to run after
    // each change of the band before the axis is read.
    StationTestPeer::setBand(f.station(), 500, 1500);
    f.InitSpectrogramVerticalScale();
    EXPECT_EQ(f.Chart3RightAxis->min(), 500);
    EXPECT_EQ(f.Chart3RightAxis->max(), 1500);
    StationTestPeer::setBand(f.station(), 500, 500); // a hand-edited empty band still has a scale
    f.InitSpectrogramVerticalScale();
    EXPECT_LT(f.Chart3RightAxis->min(), f.Chart3RightAxis->max());
}

TEST(SpectrogramViews, InitImagesClearsTheSpectrogramAndDrawsTheFrames)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    // A pixel that is surely not the face colour, so that the check below fails if the picture is
    // left as it was.
    f.Image2->picture().setPixel(10, 10, Qt::red);
    StationTestPeer::initImages(f.station());
    const QRgb face = FaceColor().rgb();
    EXPECT_EQ(f.Image2->picture().pixel(10, 10), face);
    EXPECT_EQ(f.Image2->picture().pixel(586, 299), face);
    for (ImageControl* frame :
         {f.Image3, f.Image4, f.Image5, f.Image6, f.Image7, f.Image9, f.Image10, f.Image11}) {
        const Bitmap& b = frame->picture();
        const int w = frame->width(), h = frame->height();
        // The four corners and the middle of the top edge must have the line colour, while the
        // centre keeps the face colour: the frame is an outline and not a filled box.
        for (QPoint p :
             {QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1), QPoint(w / 2, 0)})
            EXPECT_EQ(b.pixel(p.x(), p.y()), 0xffa0a0a4) << frame->objectName().toStdString();
        EXPECT_EQ(b.pixel(w / 2, h / 2), face) << frame->objectName().toStdString();
    }
}

TEST(SpectrogramViews, StartUpShowsTheLastSavedBurstAndPingPictures)
{
    // Both pictures must be on disk before create(), because they are loaded during start-up.
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    QImage burst(176, 147, QImage::Format_RGB32);
    burst.fill(qRgb(250, 200, 10));
    SaveJpeg(burst, fx.root() + "Last_Zoomed_Spectrogram.jpg", 90);
    QImage ping(330, 96, QImage::Format_RGB32);
    ping.fill(qRgb(20, 40, 200));
    SaveJpeg(ping, fx.root() + "Last_Ping.jpg", 90);
    TForm1& f = fx.create();
    // The view takes the picture's size, 176 x 147. Its left edge agrees with centring in Image6,
    // which starts at 350 and is 345 wide: 350 + (345 - 176) / 2 = 434 in whole pixels.
    EXPECT_EQ(f.Image8->geometry(), QRect(434, 406, 176, 147));
    EXPECT_EQ(f.Image12->picture().width(), 330);
    // JPEG is lossy, so the blue of 200 comes back only approximately.
    EXPECT_NEAR(qBlue(f.Image12->picture().pixel(100, 50)), 200, 6);
}

TEST(SpectrogramViews, ADamagedLastPictureLeavesItsViewEmptyAndStartUpGoesOn)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    WriteAll(fx.root() + "Last_Ping.jpg", "not a picture");
    TForm1& f = fx.create();
    // The unreadable file must not count as a failed start-up step; it leaves only an empty view
    // and a line in the log.
    EXPECT_EQ(f.station().FailedStartupStep(), 0);
    EXPECT_TRUE(std::as_const(*f.Image12).picture().isEmpty());
    EXPECT_TRUE(ReadAll(fx.root() + "pelorus.log").contains("Last_Ping.jpg"));
}

TEST(SpectrogramViews, ColumnsScrollLeftAndTheNewestFillsTheRightEdge)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    // With limits 0 and 40, a band of 40.0 takes the last palette entry and a band of 0.0 the
    // first, so both columns have exactly known colours.
    StationTestPeer::setAmplitudes(f.station(), 0, 40);
    // 819 is the number of bins in the default band, 3277 - 2458.
    std::vector<double> band(819, 40.0);
    drawColumn(f, band);
    // A reference to the view's own picture, not a copy: the later draws show through it.
    const Bitmap& b = f.Image2->picture();
    for (int y = 0; y < 300; ++y)
        ASSERT_EQ(b.pixel(586, y), ColorPalette[255]) << y;
    std::fill(band.begin(), band.end(), 0.0);
    drawColumn(f, band);
    for (int y = 0; y < 300; ++y) {
        ASSERT_EQ(b.pixel(585, y), ColorPalette[255]) << y;
        ASSERT_EQ(b.pixel(586, y), ColorPalette[0]) << y;
    }
    // The height of one bin in rows, but never under 1 here: 300 rows for 819 bins would be 0.37
    // and give 1.0, while 100 bins give 300 / 100 = 3.0.
    EXPECT_DOUBLE_EQ(f.station().PixelHeightR(), 1.0);
    drawColumn(f, std::vector<double>(100, 40.0));
    EXPECT_DOUBLE_EQ(f.station().PixelHeightR(), 3.0);
}

TEST(SpectrogramViews, HandEditedRangesDrawWithoutFailing)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    // Equal limits leave a colour range of zero width, which a plain scaling would divide by.
    StationTestPeer::setAmplitudes(f.station(), 30, 30);
    std::vector<double> band(819, 10.0);
    // One bin above the limit among bins of 10.0. About 2.7 bins share a row, and the row must
    // still reach the top colour; an average such as (31 + 10 + 10) / 3 = 17 would stay below 30.
    band[400] = 31.0;
    drawColumn(f, band);
    const Bitmap& b = f.Image2->picture();
    int bright = 0;
    for (int y = 0; y < 300; ++y)
        bright += b.pixel(586, y) == ColorPalette[255];
    EXPECT_EQ(bright, 1) << "one row above the colour minimum";

    // An empty band in a new minute: a column in the face colour and no minute mark, which
    // waits for the first column with rows.
    f.Action_StopClick(); // no audio comes in here: keep the watchdog from restarting
    fx.clock->set(EncodeDateTime(2024, 3, 5, 7, 20, 0));
    drawColumn(f, {});
    for (int y = 0; y < 300; ++y)
        ASSERT_EQ(b.pixel(586, y), FaceColor().rgb());
    // Bin 400 of 819 falls in row 400 x 300 / 819 = 146 counted from the bottom, which is y = 299
    // - 146 = 153.
    EXPECT_EQ(b.pixel(585, 299 - 146), ColorPalette[255]) << "the earlier column scrolled on";
    EXPECT_EQ(whiteInColumn(b, 585), 0) << "no mark beside an empty column";
    // The minute must not be noted as marked yet, or the next column, drawn at the same clock
    // time, would get no mark.
    EXPECT_NE(f.station().LastMinute(), 20);
    // The empty column has now moved to x = 585, and the mark is drawn over it.
    drawColumn(f, band);
    EXPECT_GT(whiteInColumn(b, 585), 100) << "the minute's mark comes with the next rows";
}

TEST(SpectrogramViews, AToneAt700HzIsBrightestInTheRowsOf700Hz)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    StationTestPeer::setAmplitudes(f.station(), 0, 80);
    // A bin is 4000 / 16384 = 0.244 Hz wide: 600 Hz is bin 2457.6, rounded to 2458, and 800 Hz is
    // bin 3276.8, rounded to 3277.
    ASSERT_EQ(f.station().spectrum().start_bin(), 2458); // 600 .. 800 Hz
    ASSERT_EQ(f.station().spectrum().stop_bin(), 3277);
    std::vector<qint16> tone(4096);
    // Four passes of 4096 samples fill the window of 16384, so the last column sees nothing but
    // the tone. The sample number runs on across the passes; restarting it at 0 each time would
    // break the phase and spread the tone over neighbouring rows.
    for (int pass = 0; pass < 4; ++pass) {
        for (int k = 0; k < 4096; ++k)
            tone[static_cast<size_t>(k)] = static_cast<qint16>(
                std::lround(8000 * std::sin(2 * std::numbers::pi * 700.0 * (pass * 4096 + k) / 4000.0)));
        ASSERT_TRUE(StationTestPeer::spectrum(f.station()).SlideAndTransform(tone.data(), 4096));
        drawColumn(f, f.station().spectrum().Selected_Spectrum());
    }
    const Bitmap& b = f.Image2->picture();
    int brightest = -1;
    std::vector<int> rowsAtBrightest;
    for (int y = 0; y < 300; ++y) {
        const int level = paletteIndex(b.pixel(586, y));
        ASSERT_GE(level, 0) << "every pixel of the column is a palette colour, y = " << y;
        // A new maximum discards the rows collected so far, and equal rows are then added, so ties
        // at the top level are all checked below.
        if (level > brightest) {
            brightest = level;
            rowsAtBrightest.clear();
        }
        if (level == brightest)
            rowsAtBrightest.push_back(y);
    }
    EXPECT_GT(brightest, 200);
    for (int y : rowsAtBrightest) {
        // Row y shows 600 + (299 - y) x 200/300 Hz .. one row higher.
        const double f0 = 600 + (299 - y) * 200.0 / 300;
        // The middle of the row is compared. Row 149 shows 700.00 to 700.67 Hz and row 150 shows
        // 699.33 to 700.00 Hz, so both middles are 0.33 Hz off.
        EXPECT_NEAR(f0 + 200.0 / 600, 700.0, 1.0) << "y = " << y;
    }
    // Row 20 lies at about 786 Hz and row 280 at about 613 Hz, both well away from the tone.
    EXPECT_LT(paletteIndex(b.pixel(586, 20)), brightest / 2) << "far from the tone the column is dark";
    EXPECT_LT(paletteIndex(b.pixel(586, 280)), brightest / 2);
}

TEST(SpectrogramViews, MinuteMarksAfterAStartAt123410)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 12, 34, 10));
    TForm1& f = fx.create();
    f.Action_StopClick(); // no audio comes in here: keep the watchdog from restarting
    // No minute has been marked since the start; -1 can't equal a minute of the clock.
    ASSERT_EQ(f.station().LastMinute(), -1);
    const std::vector<double> band(819, 0.0);
    const Bitmap& b = f.Image2->picture();
    // Sets the clock, draws one silent column and counts the white at x = 585, where a mark for
    // this pass would be. Each call scrolls the picture by one column, so the order of the calls
    // below matters.
    auto passAt = [&](int h, int m, int s) {
        fx.clock->set(EncodeDateTime(2024, 3, 5, h, m, s));
        drawColumn(f, band);
        return whiteInColumn(b, 585);
    };
    EXPECT_EQ(passAt(12, 34, 50), 0) << "the start's own minute";
    const int mark = passAt(12, 35, 0);
    EXPECT_GT(mark, 100) << "a dotted line over the height";
    EXPECT_LT(mark, 150);
    EXPECT_EQ(f.station().LastMinute(), 35);
    EXPECT_EQ(passAt(12, 35, 1), 0) << "a second buffer in the same minute";
    // The count must be the same one column further left, so neither the scroll nor the second
    // pass changed the mark.
    EXPECT_EQ(whiteInColumn(b, 584), mark) << "the mark scrolled with the picture";
    EXPECT_GT(passAt(12, 36, 2), 100);
    // Only the minute number is compared with that of the start: 13:34 is left out as 12:34 was,
    // although an hour has passed.
    EXPECT_EQ(passAt(13, 34, 3), 0) << "no mark in the start's minute of a later hour";
    EXPECT_GT(passAt(13, 35, 4), 100);

    // The time stands upright left of the mark, reading upwards from the bottom edge.
    int textPixels = 0;
    for (int x = 570; x < 585; ++x)
        for (int y = 200; y < 300; ++y)
            textPixels += b.pixel(x, y) == White;
    EXPECT_GT(textPixels, 30);
}

// The whole time window filled with sample(k), k = 0 .. 16383, as four capture buffers slide in.
void FillTimeWindow(TForm1& f, const std::function<int(int)>& sample)
{
    // Four full buffers push out whatever the window held, so sample(0) ends up at index 0 and
    // sample(16383) at the newest end. Only the window is filled; no transform is made.
    std::vector<qint16> buffer(4096);
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (int k = 0; k < 4096; ++k)
            buffer[static_cast<size_t>(k)] = static_cast<qint16>(sample(quarter * 4096 + k));
        StationTestPeer::spectrum(f.station()).SlideWindow(buffer.data(), 4096);
    }
}

TEST(SpectrogramViews, SignalChartShowsTheWholeWindowOnAnAutomaticScale)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    FillTimeWindow(f, [](int k) {
        // The lowest value is -5000 - 1000 = -6000 and the single spike is 30000, which are the
        // axis limits expected below.
        return k == 12000 ? 30000 : static_cast<int>(std::lround(5000 * std::sin(k * 0.05))) - 1000;
    });
    f.RefillTimeChart();
    EXPECT_DOUBLE_EQ(f.Chart1LeftAxis->min(), -6000);
    EXPECT_DOUBLE_EQ(f.Chart1LeftAxis->max(), 30000);
    const QList<QPointF> pts = f.Series1->points();
    // The 16384 samples are thinned to far fewer points, but the first and the last sample must
    // stay, so that the trace spans the whole window.
    ASSERT_GT(pts.size(), 100);
    EXPECT_LT(pts.size(), 2000);
    EXPECT_DOUBLE_EQ(pts.front().x(), 0);
    EXPECT_DOUBLE_EQ(pts.back().x(), 16383 / 4000.0);
    // The spike is one sample wide and must survive the thinning in its exact place, 12000 / 4000
    // = 3.0 s.
    EXPECT_TRUE(
        std::any_of(pts.begin(), pts.end(), [](QPointF p) { return p.y() == 30000 && p.x() == 3.0; }));

    FillTimeWindow(f, [](int) { return 0; }); // silence: a flat line in the middle
    f.RefillTimeChart();
    // With all samples at 0 the lowest and highest values coincide, so the scale has to be widened
    // to both sides of zero.
    EXPECT_LT(f.Chart1LeftAxis->min(), 0);
    EXPECT_GT(f.Chart1LeftAxis->max(), 0);
    f.InitTimeChart();
    EXPECT_EQ(f.Series1->count(), 0);
}

TEST(SpectrogramViews, ReducedTraceDrawsTheSameAsEverySample)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    // A slow wave, a fast wave and a sawtooth together give many peaks within each pixel column,
    // the hard case for thinning. The sum stays within 8000 + 4000 + 2988 = 14988, so it fits a
    // 16-bit sample.
    FillTimeWindow(f, [](int k) {
        return static_cast<int>(
            std::lround(8000 * std::sin(k * 0.002) + 4000 * std::sin(k * 0.9) + (k % 997) * 3));
    });
    f.Chart1->grab(); // lays the chart out at its size
    f.RefillTimeChart();
    const QImage reduced = f.Chart1->grab().toImage();
    QList<QPointF> all;
    for (size_t k = 0; k < 16384; ++k)
        all.append(QPointF(k / 4000.0, f.station().spectrum().TimeBufferInt()[k]));
    // Only the points are replaced. The axes keep the range RefillTimeChart set, so both pictures
    // have the same scale.
    f.Series1->replace(all);
    const QImage full = f.Chart1->grab().toImage();
    ASSERT_EQ(reduced.size(), full.size());
    int differ = 0, trace = 0;
    const QRgb traceColour = qRgb(0x44, 0x66, 0xA3);
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            differ += reduced.pixel(x, y) != full.pixel(x, y);
            // Counts pixels of exactly the trace colour, alpha left aside; blended edge pixels are
            // not counted.
            trace += (full.pixel(x, y) & 0xffffff) == (traceColour & 0xffffff);
        }
    EXPECT_GT(trace, 500) << "the trace is drawn";
    // At most one pixel in a hundred may differ. The check before it also keeps this limit from
    // shrinking to nothing: more than 500 trace pixels allow at least 5.
    EXPECT_LE(differ, trace / 100) << "of " << trace << " trace pixels";
}

} // namespace
