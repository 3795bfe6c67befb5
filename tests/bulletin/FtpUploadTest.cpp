// The bulletin's files sent on the worker thread against real servers on 127.0.0.1, with the
// limits shortened so that a stall costs a second.
#include "bulletin/FtpUpload.h"
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "Waiting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const SystemClock TestClock;

std::shared_ptr<FtpClient> ShortLimitClient()
{
    auto ftp = std::make_shared<FtpClient>();
    FtpLimits l;
    l.connect = 1500ms;
    l.reply = 1000ms;
    l.stall = 1000ms;
    l.total = 5000ms;
    ftp->setLimits(l);
    return ftp;
}

FtpAccount AccountOf(const FtpTestServer& server)
{
    return {server.host(), QString::fromLatin1(FtpTestServer::User),
            QString::fromLatin1(FtpTestServer::Password)};
}

struct Outcome {
    QStringList failures;
    bool done = false;
};

void Watch(FtpUpload& upload, Outcome& out)
{
    upload.onFailure = [&out](const QString& file, const QString& why) { out.failures << file + ": " + why; };
}

} // namespace

// A store that fails once connected (a folder stands where the file goes) closes the session,
// and the next file logs in afresh and arrives.
TEST(FtpUpload, AFailedFileLeavesNoConnectionAndTheNextOneArrives)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(QDir(server.folder()).mkdir(QStringLiteral("X_012024rmob.TXT")));
    QTemporaryDir local;
    const QString report = local.filePath(QStringLiteral("X_012024rmob.TXT"));
    const QString picture = local.filePath(QStringLiteral("X_012024.jpg"));
    WriteAll(report, "report\r\n");
    WriteAll(picture, QByteArray(20000, '\xff'));

    auto ftp = ShortLimitClient();
    FtpUpload upload(ftp, TestClock);
    Outcome out;
    Watch(upload, out);
    upload.send(AccountOf(server), report);
    upload.send(AccountOf(server), picture);
    EXPECT_EQ(upload.pending(), 2);
    upload.whenDone([&] { out.done = true; });
    ASSERT_TRUE(WaitFor([&] { return out.done; }, 10000));

    EXPECT_EQ(upload.pending(), 0);
    ASSERT_EQ(out.failures.size(), 1) << out.failures.join('\n').toStdString();
    EXPECT_TRUE(out.failures[0].startsWith("X_012024rmob.TXT: FTP store")) << out.failures[0].toStdString();
    EXPECT_TRUE(out.failures[0].contains("550")) << out.failures[0].toStdString();
    EXPECT_FALSE(ftp->connected());
    EXPECT_EQ(ReadAll(QDir(server.folder()).filePath(QStringLiteral("X_012024.jpg"))), ReadAll(picture));
    EXPECT_EQ(upload.lastOutcome().file, "X_012024.jpg");
    EXPECT_TRUE(upload.lastOutcome().why.isEmpty());
    EXPECT_GT(upload.lastOutcome().at, 0);
}

// Without an account, or without the file, no server is asked anything.
TEST(FtpUpload, NoAccountOrNoFileSendsNothing)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QTemporaryDir local;
    const QString report = local.filePath(QStringLiteral("X_012024rmob.TXT"));
    WriteAll(report, "report\r\n");
    FtpAccount noUser = AccountOf(server);
    noUser.UserName.clear();

    FtpUpload upload(ShortLimitClient(), TestClock);
    Outcome out;
    Watch(upload, out);
    upload.send(FtpAccount{}, report);
    upload.send(noUser, report);
    upload.send(AccountOf(server), local.filePath(QStringLiteral("missing.jpg")));
    upload.whenDone([&] { out.done = true; });
    ASSERT_TRUE(WaitFor([&] { return out.done; }, 10000));
    ASSERT_EQ(out.failures.size(), 3);
    EXPECT_TRUE(out.failures[0].contains("no upload account")) << out.failures[0].toStdString();
    EXPECT_TRUE(out.failures[1].contains("no upload account")) << out.failures[1].toStdString();
    EXPECT_TRUE(out.failures[2].contains("does not exist")) << out.failures[2].toStdString();
    EXPECT_TRUE(QDir(server.folder()).entryList(QDir::Files).isEmpty());
}

