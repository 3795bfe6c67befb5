#include "archive/ArchiveImport.h"

#include "archive/ArchiveRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Lines are committed in batches of about this many: a commit per file would cost years of
// files thousands of commits, one transaction for all would hold the writer's lock for seconds.
constexpr qint64 LinesPerCommit = 50000;
} // namespace

CatchUpProgress CatchUpFromDailyFiles(ArchiveDatabase& db, const QString& dataDir,
                                      const std::function<void(const CatchUpProgress&)>& progress,
                                      const std::atomic<bool>* stop)
{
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
            if (!inTransaction) {
                db.begin();
                inTransaction = true;
            }
            // Identical lines can only follow one another (they start in the same second): their
            // count is `nth`, as the live records count them.
            QString previous;
            int nth = 0;
            qsizetype from = 0;
            bool header = true;
            while (from < bytes.size()) {
                qsizetype end = bytes.indexOf('\n', from);
                if (end < 0)
                    end = bytes.size();
                // The files are one byte per character.
                const QString line = QString::fromLatin1(bytes.constData() + from, end - from).trimmed();
                from = end + 1;
                if (header) {
                    header = false;
                    if (line.startsWith(QLatin1String("Detection Start")))
                        continue;
                }
                if (line.isEmpty())
                    continue;
                ++p.linesRead;
                nth = line == previous ? nth + 1 : 1;
                previous = line;
                const std::optional<ArchivedDetection> d = DetectionOfLine(line, nth);
                if (!d) {
                    ++p.unreadableLines;
                    continue;
                }
                if (db.storeDetection(*d))
                    ++p.detectionsAdded;
                ++uncommitted;
            }
            // Marked in the same transaction as its lines: a crash leaves it either read whole or
            // to be read again.
            db.setSourceFile(file.info.fileName(), file.seen);
            ++p.filesDone;
            if (uncommitted >= LinesPerCommit) {
                db.commit();
                inTransaction = false;
                uncommitted = 0;
            }
            if (progress)
                progress(p);
        }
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
    const QFileInfo info(dataDir + QStringLiteral("Hourly.dat"));
    if (!info.isFile())
        return 0;
    const ArchiveDatabase::SourceFile now{info.size(), info.lastModified().toMSecsSinceEpoch()};
    const auto known = db.sourceFile(info.fileName());
    if (known && known->size == now.size && known->modifiedMs == now.modifiedMs)
        return 0;
    QFile in(info.filePath());
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = in.readAll().split('\n');
    const qint64 before = db.hours(QStringLiteral("0000"), QStringLiteral("9999")).size();
    db.begin();
    try {
        for (const QByteArray& raw : lines) {
            const QList<QByteArray> f = raw.trimmed().split('\t');
            if (f.size() < 3 || f[0].size() != 10)
                continue;
            bool hourOk = false, countOk = false;
            const int hour = f[1].trimmed().toInt(&hourOk);
            const int count = f[2].trimmed().toInt(&countOk);
            if (!hourOk || !countOk || hour < 0 || hour > 23 || count < 0)
                continue;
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
