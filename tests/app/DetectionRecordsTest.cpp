// What a detection leaves behind: its lines in the three detection files, the counts, the chart
// point, the status text, the burst scheduling, the ping picture and the debug log.
#include "BandSpectra.h"
#include "FileAccessHelpers.h"
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "base/Numbers.h"

#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

using namespace bands;

const QByteArray Header =
    "Detection Start\tDetection Duration [s]\tPeak Frequency [Hz]\tPeak S/N [dB]\tPeak Width [Hz]\r\n";

struct RecordsTest : testing::Test {
    FormFixture fx{EncodeDateTime(2024, 3, 5, 13, 4, 50)};
    TForm1& f = fx.create();

    void Pass(const std::vector<double>& s)
    {
        fx.clock->advanceMs(1024);
        StationTestPeer::beginPass(f.station());
        StationTestPeer::stepDetector(f.station(), s);
    }
    // Noise, the echo for `echoPasses` passes, then noise again: one detection of echoPasses - 1
    // passes (the first echo pass only raises the pre-alert).
    void Echo(int echoPasses, int level = static_cast<int>(EchoLevel))
    {
        const auto noise = Floor();
        const auto echo = Tone(EchoCenter, level, EchoHalfWidth);
        Pass(noise);
        for (int i = 0; i < echoPasses; ++i)
            Pass(echo);
        Pass(noise);
    }
    QByteArray data(const char* name) const { return ReadAll(fx.root() + "data/" + name); }
    QList<QByteArray> detectionLines(const char* name) const
    {
        QList<QByteArray> lines = data(name).split('\n');
        lines.removeFirst(); // header
        lines.removeAll(QByteArray());
        return lines;
    }
};

TEST_F(RecordsTest, EndedDetectionIsWrittenCountedPlottedAndShown)
{
    Echo(4); // pre-alert, then 3 passes of detection
    const QList<QByteArray> lines = detectionLines("2024.dat");
    ASSERT_EQ(lines.size(), 1);
    const QList<QByteArray> fields = lines[0].chopped(1).split('\t');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], DateTimeToText(f.station().detector().MeteorStartDateTime2()).toLatin1());
    EXPECT_EQ(fields[0], "2024-03-05 13:04:53"); // the start pass, one after the pre-alert
    EXPECT_EQ(fields[1], "  3.07");
    EXPECT_EQ(fields[2], "697.7");
    EXPECT_TRUE(lines[0].endsWith("\r"));
    EXPECT_EQ(data("202403.dat"), data("2024.dat"));
    EXPECT_EQ(data("20240305.dat"), data("2024.dat"));

    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 1);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[13], 1);
    ASSERT_EQ(f.Series3->count(), 1);
    EXPECT_DOUBLE_EQ(f.Series3->at(0).x(), f.station().detector().MeteorStartDateTime2());
    EXPECT_TRUE(f.StatusBar1->currentMessage().startsWith("Latest detection: 2024-03-05 13:04:53->"));
    EXPECT_FALSE(f.Timer2->enabled()); // three passes: no burst picture
    EXPECT_EQ(f.station().detector().Meteorduration2(), 0);
    EXPECT_TRUE(QFile::exists(fx.root() + "Last_Ping.jpg"));
    EXPECT_FALSE(QFile::exists(fx.root() + "Last_Ping.bmp"));
    EXPECT_TRUE(QDir(fx.root() + "images").entryList(QDir::Files).isEmpty()); // ping switch off
}

TEST_F(RecordsTest, OnlyDetectionsOfMoreThanFivePassesScheduleABurstPicture)
{
    Echo(6); // 5 passes
    EXPECT_FALSE(f.Timer2->enabled());
    Echo(7); // 6 passes
    ASSERT_TRUE(f.Timer2->enabled());
    EXPECT_EQ(FixedText(f.station().LastBurst().durationSeconds, 4, 1), " 6.1");
    EXPECT_DOUBLE_EQ(f.station().LastBurst().peakFrequency, Freq(EchoCenter));
    const QString firstStart = FormatDateTime("yyy-mm-dd hh:mm:ss", f.station().LastBurst().start);
    EXPECT_EQ(firstStart,
              FormatDateTime("yyyy-mm-dd hh:mm:ss", f.station().detector().MeteorStartDateTime2()));
    EXPECT_EQ(FixedText(f.station().LastBurst().peakLevel, 4, 1), FixedText(EchoLevel, 4, 1));

    // A second long one within the minute keeps the first one's figures.
    Echo(10, 12);
    EXPECT_EQ(FormatDateTime("yyy-mm-dd hh:mm:ss", f.station().LastBurst().start), firstStart);
    EXPECT_EQ(FixedText(f.station().LastBurst().durationSeconds, 4, 1), " 6.1");
    EXPECT_EQ(detectionLines("20240305.dat").size(), 3);
}

