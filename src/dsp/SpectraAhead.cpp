#include "dsp/SpectraAhead.h"

#include "dsp/WindowAnalysis.h"

#include <algorithm>
#include <exception>
#include <utility>

SpectraAhead::SpectraAhead(int workers, Source source)
    : workerCount_(std::max(1, workers)), wakeBatch_((workerCount_ + 2) / 3), source_(std::move(source))
{
    workers_.reserve(static_cast<size_t>(workerCount_));
    for (int i = 0; i < workerCount_; ++i)
        workers_.emplace_back([this] { work(); });
}

SpectraAhead::~SpectraAhead()
{
    stop();
}

void SpectraAhead::configure(std::vector<long double> hann, qint32 startBin, qint32 stopBin)
{
    auto analysis = std::make_shared<Analysis>();
    analysis->hann = std::move(hann);
    analysis->startBin = startBin;
    analysis->stopBin = stopBin;
    std::lock_guard lock(mutex_);
    analysis_ = std::move(analysis);
    discardLocked();
}

std::optional<SpectraAhead::Spectrum> SpectraAhead::slide(SpectrumAnalyser& analyser, quint64 position,
                                                          const qint16* samples, int count)
{
    // The caller's own time between two slides, of late.
    const Clock::time_point entered = Clock::now();
    if (left_ != Clock::time_point{})
        passTime_ += ((entered - left_) - passTime_) / 16;
    struct Leave {
        Clock::time_point& at;
        ~Leave() { at = Clock::now(); }
    } leave{left_};

    std::unique_lock lock(mutex_);
    std::shared_ptr<Job> job;
    if (chained_) {
        // Spectra of buffers that never reached the pass are of no use any more.
        while (!jobs_.empty() && jobs_.front()->position < position)
            dropFront();
        if (!jobs_.empty()) {
            const Job& next = *jobs_.front();
            if (next.position == position && next.madeFrom == callerLink_ &&
                analyser.WindowVersion() == callerVersion_ && next.analysis == analysis_ &&
                count == chainCount_ && std::equal(samples, samples + count, next.samples.begin())) {
                job = jobs_.front();
                jobs_.pop_front();
            }
        }
    }
    if (!job) {
        // The guess went wrong or there was none yet: slide the caller's window and guess again
        // from it.
        discardLocked();
        lock.unlock();
        analyser.SlideWindow(samples, count);
        lock.lock();
        const std::vector<qint32>& window = analyser.TimeBufferInt();
        if (stopping_ || !analysis_ || window.size() != analysis_->hann.size() || window.size() % 4 != 0 ||
            count < 0 || count > static_cast<int>(window.size() / 4))
            return std::nullopt;
        chained_ = true;
        sourceDry_ = false;
        callerVersion_ = analyser.WindowVersion();
        callerLink_ = tailLink_ = ++nextLink_;
        tailPosition_ = position;
        chainCount_ = count;
        const size_t Q = window.size() / 4;
        for (size_t b = 0; b < 4; ++b)
            tailQuarters_[b] =
                std::make_shared<const Quarter>(window.begin() + static_cast<std::ptrdiff_t>(b * Q),
                                                window.begin() + static_cast<std::ptrdiff_t>((b + 1) * Q));
        wakeWanted_ = topUp(lock);
        wakeAfter(lock);
        return std::nullopt;
    }

    wakeWanted_ = topUp(lock);
    waitFor(job, lock);
    // The job is this thread's alone now: no worker holds it once it is done.
    analyser.AdoptWindow(job->window, samples, count);
    callerVersion_ = analyser.WindowVersion();
    callerLink_ = job->link;
    std::optional<Spectrum> spectrum;
    if (!job->failed) { // otherwise the caller's own analysis fails the same way and says why
        ++given_;
        spectrum = std::move(job->result);
    }
    recycle(job);
    wakeAfter(lock);
    return spectrum;
}

