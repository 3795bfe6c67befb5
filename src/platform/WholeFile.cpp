#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#else
#include <QSaveFile>
#endif

WholeFileError::WholeFileError(const QString& doing, const QString& path, const QString& why)
    : std::runtime_error(QStringLiteral("%1 %2: %3").arg(doing, path, why).toStdString()), path_(path),
      why_(why)
{
}

namespace {
std::atomic<bool> synced{true};

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    throw WholeFileError(QStringLiteral("cannot write"), path, why);
}
} // namespace

#ifdef Q_OS_UNIX

namespace {

QString systemWhy(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The temporary file beside `target`, created here so that nobody else's file is reused; the
// umask applies to `mode` as to any new file.
int createBeside(const QString& target, mode_t mode, QByteArray& tempName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = QFile::encodeName(target) + '.' +
                   QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".new";
        const int fd =
            ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        at += n;
    }
    return true;
}

// The file a rename replaces is freed when the last hold on it goes, and freeing can wait for
// the disk: a file system that tells the disk of every block it frees (ext4 mounted with
// discard) does so there and then. So the old file is held across the rename and let go of here,
// on a thread of its own, and a caller that replaces a picture at every detection never waits
// for it. Its content is never read; only the moment its blocks are freed moves.
class ReplacedFiles {
public:
    // A hold on the file at `path`, or -1 where there is none to take.
    static int hold(const QByteArray& path)
    {
#ifdef O_PATH
        return ::open(path.constData(), O_PATH | O_CLOEXEC);
#else
        return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
#endif
    }

    // Lets go of `fd` on the thread; at once when holds pile up faster than it lets go.
    void release(int fd)
    {
        if (fd < 0)
            return;
        {
            std::lock_guard lock(mutex_);
            if (held_.size() < MaxHeld) {
                held_.push_back(fd);
                if (!thread_.joinable())
                    thread_ = std::thread([this] { run(); });
                wake_.notify_one();
                return;
            }
        }
        ::close(fd);
    }

private:
    static constexpr size_t MaxHeld = 64;

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !held_.empty(); });
            std::vector<int> fds;
            fds.swap(held_);
            lock.unlock();
            for (int fd : fds)
                ::close(fd);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> held_;
    std::thread thread_;
};

ReplacedFiles& replacedFiles()
{
    // Never destroyed, so that a file written while the program ends still finds it; what it
    // holds then is let go of by the end of the process.
    static auto* files = new ReplacedFiles;
    return *files;
}

} // namespace

void WriteWholeFile(const QString& path, const QByteArray& bytes, WholeFileAccess access)
{
    QString target = path;
    struct stat st {};
    bool exists = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (access == WholeFileAccess::OwnerOnly)
            refuse(path, QStringLiteral("a symbolic link is in its place, and it is not followed"));
        target = QFileInfo(path).symLinkTarget();
        exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode))
        refuse(path, QStringLiteral("a folder is in its place"));

    const bool keepMode = access == WholeFileAccess::Kept && exists;
    const mode_t mode = access == WholeFileAccess::OwnerOnly ? 0600 : keepMode ? (st.st_mode & 07777) : 0666;
    QByteArray tempName;
    const int fd = createBeside(target, mode, tempName);
    if (fd < 0)
        refuse(path, systemWhy(errno));
    // The mode of a file that was there is set before a byte is written, so a private file is
    // never readable by others, not even for a moment.
    int error = 0;
    if ((keepMode || access == WholeFileAccess::OwnerOnly) && ::fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0 && !writeAll(fd, bytes))
        error = errno;
    // Some file systems say that the disk is full only when the data goes to it.
    if (error == 0 && WholeFilesSynced() && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    const QByteArray targetName = QFile::encodeName(target);
    const int replaced = error == 0 && exists ? ReplacedFiles::hold(targetName) : -1;
    if (error == 0 && ::rename(tempName.constData(), targetName.constData()) != 0)
        error = errno;
    replacedFiles().release(replaced);
    if (error != 0) {
        ::unlink(tempName.constData());
        refuse(path, systemWhy(error));
    }
}

#else

void WriteWholeFile(const QString& path, const QByteArray& bytes, WholeFileAccess access)
{
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        refuse(path, out.errorString());
    if (access == WholeFileAccess::OwnerOnly)
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit() renames even after a buffered write failed: the error is checked before it.
    if (out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError) {
        const QString why = out.errorString();
        out.cancelWriting();
        refuse(path, why);
    }
    if (!out.commit())
        refuse(path, out.errorString());
}

#endif

void SetWholeFilesSynced(bool on)
{
    synced.store(on, std::memory_order_relaxed);
}

bool WholeFilesSynced()
{
    return synced.load(std::memory_order_relaxed);
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw WholeFileError(QStringLiteral("cannot read"), path, f.errorString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw WholeFileError(QStringLiteral("cannot read"), path, f.errorString());
    return bytes;
}
