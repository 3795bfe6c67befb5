// A station left running: days of the simulated receiver on simulated time, across a month
// turn, with the hourly upload on. Afterwards every detection is in all three of its files, every
// hour has exactly one line and sent one report and one picture, and the memory the program
// holds has not grown.
//
// The short form (one day across a month turn) runs with the tests. The long form, 30 days across
// a month and a year turn, is the same test with
//   PELORUS_SOAK_DAYS=30 PELORUS_SOAK_START=2025-12-15T00:00:00Z build-tests/tests/test_soak
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "platform/CredentialStore.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

QStringList DataLines(const QString& path)
{
    QStringList lines = QString::fromLatin1(ReadAll(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst(); // the header
    return lines;
}

QStringList Concatenated(const QString& folder, const QString& pattern)
{
    QStringList all;
    for (const QString& f : QDir(folder).entryList({pattern}, QDir::Files, QDir::Name))
        all += DataLines(folder + "/" + f);
    return all;
}

TEST(Soak, DaysOfTheSimulatedReceiverKeepEveryDetectionEveryHourAndFlatMemory)
{
    const int days = qEnvironmentVariableIsSet("PELORUS_SOAK_DAYS")
                         ? qEnvironmentVariableIntValue("PELORUS_SOAK_DAYS")
                         : 1;
    const QString startText = qEnvironmentVariableIsSet("PELORUS_SOAK_START")
                                  ? qEnvironmentVariable("PELORUS_SOAK_START")
                                  : QStringLiteral("2025-01-31T12:00:00Z");
    const QDateTime start = QDateTime::fromString(startText, Qt::ISODate).toUTC();
    ASSERT_TRUE(start.isValid());
    const QDateTime end = start.addDays(days);
    QTemporaryDir dir;
    // The upload is on, to an FTP server of the test's own: the station's hourly round trip.
    qputenv("PELORUS_FTP_LIFETIME", QByteArray::number(days * 1500));
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    WriteAll(dir.path() + "/pelorus.ini",
             QStringLiteral("[RMOB]\r\nSendDataToRMOB=True\r\nFirst_Name=Ann\r\nName=Lee\r\n"
                            "[FTP]\r\nHost=%1\r\nUser=%2\r\n")
                 .arg(server.host(), FtpTestServer::User)
                 .toUtf8());
    // Written as the program writes it, private to its owner.
    EXPECT_EQ(WriteSecretFile(dir.path() + "/pelorus.secret", FtpTestServer::Password), QString());
    const ProgramRun run = RunPelorus({"--headless", "--demo", "--root", dir.path(), "--start", startText,
                                       "--speed", "max", "--until", end.addSecs(30).toString(Qt::ISODate)},
                                      days * 1200000);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString data = dir.path() + "/data";

    // Every detection in the yearly, the monthly and the daily files, once, in the same order.
    const QStringList yearly = Concatenated(data, "[0-9][0-9][0-9][0-9].dat");
    const QStringList monthly = Concatenated(data, "[0-9][0-9][0-9][0-9][0-9][0-9].dat");
    const QStringList daily = Concatenated(data, "[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].dat");
    ASSERT_GT(yearly.size(), days * 24 * 5);
    EXPECT_EQ(monthly, yearly);
    EXPECT_EQ(daily, yearly);

    // Exactly one line for every hour of the run, and the hours' counts add up to the detections.
    const QStringList hourly = DataLines(data + "/Hourly.dat");
    ASSERT_EQ(hourly.size(), days * 24);
    int counted = 0;
    for (int h = 0; h < days * 24; ++h) {
        const QDateTime at = start.addSecs(3600 * h);
        const QStringList fields = hourly[h].split('\t');
        ASSERT_EQ(fields.size(), 3) << hourly[h].toStdString();
        EXPECT_EQ(fields[0], at.toString("yyyy-MM-dd"));
        EXPECT_EQ(fields[1], at.toString("HH"));
        counted += fields[2].trimmed().toInt();
    }
    // One report and one picture received for every hour.
    server.waitForEvents("RECEIVED", 2 * days * 24, 20000);
    const QStringList received = server.events().filter("RECEIVED");
    EXPECT_EQ(received.filter(QRegularExpression("rmob\\.TXT$")).size(), days * 24)
        << received.join('|').toStdString();
    EXPECT_EQ(received.filter(QRegularExpression("\\.jpg$")).size(), days * 24)
        << received.join('|').toStdString();

    // The run goes on a little past the last hour's line: what ended after that hour is in the
    // detection files but not yet counted, and what ended in its last seconds may be either.
    qsizetype surelyCounted = 0, perhapsCounted = 0;
    for (const QString& line : yearly) {
        const QStringList f = line.split('\t');
        QDateTime startedAt = QDateTime::fromString(f.value(0), "yyyy-MM-dd HH:mm:ss");
        if (!startedAt.isValid()) // exactly midnight is written as the date alone
            startedAt = QDateTime::fromString(f.value(0), "yyyy-MM-dd");
        startedAt.setTimeZone(QTimeZone::utc());
        const QDateTime endedAt =
            startedAt.addMSecs(static_cast<qint64>(1000 * f.value(1).trimmed().toDouble()));
        if (endedAt.addSecs(5) < end)
            ++surelyCounted;
        if (startedAt < end)
            ++perhapsCounted;
    }
    EXPECT_GE(counted, surelyCounted);
    EXPECT_LE(counted, perhapsCounted);

    // The resident memory at the end against its figure early in the run (after day 2 in the
    // long form, after the first quarter in the short one): what the program keeps must not
    // grow with running time.
    std::vector<std::pair<QDateTime, double>> resident;
    static const QRegularExpression progress(
        R"(^pelorus: (\d{4}-\d\d-\d\d(?: \d\d:\d\d:\d\d)?) UTC, .*, ([0-9.]+) MB resident$)");
    for (const QString& line : run.err.split('\n')) {
        const auto m = progress.match(line);
        if (!m.hasMatch())
            continue;
        QDateTime at = QDateTime::fromString(m.captured(1), "yyyy-MM-dd HH:mm:ss");
        if (!at.isValid())
            at = QDateTime::fromString(m.captured(1), "yyyy-MM-dd");
        at.setTimeZone(QTimeZone::utc());
        resident.emplace_back(at, m.captured(2).toDouble());
    }
    const QDateTime earlyMark = days > 2 ? start.addDays(2) : start.addSecs(days * 6 * 3600);
    const auto early =
        std::find_if(resident.begin(), resident.end(), [&](const auto& r) { return r.first >= earlyMark; });
    ASSERT_TRUE(early != resident.end()) << run.err.toStdString();
    const auto& last = resident.back();
    std::printf("resident memory: %.1f MB at %s, %.1f MB at %s\n", early->second,
                qPrintable(early->first.toString(Qt::ISODate)), last.second,
                qPrintable(last.first.toString(Qt::ISODate)));
    EXPECT_LE(last.second, 1.10 * early->second);
    EXPECT_LT(last.second, 150.0);
}

} // namespace
