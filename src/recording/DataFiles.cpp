#include "recording/DataFiles.h"

#include "recording/UtcPeriod.h"

#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <optional>

DataFiles::DataFiles(FailureLog& log) : log_(log)
{
    for (TextFile* f : {&yearly_, &monthly_, &daily_})
        f->SetHeader(DetectionHeaderLine());
}

void DataFiles::SetFolders(const QString& rootDir, const QString& dataDir)
{
    rootDir_ = rootDir;
    dataDir_ = dataDir;
}

TextFile& DataFiles::file(DetectionFile which)
{
    return which == DetectionFile::Yearly ? yearly_ : which == DetectionFile::Monthly ? monthly_ : daily_;
}

const TextFile& DataFiles::file(DetectionFile which) const
{
    return which == DetectionFile::Yearly ? yearly_ : which == DetectionFile::Monthly ? monthly_ : daily_;
}

DetectionFileNames DataFiles::NamesOf(const UtcPeriod& period) const
{
    return DetectionFileNamesIn(dataDir_, period.CurrentYearStr(), period.CurrentMonthStr(),
                                period.CurrentDayStr());
}

void DataFiles::Bind(DetectionFile which, const QString& name)
{
    TextFile& f = file(which);
    f.Assign(name);
    try {
        AppendAndClose(f, {}, DetectionHeaderLine());
    } catch (const TextFileError& ex) {
        // A full disk is no reason not to detect: the file is there, and its header goes in
        // before its first line once the disk has room. Any other failure ends the set-up.
        if (!ex.noRoom())
            throw;
        log_.write(QStringLiteral("no room ") + name, QStringLiteral("setting up ") + name,
                   QString::fromLocal8Bit(ex.what()) +
                       QStringLiteral("; its header and lines are kept until the disk has room"));
    }
}

void DataFiles::SetupDetectionFiles(const UtcPeriod& period)
{
    debug_.Assign(rootDir_ + QStringLiteral("debug.csv"));
    try {
        debug_.Rewrite();
        debug_.WriteLine(DebugHeaderLine());
        debug_.Close();
    } catch (const TextFileError& ex) {
        // The debug log only describes the detector: without room for it the run goes on
        // without one, rather than with a log that lacks its header.
        if (!ex.noRoom())
            throw;
        QFile::remove(debug_.FileName());
        log_.write(QStringLiteral("no room debug.csv"), QStringLiteral("setting up ") + debug_.FileName(),
                   QString::fromLocal8Bit(ex.what()) + QStringLiteral("; no debug log in this run"));
    }

    const DetectionFileNames names = NamesOf(period);
    Bind(DetectionFile::Yearly, names.yearly);
    Bind(DetectionFile::Monthly, names.monthly);
    Bind(DetectionFile::Daily, names.daily);
}

void DataFiles::PrepareHourlyFile()
{
    try {
        hourly_.Assign(HourlyFileName());
        AppendAndClose(hourly_, {}, HourlyHeaderLine());
        // The hours the file holds are read once here, so that the turns read only new lines.
        readHoursHeld();
    } catch (const TextFileError& ex) {
        // Without room the file is there without its header; the header goes in with its first
        // line instead.
        if (ex.noRoom())
            hourly_.SetHeader(HourlyHeaderLine());
        log_.write(QStringLiteral("hourly-setup"), QStringLiteral("preparing Hourly.dat"),
                   QString::fromLocal8Bit(ex.what()));
    } catch (const std::exception& ex) {
        log_.write(QStringLiteral("hourly-setup"), QStringLiteral("preparing Hourly.dat"),
                   QString::fromLocal8Bit(ex.what()));
    }
}

void DataFiles::FollowPeriod(const UtcPeriod& period)
{
    const DetectionFileNames names = NamesOf(period);
    const std::pair<DetectionFile, QString> wanted[] = {{DetectionFile::Yearly, names.yearly},
                                                        {DetectionFile::Monthly, names.monthly},
                                                        {DetectionFile::Daily, names.daily}};
    for (const auto& [which, name] : wanted)
        if (name != FileName(which))
            Bind(which, name);
}

