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
// happened and never holds the password.
TEST(FtpClient, FailuresEndWithinTheirLimitAndNameTheCause)
{
    enum class Server { Real, Closed, NeverGreets, StallsStore };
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
        {"wrong password", Server::Real, "Wrong-pw-4411", 0, ShortLimits(), 3000, "530"},
        {"closed port", Server::Closed, FtpTestServer::Password, 0, ShortLimits(), 1000, "onnect"},
        {"never greets", Server::NeverGreets, FtpTestServer::Password, 0, ShortLimits(), 3000, "FTP connect"},
        {"never greets, connect limit", Server::NeverGreets, FtpTestServer::Password, 0, connectOnly, 3000,
         "FTP connect"},
        // Too big for the socket buffers: the stall is seen while sending.
        {"stops reading mid-transfer", Server::StallsStore, FtpTestServer::Password, 8 << 20, ShortLimits(),
         3000, "less than 1 byte/s for 1 s"},
        // Small enough to be taken whole: the stall is the missing final reply.
        {"never confirms a store", Server::StallsStore, FtpTestServer::Password, 1000, ShortLimits(), 3500,
         "150 go ahead"},
        {"session limit", Server::StallsStore, FtpTestServer::Password, 8 << 20, totalOnly, 3500,
         "timed out"},
    };
    QTemporaryDir local;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FtpTestServer> server;
        QString host = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
        if (c.server != Server::Closed) {
            server = std::make_unique<FtpTestServer>(c.server == Server::Real ? FtpTestServer::Kind::Serve
                                                     : c.server == Server::NeverGreets
                                                         ? FtpTestServer::Kind::NeverGreets
                                                         : FtpTestServer::Kind::StallsStore);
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
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.errorHas))) << error.toStdString();
        EXPECT_FALSE(error.contains(QString::fromLatin1(c.password))) << error.toStdString();
    }
}

// A closing program need not wait out the limits of a transfer that hangs on another thread.
TEST(FtpClient, AbandonEndsAHangingCallFromAnotherThread)
{
    FtpTestServer server(FtpTestServer::Kind::NeverGreets);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    FtpClient ftp;
    SetAccount(ftp, server.host(), QString::fromLatin1(FtpTestServer::Password));
    ftp.setLimits(FtpLimits{}); // 15 s to connect
    std::thread caller([&] { EXPECT_THROW(ftp.connect(), FtpError); });
    EXPECT_TRUE(server.waitForClient(5000)); // the call is under way (the thread is joined below)
    QElapsedTimer t;
    t.start();
    ftp.abandon();
    caller.join();
    ftp.disconnect();
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_THROW(ftp.connect(), FtpError);
}

TEST(FtpClient, RefusesHostsThatAreNotOneNameAndPort)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    FtpLimits connectOnly = ShortLimits();
    connectOnly.reply = 30000ms;
    const Case cases[] = {
        {"ftp.example.org", true, "ftp.example.org", 21},
        {" 192.0.2.7:2121 ", true, "192.0.2.7", 2121},
        {"[::1]:990", true, "[::1]", 990},
        {"[2001:db8::5]", true, "[2001:db8::5]", 21},
        {"", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"user@host", false, "", 0},
        {"host/path", false, "", 0},
        {"host?x=1", false, "", 0},
        {"two words", false, "", 0},
        {"::1", false, "", 0},
    };
    for (const Case& c : cases) {
        QString host;
        int port = 0;
        EXPECT_EQ(ParseFtpHost(QString::fromLatin1(c.text), host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }

    FtpClient ftp;
    for (const char* bad : {"", "user@host"}) {
        ftp.setHost(QString::fromLatin1(bad));
        EXPECT_THROW(ftp.connect(), FtpError) << bad;
        EXPECT_FALSE(ftp.connected());
    }
}
