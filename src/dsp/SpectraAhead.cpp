#include "dsp/SpectraAhead.h"

#include "dsp/WindowAnalysis.h"

#include <algorithm>
#include <exception>

SpectraAhead::SpectraAhead(int workers, Source source)
    : workerCount_(std::max(1, workers)), source_(std::move(source))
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

std::optional<SpectraAhead::Spectrum> SpectraAhead::take(quint64 position, int count,
                                                         const std::vector<qint32>& window)
{
    std::unique_lock lock(mutex_);
    if (stopping_ || !analysis_ || window.size() != analysis_->hann.size() || window.size() % 4 != 0 ||
        count < 0 || count > static_cast<int>(window.size() / 4))
        return std::nullopt;

    // Spectra of buffers that never reached the pass are of no use any more.
    while (!jobs_.empty() && jobs_.front()->position < position)
        jobs_.pop_front();
    std::shared_ptr<Job> job;
    if (chained_ && !jobs_.empty()) {
        const std::shared_ptr<Job>& next = jobs_.front();
        if (next->position == position && next->analysis == analysis_ && next->window == window) {
            job = next;
            jobs_.pop_front();
        }
    }
    if (!job) {
        // The guess went wrong or there was none yet: guess again from the caller's window.
        discardLocked();
        chained_ = true;
        sourceDry_ = false;
        tailPosition_ = position;
        tailCount_ = count;
        tailWindow_ = window;
    }
    topUp(lock);
    if (!job)
        return std::nullopt;

    if (job->state == Job::Queued) {
        // No worker has got to it yet: make it here rather than wait.
        job->state = Job::Running;
        lock.unlock();
        make(*job, own_);
        lock.lock();
        job->state = Job::Done;
    } else {
        done_.wait(lock, [&] { return job->state == Job::Done; });
    }
    if (job->failed)
        return std::nullopt; // the caller's own analysis fails the same way and says why
    ++given_;
    return std::move(job->result);
}

void SpectraAhead::topUp(std::unique_lock<std::mutex>& lock)
{
    const auto limit = static_cast<size_t>(2 * workerCount_);
    while (chained_ && !sourceDry_ && !stopping_ && jobs_.size() < limit) {
        // Only this thread moves the tail, so the samples are read without holding the workers up.
        samples_.resize(static_cast<size_t>(tailCount_));
        lock.unlock();
        const bool got = source_(tailPosition_, tailCount_, samples_.data());
        if (got) {
            const auto N = static_cast<qint32>(tailWindow_.size());
            SlideIntoWindow(tailWindow_.data(), N, N / 4, samples_.data(), tailCount_);
        }
        lock.lock();
        if (!got) {
            sourceDry_ = true;
            break;
        }
        tailPosition_ += static_cast<quint64>(tailCount_);
        auto job = std::make_shared<Job>();
        job->position = tailPosition_;
        job->window = tailWindow_;
        job->analysis = analysis_;
        jobs_.push_back(std::move(job));
        queued_.notify_one();
    }
}

void SpectraAhead::work()
{
    Scratch scratch;
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Job> job;
        queued_.wait(lock, [&] {
            if (stopping_)
                return true;
            for (const std::shared_ptr<Job>& j : jobs_)
                if (j->state == Job::Queued) {
                    job = j;
                    return true;
                }
            return false;
        });
        if (stopping_)
            return;
        job->state = Job::Running;
        lock.unlock();
        make(*job, scratch);
        lock.lock();
        job->state = Job::Done;
        done_.notify_all();
    }
}

void SpectraAhead::make(Job& job, Scratch& scratch)
{
    const Analysis& a = *job.analysis;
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

void SpectraAhead::discard()
{
    std::lock_guard lock(mutex_);
    discardLocked();
}

void SpectraAhead::discardLocked()
{
    // A job a worker is making stays alive through the worker's hold on it and is dropped after.
    jobs_.clear();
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
