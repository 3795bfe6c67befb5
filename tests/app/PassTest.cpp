// The whole pass as the capture hands buffers over, on a main window built offscreen: the
// signal chart, the spectrogram column, the detector and its records, the loop period's log.
#include "EchoSamples.h"
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "base/Numbers.h"

#include <QFile>
#include <QLineSeries>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr int BufferSamples = 4096;

struct PassTest : testing::Test {
    FormFixture fx{EncodeDateTime(2024, 3, 5, 7, 15)};
    TForm1& f = fx.create();
};

// An echo handed over by the capture, so that the whole pass runs: the column is drawn and
// marked, the detector runs and its end is recorded once, with the start pass and duration.
TEST_F(PassTest, BurstThroughTheWholePassIsRecordedOnce)
{
    std::mt19937 gen(2024);
    std::normal_distribution<double> noise(0, 30);
    const int burstFirstPass = 7, burstPasses = 2, lastPass = 14;
    double phase = 0;
    int startPass = 0;
    TDateTime startTime = 0;
    std::vector<int> markedPasses;
    for (int pass = 1; pass <= lastPass; ++pass) {
        const bool burst = pass >= burstFirstPass && pass < burstFirstPass + burstPasses;
        const std::vector<qint16> b = Buffer700(gen, noise, phase, burst);
        const bool wasAlert = f.station().detector().Alert2();
        ASSERT_TRUE(fx.deliverBuffer(b)) << "pass " << pass;
        if (!wasAlert && f.station().detector().Alert2()) {
            startPass = pass;
            startTime = fx.clock->now();
        }
        // Green is no palette colour, so only the detector paints it.
        if (f.Image2->picture().pixel(f.Image2->width() - 1, 0) == qRgb(0, 255, 0))
            markedPasses.push_back(pass);
    }
    EXPECT_EQ(f.station().BuffersProcessed(), lastPass);
    EXPECT_EQ(startPass, burstFirstPass + 1);
    // The echo stays in the four-buffer window for burstPasses + 3 passes: the start and every
    // continuing pass are marked and counted; the detection ends in the first window without it.
    const int duration = burstPasses + 2;
    std::vector<int> expectedMarks;
    for (int pass = startPass; pass < startPass + duration; ++pass)
        expectedMarks.push_back(pass);
    EXPECT_EQ(markedPasses, expectedMarks);
    EXPECT_EQ(f.station().recorder().DetectionsRecorded(), 1);
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 1);
    const QList<QByteArray> lines = ReadAll(f.station().files().DailyFileName()).split('\n');
    ASSERT_EQ(lines.size(), 3) << "header, one detection, and the end of the last line";
    EXPECT_TRUE(lines[1].startsWith(
        (DateTimeToText(startTime) + "\t" + FixedText(duration * 1.024, 6, 2) + "\t").toLatin1()))
        << lines[1].toStdString();
}

// The same through the whole pass, as the capture hands buffers over: with the window shown,
// the signal chart is refilled, but no column is scrolled or drawn and the detector never runs.
TEST_F(PassTest, DigitalSilenceThroughThePassDrawsAndDetectsNothing)
{
    f.show();
    f.Series1->clear();
    Bitmap& spectrogram = f.Image2->picture();
    spectrogram.setPixel(586, 150, Qt::red);
    spectrogram.setPixel(585, 150, Qt::blue);
    const qint32 debugLines = f.station().recorder().LineCounter();
    const qint32 loopCounter = f.station().loopPeriod().MainLoopCounter();
    std::vector<qint16> zeros(BufferSamples, 0);
    for (int i = 0; i < 3; ++i) {
        qint32 size = 2 * BufferSamples;
        EXPECT_TRUE(f.station().AudioIn1BufferFilled(reinterpret_cast<char*>(zeros.data()), size)) << i;
    }
    EXPECT_EQ(f.station().BuffersProcessed(), 3);
    EXPECT_GT(f.Series1->count(), 0) << "the signal chart shows the silent window";
    for (const QPointF& p : f.Series1->points())
        ASSERT_EQ(p.y(), 0);
    EXPECT_EQ(spectrogram.pixel(586, 150), qRgb(255, 0, 0)) << "no column scrolled in";
    EXPECT_EQ(spectrogram.pixel(585, 150), qRgb(0, 0, 255));
    EXPECT_EQ(f.station().detector().Last_Selected_Spectrum(), std::vector<double>(8192, 0.0))
        << "no detection ran";
    EXPECT_EQ(f.station().recorder().LineCounter(), debugLines);
    EXPECT_EQ(f.station().loopPeriod().MainLoopCounter(), loopCounter) << "the loop period is not measured";
}

// A machine too slow for the buffers is said in the log; the capture is not restarted for it.
TEST_F(PassTest, SlowLoopIsLogged)
{
    qint64 nowMs = 1000000;
    StationTestPeer::loopPeriod(f.station()).UseStopwatch(TStopwatch([&nowMs] { return nowMs; }));
    std::mt19937 gen(9);
    std::normal_distribution<double> noise(0, 300);
    double phase = 0;
    for (int pass = 0; pass < 40; ++pass) {
        nowMs += 1500;
        ASSERT_TRUE(fx.deliverBuffer(Buffer700(gen, noise, phase, false)));
    }
    const QString log = QString::fromUtf8(ReadAll(fx.root() + "pelorus.log"));
    EXPECT_TRUE(log.contains("Buffer pass")) << log.toStdString();
    EXPECT_EQ(fx.driver->opens, 1) << "no restart";
}

} // namespace
