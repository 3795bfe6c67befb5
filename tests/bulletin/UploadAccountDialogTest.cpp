// The account window on this headless machine, where no credential store answers: host and user
// go to the caller, the password to the owner-only file, and the window says so.
#include "bulletin/UploadAccountDialog.h"
#include "TestSupport.h"
#include "Waiting.h"
#include "platform/CredentialStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <gtest/gtest.h>

TEST(UploadAccountDialog, SavesHostAndUserAndPutsThePasswordOnlyInTheStore)
{
    QTemporaryDir dir;
    const QString secretFile = dir.filePath(QStringLiteral("pelorus.secret"));
    CredentialStore store(QStringLiteral("Pelorus test ") + QUuid::createUuid().toString(),
                          QStringLiteral("FTP password"), secretFile);
    UploadAccountDialog dialog(store);
    QString savedHost, savedUser, cached;
    int saves = 0;
    dialog.saveAccount = [&](const QString& h, const QString& u) {
        savedHost = h;
        savedUser = u;
        ++saves;
        return QString();
    };
    dialog.passwordSaved = [&](const QString& p) { cached = p; };
    dialog.setAccount(QStringLiteral("old.example.org"), QStringLiteral("me"), false);
    dialog.show();
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.PasswordEdit->echoMode(), QLineEdit::Password);

    // A host that would smuggle a user or a path into the address is refused before anything is
    // written.
    dialog.HostEdit->setText(QStringLiteral("evil@host/x"));
    dialog.save();
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(dialog.StatusLabel->text().contains("host")) << dialog.StatusLabel->text().toStdString();

    const QString password = QStringLiteral("Dialog-pw-93817");
    dialog.HostEdit->setText(QStringLiteral(" ftp.example.org:2121 "));
    dialog.UserEdit->setText(QStringLiteral("observer"));
    dialog.PasswordEdit->setText(password);
    dialog.SaveButton->click();
    EXPECT_EQ(savedHost, QStringLiteral("ftp.example.org:2121"));
    EXPECT_EQ(savedUser, QStringLiteral("observer"));
    EXPECT_TRUE(dialog.PasswordEdit->text().isEmpty()); // not left on screen
    ASSERT_TRUE(WaitFor([&] { return !cached.isEmpty(); }, 15000));
    EXPECT_EQ(cached, password);
    if (!QFile::exists(secretFile))
        GTEST_SKIP() << "a credential store answers here";
    EXPECT_TRUE(dialog.StatusLabel->text().contains("pelorus.secret"))
        << dialog.StatusLabel->text().toStdString();
    EXPECT_FALSE(dialog.StatusLabel->text().contains(password));
    EXPECT_EQ(ReadAll(secretFile), password.toUtf8() + '\n');

    // Saving again with the field left empty keeps the saved password.
    cached.clear();
    dialog.save();
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(cached.isEmpty());
    EXPECT_EQ(ReadAll(secretFile), password.toUtf8() + '\n');
}
