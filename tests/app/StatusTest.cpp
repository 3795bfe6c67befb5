// The status page of the main window: where it listens, and what it is fed from the run.
#include "HttpClient.h"
#include "TestSupport.h"

#include "recording/DataFileFormats.h"

#include <QChartView>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The clock the windows start with. At 07:15 the six o'clock hour is over, so detections stamped
// 06:xx lie in the past of the same day.
TDateTime Start()
{
    return EncodeDateTime(2024, 3, 5, 7, 15);
}

quint16 PortOf(const QString& url)
{
    return static_cast<quint16>(url.section(':', -1).section('/', 0, 0).toUInt());
}

// Each block has its own fixture, which goes out of scope before the next case starts. The
// settings are written before create(), because the page is already up or refused when create()
// returns.
TEST(WindowStatusPage, IsOffUnlessAskedForAndListensWhereTheSettingsSay)
{
    {
        FormFixture fx(Start());
        TForm1& f = fx.create();
        EXPECT_FALSE(f.statusServer());
        EXPECT_TRUE(f.StatusPageUrl().isEmpty());
        EXPECT_TRUE(f.StatusPageError().isEmpty());
    }
    {
        FormFixture fx(Start());
        WriteAll(fx.root() + "pelorus.ini", "[Web]\r\nStatus=127.0.0.1:0\r\n");
        TForm1& f = fx.create();
        ASSERT_TRUE(f.statusServer());
        // Port 0 lets the system pick a free port, so only the start of the URL can be checked;
        // the request then uses the port the URL reports.
        EXPECT_TRUE(f.StatusPageUrl().startsWith("http://127.0.0.1:")) << f.StatusPageUrl().toStdString();
        EXPECT_EQ(HttpGet(PortOf(f.StatusPageUrl()), "/status.json").status, 200);
    }
    {
        // The command line goes before the settings file.
        FormFixture fx(Start(),
                       [](Environment& env) { env.statusAddress = ParseStatusAddress("127.0.0.1:0"); });
        // Had the file won over the command line, this value would leave the window without a
        // server.
        WriteAll(fx.root() + "pelorus.ini", "[Web]\r\nStatus=nonsense\r\n");
        TForm1& f = fx.create();
        EXPECT_TRUE(f.statusServer());
    }
    {
        // A setting that is no address: no page, a line in pelorus.log, and detection as ever.
        FormFixture fx(Start());
        WriteAll(fx.root() + "pelorus.ini", "[Web]\r\nStatus=localhost:80\r\n");
        TForm1& f = fx.create();
        EXPECT_FALSE(f.statusServer());
        EXPECT_TRUE(f.StatusPageError().contains("localhost:80"));
        EXPECT_TRUE(ReadAll(fx.root() + "pelorus.log").contains("starting the status page"));
        EXPECT_EQ(f.station().FailedStartupStep(), 0);
        EXPECT_TRUE(f.station().DetectionWanted());
    }
}

TEST(WindowStatusPage, AnAddressInUseLeavesDetectionAsItIs)
{
    FormFixture first(Start(),
                      [](Environment& env) { env.statusAddress = ParseStatusAddress("127.0.0.1:0"); });
    TForm1& a = first.create();
    // The first window stays in scope to the end of the test, so its port is still held when the
    // second one tries to listen on it.
    const quint16 taken = PortOf(a.StatusPageUrl());
    FormFixture second(Start(), [&](Environment& env) {
        env.statusAddress = StatusAddress{QHostAddress(QHostAddress::LocalHost), taken};
    });
    TForm1& b = second.create();
    EXPECT_FALSE(b.statusServer());
    EXPECT_FALSE(b.StatusPageError().isEmpty());
    EXPECT_TRUE(b.station().DetectionWanted());
}

TEST(WindowStatusPage, TellsTheRunFromItsObjectsAndItsViews)
{
    FormFixture fx(Start());
    // Today's file as an earlier run of the day left it: 25 detections and a damaged line.
    QByteArray daily = DetectionHeaderLine().toLatin1() + "\r\n";
    // Starts run from 06:00:07 to 06:24:07, one a minute, and each value grows with i so that a
    // row can be told from its neighbours.
    for (int i = 0; i < 25; ++i)
        daily += DetectionLine(EncodeDateTime(2024, 3, 5, 6, i, 7), 1.02 * (i + 1), 700 + i, 10 + 0.5 * i, 20)
                     .toLatin1() +
                 "\r\n";
    daily += "garbled\r\n";
    QDir().mkpath(fx.root() + "data");
    WriteAll(fx.root() + "data/20240305.dat", daily);
    TForm1& f = fx.create();

    StatusSnapshot s = f.StatusNow();
    EXPECT_EQ(s.state, DetectionState::Running);
    EXPECT_EQ(s.utcNow, "2024-03-05 07:15:00");
    EXPECT_EQ(s.day, "2024-03-05");
    EXPECT_EQ(s.hourlyCounts[6], 25);
    EXPECT_EQ(s.bandLowHz, 600);
    EXPECT_EQ(s.bandHighHz, 800);
    EXPECT_FALSE(s.inputName.isEmpty());
    // The list keeps the latest detections in file order: the front is i = 5 and the back is i =
    // 24, while the hourly count above still covers all 25.
    ASSERT_EQ(s.detections.size(), size_t(StatusDetectionCount));
    EXPECT_EQ(s.detections.front().start, "2024-03-05 06:05:07");
    EXPECT_EQ(s.detections.back().start, "2024-03-05 06:24:07");
    // The last row has i = 24: 1.02 * 25 = 25.5 s, 700 + 24 = 724 Hz and 10 + 0.5 * 24 = 22 dB.
    EXPECT_DOUBLE_EQ(s.detections.back().durationSeconds, 25.5);
    EXPECT_DOUBLE_EQ(s.detections.back().peakFrequencyHz, 724.0);
    EXPECT_DOUBLE_EQ(s.detections.back().signalToNoiseDb, 22.0);
    EXPECT_DOUBLE_EQ(s.detections.back().peakWidthHz, 20.0);
    EXPECT_TRUE(s.logLines.join('\n').contains("line 27 skipped")) << s.logLines.join('\n').toStdString();

    EXPECT_EQ(f.StatusPictureNow(StatusPicture::Spectrogram).size(), QSize(587, 300));
    EXPECT_EQ(f.StatusPictureNow(StatusPicture::HourlyChart).size(), f.Chart5->size());
    EXPECT_EQ(f.StatusPictureNow(StatusPicture::FrequencyChart).size(), f.Chart2->size());

    // The watchdog restarting a silent capture, then "Stop".
    f.station().Timer5Timer();
    // The state stays at Retrying until a buffer arrives; delivering one is what brings it back to
    // Running.
    EXPECT_EQ(f.StatusNow().state, DetectionState::Retrying);
    EXPECT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(f.StatusNow().state, DetectionState::Running);
    f.Action_StopClick();
    EXPECT_EQ(f.StatusNow().state, DetectionState::Stopped);
}

} // namespace
