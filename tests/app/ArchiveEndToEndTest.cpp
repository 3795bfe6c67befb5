// The archive of the program itself: accelerated runs of the simulated receiver across a month
// turn, killed with SIGKILL at random moments and started again, after which the archive and the
// export hold the daily files' lines, line for line, and the yearly and monthly files those too;
// the export's command line; the rebuild; and
// the status page's event stream, which brings each detection within moments of its line.
#include "HttpClient.h"
#include "TestSupport.h"
#include "Waiting.h"

#include "recording/DataFileFormats.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>

namespace {

QString Iso(const QDateTime& t)
{
    return t.toString(Qt::ISODate);
}

// The detection lines of a data file as the export writes them.
// The rows as the export writes a detection's data line, without its class: the class is the
// archive's own, and the file has none.
QByteArrayList FileRows(const QString& path)
{
    QByteArrayList rows;
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        QByteArrayList fields;
        for (const QByteArray& f : lines[i].trimmed().split('\t'))
            fields << f.trimmed();
        rows << fields.join(',');
    }
    return rows;
}

QByteArrayList ExportRows(const QString& root, const QString& from, const QString& to)
{
    const ProgramRun run = RunPelorus({"--root", root, "--export", from, to}, 60000);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    QByteArrayList rows = run.out.split('\n');
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.value(0), "start_utc,duration_s,frequency_hz,snr_db,width_hz,class");
    rows.removeFirst();
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    for (QByteArray& row : rows)
        row.truncate(row.lastIndexOf(','));
    return rows;
}

// The rows of the daily files ("yyyymmdd.dat") whose names begin with `prefix` (a year, a
// month), in date order: what the archive holds, since it catches up from them.
QByteArrayList DailyRows(const QString& dataDir, const QString& prefix)
{
    QByteArrayList rows;
    for (const QString& name : QDir(dataDir).entryList({prefix + "*.dat"}, QDir::Files, QDir::Name))
        if (name.size() == 12)
            rows += FileRows(dataDir + "/" + name);
    return rows;
}

// The rows of a yearly or monthly file beyond those of the daily files, or nothing when it lacks
// one of theirs or has them in another order.
std::optional<QByteArrayList> RowsBeyond(const QByteArrayList& file, const QByteArrayList& daily)
{
    QByteArrayList beyond;
    qsizetype next = 0;
    for (const QByteArray& row : file) {
        if (next < daily.size() && row == daily[next])
            ++next;
        else
            beyond << row;
    }
    if (next != daily.size())
        return std::nullopt;
    return beyond;
}

// A detection's line goes to the yearly, the monthly and the daily file in turn, each appended on
// its own: a kill between two of them leaves it in the yearly file (and the monthly one) but not
// in the daily file the archive catches up from. So the archive is the daily files, and the
// yearly or monthly file is those with at most one line more for each kill.
void ExpectTheDailyFiles(const QString& root, const QString& prefix, const QString& periodFile, int killed,
                         const std::string& context)
{
    const QByteArrayList daily = DailyRows(root + "/data", prefix);
    const QString from =
        prefix.size() == 4 ? prefix + "-01-01" : prefix.left(4) + "-" + prefix.mid(4) + "-01";
    const QString to =
        prefix.size() == 4
            ? prefix + "-12-31"
            : QDate::fromString(from, Qt::ISODate).addMonths(1).addDays(-1).toString(Qt::ISODate);
    EXPECT_EQ(ExportRows(root, from, to), daily) << prefix.toStdString() << ", " << context;
    const std::optional<QByteArrayList> beyond = RowsBeyond(FileRows(root + "/data/" + periodFile), daily);
    ASSERT_TRUE(beyond) << periodFile.toStdString() << " lacks a line of the daily files, " << context;
    EXPECT_LE(beyond->size(), killed) << periodFile.toStdString() << ", " << context << ":\n"
                                      << beyond->join('\n').toStdString();
}

QStringList DemoRun(const QString& root, const QDateTime& from, const QDateTime& until)
{
    return {"--headless", "--root",   root,      "--demo", "--start",   Iso(from),
            "--until",    Iso(until), "--speed", "max",    "--threads", "2"};
}

