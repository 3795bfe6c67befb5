#pragma once
// Files written whole: the settings, the bulletin's report and picture, the pictures of the views,
// the debug snapshot, the secret file. A reader finds either the previous content or the new one,
// never a part of it.
//
// The rule callers rely on: WriteWholeFile returns only when every byte is on the disk under the
// file's name. Otherwise it throws WholeFileError naming the file and the system's own reason
// ("No space left on device"), and the file keeps its previous content, or stays missing. The
// bytes go to a temporary file beside it, written without a buffer of ours, synced to the disk,
// and only then renamed over the file: a buffered write whose failure shows only at the end (as
// QSaveFile's on a full disk, whose commit still renames) cannot replace a good file by a short one.
// The file replaced is let go of on a thread of its own, so that freeing its blocks, which can
// wait for the disk, never holds the caller up.
//
// A batch run may turn the sync off (SetWholeFilesSynced): a reader still finds the previous
// content or the new one, never a part of it, and every failure the system reports while writing
// is still thrown, but a power failure may cost the latest files.

#include <QByteArray>
#include <QString>
#include <stdexcept>

class WholeFileError : public std::runtime_error {
public:
    // "`doing` `path`: `why`", as in "cannot write pelorus.ini: No space left on device".
    WholeFileError(const QString& doing, const QString& path, const QString& why);
    const QString& path() const { return path_; }
    // The reason alone, without the file's name.
    const QString& why() const { return why_; }

private:
    QString path_, why_;
};

enum class WholeFileAccess {
    // An existing file keeps its permission bits; a new one gets the usual ones (0666 less the
    // umask). A symbolic link is followed: the file it names is replaced.
    Kept,
    // Readable and writable by its owner only (0600) from the first byte on, whatever the file
    // had before; a symbolic link in its place is refused, not followed.
    OwnerOnly,
};

void WriteWholeFile(const QString& path, const QByteArray& bytes,
                    WholeFileAccess access = WholeFileAccess::Kept);

// For the whole process, on by default. Off only where waiting for the disk at every file costs
// more than a file lost to a power failure: a recording replayed as fast as it can be read,
// which can be replayed again.
void SetWholeFilesSynced(bool on);
bool WholeFilesSynced();

// The whole content of a file, for a copy made with WriteWholeFile; throws WholeFileError.
QByteArray ReadWholeFile(const QString& path);
