#include "base/FailureLog.h"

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

TEST(FailureLog, OneLinePerFailureAtMostOnceAMinutePerCause)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/pelorus.log";
    SimulatedClock clock(EncodeDateTime(2024, 3, 5, 7, 15, 0, 250));
    FailureLog log(clock);
    log.setFileName(path);

    EXPECT_TRUE(log.write("pass", "buffer pass", "first"));
    clock.advanceMs(59999);
    EXPECT_FALSE(log.write("pass", "buffer pass", "repeated within the minute"));
    EXPECT_TRUE(log.write("hourly-probe", "opening Hourly.dat", "another cause is written at once"));
    clock.advanceMs(1);
    EXPECT_TRUE(log.write("pass", "buffer pass", "a minute later"));

    const QList<QByteArray> lines = LinesOf(path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "2024-03-05 07:15:00.250\tbuffer pass\tfirst");
    EXPECT_EQ(lines[1], "2024-03-05 07:16:00.249\topening Hourly.dat\tanother cause is written at once");
    EXPECT_EQ(lines[2], "2024-03-05 07:16:00.250\tbuffer pass\ta minute later");
}

TEST(FailureLog, ATextWithLineBreaksOrTabsStaysOneLineOfThreeFields)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/pelorus.log";
    SimulatedClock clock(EncodeDateTime(2024, 3, 5, 7, 15));
    FailureLog log(clock);
    log.setFileName(path);
    ASSERT_TRUE(log.write("upload", "uploading\tthe report", "server said:\r\n550 denied\nbye"));
    const QList<QByteArray> lines = LinesOf(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].split('\t').size(), 3) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith("\tserver said:  550 denied bye")) << lines[0].constData();
}

} // namespace
