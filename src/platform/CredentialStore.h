#pragma once
// A secret (the upload account's password) kept out of the settings file: in the system's
// credential store through QtKeychain, or, where no store answers (a headless station), in a file
// of its own that only its owner may read. Reads look in the store first, then in the file.
//
// The rules callers rely on: read() and write() never block; each calls its `done` exactly once,
// on this object's thread, within timeout() and a little file work; the secret itself is never
// part of an error text.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

enum class SecretPlace { None, CredentialStore, File };

class CredentialStore : public QObject {
    Q_OBJECT
public:
    struct ReadResult {
        SecretPlace from = SecretPlace::None;
        QString secret;
        // Why neither the store nor the file had it (empty when found).
        QString error;
    };
    struct WriteResult {
        SecretPlace to = SecretPlace::None;
        QString error; // empty when written
        // Why the store did not take it, when it went to the file.
        QString storeError;
    };

    // `service` and `key` name the entry in the credential store; `fallbackFile` is the file used
    // where the store does not answer.
    CredentialStore(const QString& service, const QString& key, const QString& fallbackFile,
                    QObject* parent = nullptr);

    // How long the store may take to answer before the file is used instead (10 s by default).
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    const QString& fallbackFile() const { return fallbackFile_; }

    void read(std::function<void(const ReadResult&)> done);
    // A secret taken by the store removes an older copy in the file, so no clear copy lingers.
    void write(const QString& secret, std::function<void(const WriteResult&)> done);

private:
    QString service_, key_, fallbackFile_;
    std::chrono::milliseconds timeout_{10000};
};

// The file form: the secret on one line. Writing replaces the file whole, with owner-only
// permissions (0600) before anything is written, and a secret that cannot be written completely
// leaves the previous one in place; it refuses, leaving it as it is, a file that is a symbolic
// link or has a second name (a hard link). Reading refuses a symbolic link and a file its group
// or others may read. Both return an error text saying why, empty on success; a secret holding
// a line break is refused.
QString WriteSecretFile(const QString& path, const QString& secret);
QString ReadSecretFile(const QString& path, QString& secret);
