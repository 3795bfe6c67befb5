#pragma once
// A text file bound to a path, the way the data files are kept: one byte per character, CR LF at
// the end of every line written, TAB between fields. A bound file is opened for reading,
// rewriting or appending without naming it again, and callers open, write, flush and close it
// per operation, so nothing is held open between two of them.
//
// The rule callers rely on: every failure (a missing file, a refused open, a short write, a
// flush that does not reach the system) throws TextFileError naming the file and the reason;
// nothing fails silently. AppendLine is the one exception, made for the data lines that must
// survive a full disk or a folder that refuses writes for a while: it never throws, and a line it
// cannot write is kept and written later, in order, once.
//
// Appending never glues a line onto a last line that a power failure cut off before its CR LF:
// that line is ended first and stays as it was, on a line of its own.

#include "base/FailureLog.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>

class TextFileError : public std::runtime_error {
public:
    explicit TextFileError(const std::string& what, bool noRoom = false)
        : std::runtime_error(what), noRoom_(noRoom)
    {
    }
    // The disk (or the file's size limit) had no room for what was written: the file itself
    // could be opened, and takes the bytes once there is room.
    bool noRoom() const { return noRoom_; }

private:
    bool noRoom_;
};

class TextFile {
public:
    TextFile() = default;
    explicit TextFile(const QString& fileName) { Assign(fileName); }
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Binds the object to a path; an open file is closed first.
    void Assign(const QString& fileName);
    const QString& FileName() const { return fileName_; }
    bool IsOpen() const { return file_.isOpen(); }

    // Creates the file, or empties an existing one, and opens it for writing.
    void Rewrite();
    // Opens an existing file for writing at its end; the first line written after it starts on
    // a line of its own.
    void Append();
    // Opens an existing file for reading from its start.
    void Reset();
    // Opening a file that is still open closes it first, as for every open above.

    // The text and CR LF; characters beyond one byte are written as "?".
    void WriteLine(const QString& line);
    // The fields joined by TAB, then CR LF.
    void WriteFields(const QStringList& fields) { WriteLine(fields.join(QLatin1Char('\t'))); }
    // Hands everything written so far to the system.
    void Flush();

    // The next line without its line end (LF or CR LF); false at the end of the file.
    bool ReadLine(QString& line);
    // The rest of the file, as its bytes; a failure throws as ReadLine's does.
    QByteArray ReadAll();
    bool Eof() const;

    // Flushes a file open for writing and closes it; closing a closed file does nothing.
    void Close();

    // ---- Data lines ----
    // The header line that a missing or empty file gets before its first appended line. Without
    // one, a missing file takes no line: the line is kept until the file is there again.
    void SetHeader(const QString& header) { header_ = header; }
    // Appends `line` to the bound file (after the lines kept for it, in their order), has the
    // system write it through to the disk and closes the file. When the file refuses, nothing of
    // the attempt stays in it (a torn line is cut off again): the line is kept, the refusal is
    // logged, and false is returned. Lines kept for files this object was bound to before are
    // tried again too. Kept lines older than KeepMs by the log's clock are dropped, oldest
    // first, and that is logged.
    bool AppendLine(const QString& line, FailureLog& log);
    // Whether AppendLine has the system write each line through to the disk (the default). A
    // run that can be repeated from its recording gives that up, as waiting for the disk on
    // every line is most of what a detection costs it.
    void SetWriteThrough(bool on) { writeThrough_ = on; }
    // Writes the lines kept for every file, as far as the files take them; true when none is left.
    bool WriteKept(FailureLog& log);
    // Lines still kept for the bound file, and for all files.
    qsizetype KeptLines() const;
    // The lines kept for `path`, in their order, without their line ends.
    QStringList KeptLinesFor(const QString& path) const;
    qsizetype AllKeptLines() const;
    static constexpr qint64 KeepMs = 24LL * 3600 * 1000;

private:
    struct Kept {
        QByteArray bytes; // the line with its CR LF
        qint64 keptAtMs;
    };
    struct KeptFor {
        QString header;
        std::deque<Kept> lines;
        qsizetype droppedNotLogged = 0;
    };
    void open(QIODevice::OpenMode mode, const char* what);
    [[noreturn]] void fail(const QString& what) const;
    // Appends `lines` to `path` in one write, with the line end a cut-off last line lacks and, on
    // an empty file, `header`; leaves the file as it was and says why when that fails.
    static bool appendThrough(const QString& path, const QString& header, const QByteArray& lines,
                              bool toDisk, QString& why);
    bool writeKeptFor(const QString& path, KeptFor& kept, FailureLog& log, bool lastIsNew);
    void dropExpired(const QString& path, KeptFor& kept, FailureLog& log);
    // Tries every file with kept lines but `tried`, and forgets the files with none left.
    void writeKept(FailureLog& log, const QString* tried);
    QString fileName_;
    QFile file_;
    QString header_;
    QByteArray lineEndFirst_; // what a cut-off last line lacks, written before the next line
    std::map<QString, KeptFor> kept_;
    bool writeThrough_ = true;
};

// The append of the data files: `lines` written at the end of the file, flushed, and the file
// closed again whatever happens. A file that does not exist is created, starting with
// `headerIfNew`, when a header is given; otherwise a missing file is an error. Throws
// TextFileError with the file closed.
void AppendAndClose(TextFile& file, const QStringList& lines, const QString& headerIfNew = QString());

// Calls `take` with each line of `bytes` from the offset `from` on, as ReadLine reads them: one
// byte per character, without the line end (LF or CR LF); text after the last LF is a line too.
void ForEachTextLine(const QByteArray& bytes, qsizetype from,
                     const std::function<void(const QString&)>& take);

// A file's bytes as a reader last read them, so that the reader reads again only what changed.
// The rule its users rely on: when the file now holds those bytes with whole lines after them
// (the last one read ended with its LF, so no line of it reads differently now), only the lines
// after them are new; any other change (a line edited, removed or inserted, a cut-off last line
// completed, the file replaced or another one named) asks for every line again. A writer that
// appends to a file leaves it so; a file edited or replaced does not.
class BytesReadBefore {
public:
    struct News {
        bool any = true;    // false: the file holds just the bytes read last
        bool whole = true;  // every line again: the file is new to the reader, edited or replaced
        qsizetype from = 0; // where the lines not read yet begin in `now`
    };
    // What `now`, the bytes `fileName` holds, brings since the bytes kept: all of it when none are.
    News Compare(const QString& fileName, const QByteArray& now) const;
    // The bytes a reading has taken in, for the next comparison.
    void Keep(const QString& fileName, const QByteArray& now);
    void Forget();
    bool Known() const { return known_; }

private:
    QString fileName_;
    QByteArray bytes_;
    bool known_ = false;
};

// The last `count` lines of a file, without their line ends (LF or CR LF), read from at most its
// last `maxBytes` bytes, so a file of any length costs the same; a line cut at that edge is left
// out. Empty when the file is missing or cannot be read: for views of a file, never for its
// writers.
QList<QByteArray> LastLinesOfFile(const QString& fileName, int count, qint64 maxBytes = 16384);
