// The archive's database, its catch-up from the daily files, the export, and the sink that
// commits the station's records on its own thread through a locked, refusing or corrupt file.
#include "TestBasics.h"
#include "Waiting.h"

#include "archive/ArchiveExport.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveRecords.h"
#include "archive/EventArchive.h"
#include "recording/DataFileFormats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// Built as Latin-1 with CR LF after the header and after each line. Lines go in as they are, which
// lets a test plant a garbled one.
QByteArray DailyFile(const QStringList& lines)
{
    QByteArray bytes = DetectionHeaderLine().toLatin1() + "\r\n";
    for (const QString& l : lines)
        bytes += l.toLatin1() + "\r\n";
    return bytes;
}

QString Line(int hour, int minute, int second, double duration, double frequency, double snr, double width)
{
    return DetectionLine(EncodeDateTime(2024, 3, 5, hour, minute, second), duration, frequency, snr, width);
}

// The archive's rows as CSV rows without the header.
QByteArrayList Rows(const QString& file, const QString& from = "2000-01-01", const QString& to = "2099-12-31")
{
    QByteArray csv;
    const std::optional<ExportRange> range = ParseExportRange(from, to, nullptr);
    EXPECT_TRUE(range.has_value());
    EXPECT_EQ(ExportDetections(file, *range, [&](const QByteArray& b) { csv += b; }), QString());
    // The export ends its rows with a line feed, so the split leaves an empty piece at the end. It
    // is dropped only when empty, so a last row without its line feed would still show up in a
    // comparison.
    QByteArrayList rows = csv.split('\n');
    if (!rows.isEmpty())
        rows.removeFirst();
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// A data line as the export gives it back.
QByteArray AsRow(const QString& line)
{
    // Padding around a field is trimmed. The comma added at the end opens the sixth column, the
    // echo class, which is empty for these records: a line of 07:00:20 becomes "2024-03-05
    // 07:00:20,0.51,700.4,12.5,20.1,".
    QStringList f = line.split('\t');
    for (QString& x : f)
        x = x.trimmed();
    return (f.join(',') + ',').toLatin1();
}

// A live record knows more than its text line: `ms` moves the start within the second that the
// line shows, and the passes and the profile have no place in the line. Tests tell by these
// figures whether a row was filled live or only from a file.
DetectionRecord Record(const QString& line, double ms = 0)
{
    DetectionRecord r;
    TextToDateTime(line.section('\t', 0, 0), r.start);
    r.start += ms / MillisecondsPerDay;
    r.stop = r.start + 2.0 / 86400;
    r.passes = 3;
    r.peakLevel = -20;
    r.noise = -60;
    r.line = line;
    r.profile = {{-30, 30, 700.1, 20, 0.1}, {-25, 35, 700.4, 25, 0.15}};
    return r;
}

// Goes past ArchiveDatabase with a read-only connection of its own, so it checks what is stored in
// the file. The first column of the first row is the result; -1 means that no row came, which
// can't be confused with a count of zero.
qint64 Count(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

TEST(ArchiveDatabase, IsMadeInWalModeAtItsVersionAndRefusesANewerOneUntouched)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.sqlite");
    {
        ArchiveDatabase db(file);
        EXPECT_EQ(db.schemaVersion(), ArchiveDatabase::SchemaVersion);
    }
    EXPECT_EQ(Count(file, "PRAGMA user_version"), ArchiveDatabase::SchemaVersion);
    sqlite3* raw = nullptr;
    sqlite3_open(file.toUtf8().constData(), &raw);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_exec(raw, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    // Closing the last connection brings the WAL into the main file, so the bytes read next as
    // `before` hold version 99. The statement had to be finalized first, since sqlite3_close
    // refuses a connection that still has open statements.
    sqlite3_close(raw);

    const QByteArray before = ReadAll(file);
    try {
        ArchiveDatabase db(file);
        FAIL() << "a newer schema was opened";
    } catch (const ArchiveError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains("newer Pelorus")) << e.what();
        // A newer archive must not count as corrupt: the sink moves a corrupt file aside and
        // builds a new one, which would take good data out of use.
        EXPECT_FALSE(e.corrupt());
    }
    EXPECT_EQ(ReadAll(file), before);
}

TEST(ArchiveDatabase, AFileThatIsNoDatabaseIsToldApartAsCorrupt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.sqlite");
    WriteAll(file, QByteArray(8192, 'x'));
    try {
        ArchiveDatabase db(file);
        FAIL() << "opened";
    } catch (const ArchiveError& e) {
        EXPECT_TRUE(e.corrupt()) << e.what();
    }
}

TEST(ArchiveRecords, TheProfileComesBackValueForValueAndAnEmptyOneStaysEmpty)
{
    // The values are compared for equality, with no tolerance, so the encoding must keep full
    // doubles: 1e-300 would turn to zero in a 32-bit float.
    const std::vector<EchoSample> profile{{-31.5, 28.25, 701.125, 19.5, 12.75, 0.125, true},
                                          {1e-300, -0.0, 4000, 0, -3.5, 1, false}};
    const std::vector<EchoSample> back = DecodeProfile(EncodeProfile(profile));
    ASSERT_EQ(back.size(), profile.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].peakLevel, profile[i].peakLevel);
        EXPECT_EQ(back[i].signalToNoise, profile[i].signalToNoise);
        EXPECT_EQ(back[i].peakFrequency, profile[i].peakFrequency);
        EXPECT_EQ(back[i].width, profile[i].width);
        EXPECT_EQ(back[i].power, profile[i].power);
        EXPECT_EQ(back[i].bandRaised, profile[i].bandRaised);
        EXPECT_EQ(back[i].detected, profile[i].detected);
    }
    EXPECT_TRUE(EncodeProfile({}).isEmpty());
    EXPECT_TRUE(DecodeProfile({}).empty());
}

