// The program as an unattended station runs it: one instance per root folder, and simulated
// time that runs days of the receiver in minutes and stops where it is told.
#include "FtpTestServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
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
        const ProgramRun run = RunPelorus({"--headless", "--demo", "--root", dir.path(), "--start", start,
                                           "--speed", "max", "--until", until},
                                          120000);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }
    const QList<QByteArray> hourly = ReadAll(dir.path() + "/data/Hourly.dat").split('\n');
    ASSERT_EQ(hourly.size(), 4) << ReadAll(dir.path() + "/data/Hourly.dat").toStdString();
    EXPECT_TRUE(hourly[1].startsWith("2025-03-01\t05\t"));
    EXPECT_TRUE(hourly[2].startsWith("2025-03-01\t06\t"));
    const QByteArray log = ReadAll(dir.path() + "/pelorus.log");
    EXPECT_TRUE(
        log.contains("it already holds the hour 2025-03-01 05; its first line is kept and \"2025-03-01 05 "))
        << log.toStdString();
}

// Waits, bounded, until `done` holds while the program runs; false when it ended or time ran out.
bool WaitWhileRunning(QProcess& p, const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (p.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
            return false;
        p.waitForFinished(50);
    }
    return true;
}

// Every line of the data files whole: each ends with CR LF, and each detection line has its five
// fields.
void ExpectWholeLines(const QString& dataDir)
{
    for (const QString& name : QDir(dataDir).entryList({"*.dat"}, QDir::Files)) {
        const QByteArray bytes = ReadAll(dataDir + "/" + name);
        EXPECT_TRUE(bytes.endsWith("\r\n")) << name.toStdString();
        if (name == "Hourly.dat")
            continue;
        for (const QByteArray& line : bytes.split('\n').mid(1))
            if (!line.isEmpty()) {
                EXPECT_EQ(line.count('\t'), 4) << name.toStdString() << ": " << line.toStdString();
            }
    }
}

// A stop signal, as a service manager, a terminal or a closed session sends it, ends a running
// station as "Exit" does: at once, with status 0, its lines whole and its lock gone.
TEST(Station, AStopSignalEndsTheStationAsExitDoes)
{
    for (const auto& [number, name] :
         {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
        QTemporaryDir dir;
        QProcess station;
        station.start(PELORUS_BINARY, {"--headless", "--demo", "--root", dir.path(), "--start",
                                       "2025-03-01T05:40:00Z", "--speed", "max"});
        ASSERT_TRUE(station.waitForStarted(10000));
        const QString daily = dir.path() + "/data/20250301.dat";
        // Signalled while it writes detection lines as fast as it can.
        ASSERT_TRUE(WaitWhileRunning(
            station, [&] { return ReadAll(daily).count('\n') >= 4; }, 120000))
            << name << ": " << station.readAllStandardError().toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.path() + "/pelorus.lock")) << name;
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(station.processId()), number), 0);
        ASSERT_TRUE(station.waitForFinished(10000)) << name;
        EXPECT_LT(stopping.elapsed(), 10000) << name;
        EXPECT_EQ(station.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(station.exitCode(), 0) << name;
        const QString err = QString::fromLocal8Bit(station.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("pelorus: %1: ending as Exit does").arg(name)))
            << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pelorus.lock")) << name;
        ExpectWholeLines(dir.path() + "/data");
        // The next start on the root is not refused.
        const ProgramRun next =
            RunPelorus({"--headless", "--demo", "--root", dir.path(), "--start", "2025-03-01T08:00:00Z",
                        "--speed", "max", "--until", "2025-03-01T08:01:00Z"},
                       60000);
        EXPECT_EQ(next.status, 0) << name << ": " << next.err.toStdString();
    }
}

// Transfers that do not end hold a stopping station a few seconds only, and it says so.
TEST(Station, AStopSignalGivesQueuedTransfersAFewSecondsOnly)
{
    FtpTestServer server(FtpTestServer::Kind::StallsStore);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QTemporaryDir dir;
    WriteAll(dir.path() + "/pelorus.ini",
             QStringLiteral("[RMOB]\r\nSendDataToRMOB=True\r\nFirst_Name=Ann\r\nName=Lee\r\n"
                            "[FTP]\r\nHost=%1\r\nUser=%2\r\n")
                 .arg(server.host(), FtpTestServer::User)
                 .toUtf8());
    WriteAll(dir.path() + "/pelorus.secret", QByteArray(FtpTestServer::Password) + "\n");
    QProcess station;
    station.start(PELORUS_BINARY, {"--headless", "--demo", "--root", dir.path(), "--start",
                                   "2025-03-01T07:59:50Z", "--speed", "5"});
    ASSERT_TRUE(station.waitForStarted(10000));
    // Both files of 08:00 are queued once the picture is there; the server stalls the first.
    ASSERT_TRUE(WaitWhileRunning(
        station, [&] { return QFileInfo::exists(dir.path() + "/RMOB/Lee_032025.jpg"); }, 60000))
        << station.readAllStandardError().toStdString();
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(station.processId()), SIGTERM), 0);
    ASSERT_TRUE(station.waitForFinished(10000)) << station.readAllStandardError().toStdString();
    EXPECT_LT(stopping.elapsed(), 10000);
    EXPECT_GE(stopping.elapsed(), 4000) << "the transfers were given their seconds";
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(station.readAllStandardError());
    EXPECT_TRUE(err.contains("pelorus: SIGTERM: ending as Exit does once the ")) << err.toStdString();
    EXPECT_TRUE(err.contains("queued transfer(s) have ended, in 5 s at most")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pelorus.lock"));
    // The abandoned transfers are in the log, as every failed one is.
    const QByteArray log = ReadAll(dir.path() + "/pelorus.log");
    EXPECT_TRUE(log.contains("uploading Lee_032025rmob.TXT")) << log.toStdString();
    ExpectWholeLines(dir.path() + "/data");
}

} // namespace
