// The event archive: the first start on five years of daily files (one million detections),
// the cost of a detection's record to the pass and to its commit, a day's query on those five
// years, the database's size per year, and the time from a detection to the status page's
// event stream.
#include "archive/ArchiveDatabase.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveRecords.h"
#include "archive/EventArchive.h"
#include "recording/DataFileFormats.h"
#include "status/StatusEvents.h"
#include "status/StatusServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Years = 5;
constexpr qint64 TotalLines = 1000000;

// Five years of daily files, made once for the whole program; empty when they cannot be written.
QString MakeFiveYearsOfFiles(const QTemporaryDir& dir)
{
    const TDateTime first = EncodeDateTime(2019, 1, 1);
    const int days = Years * 365 + 1;
    const qint64 perDay = TotalLines / days;
    qint64 written = 0;
    for (int d = 0; d < days; ++d) {
        const TDateTime midnight = first + d;
        const qint64 lines = d == days - 1 ? TotalLines - written : perDay;
        QByteArray bytes = DetectionHeaderLine().toLatin1() + "\r\n";
        for (qint64 i = 0; i < lines; ++i) {
            const TDateTime start = midnight + (i + 0.5) / static_cast<double>(lines + 1);
            bytes +=
                DetectionLine(start, 0.5 + i % 7, 600 + (i * 37) % 200, 8 + i % 20, 1 + i % 5).toLatin1() +
                "\r\n";
        }
        written += lines;
        QFile f(dir.filePath(FormatDateTime(QStringLiteral("yyyymmdd"), midnight) + QStringLiteral(".dat")));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
    }
    return dir.path() + QLatin1Char('/');
}

const QString& FiveYearsOfFiles()
{
    static QTemporaryDir dir;
    static const QString path = MakeFiveYearsOfFiles(dir);
    return path;
}

// The archive of those five years, imported once.
QString FiveYearArchive()
{
    static QTemporaryDir dir;
    static QString file;
    if (file.isEmpty()) {
        file = dir.filePath(QStringLiteral("pelorus.sqlite"));
        ArchiveDatabase db(file);
        CatchUpFromDailyFiles(db, FiveYearsOfFiles());
    }
    return file;
}

void BM_ImportOneMillionLines(benchmark::State& state)
{
    const QString& data = FiveYearsOfFiles();
    qint64 added = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pelorus.sqlite"));
        state.ResumeTiming();
        {
            ArchiveDatabase db(file);
            added = CatchUpFromDailyFiles(db, data).detectionsAdded;
        }
        state.PauseTiming();
        bytes = QFileInfo(file).size();
        state.ResumeTiming();
    }
    if (added != TotalLines)
        state.SkipWithError("not every line was imported");
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(added), benchmark::Counter::kIsRate);
    state.counters["MB_per_year"] = static_cast<double>(bytes) / Years / 1e6;
    state.counters["bytes_per_detection"] = static_cast<double>(bytes) / static_cast<double>(TotalLines);
}
BENCHMARK(BM_ImportOneMillionLines)->Unit(benchmark::kSecond)->Iterations(2);

// A start on the five years already imported: only the files that changed are read.
void BM_CatchUpWithNothingNew(benchmark::State& state)
{
    const QString file = FiveYearArchive();
    ArchiveDatabase db(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(CatchUpFromDailyFiles(db, FiveYearsOfFiles()).filesToRead);
}
BENCHMARK(BM_CatchUpWithNothingNew)->Unit(benchmark::kMillisecond);

void BM_DayQueryOnFiveYears(benchmark::State& state)
{
    ArchiveDatabase db(FiveYearArchive(), ArchiveOpen::ReadOnly);
    int day = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const TDateTime midnight = EncodeDateTime(2019, 1, 1) + (day++ * 97) % (Years * 365);
        rows = db.detections(DayText(midnight), DayText(midnight + 1)).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DayQueryOnFiveYears)->Unit(benchmark::kMicrosecond);

DetectionRecord RecordAt(int i)
{
    DetectionRecord r;
    r.start = EncodeDateTime(2024, 3, 5) + i / 86400.0;
    r.stop = r.start + 2.0 / 86400;
    r.passes = 2;
    r.line = DetectionLine(r.start, 2.05, 700 + i % 100, 20, 30);
    r.profile.resize(8);
    return r;
}

// What a detection costs the pass: the record handed to the archive's queue.
void BM_DetectionRecordToTheArchive(benchmark::State& state)
{
    QTemporaryDir dir;
    EventArchiveSetup setup;
    setup.fileName = dir.filePath(QStringLiteral("pelorus.sqlite"));
    setup.dataDir = dir.path() + QLatin1Char('/');
    EventArchive archive(setup);
    archive.WaitCommitted(10000);
    int i = 0;
    for (auto _ : state) {
        archive.Detection(RecordAt(i++));
        state.PauseTiming();
        archive.WaitCommitted(10000);
        state.ResumeTiming();
    }
}
// Each iteration waits, untimed, for its commit: a fixed count keeps the run short.
BENCHMARK(BM_DetectionRecordToTheArchive)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The commit of one detection on the archive's thread, from the record to the disk's WAL.
void BM_DetectionCommitted(benchmark::State& state)
{
    QTemporaryDir dir;
    EventArchiveSetup setup;
    setup.fileName = dir.filePath(QStringLiteral("pelorus.sqlite"));
    setup.dataDir = dir.path() + QLatin1Char('/');
    EventArchive archive(setup);
    archive.WaitCommitted(10000);
    int i = 0;
    for (auto _ : state) {
        archive.Detection(RecordAt(i++));
        archive.WaitCommitted(10000);
    }
}
BENCHMARK(BM_DetectionCommitted)->Unit(benchmark::kMicrosecond);

// From the station's record to the bytes of its event at a reader of the stream.
void BM_DetectionToTheEventStream(benchmark::State& state)
{
    StatusServer server(
        StatusProvider{[] { return StatusSnapshot{}; }, [](StatusPicture) { return QImage(); }, {}});
    if (!server.start(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no port");
        return;
    }
    StatusEvents events(server);
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, server.port());
    reader.waitForConnected(5000);
    reader.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QElapsedTimer opened;
    opened.start();
    while (server.eventStreams() == 0 && opened.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    reader.waitForReadyRead(1000);
    reader.readAll();
    int i = 0;
    for (auto _ : state) {
        events.Detection(RecordAt(i++));
        QByteArray got;
        while (!got.contains("\n\n")) {
            // The loop may read the reader's bytes itself: whatever it holds is taken.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            got += reader.readAll();
        }
    }
}
BENCHMARK(BM_DetectionToTheEventStream)->Unit(benchmark::kMicrosecond);

} // namespace
