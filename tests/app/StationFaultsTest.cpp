// A station broken on purpose while it runs, as a 24/7 station is broken in practice: each fault
// is logged, leaves the other files and the hourly lines intact, and the station recovers from it
// without a restart. The folders are small file systems the test mounts itself (it needs the
// right to mount, as root has; without it the test is skipped, and the text-file layer's own
// tests cover the same failures by other means).
#include "FileAccessHelpers.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

QStringList Lines(const QString& path)
{
    return QString::fromLatin1(ReadAll(path)).split("\r\n", Qt::SkipEmptyParts);
}

// Waits, bounded, until `done` holds or the program has ended.
bool WaitWhileRunning(QProcess& p, const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (p.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
            return false;
        p.waitForFinished(100);
    }
    return true;
}

TEST(StationFaults, AReadOnlyImagesFolderCostsOnlyItsPicturesAndIsUsedAgainWhenWritable)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    SmallMount images(root + "/images", "16m");
    if (!images.mounted())
        GTEST_SKIP() << "no right to mount a file system here";
    ASSERT_TRUE(images.readOnly(true));
    WriteAll(root + "/pelorus.ini",
             "[ImageSaveSettings]\r\nSaveSpectrograms=True\r\nSavePingImages=True\r\n"
             "SaveBurstImages=True\r\nSaveDailyRatesCharts=True\r\nSaveFmaxCharts=True\r\n"
             "SaveColorgrams=True\r\n");
    QProcess station;
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.start(PELORUS_BINARY, {"--headless", "--demo", "--root", root, "--start", "2025-03-01T09:40:00Z",
                                   "--speed", "max", "--until", "2025-03-01T12:00:30Z"});
    ASSERT_TRUE(station.waitForStarted(10000));
    // The first hour runs with the folder refusing every picture; then it takes writes again.
    const QString hourly = root + "/data/Hourly.dat";
    ASSERT_TRUE(WaitWhileRunning(
        station, [&] { return Lines(hourly).size() >= 2; }, 240000))
        << station.readAll().toStdString();
    const QStringList beforeRecovery = QDir(root + "/images").entryList(QDir::Files);
    ASSERT_TRUE(images.readOnly(false));
    ASSERT_TRUE(station.waitForFinished(240000));
    ASSERT_EQ(station.exitCode(), 0) << station.readAll().toStdString();

    EXPECT_TRUE(beforeRecovery.isEmpty()) << beforeRecovery.join(' ').toStdString();
    // Every hour has its line once, and every detection is in its three files.
    EXPECT_EQ(Lines(hourly).mid(1).size(), 3) << ReadAll(hourly).toStdString();
    EXPECT_TRUE(Lines(hourly).value(1).startsWith("2025-03-01\t09\t"));
    EXPECT_TRUE(Lines(hourly).value(3).startsWith("2025-03-01\t11\t"));
    const QStringList daily = Lines(root + "/data/20250301.dat").mid(1);
    EXPECT_FALSE(daily.isEmpty());
    EXPECT_EQ(Lines(root + "/data/202503.dat").mid(1), daily);
    EXPECT_EQ(Lines(root + "/data/2025.dat").mid(1), daily);
    // The refusals were logged, and the pictures of the later hours are there.
    const QString log = QString::fromUtf8(ReadAll(root + "/pelorus.log"));
    EXPECT_TRUE(log.contains("images/")) << log.toStdString();
    const QStringList after = QDir(root + "/images").entryList({"20250301*"}, QDir::Files);
    EXPECT_FALSE(after.isEmpty());
    EXPECT_TRUE(QFile::exists(root + "/images/20250301_Rate.jpg") || !after.filter("PLR").isEmpty())
        << after.join(' ').toStdString();
}