TEST(ArchiveCatchUp, HoldsEveryReadableLineOnceHoweverOftenAndInWhateverOrderItComes)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/";
    const QString a = Line(7, 0, 20, 0.51, 700.4, 12.5, 20.1);
    const QString twin = Line(7, 5, 1, 1.02, 650.0, 9.0, 10.0); // two echoes in the same second
    const QString b = Line(23, 59, 59, 2.05, 712.3, 30.2, 55.5);
    const QString midnight = DetectionLine(EncodeDateTime(2024, 3, 6), 1.02, 690.0, 8.0, 12.0);
    const QString later = DetectionLine(EncodeDateTime(2024, 3, 6, 0, 0, 5), 1.02, 691.0, 8.0, 12.0);
    WriteAll(data + "20240305.dat", DailyFile({a, twin, twin, "garbled\tline", b}));
    WriteAll(data + "20240306.dat", DailyFile({midnight}));
    WriteAll(data + "2024.dat", DailyFile({a, twin, twin, b, midnight})); // not a daily file
    const QString file = data + "pelorus.sqlite";
    {
        ArchiveDatabase db(file);
        // The live record of `b` came before the catch-up: it keeps its live figures.
        ASSERT_TRUE(db.storeDetection(*DetectionOfRecord(Record(b, 250), 1)));
        // The first file has four readable lines and the second has one. `b` is there already, so
        // `a`, both twins and `midnight` are added: four. Only the garbled line counts as
        // unreadable. If 2024.dat were taken for a daily file, filesDone would be 3.
        const CatchUpProgress p = CatchUpFromDailyFiles(db, data);
        EXPECT_EQ(p.filesDone, 2);
        EXPECT_EQ(p.detectionsAdded, 4);
        EXPECT_EQ(p.unreadableLines, 1);
        // Read again unchanged: nothing to do; changed: nothing doubled.
        EXPECT_EQ(CatchUpFromDailyFiles(db, data).filesToRead, 0);
        WriteAll(data + "20240306.dat", DailyFile({midnight, later}));
        EXPECT_EQ(CatchUpFromDailyFiles(db, data).filesDone, 1);
        // A live record of a line the catch-up made fills its figures and adds no row.
        EXPECT_FALSE(db.storeDetection(*DetectionOfRecord(Record(a, 500), 1)));
        // The second twin again, live: the same place among identical lines.
        EXPECT_FALSE(db.storeDetection(*DetectionOfRecord(Record(twin), 2)));
        EXPECT_EQ(db.detectionCount(), 6);
    }
    // Rows come back by start and not in the order of storing: `b` went in first and stands
    // fourth.
    EXPECT_EQ(Rows(file),
              (QByteArrayList{AsRow(a), AsRow(twin), AsRow(twin), AsRow(b), AsRow(midnight), AsRow(later)}));
    // Three rows carry live figures: `b`, `a` and the second twin. The profile of two samples
    // takes 112 bytes, 56 for each; rows known only from a file do not match.
    EXPECT_EQ(Count(file, "SELECT count(*) FROM detection WHERE passes = 3 AND length(profile) = 112"), 3);
    EXPECT_EQ(Count(file, "SELECT start_ms % 1000 FROM detection WHERE start_text = '2024-03-05 07:00:20'"),
              500);
    // A midnight start is the date alone, as the daily file writes it.
    EXPECT_EQ(Rows(file, "2024-03-06", "2024-03-06T00:00:05Z"), (QByteArrayList{AsRow(midnight)}));
}

