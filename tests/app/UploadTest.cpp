// The upload switch, its lamp and the account window on the main window.
#include "FileAccessHelpers.h"
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "Waiting.h"
#include "app/UploadLamp.h"
#include "bulletin/UploadAccountDialog.h"
#include "platform/CredentialStore.h"
#include "platform/IniFile.h"
#include "platform/ShapeControl.h"
#include "status/StatusPage.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QColor Lamp(const TForm1& f)
{
    return f.Shape1->brushColor();
}
const QColor Green(0, 255, 0), Red(255, 0, 0);

QString Setting(const FormFixture& fx, const char* section, const char* key)
{
    return IniFile(fx.root() + "pelorus.ini")
        .ReadString(QLatin1String(section), QLatin1String(key), "(none)");
}

} // namespace

TEST(Upload, SwitchWritesItsSettingAtOnceAndSurvivesARestart)
{
    FormFixture fx(EncodeDateTime(2024, 1, 20, 7, 15));
    WriteAll(fx.root() + "pelorus.ini", "[RMOB]\r\nRMOBFormComplete=True\r\nSendDataToRMOB=False\r\n");
    TForm1& f = fx.create();
    EXPECT_TRUE(f.Uploaddatahourly1->isEnabled());
    EXPECT_FALSE(f.Uploaddatahourly1->isChecked());
    EXPECT_EQ(Lamp(f), Red);
    EXPECT_EQ(f.Label9->text(), "Detections uploaded to www.rmob.org");
    EXPECT_EQ(f.Label9->pos(), QPoint(778, 683));
    EXPECT_EQ(f.Shape1->geometry(), QRect(985, 683, 14, 14));
    EXPECT_LE(f.Label9->geometry().right(), f.Shape1->x()) << "the caption runs under the lamp";

    f.Uploaddatahourly1->trigger();
    EXPECT_TRUE(f.Uploaddatahourly1->isChecked());
    EXPECT_EQ(Lamp(f), Green);
    EXPECT_EQ(Setting(fx, "RMOB", "SendDataToRMOB"), "True");

    // A restart with the observer details marked incomplete still finds the upload on.
    IniFile(fx.root() + "pelorus.ini").WriteString("RMOB", "RMOBFormComplete", "False");
    fx.form.reset();
    TForm1& again = fx.create();
    EXPECT_TRUE(again.Uploaddatahourly1->isEnabled());
    EXPECT_TRUE(again.Uploaddatahourly1->isChecked());
    EXPECT_EQ(Lamp(again), Green);

    again.Uploaddatahourly1->trigger();
    EXPECT_FALSE(again.Uploaddatahourly1->isChecked());
    EXPECT_EQ(Lamp(again), Red);
    EXPECT_EQ(Setting(fx, "RMOB", "SendDataToRMOB"), "False");
    // Off, and the details incomplete: the next start-up leaves the item disabled.
    fx.form.reset();
    EXPECT_FALSE(fx.create().Uploaddatahourly1->isEnabled());
}

// The account goes to the settings, the password only to the owner-only file (no credential
// store answers here); no file of the root folder but that one holds it, and the form has it
// for the next upload.
TEST(Upload, AccountWindowKeepsThePasswordOutOfEverySettingAndLog)
{
    FormFixture fx(EncodeDateTime(2024, 1, 20, 7, 15));
    TForm1& f = fx.create();
    EXPECT_TRUE(f.station().upload().Host().isEmpty()); // no account built in
    f.UploadAccount1->trigger();
    ASSERT_TRUE(f.AccountDialog());
    UploadAccountDialog& d = *f.AccountDialog();
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());

    const QString password = "Window-pw-55120";
    d.HostEdit->setText("ftp.example.org:2121");
    d.UserEdit->setText("observer");
    d.PasswordEdit->setText(password);
    EXPECT_FALSE(d.TlsCheck->isChecked());
    d.TlsCheck->setChecked(true);
    d.SaveButton->click();
    ASSERT_TRUE(WaitFor([&] { return f.station().upload().hasPassword(); }, 15000));
    EXPECT_EQ(Setting(fx, "FTP", "Host"), "ftp.example.org:2121");
    EXPECT_EQ(Setting(fx, "FTP", "User"), "observer");
    EXPECT_EQ(Setting(fx, "FTP", "TLS"), "Required");
    EXPECT_TRUE(f.station().upload().tlsRequired());
    EXPECT_EQ(f.station().upload().Host(), "ftp.example.org:2121");
    EXPECT_EQ(f.station().upload().UserName(), "observer");
    if (!QFile::exists(fx.root() + "pelorus.secret"))
        GTEST_SKIP() << "a credential store answers here";
    EXPECT_TRUE(d.StatusLabel->text().contains("pelorus.secret"));

    QDirIterator it(fx.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        if (!path.endsWith("/pelorus.secret")) {
            EXPECT_FALSE(ReadAll(path).contains(password.toUtf8())) << path.toStdString();
        }
    }
    EXPECT_GT(files, 2);

    // The next start reads it back from the file, and the TLS choice from the settings.
    fx.form.reset();
    TForm1& again = fx.create();
    EXPECT_TRUE(WaitFor([&] { return again.station().upload().hasPassword(); }, 15000));
    EXPECT_TRUE(again.station().upload().tlsRequired());
    again.UploadAccount1->trigger();
    EXPECT_TRUE(again.AccountDialog()->TlsCheck->isChecked());
}

