#include "platform/CredentialStore.h"

#include "platform/WholeFile.h"

#include <QFile>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Runs `job` and hands its outcome, or a timeout, to `finish` once; a job that answers after the
// timeout is ignored. `context` going away cancels the hand-over.
void RunBounded(QKeychain::Job* job, QObject* context, std::chrono::milliseconds timeout,
                std::function<void(bool ok, QKeychain::Job* job, const QString& error)> finish)
{
    auto settled = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, context, [settled, finish](QKeychain::Job* j) {
        if (*settled)
            return;
        *settled = true;
        finish(j->error() == QKeychain::NoError, j, j->errorString());
    });
    QTimer::singleShot(timeout, context, [settled, finish, timeout] {
        if (*settled)
            return;
        *settled = true;
        finish(
            false, nullptr,
            QStringLiteral("the credential store did not answer within %1 s").arg(timeout.count() / 1000.0));
    });
    job->start();
}

} // namespace

CredentialStore::CredentialStore(const QString& service, const QString& key, const QString& fallbackFile,
                                 QObject* parent)
    : QObject(parent), service_(service), key_(key), fallbackFile_(fallbackFile)
{
}

void CredentialStore::read(std::function<void(const ReadResult&)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key_);
    RunBounded(job, this, timeout_, [this, done](bool ok, QKeychain::Job* j, const QString& storeError) {
        ReadResult r;
        if (ok) {
            r.from = SecretPlace::CredentialStore;
            r.secret = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
            done(r);
            return;
        }
        const QString fileError = ReadSecretFile(fallbackFile_, r.secret);
        if (fileError.isEmpty()) {
            r.from = SecretPlace::File;
        } else {
            r.secret.clear();
            r.error = QStringLiteral("credential store: %1; %2").arg(storeError, fileError);
        }
        done(r);
    });
}

void CredentialStore::write(const QString& secret, std::function<void(const WriteResult&)> done)
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key_);
    job->setTextData(secret);
    RunBounded(
        job, this, timeout_, [this, secret, done](bool ok, QKeychain::Job* j, const QString& storeError) {
            WriteResult r;
            if (ok) {
                r.to = SecretPlace::CredentialStore;
                if (QFile::exists(fallbackFile_))
                    QFile::remove(fallbackFile_);
                done(r);
                return;
            }
            r.storeError = storeError;
            // A store that is there but refuses (the user said no) is respected: the secret does not
            // go around it into a file.
            if (j && (j->error() == QKeychain::AccessDeniedByUser || j->error() == QKeychain::AccessDenied)) {
                r.error = QStringLiteral("the credential store refused it: ") + storeError;
                done(r);
                return;
            }
            r.error = WriteSecretFile(fallbackFile_, secret);
            if (r.error.isEmpty())
                r.to = SecretPlace::File;
            done(r);
        });
}

QString WriteSecretFile(const QString& path, const QString& secret)
{
    if (secret.contains(QLatin1Char('\n')) || secret.contains(QLatin1Char('\r')))
        return QStringLiteral("a password cannot hold a line break");
#ifdef Q_OS_UNIX
    // A link planted in its place, symbolic or hard, would carry the secret to a file somebody
    // else chose: such a file is refused as it stands, before anything is written.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("%1 is a symbolic link; the password is not written through it").arg(path);
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("%1 is not a plain file").arg(path);
        if (st.st_nlink != 1)
            return QStringLiteral("%1 has another name (a hard link); the password is not written through it")
                .arg(path);
    }
#endif
    // Private from its first byte, and the previous password kept when the new one does not
    // fit on the disk.
    try {
        WriteWholeFile(path, secret.toUtf8() + '\n', WholeFileAccess::OwnerOnly);
    } catch (const WholeFileError& e) {
        return QString::fromLocal8Bit(e.what());
    }
    return {};
}

QString ReadSecretFile(const QString& path, QString& secret)
{
    QFile f(path);
#ifdef Q_OS_UNIX
    // A link leads to a file whose keeping nobody checked, and a file others may read has
    // already given the password away: neither is used, and the log says which it was.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return QStringLiteral("no file %1").arg(path);
        if (errno == ELOOP)
            return QStringLiteral(
                       "%1 is a symbolic link; it is not followed, and the password in it is not used")
                .arg(path);
        return QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st {};
    QString refused;
    if (::fstat(fd, &st) != 0)
        refused =
            QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    else if (!S_ISREG(st.st_mode))
        refused = QStringLiteral("%1 is not a plain file").arg(path);
    else if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
        refused =
            QStringLiteral("%1 may be read by others (mode %2), so the password in it is not used; save it "
                           "again in the upload account window, or make the file private (chmod 600)")
                .arg(path)
                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!refused.isEmpty()) {
        ::close(fd);
        return refused;
    }
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
    }
#else
    if (!f.exists())
        return QStringLiteral("no file %1").arg(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
#endif
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return QStringLiteral("%1 is empty").arg(path);
    secret = QString::fromUtf8(line);
    return {};
}
