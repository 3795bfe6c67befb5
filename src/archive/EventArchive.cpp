#include "archive/EventArchive.h"

#include "archive/ArchiveImport.h"
#include "archive/ArchiveRecords.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <chrono>

namespace {

const char* StateKind(StationState s)
{
    switch (s) {
    case StationState::Stopped:
        return "stopped";
    case StationState::CaptureFailing:
        return "capture";
    case StationState::Silent:
        return "silence";
    default:
        return "restart";
    }
}

void RemoveDatabaseFiles(const QString& fileName)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(fileName + QLatin1String(suffix));
}

} // namespace

EventArchive::EventArchive(EventArchiveSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup))
{
    if (setup_.rebuild)
        RemoveDatabaseFiles(setup_.fileName);
    jobs_.push_back({Job::CatchUp, ++posted_, {}});
    worker_ = std::thread([this] { work(); });
}

EventArchive::~EventArchive()
{
    const qint64 at = setup_.nowMs ? setup_.nowMs() : 0;
    post([at](ArchiveDatabase& db, WorkerState& s) {
        if (s.gapId)
            db.closeGap(s.gapId, at);
        if (s.runId)
            db.endRun(s.runId, at);
        else if (s.lastRunId)
            db.touchRun(s.lastRunId, at);
        s = {};
    });
    // An import of years of files is not finished at the end of the program: what it committed
    // stays, and the next start reads on.
    stopImport_ = true;
    WaitCommitted(5000);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void EventArchive::catchUpFirstLocked()
{
    if (jobs_.empty() || jobs_.front().kind != Job::CatchUp)
        jobs_.push_front({Job::CatchUp, ++posted_, {}});
}

void EventArchive::post(std::function<void(ArchiveDatabase&, WorkerState&)> apply)
{
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.size() >= static_cast<size_t>(MaxKeptRecords)) {
            // The database has refused writes for long: the detections are in the daily files,
            // and a catch-up brings them back once it takes writes again.
            std::erase_if(jobs_, [this](const Job& j) {
                if (j.kind != Job::Records)
                    return false;
                ++done_;
                return true;
            });
            catchUpFirstLocked();
            dropped = true;
        }
        jobs_.push_back({Job::Records, ++posted_, std::move(apply)});
    }
    wake_.notify_all();
    if (dropped && setup_.log)
        setup_.log(
            QStringLiteral("archive-kept"), QStringLiteral("the event archive"),
            QStringLiteral("%1 records waited for the database; they were dropped, and the detections will "
                           "be read again from the daily files")
                .arg(MaxKeptRecords));
}

void EventArchive::Detection(const DetectionRecord& record)
{
    // Identical lines can only come one after another (they start in the same second); their
    // count is the same `nth` the catch-up gives them in the daily file.
    if (record.line == lastLine_) {
        ++lastLineCount_;
    } else {
        lastLine_ = record.line;
        lastLineCount_ = 1;
    }
    std::optional<ArchivedDetection> d = DetectionOfRecord(record, lastLineCount_);
    if (!d)
        return;
    post([d = std::move(*d)](ArchiveDatabase& db, WorkerState& s) {
        db.storeDetection(d);
        if (s.runId)
            db.touchRun(s.runId, d.stopMs.value_or(d.startMs));
    });
}

void EventArchive::Classified(const DetectionRecord& record)
{
    // The same detection, a few passes on, with its whole profile and its final class: its row
    // is the one its line and place among identical lines name, and is brought up to date.
    if (record.line != lastLine_)
        return;
    std::optional<ArchivedDetection> d = DetectionOfRecord(record, lastLineCount_);
    if (!d)
        return;
    post([d = std::move(*d)](ArchiveDatabase& db, WorkerState&) { db.storeDetection(d); });
}

void EventArchive::Hour(const HourRecord& r)
{
    bool ok = false;
    const int hour = r.hour.toInt(&ok);
    if (!ok)
        return;
    ArchivedHour h{r.year + QLatin1Char('-') + r.month + QLatin1Char('-') + r.day, hour, r.count, r.written};
    const qint64 at = setup_.nowMs ? setup_.nowMs() : 0;
    post([h, at](ArchiveDatabase& db, WorkerState& s) {
        db.storeHour(h);
        if (s.lastRunId)
            db.touchRun(s.lastRunId, at);
    });
}