TEST_F(RecordsTest, StatusTextReadsExactly)
{
    fx.clock->set(EncodeDateTime(2024, 3, 5, 13, 5, 3));
    StationTestPeer::period(f.station()).SetDataDateTime(f.station().GetUTCTime());
    DetectionFigures d;
    d.start = EncodeDateTime(2024, 3, 5, 13, 4, 59);
    d.stop = f.station().GetUTCTime();
    d.peakFrequency = 812.34;
    d.noise = -5.0;
    d.peakLevel = 20.43;
    d.widthMax = 21;
    d.passes = 4;
    StationTestPeer::beginPass(f.station()); // the clock's jump is no stalled capture
    StationTestPeer::recordDetectionEnd(f.station(), d);
    EXPECT_EQ(f.StatusBar1->currentMessage(),
              "Latest detection: 2024-03-05 13:04:59->2024-03-05 13:05:03;    Peaking at: 812.3 [Hz];    "
              "S/N: 25.4 [dB];    Width: 21.0 [Hz]");
    EXPECT_EQ(detectionLines("202403.dat").value(0), "2024-03-05 13:04:59\t  4.10\t812.3\t 25.4\t21.0\r");
}

TEST_F(RecordsTest, MidnightStartHasTheDateAloneAndItsPingName)
{
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::PingImages) = "True";
    fx.clock->set(EncodeDateTime(2024, 3, 4, 23, 59, 56, 928)); // the start pass lands on 00:00:00.000
    StationTestPeer::period(f.station()).SetPeriodFields(fx.clock->now());
    Echo(3);
    EXPECT_TRUE(detectionLines("2024.dat").value(0).startsWith("2024-03-05\t"));
    EXPECT_TRUE(QFile::exists(fx.root() + "images/20240305__Ping.jpg"))
        << QDir(fx.root() + "images").entryList().join(',').toStdString();
}

TEST_F(RecordsTest, RemovedMonthlyFileIsRecreatedWithItsHeader)
{
    ASSERT_TRUE(QFile::remove(fx.root() + "data/202403.dat"));
    Echo(3);
    const QByteArray monthly = data("202403.dat");
    EXPECT_TRUE(monthly.startsWith(Header));
    EXPECT_EQ(monthly.count('\n'), 2);
}

TEST_F(RecordsTest, AFailingDetectionFileLosesNothingInTheOthers)
{
    // A folder where the yearly file should be: every append to it fails, for root too.
    ASSERT_TRUE(QFile::remove(fx.root() + "data/2024.dat"));
    ASSERT_TRUE(QDir().mkdir(fx.root() + "data/2024.dat"));
    Echo(3);
    EXPECT_EQ(detectionLines("202403.dat").size(), 1);
    EXPECT_EQ(detectionLines("20240305.dat").size(), 1);
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 1);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[13], 1);
    EXPECT_EQ(f.Series3->count(), 1);
    EXPECT_TRUE(QString::fromUtf8(ReadAll(fx.root() + "pelorus.log")).contains("2024.dat"));
}

