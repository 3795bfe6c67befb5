/*
 * Keeps detections, hourly counts, runs, gaps, uploads and the state of source files in one SQLite
 * file. Opening it sets the connection up, then either migrates the schema or, when read-only,
 * insists on exactly the expected version. After that a store or query method asks prepared() for
 * a numbered statement, binds the values in placeholder order and steps through the result. The
 * connection, the statement cache and the open transaction are shared by all methods, so a result
 * must be read to its end before the same method is called again. begin, commit and rollback let a
 * caller group several stores into one transaction.
 */
#include "archive/ArchiveDatabase.h"

#include <cmath>
#include <sqlite3.h>

namespace {

constexpr double UnixEpochDays = 25569.0; // 1970-01-01 counted from the program's origin

// Each step of the schema, from the version before it; a database is brought forward one step
// after another, in one transaction each, so a crash leaves it at a version it fully has.
const char* const Migrations[] = {
    // 0 -> 1
    R"sql(
CREATE TABLE detection (
    id INTEGER PRIMARY KEY,
    start_text TEXT NOT NULL,
    nth INTEGER NOT NULL DEFAULT 1,
    duration_s REAL NOT NULL,
    frequency_hz REAL NOT NULL,
    snr_db REAL NOT NULL,
    width_hz REAL NOT NULL,
    start_ms INTEGER NOT NULL,
    stop_ms INTEGER,
    peak_level_db REAL,
    noise_db REAL,
    passes INTEGER,
    profile BLOB,
    class TEXT NOT NULL DEFAULT '',
    UNIQUE (start_text, nth, duration_s, frequency_hz, snr_db, width_hz)
);
CREATE TABLE hour (
    day TEXT NOT NULL,
    hour INTEGER NOT NULL,
    count INTEGER NOT NULL,
    written INTEGER NOT NULL,
    PRIMARY KEY (day, hour)
) WITHOUT ROWID;
CREATE TABLE run (
    id INTEGER PRIMARY KEY,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER,
    last_ms INTEGER NOT NULL,
    input TEXT NOT NULL,
    band_low_hz INTEGER NOT NULL,
    band_high_hz INTEGER NOT NULL,
    sensitivity INTEGER NOT NULL
);
CREATE TABLE gap (
    id INTEGER PRIMARY KEY,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER,
    kind TEXT NOT NULL,
    why TEXT NOT NULL
);
CREATE INDEX gap_start ON gap (start_ms);
CREATE TABLE upload (
    id INTEGER PRIMARY KEY,
    at_ms INTEGER NOT NULL,
    file TEXT NOT NULL,
    why TEXT NOT NULL
);
CREATE INDEX upload_at ON upload (at_ms);
CREATE TABLE source_file (
    name TEXT PRIMARY KEY,
    size INTEGER NOT NULL,
    modified_ms INTEGER NOT NULL
) WITHOUT ROWID;
)sql",
};
constexpr int MigrationCount = static_cast<int>(std::size(Migrations));
// migrate() indexes the array by the version it finds, so the two counts must agree. A file
// already at version 1 does not run entry 0 again: a later change to the tables needs a new entry
// and a higher SchemaVersion, not an edit of the old text.
static_assert(MigrationCount == ArchiveDatabase::SchemaVersion);

QByteArray Utf8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

// The low byte of a SQLite result code is its primary code, and the tests below compare primary
// codes only. The extended code 517, for example, becomes 517 & 255 = 5, which is SQLITE_BUSY.
ArchiveError::ArchiveError(int code, const QString& what)
    : std::runtime_error(what.toStdString()), code_(code & 0xff)
{
}

bool ArchiveError::locked() const
{
    return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED;
}

// Wider than a full disk: an I/O error, a read-only file and a file that cannot be opened are put
// in the same group.
bool ArchiveError::full() const
{
    return code_ == SQLITE_FULL || code_ == SQLITE_IOERR || code_ == SQLITE_READONLY ||
           code_ == SQLITE_CANTOPEN;
}

