#include "base/FailureLog.h"

#include "base/ClockSteps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> LinesOf(const QString& path)
{
    QFile file(path);
    QList<QByteArray> lines =
        file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A log in a temporary folder on a clock the test moves.
struct LogAt {
    explicit LogAt(TDateTime start) : clock(start) { log.setFileName(path); }
    QTemporaryDir dir;
    const QString path = dir.path() + "/pelorus.log";
    SimulatedClock clock;
    FailureLog log{clock};
};

TEST(FailureLog, OneLinePerFailureAtMostOnceAMinutePerCause)
{
    LogAt at(EncodeDateTime(2024, 3, 5, 7, 15, 0, 250));
    FailureLog& log = at.log;

    EXPECT_TRUE(log.write("pass", "buffer pass", "first"));
    at.clock.advanceMs(59999);
    EXPECT_FALSE(log.write("pass", "buffer pass", "repeated within the minute"));
    EXPECT_TRUE(log.write("hourly-probe", "opening Hourly.dat", "another cause is written at once"));
    at.clock.advanceMs(1);
    EXPECT_TRUE(log.write("pass", "buffer pass", "a minute later"));

    const QList<QByteArray> lines = LinesOf(at.path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "2024-03-05 07:15:00.250\tbuffer pass\tfirst");
    EXPECT_EQ(lines[1], "2024-03-05 07:16:00.249\topening Hourly.dat\tanother cause is written at once");
    EXPECT_EQ(lines[2], "2024-03-05 07:16:00.250\tbuffer pass\ta minute later");
}

TEST(FailureLog, ATextWithLineBreaksOrTabsStaysOneLineOfThreeFields)
{
    LogAt at(EncodeDateTime(2024, 3, 5, 7, 15));
    FailureLog& log = at.log;
    const QString& path = at.path;
    ASSERT_TRUE(log.write("upload", "uploading\tthe report", "server said:\r\n550 denied\nbye"));
    const QList<QByteArray> lines = LinesOf(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].split('\t').size(), 3) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith("\tserver said:  550 denied bye")) << lines[0].constData();
}

TEST(FailureLog, ALogThatCannotBeWrittenGoesToStandardError)
{
    LogAt at(EncodeDateTime(2024, 3, 5, 7, 15));
    FailureLog& log = at.log;
    const QString& path = at.path;
    // A folder in the log's place refuses every write, as a full disk does, for root too.
    ASSERT_TRUE(QDir().mkdir(path));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(log.write("disk", "appending to 2024.dat", "No space left on device"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("2024-03-05 07:15:00.000\tappending to 2024.dat\tNo space left on device\n"),
              std::string::npos)
        << err;

    ASSERT_TRUE(QDir().rmdir(path));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(log.write("disk again", "appending to 2024.dat", "taken"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(LinesOf(path).size(), 1);
}

// The clock the pass reads, as a time correction steps it: only a step back of more than a few
// seconds is logged, once for each step, and every reading is passed on as it is.
TEST(BackwardClockSteps, AStepBackOfMoreThanAFewSecondsIsLoggedOnce)
{
    const TDateTime start = EncodeDateTime(2025, 3, 1, 9, 0);
    const double s = 1.0 / 86400.0;
    struct Reading {
        double offsetSeconds; // from 09:00
        bool logged;
    };
    const Reading readings[] = {
        {0, false},         {1.024, false},     {2.048, false}, // the ordinary passes
        {-0.5, false},                                          // a correction within the jitter
        {0.5, false},       {-3600, true},                      // an hour back: logged
        {-3598.976, false}, {-3597.952, false},                 // and then the clock goes on from there
        {-3700, true},                                          // a second step is a line of its own
    };
    LogAt at(start);
    BackwardClockSteps steps;
    qsizetype lines = 0;
    for (const Reading& r : readings) {
        at.clock.set(start + r.offsetSeconds * s);
        EXPECT_EQ(steps.Seen(start + r.offsetSeconds * s, at.log), start + r.offsetSeconds * s);
        const QList<QByteArray> now = LinesOf(at.path);
        EXPECT_EQ(now.size() - lines, r.logged ? 1 : 0) << r.offsetSeconds;
        lines = now.size();
    }
    const QList<QByteArray> logged = LinesOf(at.path);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains("\treading the clock\tthe clock stepped back 3600.5 s, from 2025-03-01 "
                                   "09:00:00 to 2025-03-01 08:00:00 UTC"))
        << logged[0].toStdString();
}

} // namespace
