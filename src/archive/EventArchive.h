#pragma once
// The event archive as the station's sink: every detection, finished hour, upload outcome and
// change of state goes into "data/pelorus.sqlite", committed on a thread of its own in the
// order the station published them, so a slow disk never lengthens a pass.
//
// What it promises:
// - At every start, before the first live record, the archive catches up from the daily files
//   (ArchiveImport.h); the live records and the catch-up overlap without a detection twice.
// - A database that is locked, on a full disk or otherwise refusing writes keeps the records
//   in memory and is tried again, first after a second, then less often, up to a minute; one
//   that is corrupt (or no database) is moved aside as "pelorus.sqlite.corrupt" and rebuilt
//   from the daily files. Each is logged. Detection and the data files know nothing of it.
// - Records kept in memory are bounded: past `MaxKeptRecords` they are dropped and the daily
//   files, which hold every detection, are read again once the database takes writes.
// - Its destruction commits what it can within a few seconds and ends the run's row.

#include "archive/ArchiveDatabase.h"
#include "station/StationRecords.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct EventArchiveSetup {
    QString fileName;     // the database
    QString dataDir;      // the daily files, ending in a separator
    bool rebuild = false; // the database is made afresh from the files
    // What a start of detection records of the run: input, band and sensitivity at that moment.
    std::function<ArchivedRun()> runFacts;
    // A failure, in pelorus.log's terms; called on the owner's thread.
    std::function<void(const QString& cause, const QString& what, const QString& why)> log;
    // A progress line of the catch-up, for the status bar or the terminal; on the owner's thread.
    std::function<void(const QString& text)> progress;
    // The clock of the run's start and end.
    std::function<qint64()> nowMs;
};

class EventArchive final : public QObject, public StationSink {
    Q_OBJECT
public:
    static constexpr int MaxKeptRecords = 20000;

    explicit EventArchive(EventArchiveSetup setup, QObject* parent = nullptr);
    ~EventArchive() override;

    void Detection(const DetectionRecord& record) override;
    void Classified(const DetectionRecord& record) override;
    void Hour(const HourRecord& record) override;
    void Upload(const UploadRecord& record) override;
    void State(const StateRecord& record) override;

    // Blocks until everything published so far is committed, or `timeoutMs` passed; true when
    // it is. For tests and for the end of the program.
    bool WaitCommitted(int timeoutMs);
    // Whether the catch-up of this start has ended.
    bool CaughtUp() const { return caughtUp_.load(); }

Q_SIGNALS:
    // The catch-up has ended, with what it added.
    void caughtUpFromFiles(qint64 detectionsAdded);

private:
    // What the worker keeps across jobs: rolled back with the transaction that failed.
    struct WorkerState {
        qint64 runId = 0;     // the run going on now, 0 when none
        qint64 lastRunId = 0; // the latest run of this program, whose last moment alive moves on
        qint64 gapId = 0;     // the gap open now, 0 when none
        bool started = false; // this program has started a run
    };
    struct Job {
        enum Kind { CatchUp, Records } kind = Records;
        qint64 seq = 0;
        std::function<void(ArchiveDatabase&, WorkerState&)> apply;
    };
    void post(std::function<void(ArchiveDatabase&, WorkerState&)> apply);
    // With the mutex held: a catch-up goes first unless one is already waiting there.
    void catchUpFirstLocked();
    void moveAside();
    void work();
    bool openDatabase(bool quiet);
    void runCatchUp();
    void logFromWorker(const QString& cause, const QString& what, const QString& why);
    void progressFromWorker(const QString& text);

    EventArchiveSetup setup_;
    std::unique_ptr<ArchiveDatabase> db_; // the worker's alone
    WorkerState state_;                   // the worker's alone

    std::mutex mutex_;
    std::condition_variable wake_, committed_;
    std::deque<Job> jobs_;
    qint64 posted_ = 0, done_ = 0;
    bool stopping_ = false;
    std::atomic<bool> stopImport_{false};
    std::atomic<bool> caughtUp_{false};

    // The UI thread's: the last line published and how many identical ones came in a row.
    QString lastLine_;
    int lastLineCount_ = 0;

    std::thread worker_;
};
