/*
 * Tests whether a file is held elsewhere and opens it for sharing, with one implementation for
 * Windows and one for other systems. Windows learns it from the open itself, through the share
 * mode asked for and the error that comes back. Elsewhere the file is opened first and its
 * advisory lock is then probed on that descriptor. A descriptor returned by OpenFileShared()
 * belongs to the caller until it goes to CloseFileHandle().
 */
#include "platform/FileInUse.h"

#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <windows.h>

namespace {
constexpr unsigned long SharingViolation = ERROR_SHARING_VIOLATION; // error 32

int openWith(const QString& fileName, int share, bool* inUse)
{
    int fd = -1;
    const errno_t err = _wsopen_s(&fd, reinterpret_cast<const wchar_t*>(fileName.utf16()),
                                  _O_RDWR | _O_BINARY, share, _S_IREAD | _S_IWRITE);
    // _doserrno means something only after a failed call, so err is tested first.
    if (inUse)
        *inUse = err != 0 && _doserrno == SharingViolation;
    return err == 0 ? fd : -1;
}
} // namespace

bool FileHeldByAnother(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    bool inUse = false;
    // Denying all sharing makes this open fail while another handle exists; a read-only file fails
    // for another reason and reports false.
    const int fd = openWith(fileName, _SH_DENYRW, &inUse);
    if (fd >= 0)
        _close(fd);
    return inUse;
}

int OpenFileShared(const QString& fileName, bool* inUse)
{
    return openWith(fileName, _SH_DENYNO, inUse);
}

void CloseFileHandle(int handle)
{
    if (handle >= 0)
        _close(handle);
}

#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// A shared lock is refused exactly while someone else holds an exclusive one; taking it for a
// moment disturbs nobody.
bool exclusivelyLockedElsewhere(int fd)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    // LOCK_NB makes a conflict return at once with EWOULDBLOCK; other errors count as not locked.
    return errno == EWOULDBLOCK;
}

int openExisting(const QString& fileName, int flags)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(fileName).constData(), flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

bool FileHeldByAnother(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    // Reading is enough to look at the lock, so a file we may only read can still be reported.
    const int fd = openExisting(fileName, O_RDONLY);
    if (fd < 0)
        return false;
    const bool held = exclusivelyLockedElsewhere(fd);
    ::close(fd);
    return held;
}

int OpenFileShared(const QString& fileName, bool* inUse)
{
    if (inUse)
        *inUse = false;
    const int fd = openExisting(fileName, O_RDWR);
    if (fd < 0)
        return -1;
    // The probe releases its own lock, so the returned descriptor holds none.
    if (exclusivelyLockedElsewhere(fd)) {
        ::close(fd);
        if (inUse)
            *inUse = true;
        return -1;
    }
    return fd;
}

void CloseFileHandle(int handle)
{
    if (handle >= 0)
        ::close(handle);
}
#endif
