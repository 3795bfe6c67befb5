// The account window on this headless machine, where no credential store answers: host and user
// go to the caller, the password to the owner-only file, and the window says so.
#include "bulletin/UploadAccountDialog.h"
#include "TestSupport.h"
#include "Waiting.h"
#include "platform/CredentialStore.h"
#include "platform/Fonts.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <gtest/gtest.h>
#include <map>

TEST(UploadAccountDialog, SavesHostAndUserAndPutsThePasswordOnlyInTheStore)
{
    QTemporaryDir dir;
    const QString secretFile = dir.filePath(QStringLiteral("pelorus.secret"));
    CredentialStore store(QStringLiteral("Pelorus test ") + QUuid::createUuid().toString(),
                          QStringLiteral("FTP password"), secretFile);
    UploadAccountDialog dialog(store);
    QString savedHost, savedUser, cached;
    bool savedTls = false;
    int saves = 0;
    dialog.saveAccount = [&](const QString& h, const QString& u, bool tls) {
        savedHost = h;
        savedUser = u;
        savedTls = tls;
        ++saves;
        return QString();
    };
    dialog.passwordSaved = [&](const QString& p) { cached = p; };
    dialog.setAccount(QStringLiteral("old.example.org"), QStringLiteral("me"), true, false);
    dialog.show();
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.TlsCheck->isChecked());
    // The program's face, as its other windows have it, not the desktop's.
    EXPECT_EQ(QFontInfo(dialog.HostEdit->font()).family(), QFontInfo(DesignFontPx("Segoe UI", 12)).family());
    EXPECT_EQ(dialog.HostEdit->font().pixelSize(), 12);
    std::map<QWidget*, int> boxHeights;
    for (QWidget* box :
         std::initializer_list<QWidget*>{dialog.HostEdit, dialog.UserEdit, dialog.PasswordEdit})
        boxHeights[box] = box->sizeHint().height();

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
    dialog.TlsCheck->setChecked(false);
    dialog.SaveButton->click();
    EXPECT_EQ(savedHost, QStringLiteral("ftp.example.org:2121"));
    EXPECT_EQ(savedUser, QStringLiteral("observer"));
    EXPECT_FALSE(savedTls);
    EXPECT_TRUE(dialog.PasswordEdit->text().isEmpty()); // not left on screen
    ASSERT_TRUE(WaitFor([&] { return !cached.isEmpty(); }, 15000));
    EXPECT_EQ(cached, password);
    if (!QFile::exists(secretFile))
        GTEST_SKIP() << "a credential store answers here";
    // The file and the folder it is really in, the station's root folder.
    EXPECT_TRUE(dialog.StatusLabel->text().contains("pelorus.secret in the station's root folder, " +
                                                    QDir::toNativeSeparators(dir.path())))
        << dialog.StatusLabel->text().toStdString();
    // The window grew with the message: every box keeps its height, and the whole message is
    // inside the window.
    QCoreApplication::processEvents();
    for (const auto& [box, height] : boxHeights)
        EXPECT_GE(box->height(), height) << box->objectName().toStdString();
    EXPECT_GE(dialog.StatusLabel->height(), dialog.StatusLabel->heightForWidth(dialog.StatusLabel->width()));
    EXPECT_LE(dialog.StatusLabel->geometry().bottom(), dialog.height());
    EXPECT_LE(dialog.SaveButton->mapTo(&dialog, QPoint(0, dialog.SaveButton->height())).y(), dialog.height());
    EXPECT_FALSE(dialog.StatusLabel->text().contains(password));
    EXPECT_EQ(ReadAll(secretFile), password.toUtf8() + '\n');

    // Saving again with the field left empty keeps the saved password.
    cached.clear();
    dialog.save();
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(cached.isEmpty());
    EXPECT_EQ(ReadAll(secretFile), password.toUtf8() + '\n');
}
