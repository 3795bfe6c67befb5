/*
 * Builds a small account form and saves it in two stages. save() checks the host, hands host, user
 * and the TLS choice to the saveAccount callback, and only then passes a typed password to the
 * credential store. The store answers through a callback, which re-enables the Save button and
 * reports the outcome. Every message goes through showStatus(), which also refits the window's
 * height.
 */
#include "bulletin/UploadAccountDialog.h"

#include "platform/CredentialStore.h"
#include "platform/Fonts.h"
#include "platform/FtpClient.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The store is kept by reference, so it must outlive the dialog.
UploadAccountDialog::UploadAccountDialog(CredentialStore& store, QWidget* parent)
    : QDialog(parent), store_(store)
{
    setWindowTitle(QStringLiteral("Upload account"));
    setModal(false);
    // The face of the program's other windows.
    setFont(DesignFontPx(QStringLiteral("Segoe UI"), 12));
    HostEdit = new QLineEdit(this);
    HostEdit->setPlaceholderText(QStringLiteral("ftp.example.org or ftp.example.org:2121"));
    UserEdit = new QLineEdit(this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // Asks input methods not to show, remember or predict what is typed here.
    PasswordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    TlsCheck = new QCheckBox(
        QStringLiteral("Send the login only over TLS (refuse a server that does not offer it)"), this);
    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Host"), HostEdit);
    form->addRow(QStringLiteral("User"), UserEdit);
    form->addRow(QStringLiteral("Password"), PasswordEdit);
    form->addRow(QString(), TlsCheck);
    auto* buttons = new QDialogButtonBox(this);
    SaveButton = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    // Save keeps the window open so that it can say where the password went.
    connect(SaveButton, &QPushButton::clicked, this, &UploadAccountDialog::save);
    // The standard Close button has the reject role, so clicking it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(StatusLabel);
    layout->addWidget(buttons);
    // 460 is a floor for the width: a hint of 380 gives 460, a hint of 520 stays 520.
    resize(qMax(460, sizeHint().width()), sizeHint().height());
}

void UploadAccountDialog::setAccount(const QString& host, const QString& user, bool tlsRequired,
                                     bool havePassword)
{
    HostEdit->setText(host);
    UserEdit->setText(user);
    TlsCheck->setChecked(tlsRequired);
    PasswordEdit->clear();
    // Only a placeholder, so the field's text stays empty and save() takes it as no new password.
    PasswordEdit->setPlaceholderText(havePassword ? QStringLiteral("saved; leave empty to keep it")
                                                  : QString());
    StatusLabel->clear();
}

void UploadAccountDialog::showStatus(const QString& text, bool problem)
{
    StatusLabel->setText(text);
    // The empty style sheet removes the red left by an earlier problem.
    StatusLabel->setStyleSheet(problem ? QStringLiteral("color: #b00000") : QString());
    growToFit();
}

void UploadAccountDialog::growToFit()
{
    // A wrapped message needs more height at the window's width than the window had; without
    // growing, the layout would take it from the boxes. The window never shrinks on its own, so
    // it does not jump between messages; the observer may still make it larger.
    QLayout* l = layout();
    // Drops the cached sizes so that the measurement below counts the new text.
    l->invalidate();
    l->activate();
    const int needed = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
    // If a message needs 210 and the window is 180 high, both minimum and height become 210. A
    // later one needing 150 lowers the minimum but leaves the height at 210.
    setMinimumHeight(needed);
    if (height() < needed)
        resize(width(), needed);
}

void UploadAccountDialog::save()
{
    const QString host = HostEdit->text().trimmed();
    const QString user = UserEdit->text().trimmed();
    QString name;
    int port = 0;
    // An empty host skips the check and can be saved. The parsed name and port are discarded; the
    // trimmed text itself is what gets saved.
    if (!host.isEmpty() && !ParseFtpHost(host, name, port)) {
        showStatus(QStringLiteral("The host must be a name or an address, optionally followed by :port "
                                  "(for example ftp.example.org:21)."),
                   true);
        return;
    }
    // Runs before the password is touched, so a failure here leaves it in the field for another
    // try.
    if (saveAccount) {
        const QString error = saveAccount(host, user, TlsCheck->isChecked());
        if (!error.isEmpty()) {
            showStatus(QStringLiteral("The account could not be saved: ") + error, true);
            return;
        }
    }
    // Not trimmed, unlike host and user: blanks at either end count as part of the password.
    const QString password = PasswordEdit->text();
    if (password.isEmpty()) {
        showStatus(QStringLiteral("Saved. The password was left as it was."), false);
        return;
    }
    PasswordEdit->clear();
    // Stays disabled until the store answers, so a second click cannot start an overlapping write.
    SaveButton->setEnabled(false);
    showStatus(QStringLiteral("Saving the password..."), false);
    // Becomes null if the dialog is destroyed before the answer comes; the callback then returns
    // without touching it.
    QPointer<UploadAccountDialog> self(this);
    store_.write(password, [self, password](const CredentialStore::WriteResult& r) {
        if (!self)
            return;
        // Both the credential store and the fallback file count as saved.
        if (r.to != SecretPlace::None && self->passwordSaved)
            self->passwordSaved(password);
        self->SaveButton->setEnabled(true);
        if (r.to == SecretPlace::CredentialStore) {
            self->showStatus(QStringLiteral("Saved. The password is kept in the system's credential store."),
                             false);
            self->PasswordEdit->setPlaceholderText(QStringLiteral("saved; leave empty to keep it"));
        } else if (r.to == SecretPlace::File) {
            const QFileInfo file(self->store_.fallbackFile());
            self->showStatus(
                QStringLiteral("Saved. No credential store answered, so the password is kept in the "
                               "file %1 in the station's root folder, %2, readable by your user only.")
                    .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())),
                false);
            self->PasswordEdit->setPlaceholderText(QStringLiteral("saved; leave empty to keep it"));
        } else {
            // Reached only when neither place took the password.
            if (self->passwordNotSaved)
                self->passwordNotSaved(r.error);
            self->showStatus(QStringLiteral("The password could not be saved: ") + r.error, true);
        }
    });
}
