/*
 * Checks what a station start-up does to its files on disk: four .dat files in the data folder and
 * debug.csv beside that folder. A test builds a FormFixture with a fixed start time, plants files
 * under its root where the case needs them, and then calls create(), which runs the start-up, so
 * whatever start-up should find has to be planted first. Contents are read back and compared as
 * whole byte strings, which catches a changed line end as well as a lost row. The later tests put
 * the hourly file out of reach, by permissions, a folder of the same name or a child process's
 * lock, and check the message or the wait.
 */
#include "FileAccessHelpers.h"
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "platform/TextFile.h"
#include "recording/DataFileFormats.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {

// A function, not a constant: the calendar's own constants may not be initialised yet while
// this file's constants are.
TDateTime Start()
{
    // The expected names follow from this date: 2024.dat for the year, 202403.dat for the month,
    // 20240305.dat for the day. Changing it means changing those literals too.
    return EncodeDateTime(2024, 3, 5, 7, 15);
}
// Spelled out here, CR LF included, so that a change to a column title in the program makes the
// comparisons fail.
const QByteArray DetectionHeader =
    "Detection Start\tDetection Duration [s]\tPeak Frequency [Hz]\tPeak S/N [dB]\tPeak Width [Hz]\r\n";
const QByteArray HourlyHeader = "Date\tHour\tMeteors\r\n";

// Takes the wording from the program's own DebugHeaderLine, so the tests pin that debug.csv holds
// this one line and its line end, not which columns it names.
QByteArray DebugHeader()
{
    return DebugHeaderLine().toLatin1() + "\r\n";
}

// The order matters: the second-start test pairs these names by index with its contents array, the
// hourly file last.
const char* const DataFiles[] = {"data/2024.dat", "data/202403.dat", "data/20240305.dat", "data/Hourly.dat"};

TEST(DataFiles, FirstStartCreatesTheFilesWithTheirHeadersOnly)
{
    FormFixture fx(Start());
    TForm1& f = fx.create();
    ASSERT_EQ(f.station().FailedStartupStep(), 0) << f.station().FailedStartupMessage().toStdString();
    EXPECT_EQ(f.station().files().YearlyFileName(), fx.root() + "data/2024.dat");
    EXPECT_EQ(f.station().files().MonthlyFileName(), fx.root() + "data/202403.dat");
    EXPECT_EQ(f.station().files().DailyFileName(), fx.root() + "data/20240305.dat");
    EXPECT_EQ(f.station().files().HourlyFileName(), fx.root() + "data/Hourly.dat");
    EXPECT_EQ(f.station().files().DebugFilename(), fx.root() + "debug.csv");
    for (const char* name : {"data/2024.dat", "data/202403.dat", "data/20240305.dat"})
        EXPECT_EQ(ReadAll(fx.root() + name), DetectionHeader) << name;
    EXPECT_EQ(ReadAll(fx.root() + "data/Hourly.dat"), HourlyHeader);
    EXPECT_EQ(ReadAll(fx.root() + "debug.csv"), DebugHeader());
    EXPECT_EQ(QDir(fx.root() + "data").entryList({"*.dat"}, QDir::Files).size(), 4);
    // Nothing stays open, and the bound objects reach their files without naming them again.
    EXPECT_FALSE(f.station().files().AnyFileOpen());
    // Traced through: "2024", "03", "05", hour "07" and count 3 become the row "2024-03-05", tab,
    // "07", tab, "  3", the count padded to three characters.
    StationTestPeer::files(f.station())
        .AppendHourlyLine(HourlyLine(f.station().period().CurrentYearStr(),
                                     f.station().period().CurrentMonthStr(),
                                     f.station().period().CurrentDayStr(), "07", 3));
    EXPECT_FALSE(f.station().files().AnyFileOpen());
    EXPECT_EQ(ReadAll(f.station().files().HourlyFileName()), HourlyHeader + "2024-03-05\t07\t  3\r\n");
}

TEST(DataFiles, SecondStartKeepsTheDataFilesAndRenewsTheDebugLog)
{
    FormFixture fx(Start());
    QDir().mkdir(fx.root() + "data");
    const QByteArray detection = DetectionHeader + "2024-03-05 06:59:58\t  3.07\t700.5\t 12.3\t21.0\r\n";
    // A line without its line end, as a crash could leave it, must stay exactly as it is.
    const QByteArray contents[] = {detection, detection + "2024-03-05 07:01", detection,
                                   HourlyHeader + "2024-03-05\t06\t  1\r\n"};
    for (int i = 0; i < 4; ++i)
        WriteAll(fx.root() + DataFiles[i], contents[i]);
    // The extra row is what tells the outcomes apart: a start-up that kept the log or appended to
    // it would leave "left over" in the file.
    WriteAll(fx.root() + "debug.csv", DebugHeader() + "2024-03-05 07:00:01\tleft over\r\n");
    TForm1& f = fx.create();
    ASSERT_EQ(f.station().FailedStartupStep(), 0) << f.station().FailedStartupMessage().toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadAll(fx.root() + DataFiles[i]), contents[i]) << DataFiles[i];
    EXPECT_EQ(ReadAll(fx.root() + "debug.csv"), DebugHeader());
}

TEST(DataFiles, ADetectionFileThatCannotBeCreatedEndsTheStartUp)
{
    FormFixture fx(Start());
    // A file where the data folder should be: nothing can be created inside it, for root too.
    WriteAll(fx.root() + "data", "not a folder");
    TForm1& f = fx.create();
    // Step 0 means that start-up succeeded; create() still returns the form after a failure, so
    // the step and message can be read from it.
    EXPECT_EQ(f.station().FailedStartupStep(), 8);
    EXPECT_TRUE(f.station().FailedStartupMessage().contains("2024.dat"))
        << f.station().FailedStartupMessage().toStdString();
    EXPECT_EQ(ReadAll(fx.root() + "debug.csv"), DebugHeader()) << "the debug log comes first";
}