namespace {

// A station whose upload is switched on (or off), with an account on `host` and the password in
// the owner-only file, a few seconds before 08:00.
struct UploadStation : FormFixture {
    UploadStation(const QString& host, bool on, const FtpLimits& limits = {}, const QString& moreFtp = {},
                  TDateTime start = EncodeDateTime(2024, 3, 5, 7, 59, 58))
        : FormFixture(start, [limits](Environment& env) { env.ftp->setLimits(limits); })
    {
        WriteAll(root() + "pelorus.ini",
                 QStringLiteral("[RMOB]\r\nSendDataToRMOB=%1\r\nFirst_Name=Ann\r\nName=Lee\r\n"
                                "[FTP]\r\nHost=%2\r\nUser=%3\r\n%4")
                     .arg(on ? "True" : "False", host, FtpTestServer::User, moreFtp)
                     .toUtf8());
        // Written as the program writes it, private to its owner.
        EXPECT_EQ(WriteSecretFile(root() + "pelorus.secret", FtpTestServer::Password), QString());
        create();
    }
    // Buffers until the clock has passed 08:00 (or `hour`).
    bool turnTheHour(TDateTime hour = EncodeDateTime(2024, 3, 5, 8))
    {
        for (int i = 0; i < 10 && clock->now() < hour; ++i)
            if (!deliverBuffer())
                return false;
        return clock->now() >= hour;
    }
    bool transfersEnded(int timeoutMs)
    {
        bool done = false;
        form->station().upload().whenDone([&] { done = true; });
        return WaitFor([&] { return done; }, timeoutMs);
    }
    QByteArray log() const { return ReadAll(root() + "pelorus.log"); }
};

} // namespace

TEST(Upload, AnHourTurnSendsTheReportAndThePictureAsTheyAreInTheBulletinFolder)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    UploadStation s(server.host(), true);
    ASSERT_TRUE(WaitFor([&] { return s.form->station().upload().hasPassword(); }, 15000));
    ASSERT_TRUE(s.turnTheHour());
    ASSERT_TRUE(s.transfersEnded(15000));

    for (const char* name : {"Lee_032024rmob.TXT", "Lee_032024.jpg"}) {
        const QByteArray sent = ReadAll(server.folder() + "/" + name);
        EXPECT_FALSE(sent.isEmpty()) << name;
        EXPECT_EQ(sent, ReadAll(s.root() + "RMOB/" + name)) << name;
    }
    EXPECT_EQ(server.events().filter("RECEIVED").size(), 2);
    EXPECT_EQ(s.form->StatusNow().lastUploadResult, "Lee_032024.jpg sent");
    // Nothing failed; the log only says, once, that the server took the password without TLS.
    EXPECT_FALSE(s.log().contains("uploading")) << s.log().toStdString();
    EXPECT_EQ(s.log().count("sending the upload password"), 1) << s.log().toStdString();
    // The program wrote the password nowhere.
    QDirIterator it(s.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith("/pelorus.secret")) {
            EXPECT_FALSE(ReadAll(path).contains(FtpTestServer::Password)) << path.toStdString();
        }
    }
}

