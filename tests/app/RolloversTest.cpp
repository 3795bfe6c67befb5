/*
 * Puts chosen times to the station's period checks and holds the files, charts and counters they
 * leave against what a turn of hour, day, month or year should bring. Turn starts the program at a
 * given time, and its passAt runs the checks alone, without audio and without moving the fixture's
 * clock. The tests of a stall or a restart set that clock themselves, and deliver a buffer first
 * where the hour has to have been reached by audio. State is carried from one pass to the next
 * within a test, so the order of the calls decides which hour is closed and with what count.
 */
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "platform/DayCharts.h"
#include "platform/ImageFiles.h"

#include <QChartView>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <gtest/gtest.h>

namespace {

// Compared byte for byte, tabs and line ends included. A file just opened for a day, month or year
// holds this line and nothing else.
const QByteArray DetectionHeader =
    "Detection Start\tDetection Duration [s]\tPeak Frequency [Hz]\tPeak S/N [dB]\tPeak Width [Hz]\r\n";
const QByteArray HourlyHeader = "Date\tHour\tMeteors\r\n";

// The program is running once the constructor is done. A test that resets the form has to call
// create() again before the next passAt, which works on the form's station.
struct Turn : FormFixture {
    explicit Turn(TDateTime start) : FormFixture(start) { create(); }
    // One pass's period checks at time t.
    void passAt(TDateTime t)
    {
        // Turns found by an earlier pass are cleared before the new time goes in, so that
        // CheckPeriods acts on this step of time alone.
        StationTestPeer::period(form->station()).ClearTurns();
        StationTestPeer::period(form->station()).SetDataDateTime(t);
        form->station().CheckPeriods();
    }
    QByteArray hourly() const { return ReadAll(root() + "data/Hourly.dat"); }
    // The path is relative to the station's root.
    bool has(const QString& rel) const { return QFile::exists(root() + rel); }
};

TEST(Rollovers, HourTurnWritesTheFinishedHourAndKeepsTheDay)
{
    Turn t(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = *t.form;
    // Two detections in hour 3, seven in the running hour 7.
    for (int k = 0; k < 2; ++k)
        StationTestPeer::recorder(f.station()).CountDetection(3);
    // Closes hour 3 before hour 7 is counted. Without it the two earlier detections would still be
    // in the running counter when the seven are added.
    StationTestPeer::recorder(f.station()).EndHour();
    for (int k = 0; k < 7; ++k)
        StationTestPeer::recorder(f.station()).CountDetection(7);
    t.passAt(EncodeDateTime(2024, 3, 5, 8, 0, 0, 900));

    // The line carries the hour that has ended, not the 08 of the pass, and the count is padded to
    // three characters.
    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-05\t07\t  7\r\n");
    EXPECT_EQ(f.station().period().CurrentHour(), 8);
    EXPECT_EQ(f.station().period().CurrentHourStr(), "08");
    EXPECT_EQ(f.station().period().CurrentDay(), 5);
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 0);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[7], 7); // counts of the day are kept
    ASSERT_EQ(f.Series6->count(), 25);
    EXPECT_EQ(f.Series6->height(7), 7);
    EXPECT_EQ(f.Series6->height(3), 2);
    // Times are in days, so 7 / 24 is seven o'clock and 1 / 48 another half hour: the bar stands
    // at 07:30, the middle of its hour.
    EXPECT_DOUBLE_EQ(f.Series6->x(7), EncodeDateTime(2024, 3, 5) + 7 / 24.0 + 1 / 48.0);
    // The charts are pictured at their on-screen sizes.
    EXPECT_EQ(LoadJpeg(t.root() + "Last_FreqChart.jpg").size(), QSize(320, 129));
    EXPECT_EQ(LoadJpeg(t.root() + "Last_BarChart.jpg").size(), QSize(315, 130));
    EXPECT_TRUE(t.has("Last_Hourly.jpg"));
    // No bitmap may be left behind in the root once the pictures are stored as JPEG.
    EXPECT_TRUE(QDir(t.root()).entryList({"*.bmp"}).isEmpty());
    EXPECT_FALSE(f.station().period().NewHour());
}