// While a server stalls a store, the calling thread goes on handling its events; the failure
// arrives within the limits and holds no password.
TEST(FtpUpload, AStalledServerNeverHoldsTheCallingThread)
{
    FtpTestServer server(FtpTestServer::Kind::StallsStore);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QTemporaryDir local;
    const QString big = local.filePath(QStringLiteral("X_012024.jpg"));
    WriteAll(big, QByteArray(8 << 20, 'j'));

    FtpUpload upload(ShortLimitClient(), TestClock);
    Outcome out;
    Watch(upload, out);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QElapsedTimer t;
    t.start();
    upload.send(AccountOf(server), big);
    upload.send(AccountOf(server), big);
    upload.whenDone([&] { out.done = true; });
    EXPECT_LT(t.elapsed(), 100);
    ASSERT_TRUE(WaitFor([&] { return out.done; }, 15000));
    // Two stalls of about a second each, with the ticker running all along.
    EXPECT_GE(ticks, static_cast<int>(t.elapsed() / 50) / 2);
    ASSERT_EQ(out.failures.size(), 2);
    for (const QString& f : out.failures) {
        EXPECT_TRUE(f.contains("less than 1 byte/s")) << f.toStdString();
        EXPECT_FALSE(f.contains(FtpTestServer::Password));
    }
}

// The transfer under way is abandoned, and its failure still reported, at the end of a run.
TEST(FtpUpload, ClosingDuringAHangingTransferTakesAboutASecondAndReportsIt)
{
    FtpTestServer server(FtpTestServer::Kind::NeverGreets);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QTemporaryDir local;
    const QString report = local.filePath(QStringLiteral("X_012024rmob.TXT"));
    WriteAll(report, "report\r\n");
    auto ftp = std::make_shared<FtpClient>(); // the full 15 s to connect
    QElapsedTimer t;
    QString failure;
    {
        FtpUpload upload(ftp, TestClock);
        upload.onFailure = [&](const QString& file, const QString& why) { failure = file + ": " + why; };
        upload.send(AccountOf(server), report);
        ASSERT_TRUE(server.waitForClient(5000));
        t.start();
    }
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_TRUE(failure.startsWith("X_012024rmob.TXT: FTP connect")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("abandoned")) << failure.toStdString();
}

// A server without TLS: by default both files go and the log is told once that the password
// went in the clear, however many sessions did it; with TLS required nothing goes, each file
// says why, and the server never sees the password again.
TEST(FtpUpload, APasswordSentInTheClearIsToldOnceAndRequiredTlsSendsNoLogin)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QTemporaryDir local;
    const QString report = local.filePath(QStringLiteral("X_012024rmob.TXT"));
    const QString picture = local.filePath(QStringLiteral("X_012024.jpg"));
    WriteAll(report, "report\r\n");
    WriteAll(picture, QByteArray(2000, '\xd8'));

    FtpUpload upload(ShortLimitClient(), TestClock);
    Outcome out;
    Watch(upload, out);
    QStringList notices;
    upload.onNotice = [&](const QString& cause, const QString& what, const QString& why) {
        notices << cause + " | " + what + " | " + why;
    };
    for (int hour = 0; hour < 2; ++hour) {
        upload.send(AccountOf(server), report);
        upload.send(AccountOf(server), picture);
    }
    upload.whenDone([&] { out.done = true; });
    ASSERT_TRUE(WaitFor([&] { return out.done; }, 10000));
    EXPECT_TRUE(out.failures.isEmpty()) << out.failures.join('\n').toStdString();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("went to it unencrypted")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains("TLS=Required")) << notices[0].toStdString();

    ASSERT_TRUE(server.waitForEvents(QStringLiteral("COMMAND PASS"), 4, 5000));
    FtpAccount strict = AccountOf(server);
    strict.TlsRequired = true;
    out = {};
    upload.send(strict, report);
    upload.send(strict, picture);
    upload.whenDone([&] { out.done = true; });
    ASSERT_TRUE(WaitFor([&] { return out.done; }, 10000));
    ASSERT_EQ(out.failures.size(), 2);
    for (const QString& f : out.failures)
        EXPECT_TRUE(f.contains(": FTP connect: the server does not offer TLS")) << f.toStdString();
    EXPECT_EQ(notices.size(), 1);
    // One more file the default way: its login comes after all the strict sessions sent, and
    // is the only one since.
    out = {};
    upload.send(AccountOf(server), report);
    upload.whenDone([&] { out.done = true; });
    ASSERT_TRUE(WaitFor([&] { return out.done; }, 10000));
    EXPECT_TRUE(out.failures.isEmpty()) << out.failures.join('\n').toStdString();
    ASSERT_TRUE(server.waitForEvents(QStringLiteral("RECEIVED"), 5, 5000));
    EXPECT_EQ(server.events().count(QStringLiteral("CONNECTED")), 7);
    EXPECT_EQ(server.events().count(QStringLiteral("COMMAND PASS")), 5);
    EXPECT_EQ(server.events().count(QStringLiteral("COMMAND USER")), 5);
}