bool ArchiveError::corrupt() const
{
    return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB;
}

// Rounds instead of truncating, because a fraction of a day is seldom exact in a double and could
// fall just below the intended millisecond. With 86,400,000 ms in a day, 25569.5 gives 0.5 day, or
// 43,200,000; times before 1970 come out negative.
qint64 UnixMs(TDateTime t)
{
    return std::llround((t - UnixEpochDays) * MillisecondsPerDay);
}

TDateTime FromUnixMs(qint64 ms)
{
    return static_cast<double>(ms) / MillisecondsPerDay + UnixEpochDays;
}

// A prepared statement, reset and cleared before each use.
class ArchiveDatabase::Statement {
public:
    Statement(ArchiveDatabase& owner, const char* sql) : owner_(owner)
    {
        // On an error SQLite leaves stmt_ null, so the throw leaks nothing although the destructor
        // will not run. The persistent flag tells SQLite that the statement will be kept for a
        // long time.
        const int rc = sqlite3_prepare_v3(owner.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        if (rc != SQLITE_OK)
            owner.fail(rc, QStringLiteral("preparing a statement"));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement& reset()
    {
        // The order matters: values cannot be bound to a statement that is still in the middle of
        // a result. A reset alone keeps the old values, so they are cleared separately. Its return
        // value only repeats an error that step() has already thrown.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        next_ = 1;
        return *this;
    }
    Statement& bind(qint64 v)
    {
        sqlite3_bind_int64(stmt_, next_++, v);
        return *this;
    }
    // Without this overload an int would convert equally well to qint64 and to double, and the
    // call would be ambiguous.
    Statement& bind(int v) { return bind(static_cast<qint64>(v)); }
    Statement& bind(double v)
    {
        sqlite3_bind_double(stmt_, next_++, v);
        return *this;
    }
    Statement& bind(const QString& v)
    {
        const QByteArray u = Utf8(v);
        // The UTF-8 buffer dies when this method returns, so SQLite is told to make its own copy.
        // The length goes in bytes, not characters.
        sqlite3_bind_text(stmt_, next_++, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // An empty array is stored as NULL, and blob() turns NULL back into an empty array, so "no
    // profile" has a single form in the table.
    Statement& bindBlob(const QByteArray& v)
    {
        if (v.isEmpty())
            sqlite3_bind_null(stmt_, next_++);
        else
            sqlite3_bind_blob(stmt_, next_++, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    template <typename T> Statement& bind(const std::optional<T>& v)
    {
        if (v)
            return bind(*v);
        sqlite3_bind_null(stmt_, next_++);
        return *this;
    }
    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // The reset ends the failed statement, so that it holds no lock while the exception
        // travels. It leaves the error on the connection, where fail() reads the message.
        sqlite3_reset(stmt_);
        owner_.fail(rc, QStringLiteral("a statement"));
    }
    void run()
    {
        while (step()) {
        }
    }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    qint64 int64(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    QString text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col)),
                                 sqlite3_column_bytes(stmt_, col));
    }
    QByteArray blob(int col) const
    {
        const void* data = sqlite3_column_blob(stmt_, col);
        return data ? QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, col))
                    : QByteArray();
    }
    // SQLite reads a NULL column as 0, so the null test must come first to keep an absent value
    // apart from a real zero.
    std::optional<qint64> optInt64(int col) const
    {
        return isNull(col) ? std::nullopt : std::optional(int64(col));
    }
    std::optional<double> optReal(int col) const
    {
        return isNull(col) ? std::nullopt : std::optional(real(col));
    }

private:
    ArchiveDatabase& owner_;
    sqlite3_stmt* stmt_ = nullptr;
    // Placeholders count from 1, and each bind moves on by one. The order of the bind calls
    // therefore has to follow the question marks in the SQL.
    int next_ = 1;
};