TEST(Rollovers, DayTurnOpensTheNewDayAndKeepsTheDaysCharts)
{
    Turn t(EncodeDateTime(2024, 3, 5, 23, 10));
    TForm1& f = *t.form;
    // The switches hold text as the settings file does, and the peer hands them out by reference,
    // so they can be set while the program runs.
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::DailyRatesCharts) = "True";
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::FMaxCharts) = "True";
    for (int k = 0; k < 3; ++k)
        StationTestPeer::recorder(f.station()).CountDetection(23);
    // A point of the old day, so that the empty series after the turn proves it was cleared.
    f.Series3->append(EncodeDateTime(2024, 3, 5, 23, 5), 700);
    // Midnight turns the hour and the day in a single pass. The hour's line and the charts belong
    // to 5 March, the new files and axes to 6 March.
    t.passAt(EncodeDateTime(2024, 3, 6, 0, 0, 0, 400));

    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-05\t23\t  3\r\n"); // the hour rollover ran once
    // Both pictures are named after the day that ended, though they are written when the new one
    // has begun.
    EXPECT_TRUE(t.has("images/20240305_Rate.jpg"));
    EXPECT_TRUE(t.has("images/20240305_FMax.jpg"));
    EXPECT_EQ(ReadAll(t.root() + "data/20240306.dat"), DetectionHeader);
    EXPECT_EQ(f.station().files().DailyFileName(), t.root() + "data/20240306.dat");
    // Unlike an hour turn, a day turn sets all the hourly counts back to zero.
    for (int c : f.station().recorder().DailyMeteorCountArray())
        EXPECT_EQ(c, 0);
    EXPECT_EQ(f.Series3->count(), 0);
    EXPECT_EQ(f.Series6->count(), 0);
    EXPECT_EQ(f.Chart2BottomAxis->titleText(), "2024-03-06");
    EXPECT_EQ(f.Chart5BottomAxis->titleText(), "2024-03-06");
    EXPECT_DOUBLE_EQ(f.Chart5BottomAxis->min(), EncodeDateTime(2024, 3, 6));
    EXPECT_EQ(f.station().period().CurrentDayStr(), "06");
    EXPECT_EQ(f.station().period().CurrentHourStr(), "00");
    EXPECT_FALSE(f.station().period().Newday());
}

TEST(Rollovers, MonthAndYearTurnsOpenTheirFiles)
{
    {
        Turn t(EncodeDateTime(2024, 3, 31, 23, 50));
        StationTestPeer::pictureSwitch(t.form->station(), PictureSwitch::Colorgrams) = "True";
        // One pass turns hour, day and month together, so a daily and a monthly file are both
        // opened and the hour is still written once.
        t.passAt(EncodeDateTime(2024, 4, 1, 0, 0, 1));
        // The colorgram is that of the finished month, hence 202403 beside the new 202404.dat.
        EXPECT_TRUE(t.has("images/202403_col.jpg"));
        EXPECT_EQ(ReadAll(t.root() + "data/202404.dat"), DetectionHeader);
        EXPECT_EQ(ReadAll(t.root() + "data/20240401.dat"), DetectionHeader);
        // An hour without detections gets its line too, with a count of 0.
        EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-31\t23\t  0\r\n");
        EXPECT_EQ(t.form->station().files().MonthlyFileName(), t.root() + "data/202404.dat");
        EXPECT_EQ(t.form->station().period().CurrentMonthStr(), "04");
        EXPECT_EQ(t.form->station().period().CurrentHour(), 0);
        EXPECT_EQ(t.form->Chart2BottomAxis->titleText(), "2024-04-01");
    }
    {
        Turn t(EncodeDateTime(2024, 12, 31, 23, 57));
        t.passAt(EncodeDateTime(2025, 1, 1, 0, 0, 2));
        // A year turn is a month turn and a day turn as well, so all three files must exist with
        // their header.
        for (const char* file : {"data/2025.dat", "data/202501.dat", "data/20250101.dat"})
            EXPECT_EQ(ReadAll(t.root() + file), DetectionHeader) << file;
        EXPECT_EQ(t.hourly(), HourlyHeader + "2024-12-31\t23\t  0\r\n");
        EXPECT_EQ(t.form->station().files().YearlyFileName(), t.root() + "data/2025.dat");
        EXPECT_EQ(t.form->station().period().CurrentYearStr(), "2025");
        EXPECT_EQ(t.form->station().period().CurrentHourStr(), "00");
        EXPECT_FALSE(t.form->station().period().NewYear());
        // A second pass in the new year finds nothing more to do.
        t.passAt(EncodeDateTime(2025, 1, 1, 0, 0, 3));
        EXPECT_EQ(t.hourly(), HourlyHeader + "2024-12-31\t23\t  0\r\n");
    }
}

TEST(Rollovers, ClockSetBackWritesTheHourBeingGatheredAndMovesBack)
{
    Turn t(EncodeDateTime(2024, 3, 5, 9, 5));
    for (int k = 0; k < 2; ++k)
        StationTestPeer::recorder(t.form->station()).CountDetection(9);
    // A change of hour counts as a turn in either direction. Going from 09:05 back to 08:59 closes
    // hour 9 with its two detections, and the station carries on in hour 8.
    t.passAt(EncodeDateTime(2024, 3, 5, 8, 59, 0));
    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-05\t09\t  2\r\n");
    EXPECT_EQ(t.form->station().period().CurrentHour(), 8);
}

