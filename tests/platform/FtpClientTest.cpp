// The FTP client against real servers on 127.0.0.1: pyftpdlib with an account, and servers that
// never greet or stall a store. The limits are shortened so a stall costs a second, not thirty.
#include "platform/FtpClient.h"
#include "FtpTestServer.h"
#include "TestBasics.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

FtpLimits ShortLimits()
{
    FtpLimits l;
    l.connect = 1500ms;
    l.reply = 1000ms;
    l.stall = 1000ms;
    l.total = 6000ms;
    return l;
}

QByteArray RandomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(n);
    for (auto& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

void SetAccount(FtpClient& ftp, const QString& host, const QString& password)
{
    ftp.setHost(host);
    ftp.setUserName(QString::fromLatin1(FtpTestServer::User));
    ftp.setPassword(password);
    ftp.setPassive(true);
    ftp.setBinary(true);
    ftp.setLimits(ShortLimits());
}

} // namespace

TEST(FtpClient, StoresFilesByteForByteUnderTheirBareNamesAndReplacesThem)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QTemporaryDir local;
    // A report with CR LF line ends, which a text-mode transfer would alter, a picture's worth of
    // every byte value, and a name that needs quoting in an address.
    const QByteArray report = "X 01 2024\r\nline two\r\n\r\n";
    const QByteArray picture = RandomBytes(150000);
    const QList<QPair<QString, QByteArray>> files{{QStringLiteral("X_012024rmob.TXT"), report},
                                                  {QStringLiteral("X_012024.jpg"), picture},
                                                  {QStringLiteral("de la Y #1 100%.jpg"), picture.left(999)}};
    for (const auto& [name, bytes] : files)
        WriteAll(local.filePath(name), bytes);

    FtpClient ftp;
    SetAccount(ftp, server.host(), QString::fromLatin1(FtpTestServer::Password));
    EXPECT_FALSE(ftp.connected());
    ftp.connect();
    EXPECT_TRUE(ftp.connected());
    for (const auto& [name, bytes] : files)
        ftp.store(local.filePath(name), name);
    ftp.disconnect();
    EXPECT_FALSE(ftp.connected());
    // One login carried all three.
    ASSERT_TRUE(server.waitForEvents(QStringLiteral("RECEIVED"), 3, 5000));
    EXPECT_EQ(server.events().count(QStringLiteral("CONNECTED")), 1);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(ReadAll(QDir(server.folder()).filePath(name)), bytes) << name.toStdString();

    // An hour later a shorter file of the same name, in a session of its own, replaces it whole.
    WriteAll(local.filePath(files[1].first), "short");
    ftp.connect();
    ftp.store(local.filePath(files[1].first), files[1].first);
    ftp.disconnect();
    EXPECT_EQ(ReadAll(QDir(server.folder()).filePath(files[1].first)), QByteArray("short"));
    EXPECT_EQ(QDir(server.folder()).entryList(QDir::Files).size(), files.size());
}

// Each way a session goes wrong ends within its own limit, with an error that says what
// happened and holds neither the password nor the user, the host or the port, though the
// scripted server's replies echo all three but the password.
TEST(FtpClient, FailuresEndWithinTheirLimitAndNameTheCause)
{
    enum class Server { Real, Closed, NeverGreets, StallsStore, RefusesTls, RefusesStore };
    struct Case {
        const char* name;
        Server server;
        const char* password;
        qsizetype fileSize; // 0: the failure comes at connect()
        FtpLimits limits;
        qint64 withinMs;
        const char* errorHas;
    };
    FtpLimits totalOnly = ShortLimits();
    totalOnly.stall = 30000ms;
    totalOnly.reply = 30000ms;
    totalOnly.total = 2000ms;
    FtpLimits connectOnly = ShortLimits();
    connectOnly.reply = 30000ms;
    const Case cases[] = {
        {"wrong password", Server::Real, "Wrong-pw-4411", 0, ShortLimits(), 3000,
         "FTP connect: login rejected (the server's last reply code: 530)"},
        {"wrong password, echoed", Server::RefusesTls, "Wrong-pw-4411", 0, ShortLimits(), 3000,
         "FTP connect: login rejected (the server's last reply code: 530)"},
        {"closed port", Server::Closed, FtpTestServer::Password, 0, ShortLimits(), 1000,
         "FTP connect: connection refused"},
        {"never greets", Server::NeverGreets, FtpTestServer::Password, 0, ShortLimits(), 3000,
         "FTP connect: timed out"},
        {"never greets, connect limit", Server::NeverGreets, FtpTestServer::Password, 0, connectOnly, 3000,
         "FTP connect: timed out"},
        // Too big for the socket buffers: the stall is seen while sending.
        {"stops reading mid-transfer", Server::StallsStore, FtpTestServer::Password, 8 << 20, ShortLimits(),
         3000, "FTP store upload.bin: stalled: the transfer moved less than 1 byte/s for 1 s"},
        // Small enough to be taken whole: the stall is the missing final reply.
        {"never confirms a store", Server::StallsStore, FtpTestServer::Password, 1000, ShortLimits(), 3500,
         "FTP store upload.bin: timed out (the server's last reply code: 150)"},
        {"session limit", Server::StallsStore, FtpTestServer::Password, 8 << 20, totalOnly, 3500,
         "FTP store upload.bin: timed out"},
        {"store refused, echoed", Server::RefusesStore, FtpTestServer::Password, 1000, ShortLimits(), 3000,
         "FTP store upload.bin: the server refused the file (the server's last reply code: 553)"},
    };
    QTemporaryDir local;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FtpTestServer> server;
        QString host = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
        if (c.server != Server::Closed) {
            const FtpTestServer::Kind kinds[] = {
                FtpTestServer::Kind::Serve,       FtpTestServer::Kind::Serve,
                FtpTestServer::Kind::NeverGreets, FtpTestServer::Kind::StallsStore,
                FtpTestServer::Kind::RefusesTls,  FtpTestServer::Kind::RefusesStore};
            server = std::make_unique<FtpTestServer>(kinds[static_cast<int>(c.server)]);
            ASSERT_TRUE(server->ok()) << server->error().toStdString();
            host = server->host();
        }
        FtpClient ftp;
        SetAccount(ftp, host, QString::fromLatin1(c.password));
        ftp.setLimits(c.limits);
        const QString file = local.filePath(QStringLiteral("upload.bin"));
        WriteAll(file, QByteArray(c.fileSize, 'x'));

        QElapsedTimer t;
        t.start();
        QString error;
        try {
            ftp.connect();
            ASSERT_GT(c.fileSize, 0) << "connect() should have failed";
            ftp.store(file, QStringLiteral("upload.bin"));
        } catch (const FtpError& e) {
            error = e.text();
        }
        const qint64 failedAfter = t.elapsed();
        ftp.disconnect();
        EXPECT_FALSE(ftp.connected());
        EXPECT_LT(t.elapsed(), c.withinMs + 1000) << "disconnect() must not wait out a stalled server";
        EXPECT_LT(failedAfter, c.withinMs) << error.toStdString();
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.errorHas))) << error.toStdString();
        for (const QString& secret :
             {QString::fromLatin1(c.password), QString::fromLatin1(FtpTestServer::User),
              QStringLiteral("127.0.0.1"), host.section(QLatin1Char(':'), 1)})
            EXPECT_FALSE(error.contains(secret)) << error.toStdString();
    }
}

