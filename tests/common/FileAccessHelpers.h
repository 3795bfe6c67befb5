#pragma once
// Real refusals and real competitors for the file tests.
//
// AsOrdinaryUser: permission bits stop no write of root, and the tests may run as root. Inside
// its scope a root process acts as the unprivileged user "nobody", so a read-only file or folder
// refuses writes exactly as it does for the observer's account. For other users it does nothing.
//
// FileSizeLimit: a disk that is full for the files of this process while it lasts.
//
// SmallMount: a small file system of its own on a folder, where the test may mount one (root
// may); FullDisk: a folder that takes no new byte, by that file system filled to its last page
// or, as the other way, by a file-size limit.
//
// LockedByChild: another process that holds an advisory lock (flock) on a file, the way a
// cooperating program keeps others out while it works on the file.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class AsOrdinaryUser {
public:
    static constexpr uid_t Nobody = 65534;
    AsOrdinaryUser()
    {
        if (::geteuid() != 0)
            return;
        wasRoot_ = true;
        switched_ = ::setegid(Nobody) == 0 && ::seteuid(Nobody) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (wasRoot_) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    // False when a root process could not give up its rights (the refusal cannot be made real).
    bool ok() const { return !wasRoot_ || switched_; }

private:
    bool wasRoot_ = false;
    bool switched_ = false;
};

// Lets the unprivileged user of AsOrdinaryUser into a folder made by root (a temporary folder
// is private to its owner).
inline void OpenFolderToEveryone(const QString& dir)
{
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
}

inline void SetMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A disk that takes no more of a file than `bytes`: the kernel refuses every write beyond that
// offset, for root too, and a write that crosses it is cut short there, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ok_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        rlimit limit = previous_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

// A small file system (tmpfs) mounted on `path` for the object's life, when this process may mount
// one; what was in the folder is hidden meanwhile.
class SmallMount {
public:
    SmallMount(const QString& path, const QString& size) : path_(path)
    {
        QDir().mkpath(path);
        mounted_ = ::geteuid() == 0 && run("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", path});
    }
    ~SmallMount()
    {
        if (mounted_)
            run("umount", {"-l", path_});
    }
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;
    bool mounted() const { return mounted_; }
    bool readOnly(bool on) { return run("mount", {"-o", on ? "remount,ro" : "remount,rw", path_}); }

private:
    static bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString path_;
    bool mounted_ = false;
};

// The two ways the file tests make a disk full.
enum class FullBy {
    // A small file system on the folder, filled up by a file of filler to its last page: every
    // write of a new file fails with "No space left on device", as on a real full disk.
    FileSystem,
    // A limit on the size of every file this process writes (its children's too): a write that
    // would take a file beyond `limitBytes` fails, or is cut short there.
    SizeLimit,
};

inline const char* FullByName(FullBy how)
{
    return how == FullBy::FileSystem ? "FullFileSystem" : "FileSizeLimit";
}
inline void PrintTo(FullBy how, std::ostream* os)
{
    *os << FullByName(how);
}

// A folder that becomes full on fill() and has room again on makeRoom() or at the end of the
// object. Whatever the test puts in the folder before fill() stays readable.
class FullDisk {
public:
    FullDisk(const QString& folder, FullBy how, qint64 limitBytes = 64)
        : folder_(folder), how_(how), limitBytes_(limitBytes)
    {
        QDir().mkpath(folder);
        if (how == FullBy::FileSystem)
            mount_.emplace(folder, QStringLiteral("1m"));
    }
    // Empty when the disk can be made full this way, otherwise why not (a reason to skip).
    QString unavailable() const
    {
        if (how_ == FullBy::FileSystem && !mount_->mounted())
            return QStringLiteral("no right to mount a file system here");
        return {};
    }
    bool fill()
    {
        if (how_ == FullBy::SizeLimit) {
            limit_.emplace(limitBytes_);
            return limit_->ok();
        }
        QFile filler(folder_ + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(65536, 'x');
        // Blocks, then single bytes for the last page: nothing at all fits afterwards.
        for (int i = 0; i < 64 && filler.write(block) == block.size(); ++i) {
        }
        for (int i = 0; i < 65536 && filler.write("x", 1) == 1; ++i) {
        }
        return filler.write("x", 1) != 1;
    }
    void makeRoom()
    {
        limit_.reset();
        QFile::remove(folder_ + QStringLiteral("/filler"));
    }

private:
    QString folder_;
    FullBy how_;
    qint64 limitBytes_;
    std::optional<SmallMount> mount_;
    std::optional<FileSizeLimit> limit_;
};

class LockedByChild {
public:
    enum Mode { Exclusive, Shared };
    // Starts a process that locks the file, holds the lock for `holdSeconds`, then creates
    // `markerFile` (when given) and only then releases the lock. Returns once the lock is held.
    LockedByChild(const QString& file, Mode mode, double holdSeconds, const QString& markerFile = QString())
    {
        const QString script =
            QStringLiteral("import fcntl, sys, time\n"
                           "f = open(sys.argv[1], 'rb')\n"
                           "fcntl.flock(f, fcntl.LOCK_EX if sys.argv[2] == 'x' else fcntl.LOCK_SH)\n"
                           "print('locked', flush=True)\n"
                           "time.sleep(float(sys.argv[3]))\n"
                           "if sys.argv[4]:\n"
                           "    open(sys.argv[4], 'w').close()\n"
                           "f.close()\n");
        child_.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), script, file,
                      mode == Exclusive ? QStringLiteral("x") : QStringLiteral("s"),
                      QString::number(holdSeconds), markerFile});
        QByteArray out;
        while (!out.contains("locked") && child_.waitForReadyRead(10000))
            out += child_.readAllStandardOutput();
        holding_ = out.contains("locked");
    }
    ~LockedByChild()
    {
        if (child_.state() != QProcess::NotRunning) {
            child_.kill();
            child_.waitForFinished(5000);
        }
    }
    LockedByChild(const LockedByChild&) = delete;
    LockedByChild& operator=(const LockedByChild&) = delete;
    bool holding() const { return holding_; }
    bool waitUntilReleased() { return child_.waitForFinished(30000); }

private:
    QProcess child_;
    bool holding_ = false;
};
