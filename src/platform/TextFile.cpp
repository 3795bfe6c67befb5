/*
 * Reads and writes one-byte-per-character text files by two routes. One keeps a QFile open between
 * an opening call and Close(), and turns failures into exceptions through fail(). The other,
 * behind AppendLine, queues the line under its path, writes that path's whole queue through a
 * separate QFile, cuts the file back when this fails and leaves the queue for a later try. Both
 * look at the file's last byte before appending, so that a cut-off line gets its end first.
 * ForEachTextLine and BytesReadBefore work on bytes already read, splitting them into lines and
 * telling which are new.
 */
#include "platform/TextFile.h"

#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// What the last line of a file open for reading lacks of its CR LF: nothing when the file is
// empty or ends with LF, LF when a power failure cut it between CR and LF, CR LF otherwise.
QByteArray missingLineEnd(QFile& f)
{
    const qint64 size = f.size();
    char last = '\n';
    // A file that cannot be read counts as complete, so write-only appending goes on without the
    // repair.
    if (size <= 0 || !f.isReadable() || !f.seek(size - 1) || f.read(&last, 1) != 1)
        return {};
    if (last == '\n')
        return {};
    return last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
}

// Asks the system to put what was written on the disk itself, so a power failure loses at most
// the line being written.
bool syncToDisk(QFile& f, QString& why)
{
#if defined(Q_OS_WIN)
    const bool ok = ::_commit(f.handle()) == 0;
#elif defined(Q_OS_DARWIN)
    const bool ok = ::fsync(f.handle()) == 0;
#else
    // fdatasync leaves out metadata that reading the data back does not need, such as the
    // modification time.
    const bool ok = ::fdatasync(f.handle()) == 0;
#endif
    if (!ok)
        why = QStringLiteral("writing it to the disk: ") + QString::fromLocal8Bit(std::strerror(errno));
    return ok;
}

QByteArray lineBytes(const QString& line)
{
    return line.toLatin1() + QByteArrayLiteral("\r\n");
}

} // namespace

TextFile::~TextFile()
{
    // A destructor cannot report; callers that care close the file themselves.
    file_.close();
}

void TextFile::Assign(const QString& fileName)
{
    file_.close();
    fileName_ = fileName;
    // QFile wants its name set while closed. Lines kept for the former path stay in kept_ under
    // that path.
    file_.setFileName(fileName);
}

void TextFile::fail(const QString& what) const
{
    // The file layer keeps the system's words of the failure, which tell a lack of room apart.
    const QString why = file_.errorString();
    // The reason is at hand only as text, so it is compared with the system's text for each error
    // that means no room.
    bool noRoom = false;
#ifdef EDQUOT
    for (int error : {ENOSPC, EFBIG, EDQUOT})
#else
    for (int error : {ENOSPC, EFBIG})
#endif
        noRoom = noRoom || why == QString::fromLocal8Bit(std::strerror(error));
    throw TextFileError(QStringLiteral("I/O error on %1: %2: %3").arg(fileName_, what, why).toStdString(),
                        noRoom);
}

void TextFile::open(QIODevice::OpenMode mode, const char* what)
{
    if (file_.isOpen())
        Close();
    if (fileName_.isEmpty())
        throw TextFileError(std::string("I/O error: no file bound before ") + what);
    if (!file_.open(mode))
        fail(QString::fromLatin1(what));
}

void TextFile::Rewrite()
{
    lineEndFirst_.clear();
    open(QIODevice::WriteOnly | QIODevice::Truncate, "creating it");
}

void TextFile::Append()
{
    lineEndFirst_.clear();
    if (file_.isOpen())
        Close();
    // Read access only serves to look at the last byte; a file that may be written but not read
    // is still appended to.
    if (!fileName_.isEmpty() &&
        file_.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::ExistingOnly)) {
        // Only remembered here: the bytes go out with the next WriteLine, so opening and closing
        // without writing leaves the file unchanged.
        lineEndFirst_ = missingLineEnd(file_);
        return;
    }
    open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly, "opening it for appending");
}

void TextFile::Reset()
{
    lineEndFirst_.clear();
    open(QIODevice::ReadOnly | QIODevice::ExistingOnly, "opening it for reading");
}

void TextFile::WriteLine(const QString& line)
{
    if (!file_.isOpen() || !file_.isWritable())
        fail(QStringLiteral("writing a line to a file not open for writing"));
    // The missing line end and the new line go out in one write; the former is forgotten only
    // after success.
    const QByteArray bytes = lineEndFirst_ + lineBytes(line);
    if (file_.write(bytes) != bytes.size())
        fail(QStringLiteral("writing a line"));
    lineEndFirst_.clear();
}

void TextFile::Flush()
{
    if (!file_.isOpen() || !file_.isWritable())
        fail(QStringLiteral("flushing a file not open for writing"));
    if (!file_.flush())
        fail(QStringLiteral("flushing"));
}