TEST(Rollovers, AStartInALaterHourWritesNoLineForTheHoursBetween)
{
    Turn t(EncodeDateTime(2024, 3, 5, 7, 15));
    // Written while the first program runs. The second one takes the detection from this file at
    // its start, which is how it comes to be in the bars below.
    WriteAll(t.root() + "data/20240305.dat",
             DetectionHeader + "2024-03-05 07:30:00\t  3.07\t701.0\t 12.3\t21.0\r\n");
    // The program is closed at 07:40 and started again at 10:20.
    t.passAt(EncodeDateTime(2024, 3, 5, 7, 40));
    // The first program is gone before the clock moves, so it never sees the jump; the second
    // begins at 10:20 with no earlier hour to close.
    t.form.reset();
    t.clock->set(EncodeDateTime(2024, 3, 5, 10, 20));
    TForm1& f = t.create();
    t.passAt(EncodeDateTime(2024, 3, 5, 10, 20, 1));
    // Hours 7 to 9 leave no line: the pass at 07:40 was no turn, and no program was running when
    // those hours ended.
    EXPECT_EQ(t.hourly(), HourlyHeader);
    EXPECT_EQ(f.station().period().CurrentHour(), 10);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[7],
              1); // hour 7's detection stays in today's bars
    ASSERT_EQ(f.Series6->count(), 10);
    EXPECT_EQ(f.Series6->height(7), 1);

    // The audio stalls from 10:20 to 12:05: the hot restart closes hour 10, which the audio
    // reached, and writes nothing for hour 11, which it never reached.
    ASSERT_TRUE(t.deliverBuffer());
    t.clock->set(EncodeDateTime(2024, 3, 5, 12, 5));
    // The restart goes by the clock, which is why the clock is moved here and no time is passed
    // in.
    f.HotRestart();
    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-05\t10\t  0\r\n");
    t.passAt(EncodeDateTime(2024, 3, 5, 12, 5, 1));
    t.passAt(EncodeDateTime(2024, 3, 5, 13, 0, 0));
    // Hour 12 was reached by the pass at 12:05:01, so the turn at 13:00 writes it. Hour 11 stays
    // out even now.
    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-05\t10\t  0\r\n" + "2024-03-05\t12\t  0\r\n");
}

TEST(Rollovers, FailingPicturesNeverRepeatTheHourlyLine)
{
    Turn t(EncodeDateTime(2024, 3, 5, 23, 30));
    TForm1& f = *t.form;
    for (PictureSwitch sw :
         {PictureSwitch::DailyRatesCharts, PictureSwitch::FMaxCharts, PictureSwitch::Colorgrams})
        StationTestPeer::pictureSwitch(f.station(), sw) = "True";
    // Neither the images folder nor the root's pictures can be written: a file stands where the
    // folder should be, and the "Last_" pictures are folders.
    QDir(t.root() + "images").removeRecursively();
    // With a plain file under this name the folder cannot be made again, so every picture meant
    // for it fails.
    WriteAll(t.root() + "images", "not a folder");
    // A folder cannot be opened for writing as a file, so these pictures fail as well.
    for (const char* name : {"Last_FreqChart.jpg", "Last_BarChart.jpg", "Last_Hourly.jpg"})
        QDir().mkdir(t.root() + name);

    // The time leaps from 5 March 23:30 over the rest of the month. Only the hour that was being
    // gathered gets a line, not each hour skipped.
    t.passAt(EncodeDateTime(2024, 4, 1, 0, 0, 1)); // a month turn: every picture step fails
    t.passAt(EncodeDateTime(2024, 4, 1, 0, 0, 2));
    t.passAt(EncodeDateTime(2024, 4, 1, 1, 0, 0));
    // Had a failed picture left the turn undone, the pass one second later would have written 5
    // March 23 again. The second line comes from the ordinary turn at 01:00.
    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-05\t23\t  0\r\n" + "2024-04-01\t00\t  0\r\n");
    EXPECT_EQ(f.station().period().CurrentMonth(), 4);
    EXPECT_EQ(f.station().period().CurrentHour(), 1);
    const QString log = QString::fromUtf8(ReadAll(t.root() + "pelorus.log"));
    EXPECT_TRUE(log.contains("Last_FreqChart")) << log.toStdString();
    EXPECT_TRUE(log.contains("colorgram")) << log.toStdString();
}