namespace {

// A month's report and picture in `dir`, as the bulletin folder holds them.
QStringList MonthFiles(const QTemporaryDir& dir, const char* month)
{
    const QStringList files{dir.filePath(QStringLiteral("X_%1rmob.TXT").arg(month)),
                            dir.filePath(QStringLiteral("X_%1.jpg").arg(month))};
    WriteAll(files[0], QByteArray("report ") + month + "\r\n");
    WriteAll(files[1], QByteArray(3000, month[1]));
    return files;
}

FtpAccount ClosedAccount()
{
    return {QStringLiteral("127.0.0.1:%1").arg(ClosedPort()), QString::fromLatin1(FtpTestServer::User),
            QString::fromLatin1(FtpTestServer::Password)};
}

void SendAndWait(FtpUpload& upload, const FtpAccount& account, const QStringList& files)
{
    bool done = false;
    for (const QString& f : files)
        upload.send(account, f);
    upload.whenDone([&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }, 15000));
}

} // namespace

// The server is down at the month turn: the ended month's final report and picture are kept,
// across a restart, and go to the server once it is back, before the new month's files.
TEST(FtpUpload, AnEndedMonthsFilesThatFailedGoFirstOnceTheServerIsBack)
{
    QTemporaryDir local;
    const QString keep = local.filePath(QStringLiteral("pelorus.unsent"));
    const QStringList january = MonthFiles(local, "012024"), february = MonthFiles(local, "022024");
    SimulatedClock clock(EncodeDateTime(2024, 2, 1, 0, 0, 5));
    {
        FtpUpload upload(ShortLimitClient(), clock);
        upload.keepUnsentIn(keep);
        Outcome out;
        Watch(upload, out);
        SendAndWait(upload, ClosedAccount(), january);
        EXPECT_EQ(out.failures.size(), 2);
        EXPECT_EQ(upload.unsentFiles(), january);
    }

    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    clock.set(EncodeDateTime(2024, 2, 1, 1, 0, 5));
    FtpUpload upload(ShortLimitClient(), clock);
    upload.keepUnsentIn(keep);
    EXPECT_EQ(upload.unsentFiles(), january);
    Outcome out;
    Watch(upload, out);
    QStringList notices;
    upload.onNotice = [&](const QString&, const QString& what, const QString& why) {
        notices << what + ": " + why;
    };
    SendAndWait(upload, AccountOf(server), february);
    EXPECT_TRUE(out.failures.isEmpty()) << out.failures.join('\n').toStdString();
    ASSERT_TRUE(server.waitForEvents(QStringLiteral("RECEIVED"), 4, 5000));
    EXPECT_EQ(server.events().filter(QStringLiteral("RECEIVED")),
              QStringList({"RECEIVED X_012024rmob.TXT", "RECEIVED X_012024.jpg", "RECEIVED X_022024rmob.TXT",
                           "RECEIVED X_022024.jpg"}));
    for (const QString& f : january + february)
        EXPECT_EQ(ReadAll(QDir(server.folder()).filePath(QFileInfo(f).fileName())), ReadAll(f));
    EXPECT_TRUE(notices.contains("uploading X_012024rmob.TXT: sent at last, 1 h after it first failed"))
        << notices.join('\n').toStdString();
    EXPECT_TRUE(upload.unsentFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(keep));
}

// Within a month a failed hour is not sent again: the next hour sends the whole month. A file of
// an ended month that has not gone within the bounded time is given up, and the log says so.
TEST(FtpUpload, AFailedHourOfTheMonthIsReplacedAndAnOldFailureGivenUp)
{
    QTemporaryDir local;
    const QString keep = local.filePath(QStringLiteral("pelorus.unsent"));
    const QStringList january = MonthFiles(local, "012024"), february = MonthFiles(local, "022024");
    SimulatedClock clock(EncodeDateTime(2024, 2, 1, 0, 0, 5));
    FtpUpload upload(ShortLimitClient(), clock);
    upload.keepUnsentIn(keep);
    QStringList notices;
    upload.onNotice = [&](const QString&, const QString& what, const QString& why) {
        notices << what + ": " + why;
    };
    SendAndWait(upload, ClosedAccount(), january);
    clock.set(EncodeDateTime(2024, 2, 1, 1, 0, 5));
    SendAndWait(upload, ClosedAccount(), february); // January tried again, and February failed too
    EXPECT_EQ(upload.unsentFiles(), january + february);

    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    clock.set(EncodeDateTime(2024, 2, 4, 1, 0, 5)); // three days and an hour after January failed
    SendAndWait(upload, AccountOf(server), february);
    ASSERT_TRUE(server.waitForEvents(QStringLiteral("RECEIVED"), 2, 5000));
    EXPECT_EQ(server.events().filter(QStringLiteral("RECEIVED")),
              QStringList({"RECEIVED X_022024rmob.TXT", "RECEIVED X_022024.jpg"}));
    EXPECT_TRUE(
        notices.contains("uploading X_012024rmob.TXT: given up: not sent within 3 days of its first failure"))
        << notices.join('\n').toStdString();
    EXPECT_TRUE(upload.unsentFiles().isEmpty());
}
