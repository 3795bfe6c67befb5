// The upload switch, its lamp and the account window on the main window.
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
    EXPECT_EQ(f.Label9->text(), "Detections uploaded to https://www.rmob.org");
    EXPECT_EQ(f.Label9->pos(), QPoint(778, 683));
    EXPECT_EQ(f.Shape1->geometry(), QRect(985, 683, 14, 14));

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