TEST_F(RecordsTest, DetectionsOfAFullDiskAreWrittenOnceItHasRoomInOrderAndOnce)
{
    Echo(3);
    const QString hourly = f.station().files().HourlyFileName();
    QStringList starts{DateTimeToText(f.station().detector().MeteorStartDateTime2())};
    {
        FileSizeLimit full(0); // no file of the program may grow
        ASSERT_TRUE(full.ok());
        for (int i = 0; i < 3; ++i) {
            Echo(3);
            starts << DateTimeToText(f.station().detector().MeteorStartDateTime2());
        }
        EXPECT_FALSE(StationTestPeer::files(f.station()).AppendHourlyLine("2024-03-05\t13\t  4"));
        EXPECT_EQ(detectionLines("2024.dat").size(), 1) << "the disk took nothing";
        EXPECT_EQ(f.station().files().KeptLines(), 3 * 3 + 1);
    }
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[13], 4) << "counted while the disk was full";
    Echo(3);
    starts << DateTimeToText(f.station().detector().MeteorStartDateTime2());
    EXPECT_TRUE(StationTestPeer::files(f.station()).AppendHourlyLine("2024-03-05\t14\t  1"));
    for (const char* name : {"2024.dat", "202403.dat", "20240305.dat"}) {
        const QList<QByteArray> lines = detectionLines(name);
        ASSERT_EQ(lines.size(), starts.size()) << name;
        for (int i = 0; i < starts.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(starts[i].toLatin1() + "\t"))
                << name << ": " << lines[i].constData();
    }
    EXPECT_TRUE(ReadAll(hourly).endsWith("2024-03-05\t13\t  4\r\n2024-03-05\t14\t  1\r\n"));
    EXPECT_EQ(f.station().files().KeptLines(), 0);
}

TEST_F(RecordsTest, LinesCutOffByAPowerFailureStayOnTheirOwn)
{
    // The last lines as a power failure left them, without their CR LF.
    const QByteArray cut = "2024-03-05 02:10:00\t  1.0";
    for (const char* name : {"2024.dat", "202403.dat", "20240305.dat"})
        WriteAll(fx.root() + "data/" + name, Header + cut);
    WriteAll(f.station().files().HourlyFileName(), "Date\tHour\tMeteors\r\n2024-03-05\t11\t  ");
    Echo(3);
    ASSERT_TRUE(StationTestPeer::files(f.station()).AppendHourlyLine("2024-03-05\t12\t  7"));
    const QByteArray start = DateTimeToText(f.station().detector().MeteorStartDateTime2()).toLatin1();
    for (const char* name : {"2024.dat", "202403.dat", "20240305.dat"}) {
        const QList<QByteArray> lines = detectionLines(name);
        ASSERT_EQ(lines.size(), 2) << name;
        EXPECT_EQ(lines[0], cut + "\r") << name;
        EXPECT_TRUE(lines[1].startsWith(start + "\t")) << name;
    }
    EXPECT_EQ(ReadAll(f.station().files().HourlyFileName()),
              "Date\tHour\tMeteors\r\n2024-03-05\t11\t  \r\n2024-03-05\t12\t  7\r\n");
}

TEST_F(RecordsTest, ARestartWhileTheDiskIsFullKeepsTheHeldBackDetectionsCounted)
{
    Echo(3);
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.ok());
        Echo(3);
        // The restoration of a hot restart, while the daily file still refuses the line.
        f.InitSNandFPeakChart();
        f.station().Read_SN_PeakFandDailyBarChartDatainDailyFile();
        EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 2);
        EXPECT_EQ(f.Series3->count(), 2);
    }
    f.InitSNandFPeakChart();
    f.station().Read_SN_PeakFandDailyBarChartDatainDailyFile();
    EXPECT_EQ(detectionLines("20240305.dat").size(), 2) << "written by the restart once the disk had room";
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 2) << "and counted once";
    EXPECT_EQ(f.Series3->count(), 2);
}

TEST_F(RecordsTest, DeletedDailyAndYearlyFilesComeBackWithTheirHeader)
{
    Echo(3);
    for (const char* name : {"2024.dat", "20240305.dat"}) {
        ASSERT_TRUE(QFile::remove(fx.root() + "data/" + name));
    }
    // The daily file is deleted and a folder stands in its place for a while: its line waits.
    ASSERT_TRUE(QDir().mkdir(fx.root() + "data/20240305.dat"));
    Echo(3);
    ASSERT_TRUE(QDir().rmdir(fx.root() + "data/20240305.dat"));
    Echo(3);
    EXPECT_TRUE(data("2024.dat").startsWith(Header));
    EXPECT_EQ(detectionLines("2024.dat").size(), 2);
    EXPECT_TRUE(data("20240305.dat").startsWith(Header));
    EXPECT_EQ(detectionLines("20240305.dat").size(), 2) << "the line it refused and the next one";
    EXPECT_EQ(detectionLines("202403.dat").size(), 3);
}

