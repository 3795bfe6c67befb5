#include "platform/TextFile.h"

#include <QFileInfo>

TextFile::~TextFile()
{
    // A destructor cannot report; callers that care close the file themselves.
    file_.close();
}

void TextFile::Assign(const QString& fileName)
{
    file_.close();
    fileName_ = fileName;
    file_.setFileName(fileName);
}

void TextFile::fail(const QString& what) const
{
    throw TextFileError(
        QStringLiteral("I/O error on %1: %2: %3").arg(fileName_, what, file_.errorString()).toStdString());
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
    open(QIODevice::WriteOnly | QIODevice::Truncate, "creating it");
}

void TextFile::Append()
{
    open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly, "opening it for appending");
}

void TextFile::Reset()
{
    open(QIODevice::ReadOnly | QIODevice::ExistingOnly, "opening it for reading");
}

void TextFile::WriteLine(const QString& line)
{
    if (!file_.isOpen() || !file_.isWritable())
        fail(QStringLiteral("writing a line to a file not open for writing"));
    const QByteArray bytes = line.toLatin1() + QByteArrayLiteral("\r\n");
    if (file_.write(bytes) != bytes.size())
        fail(QStringLiteral("writing a line"));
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
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    line = QString::fromLatin1(bytes);
    return true;
}

bool TextFile::Eof() const
{
    return !file_.isOpen() || file_.atEnd();
}

void TextFile::Close()
{
    if (!file_.isOpen())
        return;
    const bool flushed = !file_.isWritable() || file_.flush();
    file_.close();
    if (!flushed)
        fail(QStringLiteral("flushing before closing"));
}

void AppendAndClose(TextFile& file, const QStringList& lines, const QString& headerIfNew)
{
    try {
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
    const qint64 from = qMax<qint64>(0, f.size() - maxBytes);
    if (!f.seek(from))
        return {};
    QList<QByteArray> lines = f.read(maxBytes).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the file's last line end
    if (from > 0 && !lines.isEmpty())
        lines.removeFirst();
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}
