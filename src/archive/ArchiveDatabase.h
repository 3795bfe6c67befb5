#pragma once
// The event archive's database: one SQLite file beside the data files, a second, queryable copy
// of what they hold, plus what they cannot hold (the echo's profile, the runs, the gaps, the
// uploads). It can always be rebuilt from the data files.
//
// The rule callers rely on: a detection is identified by its data line (start text and the
// four figures as the daily file writes them) and by `nth`, its place among identical lines;
// storing the same detection again, live or from a file, in any order, never makes a second
// row. So the catch-up from the files and the live records may overlap freely.
//
// One object is one connection, used from one thread at a time. Every failure throws
// ArchiveError with SQLite's code, so the caller can tell a locked database from a full disk
// from a corrupt file.

#include "base/DateTime.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class ArchiveError : public std::runtime_error {
public:
    ArchiveError(int code, const QString& what);
    int code() const { return code_; } // SQLite's primary result code
    bool locked() const;               // another connection holds it
    bool full() const;                 // the disk (or a quota) refused a write
    bool corrupt() const;              // the file is no database, or a damaged one

private:
    int code_;
};

// Milliseconds since 1970-01-01 UTC of a program time, and back.
qint64 UnixMs(TDateTime t);
TDateTime FromUnixMs(qint64 ms);

// One detection as the archive holds it. The first six fields come from the data line; the
// others only from the live record, and are absent for a line imported from a file.
struct ArchivedDetection {
    QString startText; // as the daily file writes it: "yyyy-mm-dd hh:mm:ss"
    int nth = 1;
    double durationSeconds = 0, frequencyHz = 0, signalToNoiseDb = 0, widthHz = 0;
    qint64 startMs = 0; // to the millisecond when live, to the second from a file
    std::optional<qint64> stopMs;
    std::optional<double> peakLevelDb, noiseDb;
    std::optional<int> passes;
    QByteArray profile; // EchoSample values pass by pass (ArchiveRecords.h); empty when none
    QString echoClass;  // empty until something classifies echoes
};

struct ArchivedHour {
    QString day; // "yyyy-mm-dd"
    int hour = 0;
    int count = 0;
    bool written = true; // whether "Hourly.dat" took its line
};

struct ArchivedRun {
    qint64 startMs = 0;
    std::optional<qint64> endMs; // absent while it runs, or when the program was killed
    qint64 lastMs = 0;           // the latest moment the archive knows the run was alive
    QString input;
    int bandLowHz = 0, bandHighHz = 0, sensitivity = 0;
};

// A stretch in which the station did not listen.
struct ArchivedGap {
    qint64 startMs = 0;
    std::optional<qint64> endMs; // absent while it lasts
    QString kind;                // "stopped", "capture", "restart", "not running"
    QString why;
};

struct ArchivedUpload {
    qint64 atMs = 0;
    QString file;
    QString why; // empty when the file arrived
};

enum class ArchiveOpen { ReadWrite, ReadOnly };

class ArchiveDatabase {
public:
    static constexpr int SchemaVersion = 1;

    // Opens (and with ReadWrite creates) the file, in WAL mode, with its schema brought up to
    // this program's version. A file from a newer program is refused with a message, never
    // changed.
    ArchiveDatabase(const QString& fileName, ArchiveOpen mode = ArchiveOpen::ReadWrite);
    ~ArchiveDatabase();
    ArchiveDatabase(const ArchiveDatabase&) = delete;
    ArchiveDatabase& operator=(const ArchiveDatabase&) = delete;

    const QString& fileName() const { return fileName_; }
    int schemaVersion();

    void begin();
    void commit();
    void rollback() noexcept;

    // Adds the detection unless it is there; a live record fills the figures that a line read
    // from a file lacked. True when a new row was made.
    bool storeDetection(const ArchivedDetection& d);
    // A live hour replaces what is there; one read back from "Hourly.dat" only fills a hole.
    void storeHour(const ArchivedHour& h, bool replace = true);
    qint64 startRun(const ArchivedRun& run);
    void touchRun(qint64 runId, qint64 atMs);
    void endRun(qint64 runId, qint64 atMs);
    // The latest run before this one, for the gap while the program was not running.
    std::optional<ArchivedRun> latestRun();
    qint64 openGap(const ArchivedGap& gap);
    void closeGap(qint64 gapId, qint64 endMs);
    // Gaps that a killed program left open end at `endMs`.
    void closeOpenGaps(qint64 endMs);
    void storeUpload(const ArchivedUpload& u);

    // What a daily file held when it was last read whole, to skip files that have not changed.
    struct SourceFile {
        qint64 size = -1;
        qint64 modifiedMs = 0;
    };
    std::optional<SourceFile> sourceFile(const QString& name);
    void setSourceFile(const QString& name, const SourceFile& f);

    // Detections whose start text lies in [fromText, toText), in the order of the files.
    std::vector<ArchivedDetection> detections(const QString& fromText, const QString& toText);
    qint64 detectionCount();
    // The finished hours of days [fromDay, toDay] ("yyyy-mm-dd").
    std::vector<ArchivedHour> hours(const QString& fromDay, const QString& toDay);
    // Gaps that overlap [fromMs, toMs).
    std::vector<ArchivedGap> gaps(qint64 fromMs, qint64 toMs);
    std::vector<ArchivedRun> runs(qint64 fromMs, qint64 toMs);
    std::vector<ArchivedUpload> uploads(qint64 fromMs, qint64 toMs);

private:
    class Statement;
    void exec(const char* sql);
    void migrate();
    Statement& prepared(int which, const char* sql);
    [[noreturn]] void fail(int code, const QString& what);

    QString fileName_;
    sqlite3* db_ = nullptr;
    std::vector<std::unique_ptr<Statement>> statements_;
};