bool TextFile::ReadLine(QString& line)
{
    if (!file_.isOpen() || !file_.isReadable())
        fail(QStringLiteral("reading a file not open for reading"));
    if (file_.atEnd())
        return false;
    QByteArray bytes = file_.readLine();
    if (file_.error() != QFileDevice::NoError)
        fail(QStringLiteral("reading a line"));
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    // LF goes first, then CR: "AB\r\n" becomes "AB\r", then "AB". A lone CR at the end of the file
    // is removed too.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    line = QString::fromLatin1(bytes);
    return true;
}

QByteArray TextFile::ReadAll()
{
    if (!file_.isOpen() || !file_.isReadable())
        fail(QStringLiteral("reading a file not open for reading"));
    QByteArray bytes = file_.readAll();
    if (file_.error() != QFileDevice::NoError)
        fail(QStringLiteral("reading a line"));
    return bytes;
}

void ForEachTextLine(const QByteArray& bytes, qsizetype from, const std::function<void(const QString&)>& take)
{
    // "A\r\nB" gives "A" from offset 0 and "B" from offset 3. Empty input gives no call, and a
    // final LF adds no empty line after it.
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        // The test against `from` keeps an empty line from looking at the byte before its start,
        // which at offset 0 would be index -1.
        if (end > from && bytes[end - 1] == '\r')
            --end;
        take(QString::fromLatin1(bytes.constData() + from, end - from));
        from = next;
    }
}

BytesReadBefore::News BytesReadBefore::Compare(const QString& fileName, const QByteArray& now) const
{
    // The defaults ask for everything, so each case not recognised below ends in a full reading.
    News news;
    if (!known_ || fileName != fileName_)
        return news;
    if (now == bytes_) {
        // With "A\r\n" kept and "A\r\nB\r\n" now, reading goes on from offset 3. With "A" kept and
        // "AB\r\n" now, the kept line itself has changed, so everything is read again.
        news.any = false;
    } else if (now.size() > bytes_.size() && (bytes_.isEmpty() || bytes_.endsWith('\n')) &&
               now.startsWith(bytes_)) {
        news.whole = false;
        news.from = bytes_.size();
    }
    return news;
}

void BytesReadBefore::Keep(const QString& fileName, const QByteArray& now)
{
    fileName_ = fileName;
    bytes_ = now;
    known_ = true;
}

void BytesReadBefore::Forget()
{
    known_ = false;
    bytes_.clear();
}

bool TextFile::Eof() const
{
    return !file_.isOpen() || file_.atEnd();
}

void TextFile::Close()
{
    if (!file_.isOpen())
        return;
    // The result is held back until the file is closed, so a failed flush still leaves the object
    // closed when it throws.
    const bool flushed = !file_.isWritable() || file_.flush();
    file_.close();
    if (!flushed)
        fail(QStringLiteral("flushing before closing"));
}

void AppendAndClose(TextFile& file, const QStringList& lines, const QString& headerIfNew)
{
    try {
        // The header depends on the file being absent: an existing empty file gets none here,
        // unlike in appendThrough.
        if (!headerIfNew.isEmpty() && !QFileInfo::exists(file.FileName())) {
            file.Rewrite();
            file.WriteLine(headerIfNew);
        } else {
            file.Append();
        }
        for (const QString& line : lines)
            file.WriteLine(line);
        file.Flush();
        file.Close();
    } catch (...) {
        // A second failure while closing is swallowed, so that the caller gets the first one.
        try {
            file.Close();
        } catch (const std::exception&) {
        }
        throw;
    }
}

