/*
 * Brings the archive up to date from the text files in the data folder. Daily files whose size or
 * time differs from what the database noted are read line by line, parsed, numbered among
 * identical neighbours and stored; the hourly file is handled likewise by its own function. A
 * file's mark is stored in the same transaction as its rows, which is what makes an interrupted
 * run repeatable. Both functions begin, commit and roll back on the database they are given, and
 * pass exceptions on after the rollback.
 */
#include "archive/ArchiveImport.h"

#include "archive/ArchiveRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <charconv>
#include <string_view>

namespace {

// Reads exactly n characters without looking for an end, so the caller must have checked the
// length first. out is changed even when the result is false.
bool Digits(const char* p, int n, int lo, int hi, int& out)
{
    out = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        out = out * 10 + (p[i] - '0');
    }
    return out >= lo && out <= hi;
}

// A figure as the data files write it: blanks, an optional minus, digits, an optional point and
// digits.
bool Figure(std::string_view f, double& value)
{
    while (!f.empty() && f.front() == ' ')
        f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ')
        f.remove_suffix(1);
    size_t i = f.empty() || f[0] != '-' ? 0 : 1;
    const size_t digitsFrom = i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9')
        ++i;
    // At least one digit is needed before the point, and below also after it: "-", ".5" and "5."
    // are all refused.
    if (i == digitsFrom)
        return false;
    if (i < f.size() && f[i] == '.') {
        const size_t fraction = ++i;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9')
            ++i;
        if (i == fraction)
            return false;
    }
    if (i != f.size())
        return false;
    // from_chars ignores the locale, so the point is the decimal sign on every system. It would
    // also take "inf" or "1e5", which the scan above has already ruled out; a number too large for
    // a double fails here.
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), value);
    return ec == std::errc() && end == f.data() + f.size();
}

// The data line as the program writes it, read straight from its bytes; empty for any other
// form, which then goes the general way (DetectionOfLine), so both read every line alike.
std::optional<ArchivedDetection> WrittenDetection(std::string_view line, int nth)
{
    std::string_view f[5];
    for (int k = 0; k < 5; ++k) {
        const size_t tab = line.find('\t');
        // A tab must be found after the first four fields and must be missing after the fifth, so
        // a line passes with exactly five fields.
        if ((tab == std::string_view::npos) != (k == 4))
            return std::nullopt;
        f[k] = line.substr(0, tab);
        line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    }
    const std::string_view t = f[0];
    // The length is tested first because the fixed positions read here and below exist only in
    // texts of 10 or 19 characters.
    if ((t.size() != 10 && t.size() != 19) || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    int y, m, d, hh = 0, mm = 0, ss = 0;
    // The month is checked before DaysInMonth is asked about it, so this order matters. 2023-02-29
    // passes the range 1 to 31 and fails on the length of its month.
    if (!Digits(t.data(), 4, 0, 9999, y) || !Digits(t.data() + 5, 2, 1, 12, m) ||
        !Digits(t.data() + 8, 2, 1, 31, d) || d > DaysInMonth(y, m))
        return std::nullopt;
    if (t.size() == 19 &&
        (t[10] != ' ' || t[13] != ':' || t[16] != ':' || !Digits(t.data() + 11, 2, 0, 23, hh) ||
         !Digits(t.data() + 14, 2, 0, 59, mm) || !Digits(t.data() + 17, 2, 0, 59, ss)))
        return std::nullopt;
    ArchivedDetection a;
    if (!Figure(f[1], a.durationSeconds) || !Figure(f[2], a.frequencyHz) ||
        !Figure(f[3], a.signalToNoiseDb) || !Figure(f[4], a.widthHz))
        return std::nullopt;
    // The text is kept as the file has it, just as DetectionOfLine does, so a line gets the same
    // start text by either way. A bare date has left the time at 00:00:00.
    a.startText = QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
    a.nth = nth;
    a.startMs = UnixMs(EncodeDateTime(y, m, d, hh, mm, ss));
    return a;
}

// Lines are committed in batches of about this many: a commit per file would cost years of
// files thousands of commits, one transaction for all would hold the writer's lock for seconds.
constexpr qint64 LinesPerCommit = 50000;
} // namespace