TEST(ArchiveCatchUp, ReadsEveryFormOfLineAsTheDataFilesAreReadBack)
{
    // The usual line is read straight from its bytes; each of these must come out as the
    // general reading of a line gives it, or be left out as it leaves it out.
    const QStringList lines{
        Line(7, 0, 20, 0.51, 700.4, 12.5, 20.1),
        DetectionLine(EncodeDateTime(2024, 3, 5), 1.02, 690.0, 8.0, 12.0),
        "2024-03-05 07:01:00\t  1.02\t700.0\t -3.5\t 0.0",
        "2024-03-05 07:02:00\t1.02\t700.0\t12.0",
        "2024-03-05 07:03:00\t+1.02\t700.0\t12.0\t1.0",
        "2024-03-05 07:04:00\t1e1\t700.0\t12.0\t1.0",
        "2024-03-05 07:05:00\t1.02\t700,5\t12.0\t1.0",
        "2024-03-05 07:06:00\t1.02\tnan\t12.0\t1.0",
        "2024-03-05 07:07:00\t1.02\t700.\t12.0\t1.0",
        "2024-03-05 07:08:00\t1.02\t700.0\t12.0\t1.0\textra",
        "2024-02-30 07:09:00\t1.02\t700.0\t12.0\t1.0",
        "2024-03-05 24:00:00\t1.02\t700.0\t12.0\t1.0",
        "2024-03-05 07:10\t1.02\t700.0\t12.0\t1.0",
        "2024-03-05 07:11:00\t\t700.0\t12.0\t1.0",
    };
    // Each line gets a directory and an archive of its own, so the result is either one row or
    // none, and nothing from the line before can be mistaken for it.
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        QTemporaryDir dir;
        WriteAll(dir.path() + "/20240305.dat", DailyFile({line}));
        ArchiveDatabase db(dir.path() + "/pelorus.sqlite");
        CatchUpFromDailyFiles(db, dir.path() + "/");
        // The expected result is computed with DetectionOfLine and not written down, so what
        // counts as readable has one definition. If that changes, the catch-up's reading straight
        // from the bytes has to follow it. The 1 is the line's place among identical lines.
        const std::optional<ArchivedDetection> want = DetectionOfLine(line, 1);
        const std::vector<ArchivedDetection> got = db.detections("2000", "2100");
        ASSERT_EQ(got.size(), want ? 1u : 0u);
        if (!want)
            continue;
        EXPECT_EQ(got[0].startText, want->startText);
        EXPECT_EQ(got[0].startMs, want->startMs);
        EXPECT_EQ(got[0].durationSeconds, want->durationSeconds);
        EXPECT_EQ(got[0].frequencyHz, want->frequencyHz);
        EXPECT_EQ(got[0].signalToNoiseDb, want->signalToNoiseDb);
        EXPECT_EQ(got[0].widthHz, want->widthHz);
    }
}

TEST(ArchiveCatchUp, TheHoursOfTheHourlyFileFillOnlyTheHoles)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/";
    WriteAll(data + "Hourly.dat", (HourlyHeaderLine() + "\r\n" + HourlyLine("2024", "03", "05", "07", 12) +
                                   "\r\n" + HourlyLine("2024", "03", "05", "08", 3) + "\r\nbad line\r\n")
                                      .toLatin1());
    ArchiveDatabase db(data + "pelorus.sqlite");
    db.storeHour({"2024-03-05", 8, 4, false});
    // One hour is added: 7 fills a hole, 8 is already there with its live count, and the bad line
    // is passed over without failing the call.
    EXPECT_EQ(CatchUpFromHourlyFile(db, data), 1);
    const std::vector<ArchivedHour> hours = db.hours("2024-03-05", "2024-03-05");
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].count, 12);
    EXPECT_EQ(hours[1].count, 4) << "the live count stays";
}