QList<QByteArray> LastLinesOfFile(const QString& fileName, int count, qint64 maxBytes)
{
    QFile f(fileName);
    if (count <= 0 || !f.open(QIODevice::ReadOnly))
        return {};
    // At the default limit, a file of 20000 bytes is read from offset 3616.
    const qint64 from = qMax<qint64>(0, f.size() - maxBytes);
    if (!f.seek(from))
        return {};
    QList<QByteArray> lines = f.read(maxBytes).split('\n');
    // This comes before the count is applied: "a\nb\n" splits into "a", "b" and an empty piece,
    // which would otherwise take the place of a line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the file's last line end
    // Reading from the middle, the first piece may be the tail of a longer line, so it is left
    // out.
    if (from > 0 && !lines.isEmpty())
        lines.removeFirst();
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

bool TextFile::appendThrough(const QString& path, const QString& header, const QByteArray& lines, bool toDisk,
                             QString& why)
{
    QFile f(path);
    // Unbuffered, so that write() itself meets a full disk and its result and errno speak of this
    // attempt.
    QIODevice::OpenMode mode = QIODevice::Append | QIODevice::Unbuffered;
    if (header.isEmpty())
        mode |= QIODevice::ExistingOnly;
    if (!f.open(mode | QIODevice::ReadWrite) && !f.open(mode | QIODevice::WriteOnly)) {
        why = f.errorString();
        return false;
    }
    // The size before writing decides whether the header is due and is the length to cut back to
    // on failure.
    const qint64 before = f.size();
    QByteArray bytes = before == 0 && !header.isEmpty() ? lineBytes(header) : missingLineEnd(f);
    bytes += lines;
    // Cleared so that an error left by an earlier call is not reported as this one's.
    errno = 0;
    bool written = f.write(bytes) == bytes.size();
    // The system's own words name a full disk; the file layer's may be only "Unknown error".
    if (!written)
        why = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : f.errorString();
    // A failed sync counts as not written even though the bytes went in: the lines stay queued, so
    // they are cut off below or they would appear twice.
    written = written && (!toDisk || syncToDisk(f, why));
    // A full disk may have taken part of the bytes: they go again, so that the lines come out
    // whole and once when the file takes them.
    if (!written && !f.resize(before))
        why += QStringLiteral("; part of a line may be left at its end");
    f.close();
    return written;
}

void TextFile::dropExpired(const QString& path, KeptFor& kept, FailureLog& log)
{
    const qint64 nowMs = std::llround(log.clock().now() * MillisecondsPerDay);
    // Lines are queued in the order they come, so the oldest is in front and the loop stops at the
    // first one young enough. A line kept for exactly KeepMs stays.
    while (!kept.lines.empty() && nowMs - kept.lines.front().keptAtMs > KeepMs) {
        kept.lines.pop_front();
        ++kept.droppedNotLogged;
    }
    // The count is cleared only once log.write returns true; until then further drops add to it
    // and a later call reports the sum.
    if (kept.droppedNotLogged > 0 &&
        log.write(QStringLiteral("kept lines dropped ") + path, QStringLiteral("keeping lines for ") + path,
                  QStringLiteral("%1 line(s) kept for more than a day dropped, the oldest first")
                      .arg(kept.droppedNotLogged)))
        kept.droppedNotLogged = 0;
}

bool TextFile::writeKeptFor(const QString& path, KeptFor& kept, FailureLog& log, bool lastIsNew)
{
    dropExpired(path, kept, log);
    if (kept.lines.empty())
        return true;
    // The queue is joined into one block, so it is written or cut off again as a whole and its
    // order holds.
    QByteArray bytes;
    for (const Kept& k : kept.lines)
        bytes += k.bytes;
    QString why;
    if (appendThrough(path, kept.header, bytes, writeThrough_, why)) {
        // The line AppendLine has just queued was never held back: of three lines written with it,
        // two are logged as kept.
        const qsizetype wasKept = static_cast<qsizetype>(kept.lines.size()) - (lastIsNew ? 1 : 0);
        if (wasKept > 0)
            log.write(QStringLiteral("kept lines written ") + path, QStringLiteral("appending to ") + path,
                      QStringLiteral("%1 kept line(s) written, in order").arg(wasKept));
        kept.lines.clear();
        return true;
    }
    log.write(
        QStringLiteral("append ") + path, QStringLiteral("appending to ") + path,
        why + QStringLiteral("; %1 line(s) kept to be written when it takes them").arg(kept.lines.size()));
    return false;
}

bool TextFile::AppendLine(const QString& line, FailureLog& log)
{
    if (file_.isOpen()) {
        try {
            Close();
        } catch (const TextFileError&) {
            // What an earlier open left unflushed is that operation's failure, not this line's.
        }
    }
    lineEndFirst_.clear();
    // The line is queued before anything is tried, so it follows older ones and survives a
    // refusal. The header is stored beside it, as a later try may come after another path or
    // header has been set.
    KeptFor& mine = kept_[fileName_];
    mine.header = header_;
    mine.lines.push_back({lineBytes(line), std::llround(log.clock().now() * MillisecondsPerDay)});
    bool written = false;
    if (fileName_.isEmpty())
        log.write(QStringLiteral("append unbound"), QStringLiteral("appending a line"),
                  QStringLiteral("no file bound; the line is kept"));
    else
        written = writeKeptFor(fileName_, mine, log, true);
    // The bound path has had its try and is skipped. The result speaks of this path alone, so
    // lines for others may remain after true.
    writeKept(log, &fileName_);
    return written;
}

bool TextFile::WriteKept(FailureLog& log)
{
    writeKept(log, nullptr);
    return AllKeptLines() == 0;
}

void TextFile::writeKept(FailureLog& log, const QString* tried)
{
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (!it->first.isEmpty() && (!tried || it->first != *tried))
            writeKeptFor(it->first, it->second, log, false);
        // An entry without lines stays while dropped lines are still to be logged, or their count
        // would be lost. erase() returns the next entry, so the iterator advances only in the
        // other branch.
        if (it->second.lines.empty() && it->second.droppedNotLogged == 0)
            it = kept_.erase(it);
        else
            ++it;
    }
}

qsizetype TextFile::KeptLines() const
{
    const auto it = kept_.find(fileName_);
    return it == kept_.end() ? 0 : static_cast<qsizetype>(it->second.lines.size());
}

QStringList TextFile::KeptLinesFor(const QString& path) const
{
    QStringList lines;
    const auto it = kept_.find(path);
    if (it != kept_.end())
        for (const Kept& k : it->second.lines)
            lines << QString::fromLatin1(k.bytes.chopped(2));
    return lines;
}

qsizetype TextFile::AllKeptLines() const
{
    qsizetype n = 0;
    for (const auto& [path, kept] : kept_)
        n += static_cast<qsizetype>(kept.lines.size());
    return n;
}
