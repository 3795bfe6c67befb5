#pragma once
// One station per root folder: two would interleave their lines and count every hour twice.
//
// The guard is an advisory lock on the root folder itself, taken without waiting and held for the
// object's life. It needs no free space (a station restarted on a full disk still starts), leaves
// nothing behind, and is never stale: the system lets go of it when the process ends, however it
// ends. Beside it, "pelorus.lock" names the holder's process for the refusal message of a second
// start, where the disk has room for it; a station of an earlier version, which holds a lock on
// that file instead, keeps a new one out too.

#include <QString>
#include <memory>

class QLockFile;

class InstanceLock {
public:
    enum class Outcome { Held, HeldByAnother, Failed };
    static constexpr const char* FileName = "pelorus.lock";

    explicit InstanceLock(QString rootDir) : rootDir_(std::move(rootDir)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Outcome tryLock();
    // After HeldByAnother: the process that holds it, 0 when it cannot be told.
    qint64 holder() const { return holder_; }
    // After Failed: why.
    const QString& error() const { return error_; }

private:
    QString rootDir_;
    int folderFd_ = -1;
#ifndef Q_OS_UNIX
    std::unique_ptr<QLockFile> file_;
#endif
    bool wroteFile_ = false;
    qint64 holder_ = 0;
    QString error_;
};
