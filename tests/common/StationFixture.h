#pragma once
// A station without any window, on a fresh temporary root folder, a simulated clock and the
// scripted wave input driver: the port is the one a run without a window has. Every record the
// station publishes is kept for the test to read.

#include "EchoSamples.h"
#include "TestBasics.h"
#include "app/HeadlessViews.h"
#include "platform/ScriptedWaveIn.h"
#include "station/Station.h"

#include <QTemporaryDir>
#include <memory>
#include <random>
#include <vector>

// Every record, in the order published.
struct RecordsSeen final : StationSink {
    std::vector<DetectionRecord> detections;
    std::vector<HourRecord> hours;
    std::vector<UploadRecord> uploads;
    std::vector<StateRecord> states;
    void Detection(const DetectionRecord& r) override { detections.push_back(r); }
    void Hour(const HourRecord& r) override { hours.push_back(r); }
    void Upload(const UploadRecord& r) override { uploads.push_back(r); }
    void State(const StateRecord& r) override { states.push_back(r); }
};

struct StationFixture {
    explicit StationFixture(TDateTime start);
    ~StationFixture();
    QTemporaryDir dir;
    std::shared_ptr<SimulatedClock> clock;
    std::shared_ptr<ScriptedWaveInDriver> driver;
    StationEnvironment env;
    std::unique_ptr<HeadlessViews> views;
    std::unique_ptr<Station> station;
    RecordsSeen seen;
    QString root() const { return dir.path() + QLatin1Char('/'); }
    // Builds the station and runs its start-up; call after preparing files in root().
    Station& create();
    // One capture buffer as a live capture brings it: the clock moves on by its duration, then
    // the buffer is delivered. False when the capture had no buffer queued.
    bool deliverBuffer(const std::vector<qint16>& samples);
    // Receiver noise for `buffers` buffers, then an echo of `burst` buffers at 700 Hz, then
    // noise until the detection has ended.
    bool noise(int buffers);
    bool echo(int burst = 3);
    // Buffers of noise until the clock reaches `t`.
    bool noiseUntil(TDateTime t);

private:
    std::mt19937 gen_{11};
    std::normal_distribution<double> noise_{0, 30};
    double phase_ = 0;
};