// Counts by exact text and visibility, because findChildren also returns hidden boxes and boxes
// with other messages.
QStringList OpenProbeMessages(TForm1& f)
{
    QStringList texts;
    for (QMessageBox* box : f.findChildren<QMessageBox*>())
        if (box->isVisible() && box->text() == "Impossible to open Hourly.dat.")
            texts << box->text();
    return texts;
}

TEST(DataFiles, ReadOnlyHourlyFileGivesTheMessageOnceAndStartUpGoesOn)
{
    // With headless off the warning becomes a message box; the test after this one leaves the
    // fixture's default and finds the text on stderr.
    FormFixture fx(Start(), [](Environment& e) { e.headless = false; });
    OpenFolderToEveryone(fx.root());
    QDir().mkdir(fx.root() + "data");
    OpenFolderToEveryone(fx.root() + "data");
    WriteAll(fx.root() + "data/Hourly.dat", HourlyHeader);
    // Mode 0444 does not stop root from writing, so the start-up below has to run as an ordinary
    // user for the file to be read-only at all.
    SetMode(fx.root() + "data/Hourly.dat", 0444);
    {
        // Lives until the end of this block; the folders were opened to everyone beforehand
        // because start-up still creates its other files in them.
        AsOrdinaryUser user;
        if (!user.ok())
            GTEST_SKIP() << "running as root and unable to act as an ordinary user";
        TForm1& f = fx.create();
        EXPECT_EQ(f.station().FailedStartupStep(), 0) << "the hourly file is not needed to start";
        ASSERT_TRUE(f.OpenMessage(StationWarning::HourlyFile));
        EXPECT_FALSE(f.OpenMessage(StationWarning::HourlyFile)->isModal());
        EXPECT_EQ(OpenProbeMessages(f).size(), 1);
        f.station().ProbeHourlyFileAccess(); // the hour rollover probes again while the box is open
        EXPECT_EQ(OpenProbeMessages(f).size(), 1);
    }
    EXPECT_EQ(ReadAll(fx.root() + "data/Hourly.dat"), HourlyHeader);
    EXPECT_TRUE(ReadAll(fx.root() + "pelorus.log").contains("Impossible to open Hourly.dat."));
}

TEST(DataFiles, ProbeMessageWithoutWindowGoesToTheTerminal)
{
    FormFixture fx(Start());
    TForm1& f = fx.create();
    // A folder in the place of the file cannot be opened for writing, for root too.
    ASSERT_TRUE(QFile::remove(f.station().files().HourlyFileName()));
    ASSERT_TRUE(QDir().mkdir(f.station().files().HourlyFileName()));
    // Capturing begins after create(), so the text found can only come from the probe and not from
    // start-up.
    testing::internal::CaptureStderr();
    f.station().ProbeHourlyFileAccess();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Impossible to open Hourly.dat."), std::string::npos) << err;
    EXPECT_FALSE(f.OpenMessage(StationWarning::HourlyFile));
}

TEST(DataFiles, HourlyFileLockedByAnotherProgramIsWaitedFor)
{
    FormFixture fx(Start());
    QDir().mkdir(fx.root() + "data");
    const QString hourly = fx.root() + "data/Hourly.dat";
    const QString released = fx.root() + "released";
    WriteAll(hourly, HourlyHeader);
    LockedByChild other(hourly, LockedByChild::Exclusive, 1.0, released);
    // The lock must be in place before create(); otherwise start-up could pass without meeting it
    // and the test would prove nothing.
    ASSERT_TRUE(other.holding());
    TForm1& f = fx.create();
    // The other program marks the moment just before it lets go; a start-up that had not
    // waited would find no mark.
    EXPECT_TRUE(QFile::exists(released));
    EXPECT_EQ(f.station().FailedStartupStep(), 0);
    EXPECT_FALSE(f.station().IsFileInUse(hourly));
    EXPECT_FALSE(ReadAll(fx.root() + "pelorus.log").contains("Impossible"));
    EXPECT_EQ(ReadAll(hourly), HourlyHeader);
    EXPECT_TRUE(other.waitUntilReleased());
}

TEST(DataFiles, InUseMeansHeldExclusivelyByAnother)
{
    FormFixture fx(Start());
    TForm1& f = fx.create();
    const QString file = f.station().files().HourlyFileName();
    EXPECT_FALSE(f.station().IsFileInUse(fx.root() + "data/absent.dat"));
    EXPECT_FALSE(f.station().IsFileInUse(file));
    {
        // The block ends the reader's life before the writer asks for its exclusive lock, which a
        // shared lock still held would refuse.
        LockedByChild reader(file, LockedByChild::Shared, 30);
        ASSERT_TRUE(reader.holding());
        EXPECT_FALSE(f.station().IsFileInUse(file)) << "a reader's shared lock keeps nobody out";
    }
    LockedByChild writer(file, LockedByChild::Exclusive, 30);
    ASSERT_TRUE(writer.holding());
    EXPECT_TRUE(f.station().IsFileInUse(file));
    // The wait gives up at its bound and returns without a word.
    f.station().WaitForFileAccess(file, 200);
    // Still in use after the wait, so the call came back because its bound ran out and not because
    // the lock was released.
    EXPECT_TRUE(f.station().IsFileInUse(file));
}

} // namespace
