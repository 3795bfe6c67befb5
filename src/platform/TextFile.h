#pragma once
// A text file bound to a path, the way the data files are kept: one byte per character, CR LF at
// the end of every line written, TAB between fields. A bound file is opened for reading,
// rewriting or appending without naming it again, and callers open, write, flush and close it
// per operation, so nothing is held open between two of them.
//
// The rule callers rely on: every failure (a missing file, a refused open, a short write, a
// flush that does not reach the system) throws TextFileError naming the file and the reason;
// nothing fails silently.

#include <QFile>
#include <QString>
#include <QStringList>
#include <stdexcept>

class TextFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // Opens an existing file for writing at its end.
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
    bool Eof() const;

    // Flushes a file open for writing and closes it; closing a closed file does nothing.
    void Close();

private:
    void open(QIODevice::OpenMode mode, const char* what);
    [[noreturn]] void fail(const QString& what) const;
    QString fileName_;
    QFile file_;
};

// The append of the data files: `lines` written at the end of the file, flushed, and the file
// closed again whatever happens. A file that does not exist is created, starting with
// `headerIfNew`, when a header is given; otherwise a missing file is an error. Throws
// TextFileError with the file closed.
void AppendAndClose(TextFile& file, const QStringList& lines, const QString& headerIfNew = QString());

// The last `count` lines of a file, without their line ends (LF or CR LF), read from at most its
// last `maxBytes` bytes, so a file of any length costs the same; a line cut at that edge is left
// out. Empty when the file is missing or cannot be read: for views of a file, never for its
// writers.
QList<QByteArray> LastLinesOfFile(const QString& fileName, int count, qint64 maxBytes = 16384);