void EventArchive::Upload(const UploadRecord& r)
{
    ArchivedUpload u{UnixMs(r.at), r.file, r.why};
    post([u](ArchiveDatabase& db, WorkerState&) { db.storeUpload(u); });
}

void EventArchive::State(const StateRecord& r)
{
    const qint64 at = UnixMs(r.at);
    const StationState state = r.state;
    const QString why = r.why;
    // The facts of the run as they are at this moment, when a run starts.
    const bool startsRun = state == StationState::Started || state == StationState::Restarted;
    const ArchivedRun facts = startsRun && setup_.runFacts ? setup_.runFacts() : ArchivedRun{};
    post([=](ArchiveDatabase& db, WorkerState& s) {
        auto openGap = [&](const QString& kind, const QString& text,
                           std::optional<qint64> end = std::nullopt) {
            if (!s.gapId)
                s.gapId = db.openGap({at, end, kind, text});
            if (end)
                s.gapId = 0;
        };
        auto closeGap = [&] {
            if (s.gapId)
                db.closeGap(s.gapId, at);
            s.gapId = 0;
        };
        if (startsRun) {
            if (!s.started) {
                s.started = true;
                // The first start of this program: the time since the last one was alive is a
                // gap, and what a killed program left open ends where it was last seen.
                if (const std::optional<ArchivedRun> last = db.latestRun()) {
                    const qint64 lastAlive = last->lastMs;
                    db.closeOpenGaps(lastAlive);
                    if (lastAlive < at)
                        db.openGap({lastAlive, at, QStringLiteral("not running"), QString()});
                }
            } else if (s.runId) {
                db.endRun(s.runId, at);
            }
            ArchivedRun run = facts;
            run.startMs = at;
            s.runId = s.lastRunId = db.startRun(run);
            if (state == StationState::Restarted && !s.gapId)
                openGap(QLatin1String(StateKind(state)), why, at);
            else if (state == StationState::Started && why.isEmpty())
                closeGap();
            else if (state == StationState::Started)
                openGap(QStringLiteral("capture"), why);
            return;
        }
        switch (state) {
        case StationState::Stopped:
            if (s.runId)
                db.endRun(s.runId, at);
            s.runId = 0;
            openGap(QLatin1String(StateKind(state)), why);
            break;
        case StationState::CaptureFailing:
            openGap(QLatin1String(StateKind(state)), why);
            break;
        case StationState::AudioBack:
        case StationState::SoundBack:
            closeGap();
            break;
        case StationState::Silent:
            openGap(QLatin1String(StateKind(state)), why);
            break;
        default:
            break;
        }
        if (s.runId)
            db.touchRun(s.runId, at);
    });
}

bool EventArchive::WaitCommitted(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const qint64 target = posted_;
    return committed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done_ >= target; });
}

void EventArchive::logFromWorker(const QString& cause, const QString& what, const QString& why)
{
    if (!setup_.log)
        return;
    QMetaObject::invokeMethod(
        this, [this, cause, what, why] { setup_.log(cause, what, why); }, Qt::QueuedConnection);
}

void EventArchive::progressFromWorker(const QString& text)
{
    if (!setup_.progress)
        return;
    QMetaObject::invokeMethod(
        this, [this, text] { setup_.progress(text); }, Qt::QueuedConnection);
}

bool EventArchive::openDatabase(bool quiet)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db_ = std::make_unique<ArchiveDatabase>(setup_.fileName);
            return true;
        } catch (const ArchiveError& e) {
            if (!e.corrupt() || attempt > 0) {
                if (!quiet)
                    logFromWorker(QStringLiteral("archive-open"), QStringLiteral("opening the event archive"),
                                  QString::fromStdString(e.what()));
                return false;
            }
            // No database, or a damaged one: kept aside for whoever wants to look into it, and
            // made afresh from the data files.
            moveAside();
            logFromWorker(QStringLiteral("archive-corrupt"), QStringLiteral("opening the event archive"),
                          QString::fromStdString(e.what()) +
                              QStringLiteral("; moved aside as %1.corrupt and rebuilt from the data files")
                                  .arg(setup_.fileName));
        }
    }
    return false;
}

