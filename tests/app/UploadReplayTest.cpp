// The hourly upload as an observer runs it: a headless replay with the upload switched on, an
// account on a local FTP server and the password in its owner-only file.
#include "FtpTestServer.h"
#include "Recording.h"
#include "TestSupport.h"
#include "platform/CredentialStore.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

struct ReplayStation {
    QTemporaryDir dir;
    QString root = dir.path() + "/station";
    QString wav = dir.path() + "/rec.wav";

    ReplayStation(const QString& host, double seconds)
    {
        SynthRecording r;
        r.seconds = seconds;
        for (double t = 30; t < seconds; t += 400)
            r.echoes.push_back({t, 0.8, 700.0, 12000});
        EXPECT_TRUE(WriteRecording(wav, r));
        QDir().mkpath(root + "/data");
        WriteAll(root + "/pelorus.ini",
                 QStringLiteral("[RMOB]\r\nSendDataToRMOB=True\r\nFirst_Name=Ann\r\nName=Lee\r\n"
                                "[FTP]\r\nHost=%1\r\nUser=%2\r\n")
                     .arg(host, FtpTestServer::User)
                     .toUtf8());
        // Written as the program writes it, private to its owner.
        EXPECT_EQ(WriteSecretFile(root + "/pelorus.secret", FtpTestServer::Password), QString());
    }
    ProgramRun run(const char* start)
    {
        return RunPelorus(
            {"--headless", "--root", root, "--replay", wav, "--start", start, "--speed", "max"});
    }
    // Every file the program left, but the password's own.
    QStringList writtenFiles() const
    {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith("/pelorus.secret"))
                files << path;
        }
        return files;
    }
};

} // namespace

// Two hour turns, the first closing January, the second an hour of February: four transfers,
// each file as the bulletin folder holds it, and the password in no file the program wrote.
TEST(UploadReplay, TwoHourTurnsDeliverTwoReportsAndTwoPictures)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ReplayStation s(server.host(), 3720); // 23:59 to 01:01
    const ProgramRun run = s.run("2024-01-31T23:59:00Z");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    const QStringList sent = QDir(server.archive()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(sent, QStringList({"1_Lee_012024rmob.TXT", "2_Lee_012024.jpg", "3_Lee_022024rmob.TXT",
                                 "4_Lee_022024.jpg"}));
    for (const QString& name : sent) {
        const QByteArray bytes = ReadAll(server.archive() + "/" + name);
        EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
        EXPECT_EQ(bytes, ReadAll(s.root + "/RMOB/" + name.mid(2))) << name.toStdString();
    }
    const QStringList written = s.writtenFiles();
    EXPECT_GT(written.size(), 10);
    for (const QString& path : written)
        EXPECT_FALSE(ReadAll(path).contains(FtpTestServer::Password)) << path.toStdString();
    EXPECT_FALSE(run.err.contains(FtpTestServer::Password));
}

// A server that takes the connection and never says a word: each of the turn's two transfers
// gives up after the 15 s allowed for connecting, the replay runs to its end, and both
// failures are in the log.
TEST(UploadReplay, AServerThatNeverAnswersCostsNoMoreThanTheLimits)
{
    FtpTestServer server(FtpTestServer::Kind::NeverGreets);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ReplayStation s(server.host(), 150); // 07:59 to 08:01:30
    QElapsedTimer t;
    t.start();
    const ProgramRun run = s.run("2024-03-05T07:59:00Z");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_LT(t.elapsed(), 2 * 15000 + 20000);
    EXPECT_TRUE(run.err.contains("replay of rec.wav done")) << run.err.toStdString();
    EXPECT_TRUE(ReadAll(s.root + "/data/Hourly.dat").contains("2024-03-05\t07\t"));
    const QByteArray log = ReadAll(s.root + "/pelorus.log");
    EXPECT_TRUE(log.contains("uploading Lee_032024rmob.TXT\tFTP connect")) << log.toStdString();
    EXPECT_TRUE(log.contains("uploading Lee_032024.jpg\tFTP connect")) << log.toStdString();
    EXPECT_FALSE(log.contains(FtpTestServer::Password));
}