// A proxy named by the environment is never asked, however it is named: the file goes straight
// to the server, and the proxy, which would be handed the account, sees no connection at all.
TEST(FtpClient, ProxiesOfTheEnvironmentAreNeverUsed)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    CountingListener proxy;
    ASSERT_TRUE(proxy.ok());
    const QByteArray proxyUrl = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    ScopedEnvironment env({{"ftp_proxy", proxyUrl},
                           {"FTP_PROXY", proxyUrl},
                           {"all_proxy", proxyUrl},
                           {"ALL_PROXY", proxyUrl},
                           {"http_proxy", proxyUrl},
                           {"no_proxy", {}},
                           {"NO_PROXY", {}}});
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("X_012024rmob.TXT"));
    WriteAll(file, "report\r\n");

    FtpClient ftp;
    SetAccount(ftp, server.host(), QString::fromLatin1(FtpTestServer::Password));
    ftp.connect();
    ftp.store(file, QStringLiteral("X_012024rmob.TXT"));
    ftp.disconnect();
    EXPECT_EQ(ReadAll(QDir(server.folder()).filePath(QStringLiteral("X_012024rmob.TXT"))), "report\r\n");
    EXPECT_EQ(proxy.connectionsSoFar(), 0);
}

// Servers that offer no TLS, one answering AUTH with 500 (pyftpdlib without TLS), one with 502
// (as a man in the middle would): with TLS required neither is ever sent the login, and the
// error says why; by default the file goes, and the client says the password went in the clear.
TEST(FtpClient, RequiredTlsKeepsTheLoginFromServersWithoutIt)
{
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("X_012024.jpg"));
    WriteAll(file, RandomBytes(5000));
    for (const FtpTestServer::Kind kind : {FtpTestServer::Kind::Serve, FtpTestServer::Kind::RefusesTls}) {
        SCOPED_TRACE(::testing::Message() << "server kind " << static_cast<int>(kind));
        FtpTestServer server(kind);
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        FtpClient ftp;
        SetAccount(ftp, server.host(), QString::fromLatin1(FtpTestServer::Password));
        ftp.setTlsRequired(true);
        try {
            ftp.connect();
            ADD_FAILURE() << "connect() should have failed";
        } catch (const FtpError& e) {
            EXPECT_TRUE(e.text().startsWith(
                QStringLiteral("FTP connect: the server does not offer TLS, which the settings require")))
                << e.text().toStdString();
        }
        EXPECT_FALSE(ftp.connected());
        EXPECT_FALSE(ftp.passwordSentInClear());

        // The same server with TLS where offered: the second session is the only one that logs
        // in, so its commands mark the end of what the first one sent.
        ftp.setTlsRequired(false);
        ftp.connect();
        EXPECT_TRUE(ftp.passwordSentInClear());
        ftp.store(file, QStringLiteral("X_012024.jpg"));
        ftp.disconnect();
        ASSERT_TRUE(server.waitForEvents(QStringLiteral("RECEIVED"), 1, 5000));
        const QStringList commands = server.events().filter(QStringLiteral("COMMAND "));
        EXPECT_GE(commands.count(QStringLiteral("COMMAND AUTH")), 2) << commands.join(' ').toStdString();
        EXPECT_EQ(commands.count(QStringLiteral("COMMAND USER")), 1) << commands.join(' ').toStdString();
        EXPECT_EQ(commands.count(QStringLiteral("COMMAND PASS")), 1) << commands.join(' ').toStdString();
    }
}