TEST(StationFaults, AFullDataDiskLosesNoDetectionAndNoHour)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    SmallMount data(root + "/data", "1m");
    if (!data.mounted())
        GTEST_SKIP() << "no right to mount a file system here";
    // The station ran in the night before: its detection files start with the room left in their
    // last pages down to about 30 lines, which the simulated receiver, whose echoes are random,
    // fills well within the hours the disk stays full (it makes some 90 lines over them).
    QStringList night;
    for (int i = 0; i < 60; ++i)
        night << QString("2025-03-01 %1:%2:17\t  2.05\t700.0\t 40.0\t50.0")
                     .arg(i / 15, 2, 10, QChar('0'))
                     .arg(i % 15 * 4, 2, 10, QChar('0'));
    const QByteArray header =
        "Detection Start\tDetection Duration [s]\tPeak Frequency [Hz]\tPeak S/N [dB]\tPeak Width [Hz]\r\n";
    for (const char* name : {"20250301.dat", "202503.dat", "2025.dat"})
        WriteAll(root + "/data/" + name, header + (night.join("\r\n") + "\r\n").toLatin1());
    QProcess station;
    station.start(PELORUS_BINARY, {"--headless", "--demo", "--root", root, "--start", "2025-03-01T05:40:00Z",
                                   "--speed", "max", "--until", "2025-03-01T10:00:30Z"});
    ASSERT_TRUE(station.waitForStarted(10000));
    QByteArray err;
    auto progressed = [&](const char* clock) {
        err += station.readAllStandardError();
        return err.contains(clock);
    };
    // Once the station runs, the disk fills up: nothing more fits until the filler goes, over three
    // of the busiest hours.
    ASSERT_TRUE(WaitWhileRunning(
        station, [&] { return progressed("05:50:00 UTC"); }, 240000))
        << err.toStdString();
    {
        QFile filler(root + "/data/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 1024 && filler.write(block) == block.size() && filler.flush(); ++i) {
        }
    }
    ASSERT_TRUE(WaitWhileRunning(
        station, [&] { return progressed("09:10:00 UTC"); }, 240000))
        << err.toStdString();
    QFile::remove(root + "/data/filler");
    ASSERT_TRUE(station.waitForFinished(240000));
    err += station.readAllStandardError();
    ASSERT_EQ(station.exitCode(), 0) << err.toStdString();

    // Every detection the run counted is in each of its three files, once and in order, after the
    // night's, and every hour has its line once, the one that ended while the disk was full included.
    const QStringList daily = Lines(root + "/data/20250301.dat").mid(1);
    EXPECT_EQ(Lines(root + "/data/202503.dat").mid(1), daily);
    EXPECT_EQ(Lines(root + "/data/2025.dat").mid(1), daily);
    EXPECT_EQ(daily.mid(0, night.size()), night);
    const QString summary = QString::fromLocal8Bit(err).trimmed().split('\n').last();
    EXPECT_TRUE(summary.endsWith(QString(": %1 detections").arg(daily.size() - night.size())))
        << summary.toStdString();
    const QStringList hourly = Lines(root + "/data/Hourly.dat");
    ASSERT_EQ(hourly.size(), 6) << hourly.join('|').toStdString();
    for (int h = 0; h < 5; ++h)
        EXPECT_TRUE(hourly[h + 1].startsWith(QString("2025-03-01\t%1\t").arg(5 + h, 2, 10, QChar('0'))))
            << hourly[h + 1].toStdString();
    std::set<QString> unique(daily.begin(), daily.end());
    EXPECT_EQ(unique.size(), static_cast<size_t>(daily.size()));
    EXPECT_TRUE(std::is_sorted(daily.begin(), daily.end()));
    const QString log = QString::fromUtf8(ReadAll(root + "/pelorus.log"));
    EXPECT_TRUE(log.contains("20250301.dat")) << log.toStdString();
}

// A station (re)started while its disk is full: the single-instance guard needs no room, so it
// detects from the start, keeps its lines and writes them, headers first, once there is room.
TEST(StationFaults, AStartOnAFullDiskDetectsAndWritesItsLinesOnceThereIsRoom)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/root";
    FullDisk disk(root, FullBy::FileSystem);
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    ASSERT_TRUE(disk.fill());
    QProcess station;
    station.start(PELORUS_BINARY, {"--headless", "--demo", "--root", root, "--start", "2025-04-02T05:40:00Z",
                                   "--speed", "max", "--until", "2025-04-02T07:00:30Z"});
    ASSERT_TRUE(station.waitForStarted(10000));
    QByteArray err;
    ASSERT_TRUE(WaitWhileRunning(
        station,
        [&] {
            err += station.readAllStandardError();
            return err.contains("06:10:00 UTC");
        },
        240000))
        << err.toStdString();
    // The hour that ended meanwhile has its line kept, as have the detections.
    EXPECT_TRUE(err.contains("data/Hourly.dat\tNo space left on device")) << err.toStdString();
    EXPECT_EQ(ReadAll(root + "/data/20250402.dat"), QByteArray());
    disk.makeRoom();
    ASSERT_TRUE(station.waitForFinished(240000));
    err += station.readAllStandardError();
    ASSERT_EQ(station.exitCode(), 0) << err.toStdString();

    const QStringList daily = Lines(root + "/data/20250402.dat");
    ASSERT_GT(daily.size(), 1) << err.toStdString();
    EXPECT_TRUE(daily[0].startsWith("Detection Start\t")) << daily[0].toStdString();
    EXPECT_EQ(Lines(root + "/data/202504.dat"), daily);
    EXPECT_EQ(Lines(root + "/data/2025.dat"), daily);
    const QString summary = QString::fromLocal8Bit(err).trimmed().split('\n').last();
    EXPECT_TRUE(summary.endsWith(QString(": %1 detections").arg(daily.size() - 1))) << summary.toStdString();
    const QStringList hourly = Lines(root + "/data/Hourly.dat");
    ASSERT_EQ(hourly.size(), 3) << hourly.join('|').toStdString();
    EXPECT_EQ(hourly[0], "Date\tHour\tMeteors");
    EXPECT_TRUE(hourly[1].startsWith("2025-04-02\t05\t")) << hourly[1].toStdString();
    EXPECT_TRUE(hourly[2].startsWith("2025-04-02\t06\t")) << hourly[2].toStdString();
    EXPECT_FALSE(QFile::exists(root + "/pelorus.lock"));
}

} // namespace
