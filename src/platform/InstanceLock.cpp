#include "platform/InstanceLock.h"

#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace {

// The process named on the first line of the file, as the lock file of every version holds it.
qint64 holderNamedIn(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().trimmed().toLongLong();
}

} // namespace

#ifdef Q_OS_UNIX

namespace {

QString systemWhy()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Whether another process holds a lock on the file; false also when there is no such file.
bool lockedByAnother(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

InstanceLock::Outcome InstanceLock::tryLock()
{
    const QString lockFile = QDir(rootDir_).filePath(QLatin1String(FileName));
    folderFd_ = ::open(QFile::encodeName(rootDir_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        error_ = systemWhy();
        return Outcome::Failed;
    }
    if (::flock(folderFd_, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        error_ = systemWhy();
        ::close(folderFd_);
        folderFd_ = -1;
        if (!taken)
            return Outcome::Failed;
        holder_ = holderNamedIn(lockFile);
        return Outcome::HeldByAnother;
    }
    if (lockedByAnother(lockFile)) {
        holder_ = holderNamedIn(lockFile);
        ::close(folderFd_);
        folderFd_ = -1;
        return Outcome::HeldByAnother;
    }
    // The note of who holds the folder, in the form earlier versions read. A full disk cannot
    // take it; then one left by an ended run goes, so that it never names a process that is gone.
    const QByteArray note = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    try {
        WriteWholeFile(lockFile, note);
        wroteFile_ = true;
    } catch (const WholeFileError&) {
        QFile::remove(lockFile);
    }
    return Outcome::Held;
}

InstanceLock::~InstanceLock()
{
    if (folderFd_ < 0)
        return;
    if (wroteFile_)
        QFile::remove(QDir(rootDir_).filePath(QLatin1String(FileName)));
    ::close(folderFd_);
}

#else

// Without advisory locks on folders the lock file itself is the guard, and needs room for it.
InstanceLock::Outcome InstanceLock::tryLock()
{
    const QString lockFile = QDir(rootDir_).filePath(QLatin1String(FileName));
    file_ = std::make_unique<QLockFile>(lockFile);
    file_->setStaleLockTime(0);
    if (file_->tryLock(0))
        return Outcome::Held;
    const bool taken = file_->error() == QLockFile::LockFailedError;
    file_.reset();
    if (taken) {
        holder_ = holderNamedIn(lockFile);
        return Outcome::HeldByAnother;
    }
    error_ = QStringLiteral("the lock file cannot be created");
    return Outcome::Failed;
}

InstanceLock::~InstanceLock() = default;

#endif
