#pragma once
// What a station publishes as it runs, and the sinks that take it.
//
// A detection, a finished hour, an upload and a change of the run's state each become one record,
// handed to every subscribed sink in the order they subscribed, on the user-interface thread,
// in the pass (or the timer event) that made it. A sink must not throw and must not call back
// into the run: it records, counts, draws or forwards, nothing more. A new consumer of what the
// station does is a new sink, never another call written into the pass.

#include "base/DateTime.h"
#include "dsp/EchoProfile.h"

#include <QString>
#include <array>
#include <deque>
#include <vector>

// One detection, with the figures of its data line.
struct DetectionRecord {
    TDateTime start = 0;
    TDateTime stop = 0;
    double durationSeconds = 0;
    double peakFrequency = 0; // Hz
    double peakLevel = 0;     // dB
    double noise = 0;         // dB, the noise the peak was measured against
    double signalToNoise = 0; // dB
    double peakWidth = 0;     // Hz
    qint32 passes = 0;        // buffers from its start to its end
    int hour = 0;             // the hour of the period it is counted in
    QString line;             // the data line as the detection files take it
    // The echo pass by pass, from the detector's first sight of it, and its class. Published at
    // the detector's end, they hold the passes up to it and the class those give; the Classified
    // record of the same detection, a few passes later, holds them all and the class they give.
    EchoProfile profile;
    EchoClass echoClass = EchoClass::Unknown;
};

// One finished hour, as "Hourly.dat" takes it.
struct HourRecord {
    QString year, month, day, hour;
    qint32 count = 0;
    bool written = false; // false: the file refused it and keeps it for later
};

struct UploadRecord {
    TDateTime at = 0;
    QString file; // bare name
    QString why;  // empty when the file arrived
};

// Silent: the input delivers buffers of digital silence (every sample 0), SoundBack: it delivers
// sound again.
enum class StationState { Started, Stopped, CaptureFailing, AudioBack, Restarted, Silent, SoundBack };

struct StateRecord {
    TDateTime at = 0;
    StationState state = StationState::Stopped;
    QString why;
};

class StationSink {
public:
    virtual ~StationSink() = default;
    virtual void Detection(const DetectionRecord& record) { (void)record; }
    // A detection published before, once its echo has been followed past its end: the same
    // figures with the whole profile and the class decided from it. It comes before the next
    // detection's record, or when detection stops or restarts.
    virtual void Classified(const DetectionRecord& record) { (void)record; }
    virtual void Hour(const HourRecord& record) { (void)record; }
    virtual void Upload(const UploadRecord& record) { (void)record; }
    virtual void State(const StateRecord& record) { (void)record; }
};

// How many of the latest detections the station keeps in memory for the status page.
constexpr int LatestDetectionCount = 20;

// The latest detections in memory, oldest first: what the status page lists, including the
// ones that a full disk still holds back from the daily file.
class DetectionRing final : public StationSink {
public:
    explicit DetectionRing(int capacity) : capacity_(static_cast<std::size_t>(capacity)) {}
    void Detection(const DetectionRecord& record) override;
    // The listed detection takes its final profile and class.
    void Classified(const DetectionRecord& record) override;
    // A new day starts an empty list, as the daily file does, and new counts.
    void Clear()
    {
        records_.clear();
        classCounts_.fill(0);
    }
    // What a restart read back from today's daily file, in its order.
    void Restore(const std::vector<DetectionRecord>& records);
    const std::deque<DetectionRecord>& Records() const { return records_; }
    // The detections of the day classified in this run, by class (indexed by EchoClass).
    const std::array<int, 6>& ClassCounts() const { return classCounts_; }

private:
    std::size_t capacity_;
    std::deque<DetectionRecord> records_;
    std::array<int, 6> classCounts_{};
};