// While a server stalls the hour's transfers, buffers go on being processed and the watchdog
// watches them; the failure reaches the log with the server's last reply code, and no password.
TEST(Upload, AStalledServerNeverHoldsDetectionUp)
{
    FtpTestServer server(FtpTestServer::Kind::StallsStore);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    FtpLimits limits;
    limits.reply = std::chrono::milliseconds(3000); // each of the two files waits this long
    UploadStation s(server.host(), true, limits);
    ASSERT_TRUE(WaitFor([&] { return s.form->station().upload().hasPassword(); }, 15000));
    ASSERT_TRUE(s.turnTheHour());

    const qint64 before = s.form->station().BuffersProcessed();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(s.deliverBuffer()) << "the capture was not running after " << i << " buffers";
        EXPECT_TRUE(s.form->Timer5->enabled());
    }
    EXPECT_EQ(s.form->station().BuffersProcessed() - before, 20);
    EXPECT_GT(s.form->station().upload().pending(), 0)
        << "the transfers ended before detection was looked at";
    ASSERT_TRUE(s.transfersEnded(15000));
    const QByteArray log = s.log();
    EXPECT_TRUE(log.contains("uploading Lee_032024rmob.TXT\tFTP store")) << log.toStdString();
    EXPECT_TRUE(log.contains("timed out (the server's last reply code: 150)")) << log.toStdString();
    // Nothing of the account: the log is on the status page too.
    EXPECT_FALSE(log.contains(FtpTestServer::Password));
    EXPECT_FALSE(log.contains(FtpTestServer::User));
    EXPECT_TRUE(s.form->StatusNow().lastUploadResult.startsWith("Lee_032024.jpg not sent: FTP"));
    EXPECT_TRUE(s.form->station().AudioIn1()->DeviceOpen());
}

// A report the disk does not take whole is never sent: the bulletin folder and the server keep
// the last good report, the hour's upload is skipped, and the log says why.
class UploadOnAFullDisk : public testing::TestWithParam<FullBy> {};

TEST_P(UploadOnAFullDisk, TheLastGoodReportStaysHereAndOnTheServer)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    UploadStation s(server.host(), true);
    ASSERT_TRUE(WaitFor([&] { return s.form->station().upload().hasPassword(); }, 15000));
    // The limit leaves room for the log's few lines, not for a report of 49 lines.
    FullDisk disk(s.root() + "RMOB", GetParam(), 3000);
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const QByteArray good = "the report of 07:00\r\n";
    WriteAll(s.root() + "RMOB/Lee_032024rmob.TXT", good);
    WriteAll(server.folder() + "/Lee_032024rmob.TXT", good);
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(s.turnTheHour());
    ASSERT_TRUE(s.transfersEnded(15000));
    disk.makeRoom();

    EXPECT_EQ(ReadAll(s.root() + "RMOB/Lee_032024rmob.TXT"), good);
    EXPECT_EQ(ReadAll(server.folder() + "/Lee_032024rmob.TXT"), good);
    EXPECT_TRUE(server.events().filter("RECEIVED").isEmpty()) << server.events().join(' ').toStdString();
    const QString log = QString::fromUtf8(s.log());
    const char* reason = GetParam() == FullBy::FileSystem ? "No space left on device" : "File too large";
    EXPECT_TRUE(
        log.contains(QStringLiteral("writing the RMOB report; nothing is uploaded this hour\tcannot write ") +
                     s.root() + "RMOB/Lee_032024rmob.TXT: " + reason))
        << log.toStdString();
    EXPECT_TRUE(s.form->station().AudioIn1()->DeviceOpen());
}

INSTANTIATE_TEST_SUITE_P(Ways, UploadOnAFullDisk, testing::Values(FullBy::FileSystem, FullBy::SizeLimit),
                         [](const testing::TestParamInfo<FullBy>& info) { return FullByName(info.param); });

