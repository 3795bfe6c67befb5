#include "platform/IniFile.h"

#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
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

Classified classify(const QString& line)
{
    Classified c;
    const QString text = line.trimmed();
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

Classified classify(const Document& doc, const Line& line)
{
    return classify(doc.decode(line.text));
}

// ---- Reading many keys from one reading ----
// Most lines of a settings file are plain ASCII; they are sorted out here without building a
// string, by exactly the rules of classify() (which the others go through).

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArrayView trimmedAscii(QByteArrayView v)
{
    while (!v.isEmpty() && isAsciiSpace(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isAsciiSpace(v.back()))
        v.chop(1);
    return v;
}

bool isAscii(QByteArrayView v)
{
    for (const char c : v)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// What a stored line is, with the name of a section as written or of a key case-folded in UTF-8.
struct Scanned {
    Kind kind = Kind::Other;
    QString section;
    QByteArray foldedKey;
};

Scanned scan(QByteArrayView line, bool utf8)
{
    Scanned s;
    if (isAscii(line)) {
        const QByteArrayView t = trimmedAscii(line);
        if (t.startsWith('[')) {
            s.kind = Kind::Section;
            s.section = classify(QString::fromLatin1(t)).name;
        } else if (!t.startsWith(';') && !t.startsWith('#')) {
            const qsizetype eq = t.indexOf('=');
            if (eq > 0) {
                s.kind = Kind::Key;
                s.foldedKey = trimmedAscii(t.first(eq)).toByteArray().toLower();
            }
        }
        return s;
    }
    const Classified c = classify(utf8 ? QString::fromUtf8(line) : QString::fromLatin1(line));
    s.kind = c.kind;
    if (c.kind == Kind::Section)
        s.section = c.name;
    else if (c.kind == Kind::Key)
        s.foldedKey = c.name.toCaseFolded().toUtf8();
    return s;
}

quint64 keyHash(int section, const QByteArray& foldedName)
{
    quint64 h = 14695981039346656037ULL; // FNV-1a
    for (const char c : foldedName)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h ^ (static_cast<quint64>(section) * 0x9E3779B97F4A7C15ULL);
}

QString cutToMaximum(QString value)
{
    if (value.size() > IniFile::MaxValueLength) {
        qsizetype cut = IniFile::MaxValueLength;
        if (value[cut - 1].isHighSurrogate())
            --cut;
        value.truncate(cut);
    }
    return value;
}

// The one rule for names, shared by reads and writes: equal once case-folded.
bool sameName(const QString& a, const QString& b)
{
    return a.toCaseFolded() == b.toCaseFolded();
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

int findKey(const Document& doc, const SectionSpan& span, const QString& key)
{
    for (int i = span.header + 1; i < span.end; ++i) {
        const Classified c = classify(doc, doc.lines[i]);
        if (c.kind == Kind::Key && sameName(c.name, key))
            return i;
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
    try {
        WriteWholeFile(path, bytes);
    } catch (const WholeFileError& e) {
        refuse(path, e.why());
    }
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

IniFile::Snapshot IniFile::Load() const
{
    Snapshot snapshot;
    std::optional<QByteArray> bytes = readForReading(fileName_);
    if (!bytes)
        return snapshot;
    snapshot.bytes_ = std::move(*bytes);
    // One pass over the lines as they are stored, without copying them: a settings file grown
    // huge by hand or by accident must not cost a parse per key.
    QByteArrayView body(snapshot.bytes_);
    qsizetype from = 0;
    if (body.startsWith(QByteArrayView(Utf8Bom)))
        from = Utf8Bom.size();
    snapshot.utf8_ = body.sliced(from).isValidUtf8();

    int section = -1; // -1: before the first section, or in a later one of a name seen before
    while (from < body.size()) {
        qsizetype nl = body.indexOf('\n', from);
        if (nl < 0)
            nl = body.size();
        const qsizetype start = from;
        from = nl + 1;
        const Scanned s = scan(body.sliced(start, nl - start), snapshot.utf8_);
        if (s.kind == Kind::Section) {
            const QString folded = s.section.toCaseFolded();
            section = snapshot.sections_.contains(folded) ? -1 : int(snapshot.sections_.size());
            if (section >= 0)
                snapshot.sections_.insert(folded, section);
        } else if (s.kind == Kind::Key && section >= 0) {
            snapshot.keys_.push_back({keyHash(section, s.foldedKey), section, start, nl - start});
        }
    }
    // Equal hashes stay in file order, so the first key of a name is met first.
    std::stable_sort(snapshot.keys_.begin(), snapshot.keys_.end(),
                     [](const Snapshot::Entry& a, const Snapshot::Entry& b) { return a.hash < b.hash; });
    return snapshot;
}

bool IniFile::Snapshot::sameKey(const Entry& e, int section, const QByteArray& foldedName) const
{
    return e.section == section &&
           scan(QByteArrayView(bytes_).sliced(e.from, e.length), utf8_).foldedKey == foldedName;
}

QString IniFile::Snapshot::ReadString(const QString& section, const QString& key,
                                      const QString& defaultValue) const
{
    const auto s = sections_.constFind(section.toCaseFolded());
    if (s == sections_.constEnd())
        return defaultValue;
    const QByteArray foldedKey = key.toCaseFolded().toUtf8();
    const quint64 h = keyHash(s.value(), foldedKey);
    auto it =
        std::lower_bound(keys_.begin(), keys_.end(), h, [](const Entry& e, quint64 v) { return e.hash < v; });
    for (; it != keys_.end() && it->hash == h; ++it) {
        if (!sameKey(*it, s.value(), foldedKey))
            continue;
        const QByteArrayView text = QByteArrayView(bytes_).sliced(it->from, it->length);
        return cutToMaximum(classify(utf8_ ? QString::fromUtf8(text) : QString::fromLatin1(text)).value);
    }
    return defaultValue;
}

qint32 IniFile::Snapshot::ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const
{
    qint32 value = defaultValue;
    return ParseIniInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return Load().ReadString(section, key, defaultValue);
}

qint32 IniFile::ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const
{
    return Load().ReadInteger(section, key, defaultValue);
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