TEST(ArchiveExport, ReadsDaysAndTimesAsUtcBounds)
{
    struct Case {
        const char *from, *to;
        const char *fromText, *toText; // empty: refused
    };
    // The upper text is exclusive, so a day given as the end becomes the day after: up to
    // 2024-03-01 gives 2024-03-02. A time is moved to UTC (07:00 at +02:00 is 05:00), is taken as
    // UTC if it has no offset, and loses its fraction (15.750 becomes 15). Midnight becomes the
    // date alone, the form in which such a start is stored.
    const Case cases[] = {
        {"2024-03-05", "2024-03-05", "2024-03-05", "2024-03-06"},
        {"2024-02-28", "2024-03-01", "2024-02-28", "2024-03-02"},
        {"2024-03-05T07:00:00Z", "2024-03-05T08:30:15.750Z", "2024-03-05 07:00:00", "2024-03-05 08:30:15"},
        {"2024-03-05T07:00:00+02:00", "2024-03-05T23:00:00", "2024-03-05 05:00:00", "2024-03-05 23:00:00"},
        {"2024-03-05T00:00:00Z", "2024-03-05", "2024-03-05", "2024-03-06"},
        {"2024-02-30", "2024-03-01", "", ""},
        {"yesterday", "2024-03-01", "", ""},
        {"2024-03-05", "2024-03-04", "", ""},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<ExportRange> r = ParseExportRange(c.from, c.to, &error);
        if (!*c.fromText) {
            EXPECT_FALSE(r.has_value()) << c.from << " " << c.to;
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_TRUE(r.has_value()) << c.from << " " << c.to << ": " << error.toStdString();
        EXPECT_EQ(r->fromText, c.fromText);
        EXPECT_EQ(r->toText, c.toText);
    }
    ArchivedDetection d;
    d.startText = "2024-03-05 07:00:20";
    d.durationSeconds = 0.5;
    d.frequencyHz = 700;
    // Exactly between 12.2 and 12.3, and the row must show 12.3: the half is rounded up, where
    // printf commonly gives 12.2.
    d.signalToNoiseDb = 12.25;
    d.widthHz = 0;
    // A comma and quotes in one field: the field is put in quotes and each quote inside it is
    // doubled, as CSV needs it, so it stays one column.
    d.echoClass = "overdense, \"long\"";
    EXPECT_EQ(ExportRow(d), "2024-03-05 07:00:20,0.50,700.0,12.3,0.0,\"overdense, \"\"long\"\"\"\n");
}

// ---- The sink ----

struct SinkFixture {
    QTemporaryDir dir;
    QString data() const { return dir.path() + "/"; }
    QString file() const { return data() + "pelorus.sqlite"; }
    QStringList logged;
    EventArchiveSetup setup()
    {
        EventArchiveSetup s;
        s.fileName = file();
        s.dataDir = data();
        s.runFacts = [] { return ArchivedRun{0, {}, 0, "Line In", 600, 800, 50}; };
        // The function holds `this`, so a test must declare the fixture before the archive; the
        // archive is then destroyed first and can't log into a fixture that is gone.
        s.log = [this](const QString& cause, const QString&, const QString& why) {
            logged << cause + ": " + why;
        };
        // The clock stands at 09:00 on the test day, so whatever the archive closes with the
        // present time when it is destroyed has a known end.
        s.nowMs = [] { return UnixMs(EncodeDateTime(2024, 3, 5, 9)); };
        return s;
    }
};

TEST(EventArchive, KeepsRunsGapsHoursAndUploadsAsTheyCome)
{
    SinkFixture f;
    const QString a = Line(7, 0, 20, 0.51, 700.4, 12.5, 20.1);
    {
        EventArchive archive(f.setup());
        auto at = [](int h, int m) { return EncodeDateTime(2024, 3, 5, h, m); };
        archive.State({at(7, 0), StationState::Started, {}});
        archive.Detection(Record(a));
        archive.State({at(7, 10), StationState::CaptureFailing, "no audio buffer for 5 s"});
        // The restart ends the first run and begins the second, but the capture gap stays open
        // until audio is back: the run ends at 07:11, the gap at 07:12.
        archive.State({at(7, 11), StationState::Restarted, {}});
        archive.State({at(7, 12), StationState::AudioBack, {}});
        archive.State({at(7, 20), StationState::Silent, "digital silence"});
        archive.State({at(7, 25), StationState::SoundBack, {}});
        archive.Hour({"2024", "03", "05", "07", 1, true});
        archive.Upload({at(8, 0), "RMOB-202403.dat", "530 Login incorrect."});
        archive.State({at(8, 30), StationState::Stopped, {}});
        // The records are written on another thread; this wait reports a failure here and not as
        // missing rows later. The end of the block then destroys the archive, which closes the gap
        // still open since 08:30.
        ASSERT_TRUE(archive.WaitCommitted(10000));
    }
    ArchiveDatabase db(f.file(), ArchiveOpen::ReadOnly);
    const std::vector<ArchivedGap> gaps = db.gaps(0, UnixMs(EncodeDateTime(2025, 1, 1)));
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0].kind, "capture");
    EXPECT_EQ(gaps[0].why, "no audio buffer for 5 s");
    EXPECT_EQ(gaps[0].endMs, UnixMs(EncodeDateTime(2024, 3, 5, 7, 12)));
    EXPECT_EQ(gaps[1].kind, "silence");
    EXPECT_EQ(gaps[1].startMs, UnixMs(EncodeDateTime(2024, 3, 5, 7, 20)));
    EXPECT_EQ(gaps[1].endMs, UnixMs(EncodeDateTime(2024, 3, 5, 7, 25)));
    EXPECT_EQ(gaps[2].kind, "stopped");
    EXPECT_EQ(gaps[2].endMs, UnixMs(EncodeDateTime(2024, 3, 5, 9))) << "ends with the program";
    const std::vector<ArchivedRun> runs = db.runs(0, UnixMs(EncodeDateTime(2025, 1, 1)));
    ASSERT_EQ(runs.size(), 2u); // the restart begins a run of its own
    EXPECT_EQ(runs[0].input, "Line In");
    EXPECT_EQ(runs[0].endMs, UnixMs(EncodeDateTime(2024, 3, 5, 7, 11)));
    EXPECT_EQ(runs[1].endMs, UnixMs(EncodeDateTime(2024, 3, 5, 8, 30)));
    EXPECT_EQ(db.hours("2024-03-05", "2024-03-05").size(), 1u);
    ASSERT_EQ(db.uploads(0, UnixMs(EncodeDateTime(2025, 1, 1))).size(), 1u);
    EXPECT_EQ(db.uploads(0, UnixMs(EncodeDateTime(2025, 1, 1)))[0].why, "530 Login incorrect.");

    // The next program's start: the time it was not running is a gap.
    {
        EventArchive archive(f.setup());
        // The new start is an hour after the first archive ended at 09:00. The gap's end comes
        // from the time in this record, since the test's clock still says 09:00.
        archive.State({EncodeDateTime(2024, 3, 5, 10), StationState::Started, {}});
        ASSERT_TRUE(archive.WaitCommitted(10000));
    }
    const std::vector<ArchivedGap> after = db.gaps(0, UnixMs(EncodeDateTime(2025, 1, 1)));
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[3].kind, "not running");
    EXPECT_EQ(after[3].startMs, UnixMs(EncodeDateTime(2024, 3, 5, 9)));
    EXPECT_EQ(after[3].endMs, UnixMs(EncodeDateTime(2024, 3, 5, 10)));
}