TEST_F(RecordsTest, DebugLogStopsAtItsLimitWithOneSnapshot)
{
    const auto noise = Floor();
    for (int i = 0; i < 700; ++i)
        Pass(noise);
    QList<QByteArray> lines = ReadAll(f.station().files().DebugFilename()).split('\n');
    lines.removeAll(QByteArray());
    EXPECT_EQ(lines.size(), 1 + 586);
    EXPECT_EQ(lines[1].split('\t').size(), 33);
    const QStringList csv = QDir(fx.root()).entryList({"Debug_*.csv"});
    const QStringList jpg = QDir(fx.root()).entryList({"Debug_*.jpg"});
    ASSERT_EQ(csv.size(), 1);
    ASSERT_EQ(jpg.size(), 1);
    EXPECT_EQ(QFileInfo(csv[0]).completeBaseName(), QFileInfo(jpg[0]).completeBaseName());
    EXPECT_TRUE(QDir(fx.root()).entryList({"*.bmp"}).isEmpty());
}

TEST_F(RecordsTest, AFailedDebugSnapshotIsTriedAgainAtTheNextPass)
{
    const auto noise = Floor();
    while (f.station().recorder().LineCounter() < f.station().recorder().DebugMaxLines() - 2)
        Pass(noise);
    // The picture of the pass that writes the last line cannot be saved: a folder has its name.
    const QString blocked =
        "Debug_" + FileStampOf(DateTimeToText(fx.clock->now() + 1.024 / 86400.0)) + ".jpg";
    ASSERT_TRUE(QDir(fx.root()).mkdir(blocked));
    Pass(noise);
    EXPECT_EQ(f.station().recorder().LineCounter(), f.station().recorder().DebugMaxLines() - 1)
        << "not counted: still due";
    EXPECT_TRUE(QDir(fx.root()).entryList({"Debug_*"}, QDir::Files).isEmpty()) << "no half snapshot";
    Pass(noise);
    EXPECT_EQ(f.station().recorder().LineCounter(), f.station().recorder().DebugMaxLines());
    const QStringList csv = QDir(fx.root()).entryList({"Debug_*.csv"}, QDir::Files);
    const QStringList jpg = QDir(fx.root()).entryList({"Debug_*.jpg"}, QDir::Files);
    ASSERT_EQ(csv.size(), 1);
    ASSERT_EQ(jpg.size(), 1);
    EXPECT_EQ(QFileInfo(csv[0]).completeBaseName(), QFileInfo(jpg[0]).completeBaseName());
    EXPECT_NE(jpg[0], blocked);
    EXPECT_EQ(ReadAll(f.station().files().DebugFilename()).count('\n'), 1 + 586)
        << "no line more for the retry";
    EXPECT_TRUE(QString::fromUtf8(ReadAll(fx.root() + "pelorus.log")).contains("debug snapshot"));
}

// The snapshot of the debug log on a root folder that takes no new byte: no part of one is left,
// the log says why, and the snapshot is taken once there is room.
TEST_F(RecordsTest, ALostDebugLogNeverStopsDetection)
{
    // The observer deletes the log in its first minutes: the passes still compare spectra, the
    // echo is recorded, and the log's ten minutes still end with their one snapshot.
    ASSERT_TRUE(QFile::remove(f.station().files().DebugFilename()));
    Echo(3);
    EXPECT_EQ(detectionLines("20240305.dat").size(), 1);
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 1);
    EXPECT_TRUE(QString::fromUtf8(ReadAll(fx.root() + "pelorus.log")).contains("debug.csv"));
    const auto noise = Floor();
    // Its snapshot cannot copy it: tried for a minute, then the log is closed without one.
    for (int i = 0; i < 700; ++i)
        Pass(noise);
    EXPECT_EQ(f.station().recorder().LineCounter(), f.station().recorder().DebugMaxLines());
    EXPECT_TRUE(QDir(fx.root()).entryList({"Debug_*"}, QDir::Files).isEmpty());
}

} // namespace