TEST(Rollovers, AMissingHourlyFileIsNotRecreated)
{
    Turn t(EncodeDateTime(2024, 3, 5, 7, 15));
    // Removed after the start, which had created it; the turn must report the loss in the log and
    // not begin a new file in silence.
    QFile::remove(t.root() + "data/Hourly.dat");
    t.passAt(EncodeDateTime(2024, 3, 5, 8, 0, 1));
    EXPECT_FALSE(t.has("data/Hourly.dat"));
    // The hour moves on although its line could not be written, so later passes do not keep trying
    // the same turn.
    EXPECT_EQ(t.form->station().period().CurrentHour(), 8);
    EXPECT_TRUE(
        QString::fromUtf8(ReadAll(t.root() + "pelorus.log")).contains("Impossible to open Hourly.dat."));
}

TEST(Rollovers, HourlyFileEditedBetweenTurnsIsReadAsItIsAtTheNextTurn)
{
    Turn t(EncodeDateTime(2024, 3, 5, 7, 15));
    const QString hourly = t.root() + "data/Hourly.dat";
    // A reference is enough, since the form and its station live through all three turns of this
    // test.
    const Bulletin& bulletin = t.form->station().bulletin();
    StationTestPeer::recorder(t.form->station()).CountDetection(7);
    t.passAt(EncodeDateTime(2024, 3, 5, 8, 0, 1));
    // The highest count the colorgram holds; hour 7 with its one detection is the only hour so
    // far.
    EXPECT_EQ(bulletin.MaxColor(), 1);

    // Another program writes the running hour's line: the turn finds it and leaves its own out,
    // and the colorgram shows the other count.
    WriteAll(hourly, t.hourly() + "2024-03-05\t08\t 42\r\n");
    t.passAt(EncodeDateTime(2024, 3, 5, 9, 0, 1));
    // The station counted nothing in hour 8, so its own line would have said 0. The 42 already in
    // the file stands, and no second line for the hour is added.
    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-05\t07\t  1\r\n2024-03-05\t08\t 42\r\n");
    EXPECT_TRUE(ReadAll(t.root() + "pelorus.log").contains("it already holds the hour 2024-03-05 08"));
    EXPECT_EQ(bulletin.MaxColor(), 42);

    // The file replaced by hand with fewer hours: the next turn's hour is written after them,
    // and nothing of the lines gone is left in the colorgram.
    WriteAll(hourly, HourlyHeader + "2024-03-05\t07\t  9\r\n");
    StationTestPeer::recorder(t.form->station()).CountDetection(9);
    t.passAt(EncodeDateTime(2024, 3, 5, 10, 0, 1));
    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-03-05\t07\t  9\r\n2024-03-05\t09\t  1\r\n");
    // The file now holds 9 and 1. A highest count of 42 here would mean that the colorgram had
    // been added to and not read anew from the file.
    EXPECT_EQ(bulletin.MaxColor(), 9);
}

TEST(Rollovers, AHotRestartAfterAStallAcrossTheNewYearOpensTheNewFiles)
{
    Turn t(EncodeDateTime(2024, 12, 31, 23, 59, 50));
    TForm1& f = *t.form;
    f.Series3->append(EncodeDateTime(2024, 12, 31, 23, 30), 700);
    // Brings the audio into the last hour of the year. A restart writes a line only for an hour
    // the audio reached, so without this buffer the final check would find the header alone.
    ASSERT_TRUE(t.deliverBuffer());
    t.clock->set(EncodeDateTime(2025, 1, 1, 0, 0, 30)); // the audio stalled over midnight
    // No passAt follows: the restart has to open the new files and close the old hour by itself.
    f.HotRestart();
    EXPECT_EQ(f.station().files().YearlyFileName(), t.root() + "data/2025.dat");
    EXPECT_EQ(f.station().files().MonthlyFileName(), t.root() + "data/202501.dat");
    EXPECT_EQ(f.station().files().DailyFileName(), t.root() + "data/20250101.dat");
    for (const char* file : {"data/2025.dat", "data/202501.dat", "data/20250101.dat"})
        EXPECT_EQ(ReadAll(t.root() + file), DetectionHeader) << file;
    // The point at 23:30 belongs to the old year and must be gone, just as after a turn found by a
    // pass.
    EXPECT_EQ(f.Series3->count(), 0) << "today's chart shows the new day";
    EXPECT_EQ(f.Chart2BottomAxis->titleText(), "2025-01-01");
    // The restart closed the old year's last hour, which the last pass was gathering.
    EXPECT_EQ(t.hourly(), HourlyHeader + "2024-12-31\t23\t  0\r\n");
}

} // namespace