TEST(EventArchive, ALockedDatabaseKeepsTheRecordsUntilItIsFree)
{
    SinkFixture f;
    {
        ArchiveDatabase made(f.file());
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(f.file().toUtf8().constData(), &other), SQLITE_OK);
    // Under WAL this holds the write lock, so the archive can't write until the COMMIT below; the
    // five records handed over meanwhile have to be kept.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EventArchive archive(f.setup());
    QStringList lines;
    for (int i = 0; i < 5; ++i) {
        lines << Line(7, i, 0, 0.51, 700 + i, 12.5, 20.1);
        archive.Detection(Record(lines.last()));
    }
    EXPECT_FALSE(archive.WaitCommitted(3000)) << "committed through another's lock";
    ASSERT_TRUE(WaitFor([&] { return !f.logged.isEmpty(); }, 5000));
    EXPECT_TRUE(f.logged.first().startsWith("archive-")) << f.logged.join('\n').toStdString();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing new is handed over after the lock is gone, so the archive has to try again by
    // itself.
    ASSERT_TRUE(archive.WaitCommitted(20000));
    QByteArrayList want;
    for (const QString& l : lines)
        want << AsRow(l);
    EXPECT_EQ(Rows(f.file()), want);
}

TEST(EventArchive, ADiskThatRefusesWritesCostsNoRecordOnceItTakesThemAgain)
{
    SinkFixture f;
    // Years of files, so that the archive must grow beyond what the "disk" takes.
    QStringList lines;
    for (int m = 0; m < 60; ++m)
        for (int s = 0; s < 60; s += 2)
            lines << Line(6, m, s, 1.02, 600 + m, 10 + s / 10.0, 30);
    WriteAll(f.data() + "20240305.dat", DailyFile(lines));
    {
        ArchiveDatabase made(f.file());
    }
    // RLIMIT_FSIZE bounds each file, not their sum. A WAL file that is not there counts as 0
    // bytes, so the new archive can then grow by 8 KiB, far too little for the 60 x 30 = 1800 rows
    // to come.
    const qint64 limit = QFileInfo(f.file()).size() + QFileInfo(f.file() + "-wal").size() + 8192;
    // Beyond the limit a write fails as on a full disk (EFBIG instead of the signal).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again below
    // without privileges. The limit holds for the whole process, the archive's thread included.
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Made under the limit, so its catch-up from the daily file runs into the refusal as well as
    // the live record.
    EventArchive archive(f.setup());
    lines << Line(7, 0, 20, 0.51, 700.4, 12.5, 20.1);
    archive.Detection(Record(lines.last()));
    EXPECT_FALSE(archive.WaitCommitted(2500));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    ASSERT_TRUE(archive.WaitCommitted(30000));
    ASSERT_TRUE(WaitFor([&] { return f.logged.size() >= 2; }, 5000));
    EXPECT_TRUE(f.logged.first().startsWith("archive-write")) << f.logged.join('\n').toStdString();
    EXPECT_TRUE(f.logged.last().startsWith("archive-back")) << f.logged.join('\n').toStdString();
    QByteArrayList want;
    for (const QString& l : lines)
        want << AsRow(l);
    EXPECT_EQ(Rows(f.file()), want);
}

