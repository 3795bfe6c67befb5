#pragma once
// Band spectra of the coming capture buffers of a recording, computed ahead on worker threads
// while the pass on the window's thread does everything else in capture order.
//
// The spectrum of a buffer depends only on the time window it completes, so it can be worked
// out as soon as the samples are known. The rule callers rely on: take() gives the band of
// exactly the window the caller holds, or nothing, in which case the caller computes it as it
// would without workers. A band computed ahead is used only when the window it came from equals
// the caller's sample for sample, with the same coefficients and band; anything else (a restart
// that emptied the window, a buffer that never arrived, a failed pass that slid nothing in, a new
// band) discards whatever was ahead. At most twice as many spectra as workers wait ahead, and
// the samples are asked for no further than those spectra need.

#include "dsp/arrProcs.h"

#include <QtGlobal>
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
    // The samples of the stream frames from `from` on, `count` of them, exactly as they will
    // reach the pass; false when they will not come (the end of the recording, a read error).
    // Called on the thread that calls take().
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

    // The pass has just slid the buffer of `count` samples that ends at stream frame `position`
    // into `window`: its spectrum when one was made ahead from that very window. Either way the
    // spectra of the following buffers are set going before this returns or waits.
    std::optional<Spectrum> take(quint64 position, int count, const std::vector<qint32>& window);

    // Forgets every spectrum ahead; one a worker is making is thrown away when it is done.
    void discard();
    // Discards and ends the workers (the recording is over); take() then always gives nothing.
    void stop();

    // Worker threads not yet ended.
    int workersRunning() const;
    // Spectra made or being made ahead and not taken yet.
    int ahead() const;
    // Spectra take() has given out since the start.
    qint64 given() const;

private:
    struct Analysis {
        std::vector<long double> hann;
        qint32 startBin = 0, stopBin = 0;
    };
    struct Job {
        quint64 position = 0;
        std::vector<qint32> window;
        std::shared_ptr<const Analysis> analysis;
        enum State { Queued, Running, Done } state = Queued;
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
    void topUp(std::unique_lock<std::mutex>& lock);
    void discardLocked();

    const int workerCount_;
    Source source_;
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;
    std::condition_variable queued_; // a job to make, or the end
    std::condition_variable done_;   // a job made
    bool stopping_ = false;
    qint64 given_ = 0;
    std::deque<std::shared_ptr<Job>> jobs_; // in stream order
    std::shared_ptr<const Analysis> analysis_;

    // The window after the last job and where it ends; only the taking thread touches these.
    bool chained_ = false;
    bool sourceDry_ = false;
    quint64 tailPosition_ = 0;
    int tailCount_ = 0;
    std::vector<qint32> tailWindow_;
    std::vector<qint16> samples_;
    Scratch own_; // for a spectrum no worker has started when it is needed
};
