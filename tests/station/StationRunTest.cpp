// The run without any window: the station on the port of a run without a window, fed capture
// buffers by the scripted driver. What every consumer of a detection shows must agree, the data
// files keep their contract through the events that break them, and nothing is a widget.
#include "FileAccessHelpers.h"
#include "StationFixture.h"
#include "StationTestPeer.h"

#include "base/Numbers.h"
#include "recording/DataFileFormats.h"
#include "status/StationSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QByteArray DetectionHeader =
    "Detection Start\tDetection Duration [s]\tPeak Frequency [Hz]\tPeak S/N [dB]\tPeak Width [Hz]\r\n";

QStringList Lines(const QString& path)
{
    QStringList lines = QString::fromLatin1(ReadAll(path)).split("\r\n", Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst(); // the header
    return lines;
}

QString StartOf(const QString& line)
{
    return line.section(QLatin1Char('\t'), 0, 0);
}

// What each consumer of the detections of the day shows: the daily file's lines, the status
// page's list, today's hourly counts (the day's lines in "Hourly.dat" and the running hour),
// the frequency chart's points and the records the sinks were handed.
void ExpectConsumersAgree(StationFixture& fx, int expected, const char* run)
{
    const Station& s = *fx.station;
    const QStringList daily = Lines(s.files().DailyFileName());
    const StatusSnapshot page = StationSnapshot(s, QStringLiteral("test"));
    int counted = s.recorder().CurrentMeteorCounter();
    const QString day =
        s.period().CurrentYearStr() + '-' + s.period().CurrentMonthStr() + '-' + s.period().CurrentDayStr();
    for (const QString& line : Lines(s.files().HourlyFileName()))
        if (line.startsWith(day))
            counted += line.section('\t', 2, 2).trimmed().toInt();
    const QLineSeries* points = fx.views->frequencyChart().points;

    EXPECT_EQ(daily.size(), expected) << run;
    ASSERT_EQ(static_cast<int>(page.detections.size()), expected) << run;
    EXPECT_EQ(counted, expected) << run;
    ASSERT_EQ(points->count(), expected) << run;
    for (int i = 0; i < expected && i < daily.size(); ++i) {
        EXPECT_EQ(page.detections[static_cast<size_t>(i)].start, StartOf(daily[i]))
            << run << " detection " << i;
        EXPECT_EQ(DateTimeToText(points->at(i).x()), StartOf(daily[i])) << run << " detection " << i;
    }
}

struct AgreementRun {
    const char* name;
    TDateTime start;
    std::function<void(StationFixture&)> run;
    int detections;
};

TEST(StationRun, EveryConsumerOfADetectionShowsTheSame)
{
    const AgreementRun runs[] = {
        {"one echo", EncodeDateTime(2024, 3, 5, 7, 10),
         [](StationFixture& fx) {
             ASSERT_TRUE(fx.noise(8));
             ASSERT_TRUE(fx.echo());
         },
         1},
        {"two echoes across an hour turn", EncodeDateTime(2024, 3, 5, 7, 59, 20),
         [](StationFixture& fx) {
             ASSERT_TRUE(fx.noise(8));
             ASSERT_TRUE(fx.echo());
             ASSERT_TRUE(fx.noiseUntil(EncodeDateTime(2024, 3, 5, 8, 0, 5)));
             ASSERT_TRUE(fx.echo());
         },
         2},
        {"an echo ending at midnight", EncodeDateTime(2024, 3, 5, 23, 59, 30),
         [](StationFixture& fx) {
             ASSERT_TRUE(fx.noiseUntil(EncodeDateTime(2024, 3, 5, 23, 59, 52)));
             ASSERT_TRUE(fx.echo());
             ASSERT_EQ(fx.seen.detections.size(), 1u);
             ASSERT_LT(fx.seen.detections[0].start, EncodeDateTime(2024, 3, 6));
             ASSERT_GE(fx.seen.detections[0].stop, EncodeDateTime(2024, 3, 6)) << "it ends in the new day";
         },
         1},
        {"an echo during a full disk", EncodeDateTime(2024, 3, 5, 7, 10),
         [](StationFixture& fx) {
             ASSERT_TRUE(fx.noise(8));
             {
                 FileSizeLimit full(0);
                 ASSERT_TRUE(full.ok());
                 ASSERT_TRUE(fx.echo());
                 // Held back from the daily file, and shown everywhere else at once.
                 EXPECT_TRUE(Lines(fx.station->files().DailyFileName()).isEmpty());
                 EXPECT_EQ(StationSnapshot(*fx.station, "test").detections.size(), 1u);
                 EXPECT_EQ(fx.views->frequencyChart().points->count(), 1);
             }
             // The next line the file takes brings the held-back one in first.
             ASSERT_TRUE(fx.echo());
         },
         2},
    };
    for (const AgreementRun& r : runs) {
        StationFixture fx(r.start);
        fx.create();
        r.run(fx);
        ASSERT_EQ(static_cast<int>(fx.seen.detections.size()), r.detections) << r.name;
        ExpectConsumersAgree(fx, r.detections, r.name);
    }
}

// The detection files through the events that break one of them while the station runs.
struct FileEvent {
    const char* name;
    // Breaks a file before the second detection and mends it after; returns false when the
    // event cannot be made here.
    std::function<bool(StationFixture&, const std::function<void()>& secondDetection)> during;
    // The lines each file holds at the end, by detection (A, B, C); "header" where the file
    // starts with its header.
    QStringList yearly, monthly, daily;
};

TEST(StationRun, DataFilesKeepEveryLineInOrderAndOnceThroughTheirEvents)
{
    // An earlier month in the yearly file makes it the largest of the three.
    const QByteArray earlier = DetectionHeader + "2024-02-10 05:00:00\t  3.07\t700.5\t 12.3\t21.0\r\n";
    const FileEvent events[] = {
        {"the daily file deleted",
         [](StationFixture& fx, const std::function<void()>& second) {
             if (!QFile::remove(fx.station->files().DailyFileName()))
                 return false;
             second();
             return true;
         },
         {"earlier", "A", "B", "C"},
         {"A", "B", "C"},
         {"B", "C"}},
        {"one file refused (the yearly one, at its size)",
         [](StationFixture& fx, const std::function<void()>& second) {
             const DataFiles& files = fx.station->files();
             FileSizeLimit limit(QFileInfo(files.YearlyFileName()).size());
             if (!limit.ok())
                 return false;
             second();
             // Refused by the yearly file alone, and kept for it.
             EXPECT_EQ(Lines(files.YearlyFileName()).size(), 2);
             EXPECT_EQ(Lines(files.MonthlyFileName()).size(), 2);
             EXPECT_EQ(files.KeptLines(), 1);
             return true;
         },
         {"earlier", "A", "B", "C"},
         {"A", "B", "C"},
         {"A", "B", "C"}},
        {"the disk full for every file",
         [](StationFixture& fx, const std::function<void()>& second) {
             const DataFiles& files = fx.station->files();
             FileSizeLimit full(0);
             if (!full.ok())
                 return false;
             second();
             EXPECT_EQ(Lines(files.DailyFileName()).size(), 1);
             EXPECT_EQ(files.KeptLines(), 3);
             return true;
         },
         {"earlier", "A", "B", "C"},
         {"A", "B", "C"},
         {"A", "B", "C"}},
    };
    for (const FileEvent& e : events) {
        StationFixture fx(EncodeDateTime(2024, 3, 5, 7, 10));
        QDir().mkpath(fx.root() + "data");
        WriteAll(fx.root() + "data/2024.dat", earlier);
        Station& s = fx.create();
        ASSERT_TRUE(fx.noise(8));
        ASSERT_TRUE(fx.echo());                             // A
        if (!e.during(fx, [&] { ASSERT_TRUE(fx.echo()); })) // B
            GTEST_SKIP() << e.name << ": the event cannot be made here";
        ASSERT_TRUE(fx.echo()); // C
        ASSERT_EQ(fx.seen.detections.size(), 3u) << e.name;
        std::map<QString, QString> byName{{"earlier", "2024-02-10 05:00:00"}};
        for (size_t i = 0; i < 3; ++i)
            byName[QString(QChar('A' + static_cast<int>(i)))] = DateTimeToText(fx.seen.detections[i].start);
        for (const auto& [file, want] : {std::pair{s.files().YearlyFileName(), e.yearly},
                                         std::pair{s.files().MonthlyFileName(), e.monthly},
                                         std::pair{s.files().DailyFileName(), e.daily}}) {
            EXPECT_TRUE(ReadAll(file).startsWith(DetectionHeader)) << e.name << ": " << file.toStdString();
            QStringList starts;
            for (const QString& line : Lines(file))
                starts << StartOf(line);
            QStringList expected;
            for (const QString& n : want)
                expected << byName[n];
            EXPECT_EQ(starts, expected) << e.name << ": " << file.toStdString();
        }
        EXPECT_EQ(s.files().KeptLines(), 0) << e.name;
    }
}

TEST(StationRun, DigitalSilenceIsAStateOfItsOwnFromItsFirstPassToItsLast)
{
    StationFixture fx(EncodeDateTime(2024, 3, 5, 7, 10));
    fx.create();
    ASSERT_TRUE(fx.noise(8));
    const TDateTime silenceFrom = fx.clock->now();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(fx.deliverBuffer(std::vector<qint16>(4096, 0)));
    const TDateTime soundFrom = fx.clock->now();
    ASSERT_TRUE(fx.noise(8));
    std::vector<StateRecord> silence;
    for (const StateRecord& r : fx.seen.states)
        if (r.state == StationState::Silent || r.state == StationState::SoundBack)
            silence.push_back(r);
    ASSERT_EQ(silence.size(), 2u);
    EXPECT_EQ(silence[0].state, StationState::Silent);
    EXPECT_GT(silence[0].at, silenceFrom);
    // Once the time window of four buffers holds nothing else.
    EXPECT_LE(silence[0].at, silenceFrom + 4.1 * 1.024 / 86400) << "its first pass";
    EXPECT_EQ(silence[1].state, StationState::SoundBack);
    EXPECT_GT(silence[1].at, soundFrom);
}

TEST(StationRun, NothingOfARunWithoutAWindowIsAWidget)
{
    StationFixture fx(EncodeDateTime(2024, 3, 5, 7, 59, 30));
    fx.env.mixer = nullptr;
    Station& s = fx.create();
    ASSERT_TRUE(fx.noise(8));
    ASSERT_TRUE(fx.echo());
    ASSERT_FALSE(fx.seen.detections.empty());
    // Its burst picture a minute later, as for a detection of more than five passes.
    StationTestPeer::setLastBurst(s, fx.seen.detections.front());
    s.timer2()->setEnabled(true);
    ASSERT_TRUE(fx.noiseUntil(EncodeDateTime(2024, 3, 5, 8, 1, 30)));
    EXPECT_EQ(s.FailedStartupStep(), 0);
    // The pictures of the hour turn, the ping and the burst were all made, from the port.
    for (const char* picture : {"Last_FreqChart.jpg", "Last_BarChart.jpg", "Last_Hourly.jpg", "Last_Ping.jpg",
                                "Last_Zoomed_Spectrogram.jpg"})
        EXPECT_TRUE(QFile::exists(fx.root() + picture)) << picture;
    EXPECT_FALSE(fx.views->Render(StationPicture::SpectrogramGroup).isNull());
    EXPECT_TRUE(QApplication::allWidgets().isEmpty()) << QApplication::allWidgets().size() << " widgets";
}

} // namespace