CatchUpProgress CatchUpFromDailyFiles(ArchiveDatabase& db, const QString& dataDir,
                                      const std::function<void(const CatchUpProgress&)>& progress,
                                      const std::atomic<bool>* stop)
{
    // Exactly eight digits: the "*.dat" filter also lets through names such as Hourly.dat, which
    // has its own reader.
    static const QRegularExpression dailyName(QStringLiteral("^\\d{8}\\.dat$"));
    const QFileInfoList all = QDir(dataDir).entryInfoList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
    struct Pending {
        QFileInfo info;
        ArchiveDatabase::SourceFile seen;
    };
    std::vector<Pending> toRead;
    for (const QFileInfo& f : all) {
        if (!dailyName.match(f.fileName()).hasMatch())
            continue;
        // Size and time are noted before the file is read. If the station appends to it meanwhile,
        // the stored mark is already out of date and the next catch-up reads the file again.
        const ArchiveDatabase::SourceFile now{f.size(), f.lastModified().toMSecsSinceEpoch()};
        const auto known = db.sourceFile(f.fileName());
        if (known && known->size == now.size && known->modifiedMs == now.modifiedMs)
            continue;
        toRead.push_back({f, now});
    }

    CatchUpProgress p;
    p.filesToRead = static_cast<int>(toRead.size());
    qint64 uncommitted = 0;
    bool inTransaction = false;
    try {
        for (const Pending& file : toRead) {
            if (stop && stop->load())
                break;
            QFile in(file.info.filePath());
            // A file that cannot be read now is read at the next start: it stays unmarked.
            if (!in.open(QIODevice::ReadOnly)) {
                ++p.filesDone;
                continue;
            }
            const QByteArray bytes = in.readAll();
            // Begun at the first file that opens and kept across files until enough lines have
            // gathered, so a run with nothing to read begins no transaction.
            if (!inTransaction) {
                db.begin();
                inTransaction = true;
            }
            // Identical lines can only follow one another (they start in the same second): their
            // count is `nth`, as the live records count them.
            std::string_view previous;
            int nth = 0;
            qsizetype from = 0;
            bool header = true;
            while (from < bytes.size()) {
                // A last line without a line break is read too, up to the end of the file.
                qsizetype end = bytes.indexOf('\n', from);
                if (end < 0)
                    end = bytes.size();
                std::string_view line(bytes.constData() + from, static_cast<size_t>(end - from));
                from = end + 1;
                // Drops the carriage return of Windows line ends along with blanks and tabs.
                // Without the cast, Latin-1 letters above 127 could count as negative and be cut
                // off as well.
                while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
                    line.remove_suffix(1);
                while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ')
                    line.remove_prefix(1);
                // Just the first line can be a header; a file that starts straight with data loses
                // nothing.
                if (header) {
                    header = false;
                    if (line.starts_with("Detection Start"))
                        continue;
                }
                if (line.empty())
                    continue;
                ++p.linesRead;
                // Lines A, A, B get 1, 2, 1. An unreadable line takes part in this too, as the
                // comparison comes before the parsing.
                nth = line == previous ? nth + 1 : 1;
                previous = line;
                std::optional<ArchivedDetection> d = WrittenDetection(line, nth);
                // The files are one byte per character.
                if (!d)
                    d = DetectionOfLine(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())),
                                        nth);
                if (!d) {
                    ++p.unreadableLines;
                    continue;
                }
                if (db.storeDetection(*d))
                    ++p.detectionsAdded;
                // Counts lines handed to the database, whether or not they were new, since both
                // take up time in the transaction.
                ++uncommitted;
            }
            // Marked in the same transaction as its lines: a crash leaves it either read whole or
            // to be read again.
            db.setSourceFile(file.info.fileName(), file.seen);
            ++p.filesDone;
            // Tested between files, so a file is never split over two commits: 49,990 waiting
            // lines and a file of 300 are committed together as 50,290.
            if (uncommitted >= LinesPerCommit) {
                db.commit();
                inTransaction = false;
                uncommitted = 0;
            }
            // The figures may include lines not yet committed, and a file that could not be opened
            // brings no call.
            if (progress)
                progress(p);
        }
        // Commits the last, smaller batch, also when stop ended the loop early.
        if (inTransaction)
            db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return p;
}

qint64 CatchUpFromHourlyFile(ArchiveDatabase& db, const QString& dataDir)
{
    // The name is joined on directly, so dataDir must end with a separator.
    const QFileInfo info(dataDir + QStringLiteral("Hourly.dat"));
    if (!info.isFile())
        return 0;
    const ArchiveDatabase::SourceFile now{info.size(), info.lastModified().toMSecsSinceEpoch()};
    const auto known = db.sourceFile(info.fileName());
    if (known && known->size == now.size && known->modifiedMs == now.modifiedMs)
        return 0;
    QFile in(info.filePath());
    // Like the daily files, a file that cannot be opened stays unmarked and is tried again at the
    // next catch-up.
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = in.readAll().split('\n');
    // The hours are counted before and after, and the difference is the result; hours the archive
    // already held therefore do not count as added.
    const qint64 before = db.hours(QStringLiteral("0000"), QStringLiteral("9999")).size();
    db.begin();
    try {
        for (const QByteArray& raw : lines) {
            const QList<QByteArray> f = raw.trimmed().split('\t');
            // Lines that do not fit, a header among them, are passed over without being counted or
            // reported, and the file is still marked as read.
            if (f.size() < 3 || f[0].size() != 10)
                continue;
            bool hourOk = false, countOk = false;
            const int hour = f[1].trimmed().toInt(&hourOk);
            const int count = f[2].trimmed().toInt(&countOk);
            if (!hourOk || !countOk || hour < 0 || hour > 23 || count < 0)
                continue;
            // The last argument sets this apart from the live call in EventArchive, which leaves
            // it out: a count from the file must not replace a live one.
            db.storeHour({QString::fromLatin1(f[0]), hour, count, true}, false);
        }
        db.setSourceFile(info.fileName(), now);
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return static_cast<qint64>(db.hours(QStringLiteral("0000"), QStringLiteral("9999")).size()) - before;
}
