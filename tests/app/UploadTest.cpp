// The upload switch, its lamp and the account window on the main window.
#include "FileAccessHelpers.h"
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "Waiting.h"
#include "bulletin/UploadAccountDialog.h"
#include "platform/IniFile.h"
#include "platform/ShapeControl.h"

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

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
    EXPECT_TRUE(f.upload.Host().isEmpty()); // no account built in
    f.UploadAccount1->trigger();
    ASSERT_TRUE(f.AccountDialog);
    UploadAccountDialog& d = *f.AccountDialog;
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());

    const QString password = "Window-pw-55120";
    d.HostEdit->setText("ftp.example.org:2121");
    d.UserEdit->setText("observer");
    d.PasswordEdit->setText(password);
    d.SaveButton->click();
    ASSERT_TRUE(WaitFor([&] { return f.upload.hasPassword(); }, 15000));
    EXPECT_EQ(Setting(fx, "FTP", "Host"), "ftp.example.org:2121");
    EXPECT_EQ(Setting(fx, "FTP", "User"), "observer");
    EXPECT_EQ(f.upload.Host(), "ftp.example.org:2121");
    EXPECT_EQ(f.upload.UserName(), "observer");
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

    // The next start reads it back from the file.
    fx.form.reset();
    TForm1& again = fx.create();
    EXPECT_TRUE(WaitFor([&] { return again.upload.hasPassword(); }, 15000));
}

namespace {

// A station whose upload is switched on (or off), with an account on `host` and the password in
// the owner-only file, a few seconds before 08:00.
struct UploadStation : FormFixture {
    UploadStation(const QString& host, bool on, const FtpLimits& limits = {})
        : FormFixture(EncodeDateTime(2024, 3, 5, 7, 59, 58),
                      [limits](Environment& env) { env.ftp->setLimits(limits); })
    {
        WriteAll(root() + "pelorus.ini",
                 QStringLiteral("[RMOB]\r\nSendDataToRMOB=%1\r\nFirst_Name=Ann\r\nName=Lee\r\n"
                                "[FTP]\r\nHost=%2\r\nUser=%3\r\n")
                     .arg(on ? "True" : "False", host, FtpTestServer::User)
                     .toUtf8());
        WriteAll(root() + "pelorus.secret", QByteArray(FtpTestServer::Password) + "\n");
        create();
    }
    // Buffers until the clock has passed 08:00.
    bool turnTheHour()
    {
        for (int i = 0; i < 10 && clock->now() < EncodeDateTime(2024, 3, 5, 8); ++i)
            if (!deliverBuffer())
                return false;
        return clock->now() >= EncodeDateTime(2024, 3, 5, 8);
    }
    bool transfersEnded(int timeoutMs)
    {
        bool done = false;
        form->upload.whenDone([&] { done = true; });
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
    ASSERT_TRUE(WaitFor([&] { return s.form->upload.hasPassword(); }, 15000));
    ASSERT_TRUE(s.turnTheHour());
    ASSERT_TRUE(s.transfersEnded(15000));

    for (const char* name : {"Lee_032024rmob.TXT", "Lee_032024.jpg"}) {
        const QByteArray sent = ReadAll(server.folder() + "/" + name);
        EXPECT_FALSE(sent.isEmpty()) << name;
        EXPECT_EQ(sent, ReadAll(s.root() + "RMOB/" + name)) << name;
    }
    EXPECT_EQ(server.events().filter("RECEIVED").size(), 2);
    EXPECT_EQ(s.form->StatusNow().lastUploadResult, "Lee_032024.jpg sent");
    EXPECT_FALSE(s.log().contains("upload")) << s.log().toStdString();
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
// watches them; the failure reaches the log with the server's last reply, and no password.
TEST(Upload, AStalledServerNeverHoldsDetectionUp)
{
    FtpTestServer server(FtpTestServer::Kind::StallsStore);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    FtpLimits limits;
    limits.reply = std::chrono::milliseconds(3000); // each of the two files waits this long
    UploadStation s(server.host(), true, limits);
    ASSERT_TRUE(WaitFor([&] { return s.form->upload.hasPassword(); }, 15000));
    ASSERT_TRUE(s.turnTheHour());

    const qint64 before = s.form->BuffersProcessed;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(s.deliverBuffer()) << "the capture was not running after " << i << " buffers";
        EXPECT_TRUE(s.form->Timer5->enabled());
    }
    EXPECT_EQ(s.form->BuffersProcessed - before, 20);
    EXPECT_GT(s.form->upload.pending(), 0) << "the transfers ended before detection was looked at";
    ASSERT_TRUE(s.transfersEnded(15000));
    const QByteArray log = s.log();
    EXPECT_TRUE(log.contains("uploading Lee_032024rmob.TXT\tFTP store")) << log.toStdString();
    EXPECT_TRUE(log.contains("150 go ahead")) << log.toStdString();
    // Nothing of the account: the log is on the status page too.
    EXPECT_FALSE(log.contains(FtpTestServer::Password));
    EXPECT_FALSE(log.contains(FtpTestServer::User));
    EXPECT_TRUE(s.form->StatusNow().lastUploadResult.startsWith("Lee_032024.jpg not sent: FTP"));
    EXPECT_TRUE(s.form->AudioIn1->DeviceOpen());
}

// A report the disk does not take whole is never sent: the bulletin folder and the server keep
// the last good report, the hour's upload is skipped, and the log says why.
class UploadOnAFullDisk : public testing::TestWithParam<FullBy> {};

TEST_P(UploadOnAFullDisk, TheLastGoodReportStaysHereAndOnTheServer)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    UploadStation s(server.host(), true);
    ASSERT_TRUE(WaitFor([&] { return s.form->upload.hasPassword(); }, 15000));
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
    EXPECT_TRUE(s.form->AudioIn1->DeviceOpen());
}

INSTANTIATE_TEST_SUITE_P(Ways, UploadOnAFullDisk, testing::Values(FullBy::FileSystem, FullBy::SizeLimit),
                         [](const testing::TestParamInfo<FullBy>& info) { return FullByName(info.param); });

TEST(Upload, WithTheUploadOffTheHourTurnContactsNoServer)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    UploadStation s(server.host(), false);
    ASSERT_TRUE(s.turnTheHour());
    EXPECT_EQ(s.form->upload.pending(), 0);
    ASSERT_TRUE(s.transfersEnded(5000));
    EXPECT_TRUE(server.events().isEmpty());
    EXPECT_TRUE(QDir(server.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(s.root() + "RMOB").entryList(QDir::Files).isEmpty());
}
