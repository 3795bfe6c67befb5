#pragma once
// Band spectra of the coming capture buffers of a recording, computed ahead on worker threads
// while the pass does everything else in capture order.
//
// The spectrum of a buffer depends only on the time window it completes, so it can be worked
// out as soon as the samples are known. Each window ahead is slid once, from the samples the
// source says the coming buffers hold, and the pass takes that very window instead of sliding
// its own. A window is kept as its four quarters until a spectrum is made of it, so sliding one
// on by a buffer writes only the buffer's quarter. The rule callers rely on: slide() leaves the
// caller's analyser with exactly the window SpectrumAnalyser::SlideWindow would have left, and
// gives the band of that window, or nothing, in which case the caller computes it as it would
// without workers.
//
// Why a window made ahead is the caller's, without comparing the two: windows are made in a
// chain, each from the one before, and the chain starts from the caller's own window. A made
// window is used only when the caller's window is still the one the chain last took or started
// from (the analyser's window version has not changed since: nothing else slid it, a restart did
// not empty it), the window was made from that one, and the buffer the caller slides holds the
// very samples it was made with (a compare of one buffer, a quarter of a window). Stream
// positions only find the guess; they are not trusted, since the source's count of delivered
// frames can run ahead of the buffer a pass is working on. Anything else (a restart, a buffer
// that never arrived, a failed pass that slid nothing in, a new band) starts a new chain from
// the caller's window. At most AheadLimit spectra wait ahead, and the samples are asked for no
// further than those spectra need.
//
// The caller's thread helps: a spectrum no worker has started when it is needed is made there,
// and when the one it needs has only just been started by a worker, with no worker idle, it
// makes one further ahead instead of waiting; so it does at every wait while the workers fall
// behind the passes.
// Idle workers are woken a few jobs at a time, and each one woken wakes the next while there are
// jobs left, so the caller pays for few of the wake-ups.

#include "dsp/SpectrumAnalyser.h"
#include "dsp/arrProcs.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SpectraAhead {
public:
    // Spectra that may wait ahead, made or not: AheadPerThread for each thread making them (the
    // workers and the caller), and never fewer than AheadAtLeast. A pass that records a
    // detection takes the time of many passes while the workers go on; the passes after it take
    // spectra faster than the workers make them, and only a deep queue lets them run on without
    // waiting. Sixteen per thread ran a replay on 8 cores twice as fast as two; more ran slower
    // again, as the spectra waiting fall out of the caches. On 4 cores, 64 left the workers idle
    // through the longest passes, 2 % of the replay, and 128 a quarter of that. A spectrum not
    // yet made takes about 24 KB, a made one about 90 KB.
    static constexpr int AheadPerThread = 16;
    static constexpr int AheadAtLeast = 128;
    static int AheadLimit(int workers) { return std::max(AheadAtLeast, AheadPerThread * (workers + 1)); }

    // The samples of the stream frames from `from` on, `count` of them, exactly as they will
    // reach the pass; false when they will not come (the end of the recording, a read error).
    // Called on the thread that calls slide().
    using Source = std::function<bool(quint64 from, int count, qint16* out)>;

    // What the pass gets for a window: its band, or the news that the window is digital silence.
    struct Spectrum {
        bool silence = false;
        std::vector<double> band; // levels of bins startBin .. stopBin - 1
    };

    SpectraAhead(int workers, Source source);
    // Discards what is ahead and ends every worker.
    ~SpectraAhead();
    SpectraAhead(const SpectraAhead&) = delete;
    SpectraAhead& operator=(const SpectraAhead&) = delete;

    // The analysis the spectra are made with: the window's Hann coefficients (one per sample of
    // the window) and the band. Spectra made with other ones are never given out.
    void configure(std::vector<long double> hann, qint32 startBin, qint32 stopBin);

    // Slides the buffer of `count` samples that ends at stream frame `position` into the
    // analyser's time window, as SpectrumAnalyser::SlideWindow does (and throws as it does),
    // and gives the window's spectrum when one was made ahead. Either way the spectra of the
    // following buffers are set going before this returns or waits.
    std::optional<Spectrum> slide(SpectrumAnalyser& analyser, quint64 position, const qint16* samples,
                                  int count);

    // Forgets every spectrum ahead; one a worker is making is thrown away when it is done.
    void discard();
    // Discards and ends the workers (the recording is over); slide() then only slides.
    void stop();

    // Worker threads not yet ended.
    int workersRunning() const;
    // Spectra made or being made ahead and not taken yet.
    int ahead() const;
    // Spectra slide() has given out since the start.
    qint64 given() const;