TEST(Upload, WithTheUploadOffTheHourTurnContactsNoServer)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    UploadStation s(server.host(), false);
    ASSERT_TRUE(s.turnTheHour());
    EXPECT_EQ(s.form->station().upload().pending(), 0);
    ASSERT_TRUE(s.transfersEnded(5000));
    EXPECT_TRUE(server.events().isEmpty());
    EXPECT_TRUE(QDir(server.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(s.root() + "RMOB").entryList(QDir::Files).isEmpty());
}

namespace {

FtpLimits ShortUploadLimits()
{
    FtpLimits l;
    l.connect = std::chrono::milliseconds(1500);
    l.reply = std::chrono::milliseconds(1000);
    l.stall = std::chrono::milliseconds(1000);
    l.total = std::chrono::milliseconds(5000);
    return l;
}

} // namespace

// However the hour's transfers fail, the log and the status page give the cause and the reply
// code, and never the server's address, its port or the account, though the scripted servers
// echo all of them in their replies.
TEST(Upload, FailuresNameNeitherTheServerNorTheAccount)
{
    enum class Server { Closed, NeverGreets, RejectsLogin, StallsStore, RefusesStore };
    struct Case {
        const char* name;
        Server server;
        const char* cause;
    };
    const Case cases[] = {
        {"refused", Server::Closed, "FTP connect: connection refused"},
        {"timed out", Server::NeverGreets, "FTP connect: timed out"},
        {"login rejected", Server::RejectsLogin,
         "FTP connect: login rejected (the server's last reply code: 530)"},
        {"stalled", Server::StallsStore,
         "FTP store Lee_032024.jpg: timed out (the server's last reply code: 150)"},
        {"store refused", Server::RefusesStore,
         "FTP store Lee_032024.jpg: the server refused the file (the server's last reply code: 553)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FtpTestServer> server;
        int port = ClosedPort();
        if (c.server != Server::Closed) {
            server = std::make_unique<FtpTestServer>(
                c.server == Server::NeverGreets    ? FtpTestServer::Kind::NeverGreets
                : c.server == Server::StallsStore  ? FtpTestServer::Kind::StallsStore
                : c.server == Server::RefusesStore ? FtpTestServer::Kind::RefusesStore
                                                   : FtpTestServer::Kind::RefusesTls);
            ASSERT_TRUE(server->ok()) << server->error().toStdString();
            port = server->port();
        }
        UploadStation s(QStringLiteral("127.0.0.1:%1").arg(port), true, ShortUploadLimits());
        ASSERT_TRUE(WaitFor([&] { return s.form->station().upload().hasPassword(); }, 15000));
        if (c.server == Server::RejectsLogin)
            s.form->station().upload().setPassword("Wrong-pw-2217");
        ASSERT_TRUE(s.turnTheHour());
        ASSERT_TRUE(s.transfersEnded(20000));

        const QByteArray log = s.log();
        const StatusSnapshot snapshot = s.form->StatusNow();
        const QByteArray json = QJsonDocument(StatusJson(snapshot)).toJson();
        EXPECT_TRUE(log.contains(c.cause)) << log.toStdString();
        EXPECT_TRUE(snapshot.lastUploadResult.startsWith("Lee_032024.jpg not sent: " + QString(c.cause)))
            << snapshot.lastUploadResult.toStdString();
        for (const QByteArray& secret :
             {QByteArray("127.0.0.1"), QByteArray::number(port), QByteArray(FtpTestServer::User),
              QByteArray(FtpTestServer::Password), QByteArray("Wrong-pw-2217")}) {
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << " in\n" << log.toStdString();
            EXPECT_FALSE(json.contains(secret)) << secret.toStdString() << " in\n" << json.toStdString();
        }
    }
}

// The lamp and its caption tell the hour's outcome: a failed transfer is never shown as sent.
TEST(Upload, TheLampAndItsCaptionSayWhetherTheHoursFilesWent)
{
    const QColor Amber(255, 176, 0);
    struct Case {
        const char* name;
        bool serverUp;
        QColor lamp;
        const char* caption;
    } cases[] = {
        {"sent", true, Green, "Last upload to www.rmob.org 08:00 UTC"},
        {"refused", false, Amber, "Last upload failed 08:00 UTC: connection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FtpTestServer> server;
        if (c.serverUp) {
            server = std::make_unique<FtpTestServer>();
            ASSERT_TRUE(server->ok()) << server->error().toStdString();
        }
        UploadStation s(c.serverUp ? server->host() : QStringLiteral("127.0.0.1:%1").arg(ClosedPort()), true,
                        ShortUploadLimits());
        ASSERT_TRUE(WaitFor([&] { return s.form->station().upload().hasPassword(); }, 15000));
        TForm1& f = *s.form;
        EXPECT_EQ(Lamp(f), Green);
        EXPECT_EQ(f.Label9->text(), "Detections uploaded to www.rmob.org") << "nothing has been sent yet";
        ASSERT_TRUE(s.turnTheHour());
        ASSERT_TRUE(s.transfersEnded(20000));
        EXPECT_EQ(Lamp(f), c.lamp);
        EXPECT_EQ(f.Label9->text(), c.caption);
        EXPECT_LE(f.Label9->geometry().right(), f.Shape1->x()) << "the caption runs under the lamp";
        if (!c.serverUp) {
            EXPECT_EQ(f.Label9->toolTip(), "Lee_032024.jpg not sent: FTP connect: connection refused");
        }
        // Switched off, the lamp is red and the caption the designed one, whatever went before.
        f.Uploaddatahourly1->trigger();
        EXPECT_EQ(Lamp(f), Red);
        EXPECT_EQ(f.Label9->text(), "Detections uploaded to www.rmob.org");
    }
}

TEST(Upload, TheCaptionGivesTheCauseWithoutTheStepOrTheReplyCode)
{
    const std::pair<const char*, const char*> cases[] = {
        {"FTP connect: login rejected (the server's last reply code: 530)", "login rejected"},
        {"FTP store Lee_032024.jpg: timed out (the server's last reply code: 150)", "timed out"},
        {"FTP connect: no such host", "no such host"},
        // Not a transfer's failure: as it is.
        {"no upload account is set (RMOB, Upload account...); nothing was sent",
         "no upload account is set (RMOB, Upload account...); nothing was sent"},
    };
    for (const auto& [why, cause] : cases)
        EXPECT_EQ(ShortUploadCause(why), cause) << why;
}

// With TLS required, a server that refuses it is never sent the login, and the log says so each
// hour; by default the files go and the log says once that the password went in the clear.
TEST(Upload, RequiredTlsKeepsTheLoginFromAServerWithoutIt)
{
    for (const bool required : {true, false}) {
        SCOPED_TRACE(required ? "TLS=Required" : "default");
        FtpTestServer server(FtpTestServer::Kind::RefusesTls);
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        UploadStation s(server.host(), true, ShortUploadLimits(),
                        required ? QStringLiteral("TLS=Required\r\n") : QString());
        ASSERT_TRUE(WaitFor([&] { return s.form->station().upload().hasPassword(); }, 15000));
        ASSERT_TRUE(s.turnTheHour());
        ASSERT_TRUE(s.transfersEnded(15000));
        const QByteArray log = s.log();
        if (required) {
            EXPECT_TRUE(
                log.contains("uploading Lee_032024rmob.TXT\tFTP connect: the server does not offer TLS"))
                << log.toStdString();
            EXPECT_EQ(server.events().filter("RECEIVED").size(), 0);
        } else {
            ASSERT_TRUE(server.waitForEvents(QStringLiteral("RECEIVED"), 2, 5000));
            EXPECT_EQ(log.count("the password went to it unencrypted"), 1) << log.toStdString();
        }
        // Every session asked for TLS; only those of the default sent the login.
        EXPECT_GE(server.events().count(QStringLiteral("COMMAND AUTH")), 2);
        EXPECT_EQ(server.events().count(QStringLiteral("COMMAND PASS")), required ? 0 : 2);
    }
}

// A secret file the program cannot vouch for is refused, and pelorus.log says why: one that
// others may read is not used at start-up; one planted as a hard link is not written through
// when the password is saved.
TEST(Upload, ASecretFileOthersCouldReachIsRefusedAndLogged)
{
    {
        UploadStation s(QStringLiteral("ftp.example.org"), false);
        ASSERT_TRUE(QFile::setPermissions(s.root() + "pelorus.secret",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        s.form.reset();
        TForm1& f = s.create();
        ASSERT_TRUE(WaitFor([&] { return s.log().contains("may be read by others"); }, 15000))
            << s.log().toStdString();
        EXPECT_TRUE(s.log().contains("reading the upload password"));
        EXPECT_FALSE(f.station().upload().hasPassword());
    }
    {
        UploadStation s(QStringLiteral("ftp.example.org"), false);
        const QString elsewhere = s.root() + "data/elsewhere.txt";
        WriteAll(elsewhere, "somebody's file\n");
        QFile::remove(s.root() + "pelorus.secret");
        ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(),
                         QFile::encodeName(s.root() + "pelorus.secret").constData()),
                  0);
        s.form->UploadAccount1->trigger();
        UploadAccountDialog& d = *s.form->AccountDialog();
        d.PasswordEdit->setText("Linked-pw-7781");
        d.SaveButton->click();
        ASSERT_TRUE(WaitFor([&] { return d.SaveButton->isEnabled(); }, 15000));
        if (d.StatusLabel->text().contains("credential store"))
            GTEST_SKIP() << "a credential store answers here";
        EXPECT_TRUE(d.StatusLabel->text().contains("hard link")) << d.StatusLabel->text().toStdString();
        EXPECT_TRUE(s.log().contains("saving the upload password")) << s.log().toStdString();
        EXPECT_TRUE(s.log().contains("hard link")) << s.log().toStdString();
        EXPECT_EQ(ReadAll(elsewhere), QByteArray("somebody's file\n"));
    }
}

// The server is down at the month turn and back an hour later, after a restart: it gets the
// ended month's final report and picture, as they were written at the turn, before the new
// month's, and the log says that they went at last.
TEST(Upload, AServerDownOverTheMonthTurnGetsTheEndedMonthOnceItIsBack)
{
    UploadStation s(QStringLiteral("127.0.0.1:%1").arg(ClosedPort()), true, ShortUploadLimits(), {},
                    EncodeDateTime(2024, 3, 31, 23, 59, 58));
    ASSERT_TRUE(WaitFor([&] { return s.form->station().upload().hasPassword(); }, 15000));
    ASSERT_TRUE(s.turnTheHour(EncodeDateTime(2024, 4, 1)));
    ASSERT_TRUE(s.transfersEnded(15000));
    ASSERT_TRUE(s.log().contains("uploading Lee_032024rmob.TXT\tFTP connect: connection refused"))
        << s.log().toStdString();
    const QByteArray marchReport = ReadAll(s.root() + "RMOB/Lee_032024rmob.TXT");
    const QByteArray marchPicture = ReadAll(s.root() + "RMOB/Lee_032024.jpg");
    ASSERT_FALSE(marchReport.isEmpty());

    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    s.form.reset();
    IniFile(s.root() + "pelorus.ini").WriteString("FTP", "Host", server.host());
    s.clock->set(EncodeDateTime(2024, 4, 1, 0, 59, 58));
    // A new process would have a client of its own; the closed window abandoned the old one.
    s.env.ftp = std::make_shared<FtpClient>();
    s.env.ftp->setLimits(ShortUploadLimits());
    s.create();
    ASSERT_TRUE(WaitFor([&] { return s.form->station().upload().hasPassword(); }, 15000));
    ASSERT_TRUE(s.turnTheHour(EncodeDateTime(2024, 4, 1, 1)));
    ASSERT_TRUE(s.transfersEnded(15000));
    ASSERT_TRUE(server.waitForEvents("RECEIVED", 4, 5000)) << s.log().toStdString();
    EXPECT_EQ(server.events().filter("RECEIVED"),
              QStringList({"RECEIVED Lee_032024rmob.TXT", "RECEIVED Lee_032024.jpg",
                           "RECEIVED Lee_042024rmob.TXT", "RECEIVED Lee_042024.jpg"}));
    EXPECT_EQ(ReadAll(server.folder() + "/Lee_032024rmob.TXT"), marchReport);
    EXPECT_EQ(ReadAll(server.folder() + "/Lee_032024.jpg"), marchPicture);
    EXPECT_TRUE(s.log().contains("uploading Lee_032024rmob.TXT\tsent at last, 1 h after it first failed"))
        << s.log().toStdString();
    EXPECT_FALSE(QFile::exists(s.root() + "pelorus.unsent"));
}
