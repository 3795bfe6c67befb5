#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <optional>

namespace {

// One line of the file as it is stored: its bytes without the line end, and the line end itself,
// so that a line the program does not touch is written back byte for byte.
struct Line {
    QByteArray text;
    QByteArray eol; // "\r\n", "\n", or empty for a last line without a line end
};

enum class Kind { Other, Section, Key };

struct Classified {
    Kind kind = Kind::Other;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed
};

struct Document {
    QByteArray bom;
    std::vector<Line> lines;
    // A file that is not valid UTF-8 was written by hand in an 8-bit code page; its new text is
    // written in the same one so that the file stays in a single encoding.
    bool utf8 = true;
    QByteArray eol = "\r\n";

    QString decode(const QByteArray& bytes) const
    {
        return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }
    QByteArray encode(const QString& text) const { return utf8 ? text.toUtf8() : text.toLatin1(); }
};

const QByteArray Utf8Bom("\xEF\xBB\xBF");

Document parse(const QByteArray& bytes)
{
    Document doc;
    QByteArrayView body(bytes);
    if (body.startsWith(QByteArrayView(Utf8Bom))) {
        doc.bom = Utf8Bom;
        body = body.sliced(Utf8Bom.size());
    }
    QStringDecoder probe(QStringDecoder::Utf8);
    (void)QString(probe.decode(body));
    doc.utf8 = !probe.hasError();

    bool eolSeen = false;
    qsizetype from = 0;
    while (from < body.size()) {
        const qsizetype nl = body.indexOf('\n', from);
        Line line;
        if (nl < 0) {
            line.text = body.sliced(from).toByteArray();
            from = body.size();
        } else {
            line.text = body.sliced(from, nl - from).toByteArray();
            line.eol = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.eol = "\r\n";
            }
            from = nl + 1;
            if (!eolSeen) {
                doc.eol = line.eol;
                eolSeen = true;
            }
        }
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

QByteArray serialise(const Document& doc)
{
    QByteArray out = doc.bom;
    for (const Line& line : doc.lines)
        out += line.text + line.eol;
    return out;
}

Classified classify(const Document& doc, const Line& line)
{
    Classified c;
    const QString text = doc.decode(line.text).trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        c.kind = Kind::Section;
        c.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return c;
    }
    if (text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return c;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return c;
    c.name = text.left(eq).trimmed();
    if (c.name.isEmpty())
        return c;
    c.kind = Kind::Key;
    c.value = text.mid(eq + 1).trimmed();
    return c;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lines [header, end) of the first section of that name; header is -1 when there is none.
struct SectionSpan {
    int header = -1;
    int end = 0;
};

SectionSpan findSection(const Document& doc, const QString& section)
{
    SectionSpan span;
    const int count = static_cast<int>(doc.lines.size());
    for (int i = 0; i < count; ++i) {
        const Classified c = classify(doc, doc.lines[i]);
        if (c.kind != Kind::Section)
            continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(c.name, section))
            span.header = i;
    }
    span.end = count;
    return span;
}

int findKey(const Document& doc, const SectionSpan& span, const QString& key, QString* value = nullptr)
{
    for (int i = span.header + 1; i < span.end; ++i) {
        const Classified c = classify(doc, doc.lines[i]);
        if (c.kind == Kind::Key && sameName(c.name, key)) {
            if (value)
                *value = c.value;
            return i;
        }
    }
    return -1;
}

// The file's bytes, or nothing when it is missing or cannot be read.
std::optional<QByteArray> readForReading(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    throw IniFileWriteError(
        QStringLiteral("Cannot write the settings file %1: %2").arg(path, why).toStdString());
}

// The current bytes of a file about to be rewritten; empty when it does not exist yet. Opening it
// for writing (without changing it) is the honest test of whether the system lets us write it:
// the replacement itself goes through a rename, which a read-only file would not stop.
QByteArray readForWriting(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        refuse(path, f.errorString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        refuse(path, f.errorString());
    return bytes;
}

void replaceFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        refuse(path, out.errorString());
    if (out.write(bytes) != bytes.size()) {
        const QString why = out.errorString();
        out.cancelWriting();
        refuse(path, why);
    }
    if (!out.commit())
        refuse(path, out.errorString());
}

void checkNames(const QString& section, const QString& key)
{
    auto bad = [](const QString& s, QLatin1Char forbidden) {
        return s.trimmed().isEmpty() || s.contains(forbidden) || s.contains(QLatin1Char('\r')) ||
               s.contains(QLatin1Char('\n'));
    };
    if (bad(section, QLatin1Char(']')) || bad(key, QLatin1Char('=')) ||
        key.trimmed().startsWith(QLatin1Char('[')) || key.trimmed().startsWith(QLatin1Char(';')) ||
        key.trimmed().startsWith(QLatin1Char('#')))
        throw std::invalid_argument(
            QStringLiteral("Invalid settings name [%1] %2").arg(section, key).toStdString());
}

void setValue(Document& doc, const QString& section, const QString& key, const QString& rawValue)
{
    checkNames(section, key);
    // A line break inside a value would end its line and turn the rest into lines of their own.
    QString value = rawValue;
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray encoded = doc.encode(value);

    auto endLine = [&doc](int index) {
        if (index >= 0 && doc.lines[index].eol.isEmpty())
            doc.lines[index].eol = doc.eol;
    };

    const SectionSpan span = findSection(doc, section);
    if (span.header < 0) {
        endLine(static_cast<int>(doc.lines.size()) - 1);
        doc.lines.push_back({QByteArray("[") + doc.encode(section) + QByteArray("]"), doc.eol});
        doc.lines.push_back({doc.encode(key) + QByteArray("=") + encoded, doc.eol});
        return;
    }
    const int at = findKey(doc, span, key);
    if (at >= 0) {
        // Keep the key as typed, its "=" and the blanks after it; only the value changes.
        QByteArray& text = doc.lines[at].text;
        qsizetype start = text.indexOf('=') + 1;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
            ++start;
        text = text.left(start) + encoded;
        return;
    }
    // A new key goes right after the section's last non-blank line, so the blank lines that
    // separate it from the next section stay where they are.
    int last = span.header;
    for (int i = span.header + 1; i < span.end; ++i)
        if (!doc.decode(doc.lines[i].text).trimmed().isEmpty())
            last = i;
    endLine(last);
    doc.lines.insert(doc.lines.begin() + last + 1, {doc.encode(key) + QByteArray("=") + encoded, doc.eol});
}

} // namespace

bool ParseIniInteger(const QString& input, qint32& value)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (text.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        i += 1;
    } else if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > 2147483648LL)
            return false;
    }
    const qint64 v = negative ? -magnitude : magnitude;
    if (v > 2147483647LL)
        return false;
    value = static_cast<qint32>(v);
    return true;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const std::optional<QByteArray> bytes = readForReading(fileName_);
    if (!bytes)
        return defaultValue;
    const Document doc = parse(*bytes);
    const SectionSpan span = findSection(doc, section);
    if (span.header < 0)
        return defaultValue;
    QString value;
    if (findKey(doc, span, key, &value) < 0)
        return defaultValue;
    if (value.size() > MaxValueLength) {
        qsizetype cut = MaxValueLength;
        if (value[cut - 1].isHighSurrogate())
            --cut;
        value.truncate(cut);
    }
    return value;
}

qint32 IniFile::ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const
{
    qint32 value = defaultValue;
    return ParseIniInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    WriteStrings(section, {{key, value}});
}

void IniFile::WriteInteger(const QString& section, const QString& key, qint32 value)
{
    WriteStrings(section, {{key, QString::number(value)}});
}

void IniFile::WriteStrings(const QString& section, const std::vector<std::pair<QString, QString>>& values)
{
    const bool existed = QFileInfo::exists(fileName_);
    const QByteArray before = readForWriting(fileName_);
    Document doc = parse(before);
    for (const auto& [key, value] : values)
        setValue(doc, section, key, value);
    const QByteArray after = serialise(doc);
    if (existed && after == before)
        return;
    replaceFile(fileName_, after);
}
