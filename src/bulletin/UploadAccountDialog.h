#pragma once
// The window in which the observer gives the bulletin's upload account: host (optionally with
// ":port"), user name, password, and whether the login may go only over TLS. It never blocks
// detection (it is shown, not run), and it never shows a saved password: the password field
// starts empty, and leaving it empty keeps the saved one. After saving it says where the
// password went, and it grows with what it says, so the boxes keep their height.
//
// The rule callers rely on: host, user and the TLS choice go to `saveAccount`, the password
// only to the credential store and, once stored, to `passwordSaved`; nothing else sees it.

#include <QDialog>
#include <functional>

class CredentialStore;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class UploadAccountDialog : public QDialog {
    Q_OBJECT
public:
    UploadAccountDialog(CredentialStore& store, QWidget* parent = nullptr);

    // Fills the fields from the settings; `havePassword` says whether one is saved.
    void setAccount(const QString& host, const QString& user, bool tlsRequired, bool havePassword);
    // Writes host, user and the TLS choice; returns why it could not, empty when written.
    std::function<QString(const QString& host, const QString& user, bool tlsRequired)> saveAccount;
    // The new password, once the credential store or its file holds it.
    std::function<void(const QString& password)> passwordSaved;
    // Why the password could not be kept anywhere, for the log as well as the window.
    std::function<void(const QString& why)> passwordNotSaved;

    QLineEdit* HostEdit = nullptr;
    QLineEdit* UserEdit = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QCheckBox* TlsCheck = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* SaveButton = nullptr;

    // Saves what the fields hold (the Save button).
    void save();

private:
    void showStatus(const QString& text, bool problem);
    void growToFit();
    CredentialStore& store_;
};