TEST(EventArchive, ACorruptDatabaseIsMovedAsideAndRebuiltFromTheDailyFiles)
{
    SinkFixture f;
    const QString a = Line(7, 0, 20, 0.51, 700.4, 12.5, 20.1);
    const QString b = Line(8, 0, 20, 0.51, 710.4, 13.5, 21.1);
    WriteAll(f.data() + "20240305.dat", DailyFile({a}));
    // SQLite's header text ends in a zero byte; here 0x7f follows the letters, so the start looks
    // familiar but the file is no database.
    WriteAll(f.file(), QByteArray("SQLite format 3") + QByteArray(4096, '\x7f'));
    {
        EventArchive archive(f.setup());
        // Only `a` is in a daily file. `b` is known to the archive alone, so it must outlive the
        // move and be stored in the new database.
        archive.Detection(Record(b));
        ASSERT_TRUE(archive.WaitCommitted(10000));
        EXPECT_TRUE(archive.CaughtUp());
        // Told on the owner's thread, through its event loop.
        EXPECT_TRUE(WaitFor([&] { return f.logged.join('\n').contains("archive-corrupt"); }, 5000))
            << f.logged.join('\n').toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(f.file() + ".corrupt"));
    EXPECT_EQ(Rows(f.file()), (QByteArrayList{AsRow(a), AsRow(b)}));
}

TEST(EventArchive, ARebuildMakesTheArchiveAfreshFromTheFiles)
{
    SinkFixture f;
    const QString a = Line(7, 0, 20, 0.51, 700.4, 12.5, 20.1);
    const QString gone = Line(8, 0, 20, 0.51, 710.4, 13.5, 21.1);
    {
        ArchiveDatabase db(f.file());
        // This line is in no daily file, so it shows whether the old rows are gone: a plain
        // catch-up would add `a` and keep this one.
        db.storeDetection(*DetectionOfLine(gone, 1));
    }
    WriteAll(f.data() + "20240305.dat", DailyFile({a}));
    EventArchiveSetup s = f.setup();
    s.rebuild = true;
    {
        EventArchive archive(s);
        ASSERT_TRUE(archive.WaitCommitted(10000));
    }
    EXPECT_EQ(Rows(f.file()), (QByteArrayList{AsRow(a)}));
}

} // namespace