ArchiveDatabase::ArchiveDatabase(const QString& fileName, ArchiveOpen mode) : fileName_(fileName)
{
    const int flags =
        mode == ArchiveOpen::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // NOMUTEX drops SQLite's own locking of the connection, which is why one object must not be
    // used by two threads at once.
    const int rc = sqlite3_open_v2(Utf8(fileName).constData(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still returns a handle, which carries the message and has to be
        // closed. The message is copied before the close; closing a null handle does nothing.
        const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw ArchiveError(rc, QStringLiteral("opening %1: %2").arg(fileName, why));
    }
    sqlite3_extended_result_codes(db_, 0);
    // A writer or a checkpoint in another process holds the file for moments only: wait for it
    // rather than fail at once.
    sqlite3_busy_timeout(db_, 2000);
    // The destructor does not run for a constructor that throws, so the handler below must release
    // the connection itself.
    try {
        if (mode == ArchiveOpen::ReadWrite) {
            // WAL lets an export or the history window read while the station writes. NORMAL
            // loses nothing when the process dies, only perhaps the last commits at a power
            // failure, which the catch-up from the data files brings back.
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
            migrate();
        } else {
            // A read-only connection cannot migrate, so only an exact match of the version is
            // accepted.
            const int version = schemaVersion();
            if (version > SchemaVersion)
                throw ArchiveError(
                    SQLITE_ERROR,
                    QStringLiteral("%1 was made by a newer Pelorus (schema %2)").arg(fileName).arg(version));
            if (version < SchemaVersion)
                throw ArchiveError(
                    SQLITE_ERROR, QStringLiteral("%1 has an older schema; start the station once to bring it "
                                                 "up to date")
                                      .arg(fileName));
        }
    } catch (...) {
        statements_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

ArchiveDatabase::~ArchiveDatabase()
{
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones, and the member's own destruction would come only after this body.
    statements_.clear();
    if (db_)
        sqlite3_close(db_);
}

void ArchiveDatabase::fail(int code, const QString& what)
{
    // Reads the connection's latest error, so it must be called before another SQLite call
    // replaces that. The three texts are filled in by one arg() call, so a percent sign in a file
    // name or message is not taken for a placeholder.
    throw ArchiveError(
        code, QStringLiteral("%1: %2 (%3)").arg(fileName_, what, QString::fromUtf8(sqlite3_errmsg(db_))));
}

void ArchiveDatabase::exec(const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString why = message ? QString::fromUtf8(message) : QString();
        sqlite3_free(message);
        throw ArchiveError(rc, QStringLiteral("%1: %2").arg(fileName_, why));
    }
}

int ArchiveDatabase::schemaVersion()
{
    // A local statement rather than a cached one: it is finalized on return, so the row read here
    // leaves nothing open when migrate() starts its transaction. A new file reports 0 and so goes
    // through every step.
    Statement s(*this, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.int64(0)) : 0;
}

void ArchiveDatabase::migrate()
{
    int version = schemaVersion();
    if (version > SchemaVersion)
        throw ArchiveError(SQLITE_ERROR,
                           QStringLiteral("%1 was made by a newer Pelorus (schema %2); it is left as it is")
                               .arg(fileName_)
                               .arg(version));
    for (; version < SchemaVersion; ++version) {
        // Stands outside the try because a failed BEGIN leaves nothing to roll back. IMMEDIATE
        // takes the write lock now, where the busy timeout applies, instead of at the first
        // change.
        exec("BEGIN IMMEDIATE");
        try {
            exec(Migrations[version]);
            exec(QStringLiteral("PRAGMA user_version=%1").arg(version + 1).toUtf8().constData());
            exec("COMMIT");
        } catch (...) {
            rollback();
            throw;
        }
    }
}

// The number alone identifies the statement; the SQL is read only on first use, so two texts must
// never share a number. Numbers 0 to 18 are taken. Asking first for 17 grows the list to 18
// entries, the others null until needed. References stay valid when the list grows, because each
// statement lives on the heap.
ArchiveDatabase::Statement& ArchiveDatabase::prepared(int which, const char* sql)
{
    if (statements_.size() <= static_cast<size_t>(which))
        statements_.resize(static_cast<size_t>(which) + 1);
    auto& s = statements_[static_cast<size_t>(which)];
    if (!s)
        s = std::make_unique<Statement>(*this, sql);
    return s->reset();
}

void ArchiveDatabase::begin()
{
    exec("BEGIN IMMEDIATE");
}

void ArchiveDatabase::commit()
{
    exec("COMMIT");
}

void ArchiveDatabase::rollback() noexcept
{
    // SQLite rolls back by itself after some errors, and then autocommit is on again and a
    // ROLLBACK would fail. The plain sqlite3_exec is used because exec() throws.
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// The unique key compares the four figures exactly, so 0.5 and 0.5001 seconds make two rows. A
// non-null passes marks the live record: if a file line came first, a live one with passes 12
// updates that row in place, and reading the file line again then changes nothing.
bool ArchiveDatabase::storeDetection(const ArchivedDetection& d)
{
    // A line read from a file has no live figures: it never overwrites them, and a live record
    // fills them into a row that the catch-up made first.
    Statement& s = prepared(0, R"sql(
INSERT INTO detection (start_text, nth, duration_s, frequency_hz, snr_db, width_hz, start_ms, stop_ms,
                       peak_level_db, noise_db, passes, profile, class)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT (start_text, nth, duration_s, frequency_hz, snr_db, width_hz) DO UPDATE SET
    start_ms = excluded.start_ms, stop_ms = excluded.stop_ms, peak_level_db = excluded.peak_level_db,
    noise_db = excluded.noise_db, passes = excluded.passes, profile = excluded.profile,
    class = excluded.class
WHERE excluded.passes IS NOT NULL)sql");
    const qint64 lastRow = sqlite3_last_insert_rowid(db_);
    s.bind(d.startText)
        .bind(d.nth)
        .bind(d.durationSeconds)
        .bind(d.frequencyHz)
        .bind(d.signalToNoiseDb)
        .bind(d.widthHz)
        .bind(d.startMs)
        .bind(d.stopMs)
        .bind(d.peakLevelDb)
        .bind(d.noiseDb)
        .bind(d.passes)
        .bindBlob(d.profile)
        .bind(d.echoClass)
        .run();
    // An update leaves the last inserted row as it was.
    return sqlite3_changes(db_) > 0 && sqlite3_last_insert_rowid(db_) != lastRow;
}

// Day and hour form the key. With 40 stored for an hour, a count of 38 overwrites it when replace
// is true and is dropped when it is false.
void ArchiveDatabase::storeHour(const ArchivedHour& h, bool replace)
{
    (replace ? prepared(1, "INSERT OR REPLACE INTO hour (day, hour, count, written) VALUES (?, ?, ?, ?)")
             : prepared(17, "INSERT OR IGNORE INTO hour (day, hour, count, written) VALUES (?, ?, ?, ?)"))
        .bind(h.day)
        .bind(h.hour)
        .bind(h.count)
        .bind(h.written ? 1 : 0)
        .run();
}

// The start time is bound twice, because last_ms begins at the start. Any endMs in the argument is
// ignored. The returned id is what touchRun and endRun expect.
qint64 ArchiveDatabase::startRun(const ArchivedRun& r)
{
    prepared(2, "INSERT INTO run (start_ms, end_ms, last_ms, input, band_low_hz, band_high_hz, sensitivity) "
                "VALUES (?, NULL, ?, ?, ?, ?, ?)")
        .bind(r.startMs)
        .bind(r.startMs)
        .bind(r.input)
        .bind(r.bandLowHz)
        .bind(r.bandHighHz)
        .bind(r.sensitivity)
        .run();
    return sqlite3_last_insert_rowid(db_);
}

void ArchiveDatabase::touchRun(qint64 runId, qint64 atMs)
{
    // max() keeps last_ms from moving back if the clock does: with 5000 stored, 4000 leaves 5000.
    // An unknown id changes no row and raises no error.
    prepared(3, "UPDATE run SET last_ms = max(last_ms, ?) WHERE id = ?").bind(atMs).bind(runId).run();
}

void ArchiveDatabase::endRun(qint64 runId, qint64 atMs)
{
    prepared(4, "UPDATE run SET end_ms = ?, last_ms = max(last_ms, ?) WHERE id = ?")
        .bind(atMs)
        .bind(atMs)
        .bind(runId)
        .run();
}

// Latest means inserted last, not started last. Call it before startRun, or it returns the run
// just begun.
std::optional<ArchivedRun> ArchiveDatabase::latestRun()
{
    Statement& s =
        prepared(5, "SELECT start_ms, end_ms, last_ms, input, band_low_hz, band_high_hz, sensitivity "
                    "FROM run ORDER BY id DESC LIMIT 1");
    if (!s.step())
        return std::nullopt;
    ArchivedRun r{s.int64(0),      s.optInt64(1),   s.int64(2),     s.text(3),
                  int(s.int64(4)), int(s.int64(5)), int(s.int64(6))};
    // Only one step was taken, so the statement is still open and would hold its read; the values
    // are already copied into r.
    s.reset();
    return r;
}

qint64 ArchiveDatabase::openGap(const ArchivedGap& g)
{
    prepared(6, "INSERT INTO gap (start_ms, end_ms, kind, why) VALUES (?, ?, ?, ?)")
        .bind(g.startMs)
        .bind(g.endMs)
        .bind(g.kind)
        .bind(g.why)
        .run();
    return sqlite3_last_insert_rowid(db_);
}

void ArchiveDatabase::closeGap(qint64 gapId, qint64 endMs)
{
    // The first end stands: closing a gap that already has one changes nothing.
    prepared(7, "UPDATE gap SET end_ms = ? WHERE id = ? AND end_ms IS NULL").bind(endMs).bind(gapId).run();
}

void ArchiveDatabase::closeOpenGaps(qint64 endMs)
{
    // A gap never ends before it starts: one opened at 9000 and closed with 7000 ends at 9000,
    // with no length.
    prepared(18, "UPDATE gap SET end_ms = max(start_ms, ?) WHERE end_ms IS NULL").bind(endMs).run();
}

void ArchiveDatabase::storeUpload(const ArchivedUpload& u)
{
    prepared(8, "INSERT INTO upload (at_ms, file, why) VALUES (?, ?, ?)")
        .bind(u.atMs)
        .bind(u.file)
        .bind(u.why)
        .run();
}

std::optional<ArchiveDatabase::SourceFile> ArchiveDatabase::sourceFile(const QString& name)
{
    Statement& s = prepared(9, "SELECT size, modified_ms FROM source_file WHERE name = ?").bind(name);
    if (!s.step())
        return std::nullopt;
    SourceFile f{s.int64(0), s.int64(1)};
    s.reset();
    return f;
}

void ArchiveDatabase::setSourceFile(const QString& name, const SourceFile& f)
{
    prepared(10, "INSERT OR REPLACE INTO source_file (name, size, modified_ms) VALUES (?, ?, ?)")
        .bind(name)
        .bind(f.size)
        .bind(f.modifiedMs)
        .run();
}

// Texts in the form "yyyy-mm-dd hh:mm:ss" sort as the times do. A bare date works as a bound,
// since it sorts before every time on that day: "2024-03-01" to "2024-03-02" gives the whole first
// day. Equal start texts keep the order in which they were inserted.
std::vector<ArchivedDetection> ArchiveDatabase::detections(const QString& fromText, const QString& toText)
{
    Statement& s = prepared(11, R"sql(
SELECT start_text, nth, duration_s, frequency_hz, snr_db, width_hz, start_ms, stop_ms, peak_level_db,
       noise_db, passes, profile, class
FROM detection WHERE start_text >= ? AND start_text < ? ORDER BY start_text, id)sql");
    s.bind(fromText).bind(toText);
    std::vector<ArchivedDetection> out;
    // Reading to the end finishes the statement, so no reset is needed here, unlike in the methods
    // that stop after one row.
    while (s.step()) {
        ArchivedDetection d;
        d.startText = s.text(0);
        d.nth = int(s.int64(1));
        d.durationSeconds = s.real(2);
        d.frequencyHz = s.real(3);
        d.signalToNoiseDb = s.real(4);
        d.widthHz = s.real(5);
        d.startMs = s.int64(6);
        d.stopMs = s.optInt64(7);
        d.peakLevelDb = s.optReal(8);
        d.noiseDb = s.optReal(9);
        if (!s.isNull(10))
            d.passes = int(s.int64(10));
        d.profile = s.blob(11);
        d.echoClass = s.text(12);
        out.push_back(std::move(d));
    }
    return out;
}

qint64 ArchiveDatabase::detectionCount()
{
    Statement& s = prepared(12, "SELECT count(*) FROM detection");
    const qint64 n = s.step() ? s.int64(0) : 0;
    s.reset();
    return n;
}

// Both ends are included, unlike in detections(): the same day given twice returns that day.
std::vector<ArchivedHour> ArchiveDatabase::hours(const QString& fromDay, const QString& toDay)
{
    Statement& s = prepared(13, "SELECT day, hour, count, written FROM hour WHERE day >= ? AND day <= ? "
                                "ORDER BY day, hour");
    s.bind(fromDay).bind(toDay);
    std::vector<ArchivedHour> out;
    while (s.step())
        out.push_back({s.text(0), int(s.int64(1)), int(s.int64(2)), s.int64(3) != 0});
    return out;
}

std::vector<ArchivedGap> ArchiveDatabase::gaps(qint64 fromMs, qint64 toMs)
{
    Statement& s =
        prepared(14, "SELECT start_ms, end_ms, kind, why FROM gap "
                     "WHERE start_ms < ? AND (end_ms IS NULL OR end_ms >= ?) ORDER BY start_ms, id");
    // toMs is bound first because the query tests the start before the end. A gap without an end
    // counts as lasting on. For 1000 to 2000, a gap from 500 to 1000 is returned and one starting
    // at 2000 is not.
    s.bind(toMs).bind(fromMs);
    std::vector<ArchivedGap> out;
    while (s.step())
        out.push_back({s.int64(0), s.optInt64(1), s.text(2), s.text(3)});
    return out;
}

// Tests last_ms rather than end_ms, so a run that was killed, and has no end, still stops at the
// last moment it was known to be alive.
std::vector<ArchivedRun> ArchiveDatabase::runs(qint64 fromMs, qint64 toMs)
{
    Statement& s =
        prepared(15, "SELECT start_ms, end_ms, last_ms, input, band_low_hz, band_high_hz, sensitivity "
                     "FROM run WHERE start_ms < ? AND last_ms >= ? ORDER BY start_ms, id");
    s.bind(toMs).bind(fromMs);
    std::vector<ArchivedRun> out;
    while (s.step())
        out.push_back({s.int64(0), s.optInt64(1), s.int64(2), s.text(3), int(s.int64(4)), int(s.int64(5)),
                       int(s.int64(6))});
    return out;
}

// An upload at fromMs is included and one at toMs is not, so adjoining windows never return the
// same one twice.
std::vector<ArchivedUpload> ArchiveDatabase::uploads(qint64 fromMs, qint64 toMs)
{
    Statement& s =
        prepared(16, "SELECT at_ms, file, why FROM upload WHERE at_ms >= ? AND at_ms < ? ORDER BY at_ms, id");
    s.bind(fromMs).bind(toMs);
    std::vector<ArchivedUpload> out;
    while (s.step())
        out.push_back({s.int64(0), s.text(1), s.text(2)});
    return out;
}