void EventArchive::runCatchUp()
{
    QElapsedTimer shown;
    shown.start();
    bool told = false;
    const CatchUpProgress p = CatchUpFromDailyFiles(
        *db_, setup_.dataDir,
        [&](const CatchUpProgress& p) {
            // Only an import worth watching is shown: the first start on years of files, or a
            // rebuild. A normal start reads today's file alone.
            if (p.filesToRead <= 1 || (told && shown.elapsed() < 500))
                return;
            told = true;
            shown.restart();
            progressFromWorker(QStringLiteral("Archive: reading the data files, %1 of %2 (%3 detections)")
                                   .arg(p.filesDone)
                                   .arg(p.filesToRead)
                                   .arg(p.detectionsAdded));
        },
        &stopImport_);
    CatchUpFromHourlyFile(*db_, setup_.dataDir);
    if (told)
        progressFromWorker(QStringLiteral("Archive: %1 detections added from %2 data files")
                               .arg(p.detectionsAdded)
                               .arg(p.filesDone));
    if (p.unreadableLines > 0)
        logFromWorker(
            QStringLiteral("archive-import"), QStringLiteral("reading the data files into the archive"),
            QStringLiteral("%1 lines could not be read and are not in the archive").arg(p.unreadableLines));
    caughtUp_ = true;
    const qint64 added = p.detectionsAdded;
    QMetaObject::invokeMethod(
        this, [this, added] { Q_EMIT caughtUpFromFiles(added); }, Qt::QueuedConnection);
}

void EventArchive::moveAside()
{
    db_.reset();
    const QString aside = setup_.fileName + QStringLiteral(".corrupt");
    RemoveDatabaseFiles(aside);
    QFile::rename(setup_.fileName, aside);
    RemoveDatabaseFiles(setup_.fileName);
}

void EventArchive::work()
{
    int failures = 0;
    for (;;) {
        std::vector<Job> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (failures > 0) {
                const int delayMs = std::min(1000 << std::min(failures - 1, 6), 60000);
                wake_.wait_for(lock, std::chrono::milliseconds(delayMs), [&] { return stopping_; });
            } else {
                wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            }
            // At the end of the program a database that refuses writes is not waited for.
            if (stopping_ && (jobs_.empty() || failures > 0))
                return;
            if (jobs_.empty())
                continue;
            if (jobs_.front().kind == Job::CatchUp) {
                batch.push_back(jobs_.front());
            } else {
                for (const Job& j : jobs_) {
                    if (j.kind != Job::Records)
                        break;
                    batch.push_back(j);
                }
            }
        }
        // On a station's first start the data folder is made by the station's own start-up, a
        // moment after this thread began: a first refusal is only told when it lasts.
        if (!db_ && !openDatabase(failures == 0)) {
            ++failures;
            continue;
        }
        const WorkerState saved = state_;
        try {
            if (batch.front().kind == Job::CatchUp) {
                runCatchUp();
            } else {
                // One transaction for whatever arrived meanwhile: commits stay few when the disk
                // is slow, and a pass never waits for one.
                db_->begin();
                for (const Job& j : batch)
                    j.apply(*db_, state_);
                db_->commit();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // By identity: meanwhile a catch-up may have gone in front, or records been dropped.
                for (const Job& j : batch) {
                    const auto it = std::find_if(jobs_.begin(), jobs_.end(),
                                                 [&](const Job& k) { return k.seq == j.seq; });
                    if (it != jobs_.end()) {
                        jobs_.erase(it);
                        ++done_;
                    }
                }
            }
            committed_.notify_all();
            if (failures > 0)
                logFromWorker(QStringLiteral("archive-back"), QStringLiteral("the event archive"),
                              QStringLiteral("the database takes writes again"));
            failures = 0;
        } catch (const ArchiveError& e) {
            db_->rollback();
            state_ = saved;
            logFromWorker(e.corrupt() ? QStringLiteral("archive-corrupt") : QStringLiteral("archive-write"),
                          QStringLiteral("writing the event archive"),
                          QString::fromStdString(e.what()) +
                              (e.corrupt()
                                   ? QStringLiteral("; it is moved aside and rebuilt from the data files")
                                   : QStringLiteral("; the records are kept and tried again")));
            if (e.corrupt()) {
                moveAside();
                state_ = {};
                std::lock_guard<std::mutex> lock(mutex_);
                catchUpFirstLocked();
            } else {
                ++failures;
            }
        }
    }
}
