// The program as an unattended station runs it: one instance per root folder, and simulated
// time that runs days of the receiver in minutes and stops where it is told.
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList FilesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST(Station, ASecondInstanceOnTheSameRootIsRefusedAndWritesNothing)
{
    QTemporaryDir dir;
    // The running station's lock, held by this process for the test's length.
    QLockFile running(dir.path() + "/pelorus.lock");
    ASSERT_TRUE(running.tryLock(0));
    const ProgramRun second = RunPelorus({"--headless", "--demo", "--root", dir.path()}, 60000);
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains("already using the root folder")) << second.err.toStdString();
    EXPECT_EQ(FilesUnder(dir.path()), QStringList{"pelorus.lock"});
}

TEST(Station, ALockLeftByACrashedInstanceDoesNotBlock)
{
    QTemporaryDir dir;
    // A process that has ended, as a crashed station has: its number names no living process.
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished(10000));
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    WriteAll(dir.path() + "/pelorus.lock",
             QByteArray::number(deadPid) + "\npelorus\n" + QHostInfo::localHostName().toUtf8() + "\n");
    const ProgramRun run =
        RunPelorus({"--headless", "--demo", "--root", dir.path(), "--start", "2025-03-01T10:00:00Z",
                    "--speed", "max", "--until", "2025-03-01T10:01:00Z"},
                   120000);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/data/20250301.dat"));
}

TEST(Station, ADemonstrationOnSimulatedTimeCrossesAMonthAndEndsWhereItIsTold)
{
    QTemporaryDir dir;
    const ProgramRun run =
        RunPelorus({"--headless", "--demo", "--root", dir.path(), "--start", "2025-01-31T23:57:00Z",
                    "--speed", "max", "--until", "2025-02-01T00:03:00Z"},
                   120000);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.err.trimmed().split('\n');
    EXPECT_TRUE(lines.last().startsWith("pelorus: demonstration ended at 2025-02-01 00:03:00 UTC: "))
        << run.err.toStdString();
    EXPECT_TRUE(lines.last().contains(" from 2025-01-31 23:57:00 to 2025-02-01 00:03:0"))
        << run.err.toStdString();
    for (const char* f :
         {"data/2025.dat", "data/202501.dat", "data/20250131.dat", "data/202502.dat", "data/20250201.dat"})
        EXPECT_TRUE(QFileInfo::exists(dir.path() + "/" + f)) << f;
    // The one hour that ended, on the simulated clock's day.
    const QByteArray hourly = ReadAll(dir.path() + "/data/Hourly.dat");
    EXPECT_TRUE(hourly.startsWith("Date\tHour\tMeteors\r\n2025-01-31\t23\t")) << hourly.toStdString();
    EXPECT_EQ(hourly.count("\r\n"), 2) << hourly.toStdString();
}

// A second run over an earlier period on the same root (a clock set wrong, then right) counts
// each hour once: the first line of an hour stands, and the log says why the second is missing.
TEST(Station, ASecondRunOverAnEarlierHourLeavesNoHourTwice)
{
    QTemporaryDir dir;
    for (const auto& [start, until] : {std::pair{"2025-03-01T05:40:00Z", "2025-03-01T07:00:30Z"},
                                       std::pair{"2025-03-01T05:55:00Z", "2025-03-01T06:00:30Z"}}) {
        const ProgramRun run = RunPelorus(
            {"--headless", "--demo", "--root", dir.path(), "--start", start, "--speed", "max", "--until", until},
            120000);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }
    const QList<QByteArray> hourly = ReadAll(dir.path() + "/data/Hourly.dat").split('\n');
    ASSERT_EQ(hourly.size(), 4) << ReadAll(dir.path() + "/data/Hourly.dat").toStdString();
    EXPECT_TRUE(hourly[1].startsWith("2025-03-01\t05\t"));
    EXPECT_TRUE(hourly[2].startsWith("2025-03-01\t06\t"));
    const QByteArray log = ReadAll(dir.path() + "/pelorus.log");
    EXPECT_TRUE(log.contains("it already holds the hour 2025-03-01 05; its first line is kept and \"2025-03-01 05 "))
        << log.toStdString();
}

} // namespace