TEST(ArchiveOfTheProgram, AfterKillsAtRandomMomentsTheArchiveTheExportAndTheYearlyFileAgree)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/station";
    // A station with a year of files from before the archive: the first start imports them,
    // and the first kill may well come in the middle of that.
    ASSERT_TRUE(QDir().mkpath(root + "/data"));
    QByteArray year = DetectionHeaderLine().toLatin1() + "\r\n";
    for (int day = 0; day < 365; ++day) {
        const TDateTime midnight = EncodeDateTime(2023, 1, 1) + day;
        QByteArray daily = DetectionHeaderLine().toLatin1() + "\r\n";
        for (int i = 0; i < 400; ++i)
            daily +=
                DetectionLine(midnight + (i + 0.5) / 400.0, 0.5 + i % 5, 600 + i % 200, 8 + i % 30, 1 + i % 9)
                    .toLatin1() +
                "\r\n";
        WriteAll(root + "/data/" + FormatDateTime("yyyymmdd", midnight) + ".dat", daily);
        year += daily.mid(daily.indexOf('\n') + 1);
    }
    WriteAll(root + "/data/2023.dat", year);
    const unsigned seed = static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch());
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(200, 2500);
    QDateTime slot(QDate(2024, 3, 31), QTime(19, 0), QTimeZone::utc());
    int killed = 0;
    for (int i = 0; i < 5; ++i) {
        // A run of 100 minutes of the receiver, killed somewhere in it: in the catch-up, in a
        // pass, in a commit, at an hour's turn.
        QProcess run;
        run.start(QStringLiteral(PELORUS_BINARY), DemoRun(root, slot, slot.addSecs(100 * 60)));
        ASSERT_TRUE(run.waitForStarted(10000));
        const int after = killAfterMs(random);
        if (!run.waitForFinished(after)) {
            ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
            ASSERT_TRUE(run.waitForFinished(10000));
            ++killed;
        }
        // The start after it, to its end: long enough on the wall clock for the catch-up of the
        // year of files (which an end of the program stops, to go on at the next start).
        const QDateTime restart = slot.addSecs(100 * 60);
        QStringList again = DemoRun(root, restart, restart.addSecs(16));
        again[again.indexOf("max")] = "2";
        const ProgramRun ended = RunPelorus(again);
        ASSERT_EQ(ended.status, 0) << "seed " << seed << ": " << ended.err.toStdString();
        const std::string context = "seed " + std::to_string(seed) + ", kill " + std::to_string(i) +
                                    " after " + std::to_string(after) + " ms";
        for (const char* y : {"2023", "2024"}) {
            ExpectTheDailyFiles(root, y, QString(y) + ".dat", killed, context);
            ASSERT_FALSE(HasFailure());
        }
        slot = restart.addSecs(30);
    }
    EXPECT_GE(killed, 3) << "the runs ended before they could be killed";
    // The runs went across the month's turn: each month's export is its daily files, which its
    // monthly file holds.
    ExpectTheDailyFiles(root, "202403", "202403.dat", killed, "March");
    ExpectTheDailyFiles(root, "202404", "202404.dat", killed, "April");
    EXPECT_FALSE(FileRows(root + "/data/202404.dat").isEmpty());

    // Made afresh from the files, it holds the same.
    const QByteArrayList before = ExportRows(root, "2024-01-01", "2024-12-31");
    const QDateTime last = slot.addSecs(60);
    QStringList rebuild = DemoRun(root, last, last.addSecs(16)) << "--rebuild-archive";
    rebuild[rebuild.indexOf("max")] = "2";
    const ProgramRun rebuilt = RunPelorus(rebuild);
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err.toStdString();
    ExpectTheDailyFiles(root, "2024", "2024.dat", killed, "rebuilt");
    EXPECT_GE(ExportRows(root, "2024-01-01", "2024-12-31").size(), before.size());
}

TEST(ArchiveOfTheProgram, TheExportSaysWhatIsWrongWithItsArguments)
{
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--export", "2024-03-01"}, 2, "--export needs FROM and TO"},
        {{"--export", "2024-03-01", "March"}, 2, "not 'March'"},
        {{"--export", "2024-03-02", "2024-03-01"}, 2, "is before"},
        {{"--export", "2024-03-01", "2024-03-02", "--headless"}, 2, "--export takes --root only"},
        {{"--export", "2024-03-01", "2024-03-02"}, 1, "there is no event archive"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunPelorus(QStringList{"--root", dir.path()} + c.args, 30000);
        EXPECT_EQ(run.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pelorus.lock")) << "the export takes no lock";
}

TEST(ArchiveOfTheProgram, EachDetectionReachesTheEventStreamMomentsAfterItsLine)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/station";
    // A free port for the page.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess station;
    // Sixty times real time: a detection every few seconds, each pass still on its own.
    station.start(QStringLiteral(PELORUS_BINARY),
                  {"--headless", "--root", root, "--demo", "--start", "2024-03-05T07:00:00Z", "--speed", "60",
                   "--status", QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(station.waitForStarted(10000));
    QTcpSocket stream;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (stream.state() == QAbstractSocket::UnconnectedState)
                stream.connectToHost(QHostAddress::LocalHost, port);
            return stream.state() == QAbstractSocket::ConnectedState;
        },
        20000));
    stream.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
    QByteArray received;
    int events = 0;
    qint64 worstMs = 0;
    const QString daily = root + "/data/20240305.dat";
    QObject::connect(&stream, &QTcpSocket::readyRead, [&] {
        received += stream.readAll();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qsizetype end; (end = received.indexOf("\n\n")) >= 0; received.remove(0, end + 2)) {
            const QByteArray event = received.left(end);
            if (!event.startsWith("event: detection\n"))
                continue;
            const QJsonObject d = QJsonDocument::fromJson(event.mid(event.indexOf("data: ") + 6)).object();
            // Its line is in the daily file already, written moments before.
            const QByteArray file = ReadAll(daily);
            EXPECT_TRUE(file.contains(d["start"].toString().toLatin1() + '\t')) << event.toStdString();
            worstMs = std::max(worstMs, now - QFileInfo(daily).lastModified().toMSecsSinceEpoch());
            ++events;
        }
    });
    const bool three = WaitFor([&] { return events >= 3; }, 120000);
    // An export beside the running station: it answers, and takes nothing from the run.
    const QByteArrayList exported = three ? ExportRows(root, "2024-03-05", "2024-03-05") : QByteArrayList();
    const QByteArrayList inFile = FileRows(daily);
    station.kill();
    station.waitForFinished(20000);
    ASSERT_TRUE(three) << "events: " << events << "\n" << station.readAllStandardError().toStdString();
    EXPECT_LT(worstMs, 2000);
    EXPECT_GE(exported.size(), 3);
    for (const QByteArray& row : exported)
        EXPECT_TRUE(inFile.contains(row)) << row.toStdString();
    EXPECT_EQ(station.exitStatus(), QProcess::CrashExit) << "it ran until it was stopped";
}

} // namespace