private:
    struct Analysis {
        std::vector<long double> hann;
        qint32 startBin = 0, stopBin = 0;
    };
    // A quarter of a window as the window holds it: what one buffer brought in, followed by
    // zeros when the buffer was shorter. Windows next to each other in a chain share three.
    using Quarter = std::vector<qint32>;
    // A window's quarters, the oldest first.
    using Quarters = std::array<std::shared_ptr<const Quarter>, 4>;
    struct Job {
        quint64 position = 0; // the stream frame after the buffer's last, as the chain counts
        quint64 link = 0;     // this window's place in its chain
        quint64 madeFrom = 0; // the link of the window it was slid from
        std::vector<qint16> samples;
        Quarters quarters;
        std::vector<qint32> window; // put together from the quarters by the thread making it
        std::shared_ptr<const Analysis> analysis;
        enum State { Queued, Running, Done } state = Queued;
        std::chrono::steady_clock::time_point started; // by a worker
        bool failed = false;
        Spectrum result;
    };
    // A worker's buffers for the transform and the levels.
    struct Scratch {
        std::vector<SplitComplex> fft;
        std::vector<double> levels;
    };

    void work();
    static void make(Job& job, Scratch& scratch);
    // Makes `job` on this thread; the lock is released meanwhile.
    void makeHere(const std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock);
    // True when the caller's own work per pass takes well under the time the workers take
    // between them per spectrum, so that the workers, not the caller, hold the passes up.
    bool workersBehind() const;
    // Waits until `job` is made, making spectra further ahead meanwhile when no worker is idle.
    void waitFor(const std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock);
    // True when an idle worker is to be woken.
    bool topUp(std::unique_lock<std::mutex>& lock);
    // Lets go of the lock, then wakes a worker when one is wanted.
    void wakeAfter(std::unique_lock<std::mutex>& lock);
    void discardLocked();
    void dropFront();
    // A job to fill, with the buffers of one done with where there is one.
    std::shared_ptr<Job> fresh();
    void recycle(const std::shared_ptr<Job>& job);

    const int workerCount_;
    const int wakeBatch_; // queued jobs that wake an idle worker
    Source source_;
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;
    std::condition_variable queued_; // a job to make, or the end
    std::condition_variable done_;   // a job made while the caller waits for it
    bool stopping_ = false;
    using Clock = std::chrono::steady_clock;
    Clock::duration makeTime_{};     // how long a worker takes to make a spectrum, of late
    Clock::duration passTime_{};     // the sliding thread's own time from one slide to the next
    Clock::time_point left_{};       // when it last left slide()
    const Job* waitedFor_ = nullptr; // the job the sliding thread waits for
    bool wakeWanted_ = false;        // by the sliding thread, once it lets go of the lock
    int idle_ = 0;                   // workers waiting for a job
    int queuedJobs_ = 0;             // jobs no thread has started
    qint64 given_ = 0;
    std::deque<std::shared_ptr<Job>> jobs_; // in stream order
    std::shared_ptr<const Analysis> analysis_;

    // The chain; only the sliding thread touches these.
    bool chained_ = false;
    bool sourceDry_ = false;
    quint64 callerVersion_ = 0; // the analyser's window version the chain last took or started from
    quint64 callerLink_ = 0;    // the link of that window
    quint64 tailLink_ = 0;      // the link of the last window of the chain
    quint64 tailPosition_ = 0;  // and the stream frame where it ends
    Quarters tailQuarters_;     // and its quarters
    quint64 nextLink_ = 0;
    int chainCount_ = 0;                      // samples per buffer in the chain
    std::vector<std::shared_ptr<Job>> spare_; // jobs done with, to be filled again
    Scratch own_;                             // for the spectra made on this thread
};
