#include "platform/SimulatedReceiver.h"

#include "base/DateTime.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double TwoPi = 2.0 * std::numbers::pi;

// Second-order sections after the audio-filter cookbook formulas.
void designLowPass(double& b0, double& b1, double& b2, double& a1, double& a2, double f, double fs)
{
    const double w = TwoPi * f / fs, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w), a0 = 1 + alpha;
    b0 = (1 - c) / 2 / a0;
    b1 = (1 - c) / a0;
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
}

void designHighPass(double& b0, double& b1, double& b2, double& a1, double& a2, double f, double fs)
{
    const double w = TwoPi * f / fs, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w), a0 = 1 + alpha;
    b0 = (1 + c) / 2 / a0;
    b1 = -(1 + c) / a0;
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
}
} // namespace

double SimulatedReceiver::Biquad::run(double x)
{
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

SimulatedReceiver::SimulatedReceiver(std::uint64_t seed, double sampleRate, double startHourOfDay)
    : rate_(sampleRate), startHourOfDay_(std::fmod(std::fmod(startHourOfDay, 24.0) + 24.0, 24.0)),
      events_(seed), noise_(seed ^ 0x9e3779b97f4a7c15ULL)
{
    // The receiver's audio passband: 300 Hz up to 2700 Hz, or just below the Nyquist frequency.
    const double low = 300.0, high = std::min(2700.0, 0.45 * rate_);
    designHighPass(highPass_.b0, highPass_.b1, highPass_.b2, highPass_.a1, highPass_.a2, low, rate_);
    designLowPass(lowPass_.b0, lowPass_.b1, lowPass_.b2, lowPass_.a1, lowPass_.a2, high, rate_);
    noiseGain_ = NoiseRms / std::sqrt(std::max(0.05, (high - low) / (rate_ / 2)));
}

double SimulatedReceiver::MeanEchoesPerHour(double hourOfDay)
{
    const double mid = 0.5 * (MostEchoesPerHour + FewestEchoesPerHour);
    const double swing = 0.5 * (MostEchoesPerHour - FewestEchoesPerHour);
    return mid + swing * std::cos(TwoPi * (hourOfDay - BusiestHour) / 24.0);
}

void SimulatedReceiver::scheduleHour()
{
    // The echoes of a whole hour at once: their number (5 to 40, around the mean of that time of
    // day) and their times, so every hour has a realistic count whatever the chance of the draw.
    rateHour_ += 1;
    const double mean = MeanEchoesPerHour(startHourOfDay_ + rateHour_ + 0.5);
    const int least =
        std::max(static_cast<int>(FewestEchoesPerHour), static_cast<int>(std::lround(0.75 * mean)));
    const int most =
        std::min(static_cast<int>(MostEchoesPerHour), static_cast<int>(std::lround(1.25 * mean)));
    std::uniform_int_distribution<int> count(least, std::max(least, most));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> doppler(0.0, 5.0);
    const int n = count(events_);
    std::vector<SimulatedEcho> hour;
    for (int i = 0; i < n; ++i) {
        SimulatedEcho e;
        e.start = 3600.0 * rateHour_ + 3600.0 * u(events_);
        e.overdense = u(events_) < 0.15;
        const double shape = u(events_);
        e.duration = e.overdense ? 3.0 + 27.0 * shape * shape : 0.1 + 1.4 * shape * shape;
        e.frequency = EchoCentreHz + std::clamp(doppler(events_), -20.0, 20.0);
        e.drift = e.overdense ? 4.0 * u(events_) - 2.0 : 0.0;
        // Levels over the receiver's whole-band noise. Most echoes stand clear of it, as the
        // ones an observer sees on the spectrogram; the weakest few stay below what is detected.
        const double snrDb = e.overdense ? 24.0 + 12.0 * u(events_) : 12.0 + 28.0 * u(events_);
        e.amplitude = NoiseRms * std::pow(10.0, snrDb / 20.0);
        hour.push_back(e);
    }
    // Someone who starts a demonstration should not wait long for the first echo: the first
    // hour's earliest one comes within half a minute, clear of the noise.
    if (rateHour_ == 0 && !hour.empty()) {
        auto first = std::min_element(hour.begin(), hour.end(),
                                      [](const auto& a, const auto& b) { return a.start < b.start; });
        first->start = 10.0 + 20.0 * u(events_);
        first->amplitude = std::max(first->amplitude, NoiseRms * std::pow(10.0, 30.0 / 20.0));
    }
    std::sort(hour.begin(), hour.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    // Echoes that ended more than an hour ago are forgotten, so a long demonstration keeps a
    // bounded list.
    const double forgetBefore = 3600.0 * (rateHour_ - 1);
    const auto ended = std::remove_if(echoes_.begin(), echoes_.end(),
                                      [&](const auto& e) { return e.start + e.duration < forgetBefore; });
    echoes_.erase(ended, echoes_.end());
    firstActive_ = 0;
    echoes_.insert(echoes_.end(), hour.begin(), hour.end());
    nextHour_ = 3600.0 * (rateHour_ + 1);
}

double SimulatedReceiver::echoSample(const SimulatedEcho& e, double t) const
{
    const double dt = t - e.start;
    double envelope;
    if (!e.overdense) {
        // Underdense: sudden onset, exponential decay of the trail.
        constexpr double rise = 0.01;
        envelope = dt < rise ? dt / rise : std::exp(-3.0 * (dt - rise) / e.duration);
    } else {
        // Overdense: a slower rise, a long fading plateau, a decay over the last quarter.
        constexpr double rise = 0.2;
        const double fade = 1.0 - 0.4 * (0.5 - 0.5 * std::cos(TwoPi * 0.5 * dt));
        const double tail = std::clamp((e.duration - dt) / (0.25 * e.duration), 0.0, 1.0);
        envelope = std::min(1.0, dt / rise) * fade * tail;
    }
    double phase = TwoPi * (e.frequency * dt + 0.5 * (e.drift / e.duration) * dt * dt);
    // The winds that bend a long-lived trail spread its echo over a few hertz.
    if (e.overdense)
        phase += OverdenseSpreadHz / OverdenseSpreadRate * std::sin(TwoPi * OverdenseSpreadRate * dt);
    return e.amplitude * envelope * std::sin(phase);
}

void SimulatedReceiver::generate(float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i, ++n_) {
        const double t = static_cast<double>(n_) / rate_;
        if (t >= nextHour_ || rateHour_ < 0)
            scheduleHour();
        double v = lowPass_.run(highPass_.run(gauss_(noise_))) * noiseGain_;
        if (CarrierHz < 0.45 * rate_)
            v += 0.5 * NoiseRms * std::sin(TwoPi * CarrierHz * t);
        while (firstActive_ < echoes_.size() &&
               echoes_[firstActive_].start + echoes_[firstActive_].duration <= t)
            ++firstActive_;
        for (size_t k = firstActive_; k < echoes_.size() && echoes_[k].start <= t; ++k)
            if (t < echoes_[k].start + echoes_[k].duration)
                v += echoSample(echoes_[k], t);
        out[i] = static_cast<float>(v);
    }
}

SimulatedReceiverWaveInDriver::SimulatedReceiverWaveInDriver(std::uint64_t seed, double speed, qint64 startMs,
                                                             QObject* parent)
    : StreamWaveInDriver(parent), seed_(seed), speed_(speed), startMs_(startMs)
{
    pace_.setTimerType(Qt::PreciseTimer);
    pace_.setInterval(50);
    connect(&pace_, &QTimer::timeout, this, &SimulatedReceiverWaveInDriver::produceDue);
}

int SimulatedReceiverWaveInDriver::openDevice(quint32, const WaveFormat& format)
{
    // The receiver goes on across stops and starts, as a real one does; only a new rate
    // retunes it.
    if (!receiver_ || receiver_->sampleRate() != format.samplesPerSec) {
        receiver_ = std::make_unique<SimulatedReceiver>(
            seed_, format.samplesPerSec,
            std::fmod(static_cast<double>(startMs_), MillisecondsPerDay) / 3600000.0);
        // What was generated ahead at the old rate never comes.
        pending_.clear();
        pendingStart_ = consumed_;
    }
    return WaveIn::NoError;
}

int SimulatedReceiverWaveInDriver::startDevice()
{
    framesProduced_ = 0;
    clock_.start();
    if (speed_ > 0)
        pace_.start();
    return WaveIn::NoError;
}

void SimulatedReceiverWaveInDriver::stopDevice()
{
    pace_.stop();
}

void SimulatedReceiverWaveInDriver::produceDue()
{
    const double due = static_cast<double>(clock_.nsecsElapsed()) * 1e-9 * speed_ * receiver_->sampleRate();
    const auto n = static_cast<qsizetype>(due - framesProduced_);
    if (n <= 0)
        return;
    framesProduced_ += static_cast<double>(n);
    produce(n);
}

void SimulatedReceiverWaveInDriver::generateUntil(quint64 end)
{
    const quint64 have = pendingStart_ + pending_.size();
    if (end <= have)
        return;
    const size_t old = pending_.size();
    pending_.resize(old + static_cast<size_t>(end - have));
    receiver_->generate(pending_.data() + old, pending_.size() - old);
}

void SimulatedReceiverWaveInDriver::produce(qsizetype n)
{
    generateUntil(consumed_ + static_cast<quint64>(n));
    const qsizetype taken = writeFrames(pending_.data() + (consumed_ - pendingStart_), n);
    consumed_ += static_cast<quint64>(n);
    dropped_ += static_cast<quint64>(n - taken);
}

bool SimulatedReceiverWaveInDriver::samplesAhead(quint64 from, int count, qint16* out)
{
    const quint64 first = from + dropped_;
    if (!receiver_ || from < delivered_ || first < pendingStart_ || count < 0)
        return false;
    generateUntil(first + static_cast<quint64>(count));
    const float* in = pending_.data() + (first - pendingStart_);
    for (int i = 0; i < count; ++i)
        out[i] = Sample16(in[i]);
    return true;
}

void SimulatedReceiverWaveInDriver::headerQueued()
{
    if (speed_ > 0 || fillPosted_)
        return;
    // Filled behind the notifications already posted, never inside the caller's addBuffer.
    fillPosted_ = true;
    postAfterNotifications([this] {
        fillPosted_ = false;
        produceOnDemand();
    });
}

void SimulatedReceiverWaveInDriver::produceOnDemand()
{
    if (!isStarted())
        return;
    const qsizetype n = queuedSpaceFrames();
    if (n > 0)
        produce(n);
}

void SimulatedReceiverWaveInDriver::aboutToDeliver(quint64 framesAfter)
{
    delivered_ = framesAfter;
    if (audioTime_ && receiver_)
        audioTime_(std::llround(1000.0 * static_cast<double>(framesAfter) / receiver_->sampleRate()));
    // Frames up to the delivered ones are asked for no more; let them go a few buffers at a time.
    const quint64 keepFrom = std::min(framesAfter + dropped_, consumed_);
    if (keepFrom > pendingStart_ + 65536) {
        const auto drop =
            static_cast<std::ptrdiff_t>(std::min<quint64>(keepFrom - pendingStart_, pending_.size()));
        pending_.erase(pending_.begin(), pending_.begin() + drop);
        pendingStart_ += static_cast<quint64>(drop);
    }
}