bool DataFiles::AnyFileOpen() const
{
    for (const TextFile* f : {&yearly_, &monthly_, &daily_, &hourly_, &debug_})
        if (f->IsOpen())
            return true;
    return false;
}

void DataFiles::appendLogged(TextFile& file, const QString& line, const QString& headerIfNew,
                             const QString& cause, const QString& what)
{
    try {
        AppendAndClose(file, {line}, headerIfNew);
    } catch (const std::exception& ex) {
        log_.write(cause, what, QString::fromLocal8Bit(ex.what()));
    }
}

void DataFiles::AppendDetection(const QString& line)
{
    // Each file on its own, so one that fails loses nothing in the others.
    for (TextFile* f : {&yearly_, &monthly_, &daily_})
        f->AppendLine(line, log_);
}

namespace {

// The hour of a line in the shape the hourly line has, as one number; none for any other text.
std::optional<qint64> datedHour(QLatin1StringView key)
{
    static constexpr char Shape[] = "dddd-dd-dd\tdd";
    if (key.size() != qsizetype(sizeof(Shape) - 1))
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = key[i].toLatin1();
        if (Shape[i] != 'd') {
            if (c != Shape[i])
                return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

void DataFiles::HoursHeld::forget()
{
    read.Forget();
    dated.clear();
    others.clear();
}

void DataFiles::HoursHeld::take(const QByteArray& line)
{
    // The common line first, without building its fields: the date, a TAB, the two digits of the
    // hour, and a TAB or the line's end.
    const qsizetype n = line.size();
    if (n >= 13 && (n == 13 || line[13] == '\t' || (n == 14 && line[13] == '\r'))) {
        if (const std::optional<qint64> h = datedHour(QLatin1StringView(line.constData(), 13))) {
            dated.insert(*h);
            return;
        }
    }
    const QString hour = HourOfHourlyLine(QString::fromLatin1(line));
    if (hour.isEmpty())
        return;
    if (const std::optional<qint64> h = datedHour(QLatin1StringView(hour.toLatin1())))
        dated.insert(*h);
    else
        others.insert(hour);
}

bool DataFiles::HoursHeld::holds(const QString& hour) const
{
    if (const std::optional<qint64> h = datedHour(QLatin1StringView(hour.toLatin1())))
        return dated.contains(*h);
    return others.contains(hour);
}

void DataFiles::readHoursHeld()
{
    QFile f(hourly_.FileName());
    if (!f.open(QIODevice::ReadOnly)) {
        hoursHeld_.forget();
        return;
    }
    const QByteArray now = f.readAll();
    const BytesReadBefore::News news = hoursHeld_.read.Compare(hourly_.FileName(), now);
    if (!news.any)
        return;
    if (news.whole)
        hoursHeld_.forget();
    qsizetype from = news.from;
    // Every piece between two LFs is looked at, the CR of its line end kept, as the check of an
    // hour has always read the file.
    while (from <= now.size()) {
        qsizetype end = now.indexOf('\n', from);
        if (end < 0)
            end = now.size();
        hoursHeld_.take(now.mid(from, end - from));
        from = end + 1;
    }
    hoursHeld_.read.Keep(hourly_.FileName(), now);
}

bool DataFiles::holdsHour(const QString& hour)
{
    for (const QString& l : hourly_.KeptLinesFor(hourly_.FileName()))
        if (HourOfHourlyLine(l) == hour)
            return true;
    readHoursHeld();
    return hoursHeld_.read.Known() && hoursHeld_.holds(hour);
}

bool DataFiles::AppendHourlyLine(const QString& line)
{
    if (hourly_.FileName() != HourlyFileName())
        hourly_.Assign(HourlyFileName());
    // An hour has one line: a clock that stepped back, or a second run over an earlier period on
    // this root, would give it a second one, and the report would take that later count.
    const QString hour = HourOfHourlyLine(line);
    if (!hour.isEmpty() && holdsHour(hour)) {
        log_.write(QStringLiteral("hour twice ") + hour, QStringLiteral("appending to ") + hourly_.FileName(),
                   QStringLiteral("it already holds the hour %1; its first line is kept and \"%2\" left out")
                       .arg(QString(hour).replace(QLatin1Char('\t'), QLatin1Char(' ')), line));
        return true;
    }
    const bool written = hourly_.AppendLine(line, log_);
    // Once the file has its header, a missing file is not created again (see PrepareHourlyFile).
    if (written)
        hourly_.SetHeader(QString());
    return written;
}

bool DataFiles::WriteKept()
{
    bool none = true;
    for (TextFile* f : {&yearly_, &monthly_, &daily_, &hourly_})
        none = f->WriteKept(log_) && none;
    return none;
}

qsizetype DataFiles::KeptLines() const
{
    qsizetype n = 0;
    for (const TextFile* f : {&yearly_, &monthly_, &daily_, &hourly_})
        n += f->AllKeptLines();
    return n;
}

void DataFiles::AppendDebugLine(const QString& line)
{
    appendLogged(debug_, line, QString(), QStringLiteral("debug-line"),
                 QStringLiteral("appending to ") + debug_.FileName());
}

void DetectionRecorder::CountDetection(int hour)
{
    currentCount_ += 1;
    recorded_ += 1;
    daily_[static_cast<size_t>(hour)] += 1;
}

QList<QPointF> DetectionRecorder::RestoreFromDailyFile(const QString& fileName, int currentHour,
                                                       FailureLog& log, const QStringList& notYetWritten)
{
    currentCount_ = 0;
    daily_.fill(0);
    QList<QPointF> points;
    auto restore = [&](const QString& line, int number) {
        const auto d = ParseDetectionLine(line);
        if (!d) {
            log.write(QStringLiteral("restore-line"), QStringLiteral("Reading %1").arg(fileName),
                      QStringLiteral("line %1 skipped: cannot be read").arg(number));
            return;
        }
        const int hour = DecodeDateTime(d->start).hour;
        daily_[static_cast<size_t>(hour)] += 1;
        if (hour == currentHour)
            currentCount_ += 1;
        points << QPointF(d->start, d->frequency);
    };
    TextFile daily(fileName);
    daily.Reset();
    QString line;
    int number = 1;
    // The header comes first; a last line without its line end still counts.
    for (; daily.ReadLine(line); ++number)
        if (number > 1 && !line.isEmpty())
            restore(line, number);
    daily.Close();
    for (const QString& kept : notYetWritten)
        restore(kept, number++);
    return points;
}

void DetectionRecorder::DebugSnapshotFailed()
{
    constexpr qint32 Tries = 60;
    if (++snapshotFailures_ >= Tries)
        DebugSnapshotTaken();
}

std::vector<RestoredDetection> DataFiles::LatestDetections(int count) const
{
    // Lines of the daily file are about 45 bytes. Twice as many lines as asked for are read, so
    // the header or a damaged line among them does not shorten the list.
    const int lines = 2 * count;
    std::vector<RestoredDetection> latest;
    for (const QByteArray& line : LastLinesOfFile(daily_.FileName(), lines, 128LL * (lines + 1)))
        if (const auto d = ParseDetectionLine(QString::fromLatin1(line)))
            latest.push_back(*d);
    if (latest.size() > static_cast<size_t>(count))
        latest.erase(latest.begin(), latest.end() - count);
    return latest;
}

void DataFiles::SetWriteThrough(bool on)
{
    for (TextFile* f : {&yearly_, &monthly_, &daily_, &hourly_})
        f->SetWriteThrough(on);
}