void SpectraAhead::wakeAfter(std::unique_lock<std::mutex>& lock)
{
    // Woken after the lock is let go, a worker does not wake only to wait for it.
    const bool wake = std::exchange(wakeWanted_, false);
    lock.unlock();
    if (wake)
        queued_.notify_one();
}

bool SpectraAhead::topUp(std::unique_lock<std::mutex>& lock)
{
    const auto limit = static_cast<size_t>(AheadLimit(workerCount_));
    const size_t Q = tailQuarters_[3] ? tailQuarters_[3]->size() : 0;
    bool pushed = false;
    while (chained_ && !sourceDry_ && !stopping_ && jobs_.size() < limit) {
        std::shared_ptr<Job> job = fresh();
        // Only this thread adds or removes jobs and their quarters, so the samples are read
        // without holding the workers up. Of the window slid on by one buffer, only the new
        // quarter is written here; the thread making the spectrum puts the window together,
        // into its own cache, where the transform reads it.
        lock.unlock();
        job->samples.resize(static_cast<size_t>(chainCount_));
        const bool got = source_(tailPosition_, chainCount_, job->samples.data());
        std::shared_ptr<Quarter> quarter;
        if (got) {
            quarter = std::make_shared<Quarter>(Q, 0);
            std::copy(job->samples.begin(), job->samples.end(), quarter->begin());
        }
        lock.lock();
        if (!got) {
            sourceDry_ = true;
            recycle(job);
            break;
        }
        std::rotate(tailQuarters_.begin(), tailQuarters_.begin() + 1, tailQuarters_.end());
        tailQuarters_[3] = std::move(quarter);
        job->quarters = tailQuarters_;
        tailPosition_ += static_cast<quint64>(chainCount_);
        job->position = tailPosition_;
        job->madeFrom = tailLink_;
        job->link = tailLink_ = ++nextLink_;
        job->analysis = analysis_;
        job->state = Job::Queued;
        jobs_.push_back(std::move(job));
        ++queuedJobs_;
        pushed = true;
    }
    // A few jobs at a time: a worker woken passes the wake-up on while jobs are left.
    return pushed && idle_ > 0 && queuedJobs_ >= wakeBatch_;
}

void SpectraAhead::waitFor(const std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock)
{
    bool woken = false;
    for (;;) {
        if (job->state == Job::Done)
            return;
        if (job->state == Job::Queued) {
            // No worker has got to it yet: make it here rather than wait.
            makeHere(job, lock);
            return;
        }
        if (idle_ == 0 && (Clock::now() - job->started < makeTime_ / 4 || workersBehind())) {
            // Every worker is busy and this spectrum has only just been started: rather than
            // wait about as long as making one takes, make the one furthest ahead. Once it is
            // well on its way, waiting costs the pass less than making another would, unless
            // the workers cannot keep up with the pass anyway: then every wait is time the
            // pass can spend making spectra.
            const auto further =
                std::find_if(jobs_.rbegin(), jobs_.rend(),
                             [](const std::shared_ptr<Job>& j) { return j->state == Job::Queued; });
            if (further != jobs_.rend()) {
                const std::shared_ptr<Job> other = *further;
                makeHere(other, lock);
                continue;
            }
        }
        // Idle workers left with jobs no one was woken for get them now.
        if (!woken && (wakeWanted_ || (idle_ > 0 && queuedJobs_ > 0))) {
            woken = true;
            wakeWanted_ = true;
            wakeAfter(lock);
            lock.lock();
            continue;
        }
        waitedFor_ = job.get();
        done_.wait(lock, [&] { return job->state == Job::Done; });
        waitedFor_ = nullptr;
    }
}

bool SpectraAhead::workersBehind() const
{
    // The workers make a spectrum every makeTime_ / workers between them; a pass that needs well
    // under that of its own has the rest to spare.
    return passTime_ * workerCount_ * 5 < makeTime_ * 3;
}

void SpectraAhead::makeHere(const std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock)
{
    job->state = Job::Running;
    --queuedJobs_;
    wakeWanted_ = wakeWanted_ || (idle_ > 0 && queuedJobs_ > 0);
    wakeAfter(lock);
    make(*job, own_);
    lock.lock();
    job->state = Job::Done;
}

