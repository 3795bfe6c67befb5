#pragma once
// A simulated receiver for demonstrations: the audio of a CW receiver tuned near a distant
// transmitter, with band noise, a steady carrier and meteor echoes near 700 Hz (short underdense
// pings and long overdense bursts, each with a small Doppler offset) at 5 to 40 echoes an hour.
// The rate follows the hour of the day as a station sees it: the most echoes around 06 h, when
// the observer's side of the Earth runs into the meteoroids, the fewest around 18 h.
//
// Everything follows from the seed: the same seed gives the same samples, however the stream is
// cut into pieces.

#include "platform/WaveInDriver.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

struct SimulatedEcho {
    double start = 0;     // seconds from the first sample
    double duration = 0;  // seconds
    double frequency = 0; // Hz, Doppler offset included
    double drift = 0;     // Hz over the whole echo (overdense bursts drift a little)
    double amplitude = 0; // peak, full scale 1
    bool overdense = false;
};

class SimulatedReceiver {
public:
    // `startHourOfDay`: the time of day of the first sample, in hours (0 to 24).
    SimulatedReceiver(std::uint64_t seed, double sampleRate, double startHourOfDay = 0.0);

    static constexpr double EchoCentreHz = 700.0;
    static constexpr double CarrierHz = 1000.0;
    static constexpr double NoiseRms = 0.01;
    // Frequency swing of an overdense burst (peak Hz, swings per second).
    static constexpr double OverdenseSpreadHz = 5.0;
    static constexpr double OverdenseSpreadRate = 1.0;
    // Echoes an hour at the busiest and the quietest time of day.
    static constexpr double MostEchoesPerHour = 40.0;
    static constexpr double FewestEchoesPerHour = 5.0;
    static constexpr double BusiestHour = 6.0;
    // The mean number of echoes in an hour that starts at `hourOfDay`.
    static double MeanEchoesPerHour(double hourOfDay);

    double sampleRate() const { return rate_; }
    // The next `count` samples, full scale 1.
    void generate(float* out, size_t count);
    // The echoes scheduled so far: the current hour's and those of the hour before.
    const std::vector<SimulatedEcho>& echoes() const { return echoes_; }

private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        double run(double x);
    };
    void scheduleHour();
    double echoSample(const SimulatedEcho& e, double t) const;

    double rate_;
    double startHourOfDay_;
    std::mt19937_64 events_, noise_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    Biquad highPass_, lowPass_;
    double noiseGain_ = 1;
    std::uint64_t n_ = 0; // samples generated
    double nextHour_ = 0; // seconds; the echoes up to here are scheduled
    int rateHour_ = -1;   // latest hour of the stream whose echoes are scheduled
    std::vector<SimulatedEcho> echoes_;
    size_t firstActive_ = 0; // echoes before this one have ended
};

// The simulated receiver as a wave input: paced in real time (or a multiple of it), or, with
// speed 0, as fast as buffers are queued. Whatever device number is asked for, this is the input.
// Told the audio time, a simulated clock can read the start time plus the audio delivered so far
// while each buffer is processed, as in a replay, so a demonstration can run days in minutes.
class SimulatedReceiverWaveInDriver final : public StreamWaveInDriver, public SamplesAhead {
    Q_OBJECT
public:
    // `startMs`: the time of the first sample (ms since the date-time origin, UTC); it sets the
    // hour of day the echo rate follows.
    SimulatedReceiverWaveInDriver(std::uint64_t seed, double speed, qint64 startMs,
                                  QObject* parent = nullptr);
    QStringList deviceNames() const override { return {QStringLiteral("Simulated receiver")}; }
    const SimulatedReceiver* receiver() const { return receiver_.get(); }
    // Told, right before each buffer is handed over, the audio delivered up to its end (ms).
    void onAudioTime(std::function<void(qint64 audioMs)> told) { audioTime_ = std::move(told); }
    // Frames delivered in whole buffers so far.
    quint64 framesDelivered() const override { return delivered_; }
    // Generates ahead as far as asked. Frames a full ring had to drop shift the later ones: what
    // was looked at ahead of a drop is then not what comes.
    bool samplesAhead(quint64 from, int count, qint16* out) override;

protected:
    int openDevice(quint32 device, const WaveFormat& format) override;
    int startDevice() override;
    void stopDevice() override;
    void headerQueued() override;
    void aboutToDeliver(quint64 framesAfter) override;

private:
    void produceDue();
    void produceOnDemand();
    // The next `n` frames of the receiver's stream into the queued buffers.
    void produce(qsizetype n);
    // Generates until the stream reaches frame `end`.
    void generateUntil(quint64 end);
    std::uint64_t seed_;
    double speed_;
    qint64 startMs_;
    std::function<void(qint64)> audioTime_;
    quint64 delivered_ = 0;
    std::unique_ptr<SimulatedReceiver> receiver_;
    QTimer pace_;
    QElapsedTimer clock_;
    double framesProduced_ = 0; // since start, in the paced mode
    bool fillPosted_ = false;
    // The receiver's stream from frame pendingStart_ on: frames written and not yet delivered,
    // and frames generated ahead. consumed_ frames of the stream went into buffers or were
    // dropped, dropped_ of them dropped.
    std::vector<float> pending_;
    quint64 pendingStart_ = 0, consumed_ = 0, dropped_ = 0;
};
