#include "bulletin/UploadAccountDialog.h"

#include "platform/CredentialStore.h"
#include "platform/FtpClient.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

UploadAccountDialog::UploadAccountDialog(CredentialStore& store, QWidget* parent)
    : QDialog(parent), store_(store)
{
    setWindowTitle(QStringLiteral("Upload account"));
    setModal(false);
    HostEdit = new QLineEdit(this);
    HostEdit->setPlaceholderText(QStringLiteral("ftp.example.org or ftp.example.org:2121"));
    UserEdit = new QLineEdit(this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Host"), HostEdit);
    form->addRow(QStringLiteral("User"), UserEdit);
    form->addRow(QStringLiteral("Password"), PasswordEdit);
    auto* buttons = new QDialogButtonBox(this);
    SaveButton = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    // Save keeps the window open so that it can say where the password went.
    connect(SaveButton, &QPushButton::clicked, this, &UploadAccountDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(StatusLabel);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

void UploadAccountDialog::setAccount(const QString& host, const QString& user, bool havePassword)
{
    HostEdit->setText(host);
    UserEdit->setText(user);
    PasswordEdit->clear();
    PasswordEdit->setPlaceholderText(havePassword ? QStringLiteral("saved; leave empty to keep it")
                                                  : QString());
    StatusLabel->clear();
}

void UploadAccountDialog::showStatus(const QString& text, bool problem)
{
    StatusLabel->setText(text);
    StatusLabel->setStyleSheet(problem ? QStringLiteral("color: #b00000") : QString());
}

void UploadAccountDialog::save()
{
    const QString host = HostEdit->text().trimmed();
    const QString user = UserEdit->text().trimmed();
    QString name;
    int port = 0;
    if (!host.isEmpty() && !ParseFtpHost(host, name, port)) {
        showStatus(QStringLiteral("The host must be a name or an address, optionally followed by :port "
                                  "(for example ftp.example.org:21)."),
                   true);
        return;
    }
    if (saveAccount) {
        const QString error = saveAccount(host, user);
        if (!error.isEmpty()) {
            showStatus(QStringLiteral("The account could not be saved: ") + error, true);
            return;
        }
    }
    const QString password = PasswordEdit->text();
    if (password.isEmpty()) {
        showStatus(QStringLiteral("Saved. The password was left as it was."), false);
        return;
    }
    PasswordEdit->clear();
    SaveButton->setEnabled(false);
    showStatus(QStringLiteral("Saving the password..."), false);
    QPointer<UploadAccountDialog> self(this);
    store_.write(password, [self, password](const CredentialStore::WriteResult& r) {
        if (!self)
            return;
        if (r.to != SecretPlace::None && self->passwordSaved)
            self->passwordSaved(password);
        self->SaveButton->setEnabled(true);
        if (r.to == SecretPlace::CredentialStore) {
            self->showStatus(QStringLiteral("Saved. The password is kept in the system's credential store."),
                             false);
            self->PasswordEdit->setPlaceholderText(QStringLiteral("saved; leave empty to keep it"));
        } else if (r.to == SecretPlace::File) {
            self->showStatus(
                QStringLiteral("Saved. No credential store answered, so the password is kept in the "
                               "file %1 in the program's folder, readable by your user only.")
                    .arg(QFileInfo(self->store_.fallbackFile()).fileName()),
                false);
            self->PasswordEdit->setPlaceholderText(QStringLiteral("saved; leave empty to keep it"));
        } else {
            self->showStatus(QStringLiteral("The password could not be saved: ") + r.error, true);
        }
    });
}