void SpectraAhead::work()
{
    Scratch scratch;
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Job> job;
        while (!stopping_) {
            if (queuedJobs_ > 0) {
                const auto first =
                    std::find_if(jobs_.begin(), jobs_.end(),
                                 [](const std::shared_ptr<Job>& j) { return j->state == Job::Queued; });
                if (first != jobs_.end()) {
                    job = *first;
                    break;
                }
            }
            ++idle_;
            queued_.wait(lock);
            --idle_;
        }
        if (stopping_)
            return;
        job->state = Job::Running;
        job->started = Clock::now();
        --queuedJobs_;
        const bool passOn = idle_ > 0 && queuedJobs_ > 0;
        lock.unlock();
        if (passOn)
            queued_.notify_one();
        make(*job, scratch);
        const Clock::duration took = Clock::now() - job->started;
        lock.lock();
        job->state = Job::Done;
        makeTime_ += (took - makeTime_) / 8; // a mean over the latest few
        const bool waitedFor = waitedFor_ == job.get();
        // Let go of it while the lock is held, so that the sliding thread owns a job it sees done.
        job.reset();
        if (waitedFor) {
            lock.unlock();
            done_.notify_one();
            lock.lock();
        }
    }
}

void SpectraAhead::make(Job& job, Scratch& scratch)
{
    const Analysis& a = *job.analysis;
    // The window is put together here rather than where the job was queued: the transform
    // reads it in bit-reversed order, and from another core's cache each of its lines would
    // come over on its own, while the quarters read in order come at the speed of a copy.
    const size_t Q = job.quarters[0]->size();
    job.window.resize(4 * Q);
    for (size_t b = 0; b < 4; ++b)
        std::copy(job.quarters[b]->begin(), job.quarters[b]->end(),
                  job.window.begin() + static_cast<std::ptrdiff_t>(b * Q));
    const auto N = static_cast<qint32>(job.window.size());
    scratch.fft.resize(job.window.size());
    scratch.levels.resize(job.window.size() / 2);
    try {
        if (AnalyseWindow(job.window.data(), N, a.hann.data(), a.startBin, a.stopBin, scratch.fft.data(),
                          scratch.levels.data()))
            job.result.band.assign(scratch.levels.begin() + a.startBin, scratch.levels.begin() + a.stopBin);
        else
            job.result.silence = true;
    } catch (const std::exception&) {
        job.failed = true;
    }
}

std::shared_ptr<SpectraAhead::Job> SpectraAhead::fresh()
{
    if (spare_.empty())
        return std::make_shared<Job>();
    std::shared_ptr<Job> job = std::move(spare_.back());
    spare_.pop_back();
    return job;
}

void SpectraAhead::recycle(const std::shared_ptr<Job>& job)
{
    // A job a worker is making stays alive through the worker's hold on it and is dropped after.
    if (job->state == Job::Running || spare_.size() > static_cast<size_t>(AheadLimit(workerCount_)))
        return;
    job->failed = false;
    job->quarters = {};
    job->result.silence = false;
    job->result.band.clear();
    job->analysis.reset();
    spare_.push_back(job);
}

void SpectraAhead::dropFront()
{
    if (jobs_.front()->state == Job::Queued)
        --queuedJobs_;
    recycle(jobs_.front());
    jobs_.pop_front();
}

void SpectraAhead::discard()
{
    std::lock_guard lock(mutex_);
    discardLocked();
}

void SpectraAhead::discardLocked()
{
    while (!jobs_.empty())
        dropFront();
    chained_ = false;
}

void SpectraAhead::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        discardLocked();
    }
    queued_.notify_all();
    for (std::thread& t : workers_)
        if (t.joinable())
            t.join();
    workers_.clear();
}

int SpectraAhead::workersRunning() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(workers_.size());
}

int SpectraAhead::ahead() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(jobs_.size());
}

qint64 SpectraAhead::given() const
{
    std::lock_guard lock(mutex_);
    return given_;
}
