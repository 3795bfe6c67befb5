#pragma once
// The sending of the bulletin's files to its FTP server, off the user-interface thread. The
// account is the observer's (host and user from the settings, the password from the credential
// store); there is none built in. Files are sent one after another on a worker thread of their
// own, each in a session of its own.
//
// The rules callers rely on: nothing here blocks the calling thread; every outcome (a failure,
// the end of the queued files) is handed back on the calling thread, in the order the files
// were given; a failure never leaves a connection open for the next file; no text handed back
// contains the password.

#include "base/DateTime.h"
#include "base/UtcClock.h"
#include "platform/FtpClient.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QThread;

struct FtpAccount {
    QString Host; // "name" or "name:port"
    QString UserName;
    QString Password;
    // The login goes out only over TLS; otherwise TLS is used where the server offers it.
    bool TlsRequired = false;
    // Host and user are given; a password may be empty (the server decides).
    bool isSet() const { return !Host.trimmed().isEmpty() && !UserName.isEmpty(); }
};

// One file sent the way the bulletin's files are sent: passive, binary, under the file's bare
// name, replacing the server's copy; connected only where the client is not, and disconnected
// after the file, whether it went or not. A missing file is skipped without contacting the
// server. Returns what went wrong, empty when the file arrived; `passwordInClear` is set when
// the login went out without TLS.
QString SendOneFile(FtpClient& ftp, const FtpAccount& account, const QString& localFile,
                    bool* passwordInClear = nullptr);

// The "TLS" value of the settings' "FTP" section: "Required" (in any letter case) makes the
// login go out only over TLS; anything else, or nothing, uses TLS where the server offers it.
bool TlsRequiredSetting(const QString& value);
QString TlsSettingText(bool required);

// What became of the latest file sent or tried.
struct FtpOutcome {
    TDateTime at = 0; // when it came back; 0 before the first
    QString file;     // bare name
    QString why;      // empty when the file arrived
};

class FtpUpload : public QObject {
    Q_OBJECT
public:
    // `client` is used on the worker thread only, from here on; `clock` times the outcomes.
    FtpUpload(std::shared_ptr<FtpClient> client, const UtcClock& clock, QObject* parent = nullptr);
    // Abandons a transfer under way and waits for the worker, about a second at most; the
    // outcomes not handed back yet (the abandoned one's included) go to onFailure here.
    ~FtpUpload() override;

    // Called with each file that did not go: its bare name and why (no password in it).
    std::function<void(const QString& file, const QString& why)> onFailure;
    // Called with every outcome handed back, after onFailure.
    std::function<void(const FtpOutcome& outcome)> onOutcome;
    // Called with what the log should hear although nothing failed, grouped by `cause`: once in
    // the life of this object, that the password went to a server without TLS; that a file kept
    // unsent went at last, or was given up.
    std::function<void(const QString& cause, const QString& what, const QString& why)> onNotice;

    // The observer's account: host and user from the settings, the password from the
    // credential store. There is none until they are given.
    void setAccount(const QString& host, const QString& user)
    {
        account_.Host = host;
        account_.UserName = user;
    }
    void setPassword(const QString& password) { account_.Password = password; }
    void setTlsRequired(bool on) { account_.TlsRequired = on; }
    bool tlsRequired() const { return account_.TlsRequired; }
    const QString& Host() const { return account_.Host; }
    const QString& UserName() const { return account_.UserName; }
    bool hasPassword() const { return !account_.Password.isEmpty(); }

    // Queues `LocalFile` for sending with the account as it is now.
    void SendFileViaFTP(const QString& LocalFile) { send(account_, LocalFile); }
    // Queues `localFile` for sending with `account`. Without an account the file is not sent and
    // the failure says so.
    void send(const FtpAccount& account, const QString& localFile);
    // Runs `done` on this thread once every file queued before it has gone or failed.
    void whenDone(std::function<void()> done);
    // Files queued and not yet finished.
    int pending() const { return pending_; }
    const FtpOutcome& lastOutcome() const { return last_; }

    // Keeps the files that failed in `path` (read now, written at every change, removed when
    // none is left), so that a failure survives a restart. A file kept unsent is dropped when a
    // file that replaces it is queued: one of the same name, or a bulletin file of the same month,
    // since every hour sends the whole month again. Otherwise it is queued again ahead of the
    // next file, until it goes or has waited UnsentDays since its first failure. So the report
    // and the picture of a month that ended while the server was down reach it once it is back,
    // before the new month's, and a missed hour within a month costs nothing more. Without it,
    // nothing failed is sent again.
    void keepUnsentIn(const QString& path);
    static constexpr double UnsentDays = 3;
    // The local files kept unsent, oldest failure first.
    QStringList unsentFiles() const;

private:
    struct Unsent {
        QString file;        // the local file
        TDateTime since = 0; // its first failure
        bool queued = false; // queued again and not back yet
    };
    void queue(const FtpAccount& account, const QString& localFile);
    void outcome(const QString& localFile, const QString& why, bool inClear);
    void queueUnsentBefore(const FtpAccount& account, const QString& localFile);
    void saveUnsent();

    std::shared_ptr<FtpClient> client_;
    const UtcClock& clock_;
    FtpAccount account_;
    FtpOutcome last_;
    QThread* worker_ = nullptr;
    QObject* workerContext_ = nullptr; // lives on the worker thread
    int pending_ = 0;
    bool clearPasswordTold_ = false;
    QString unsentPath_;
    std::vector<Unsent> unsent_;
};
