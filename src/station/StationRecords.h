#pragma once
// What a station publishes as it runs, and the sinks that take it.
//
// A detection, a finished hour, an upload and a change of the run's state each become one record,
// handed to every subscribed sink in the order they subscribed, on the user-interface thread,
// in the pass (or the timer event) that made it. A sink must not throw and must not call back
// into the run: it records, counts, draws or forwards, nothing more. A new consumer of what the
// station does is a new sink, never another call written into the pass.

#include "base/DateTime.h"

#include <QString>
#include <deque>
#include <vector>

// The echo at one pass, followed at its frequency from the pass in which the detector first
// saw it until a few passes after its end.
struct EchoSample {
    double peakLevel = 0;     // dB at the echo's bin
    double signalToNoise = 0; // dB above the noise of that pass
    double peakFrequency = 0; // Hz, whose change from pass to pass is the Doppler drift
    double width = 0;         // Hz above a level relative to the peak
    double bandRaised = 0;    // share of the band's bins above the noise at once, 0 to 1
};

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
    // The echo pass by pass; empty while nothing follows echoes.
    std::vector<EchoSample> profile;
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

enum class StationState { Started, Stopped, CaptureFailing, AudioBack, Restarted };

struct StateRecord {
    TDateTime at = 0;
    StationState state = StationState::Stopped;
    QString why;
};

class StationSink {
public:
    virtual ~StationSink() = default;
    virtual void Detection(const DetectionRecord& record) { (void)record; }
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
    // A new day starts an empty list, as the daily file does.
    void Clear() { records_.clear(); }
    // What a restart read back from today's daily file, in its order.
    void Restore(const std::vector<DetectionRecord>& records);
    const std::deque<DetectionRecord>& Records() const { return records_; }

private:
    std::size_t capacity_;
    std::deque<DetectionRecord> records_;
};
