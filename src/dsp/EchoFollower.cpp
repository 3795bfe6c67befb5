#include "dsp/EchoFollower.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double NoiseLevelBelowMeanDb = 3.33;
constexpr std::size_t MaxDetectedPasses = 3600;
} // namespace

EchoSample MeasureEcho(const std::vector<double>& band, const BandScale& scale, double noise,
                       double quietNoise, double frequency, const EchoFollowing& following)
{
    EchoSample s;
    const long long n = static_cast<long long>(band.size());
    if (n == 0 || scale.resolution <= 0)
        return s;
    const auto binOf = [&](double f) {
        return std::clamp<long long>(std::llround((f - scale.start) / scale.resolution), 0, n - 1);
    };
    const long long reach = std::max<long long>(1, std::llround(following.searchHz / scale.resolution));
    const long long centre = binOf(frequency);
    const long long from = std::max<long long>(0, centre - reach), to = std::min(n - 1, centre + reach);
    long long peak = from;
    for (long long i = from + 1; i <= to; ++i)
        if (band[i] > band[peak])
            peak = i;
    s.peakLevel = band[peak];
    s.signalToNoise = band[peak] - noise;

    // The run of bins within the given level of the peak; its power-weighted centre is the
    // echo's frequency, steadier than the highest bin of a wide, fading echo.
    const double floor = band[peak] - following.widthBelowPeakDb;
    long long lo = peak, hi = peak;
    while (lo > 0 && band[lo - 1] >= floor)
        --lo;
    while (hi < n - 1 && band[hi + 1] >= floor)
        ++hi;
    double weight = 0, moment = 0;
    for (long long i = lo; i <= hi; ++i) {
        const double p = std::pow(10.0, (band[i] - band[peak]) / 10);
        weight += p;
        moment += p * static_cast<double>(i);
    }
    s.peakFrequency = scale.start + moment / weight * scale.resolution;
    s.width = static_cast<double>(hi - lo + 1) * scale.resolution;

    // The echo's power is what the bins near it hold above the noise's, which a fading or
    // wandering echo moves between bins without changing. The noise level is the mean level of
    // the lowest nine tenths of the bins; for a band of noise alone, whose bins' powers spread
    // exponentially, that lies 3.3 dB below their mean power.
    const double noisePower = std::pow(10.0, (noise + NoiseLevelBelowMeanDb) / 10);
    double near = 0;
    for (long long i = from; i <= to; ++i)
        near += std::pow(10.0, band[i] / 10) - noisePower;
    s.power = near > noisePower * 1e-3 ? 10 * std::log10(near / noisePower) : -30;
    const double raisedLevel = quietNoise + following.raisedAboveNoiseDb;
    const long long raised =
        std::count_if(band.begin(), band.end(), [raisedLevel](double v) { return v > raisedLevel; });
    s.bandRaised = static_cast<double>(raised) / static_cast<double>(n);
    return s;
}

std::optional<EchoProfile> EchoFollower::Step(const std::vector<double>& band, const BandScale& scale,
                                              double noise, const DetectorEvents& events,
                                              double detectorFrequency)
{
    std::optional<EchoProfile> done;
    if (state_ == State::Idle && !events.preAlert && !events.alert) {
        quietNoise_ = noise;
        quietKnown_ = true;
        return done;
    }
    const auto measure = [&](double frequency, bool detected) {
        EchoSample s =
            MeasureEcho(band, scale, noise, quietKnown_ ? quietNoise_ : noise, frequency, following_);
        s.detected = detected;
        return s;
    };
    // The echo's next pass is looked for where it last stood clear of the noise.
    const auto follow = [&](bool detected) {
        // A detection that never ends (a carrier the detector keeps seeing) keeps its first hour.
        if (detected && profile_.size() >= MaxDetectedPasses)
            return;
        profile_.push_back(measure(centre_, detected));
        if (profile_.back().signalToNoise >= following_.trackSnrDb)
            centre_ = profile_.back().peakFrequency;
    };
    switch (state_) {
    case State::Idle:
    case State::Rising:
        break;
    case State::Following:
        if (events.alert) {
            follow(true);
            return done;
        }
        // The detector's end: this pass is the first one after the echo.
        follow(false);
        tailLeft_ = following_.tailPasses - 1;
        state_ = State::Tail;
        if (tailLeft_ > 0 && !events.preAlert)
            return done;
        // No passes after the end are wanted, or a new echo rises at once.
        done = Hand();
        break;
    case State::Tail:
        if (!events.preAlert) {
            follow(false);
            if (--tailLeft_ <= 0)
                done = Hand();
            return done;
        }
        // A new echo rises: the earlier one ends here.
        done = Hand();
        break;
    }

    if (events.alert) {
        // The start: the pre-alert's pass, when there was one, is the echo's first.
        profile_.clear();
        if (state_ == State::Rising)
            profile_.push_back(rising_);
        else
            centre_ = detectorFrequency;
        follow(true);
        state_ = State::Following;
    } else if (events.preAlert) {
        rising_ = measure(detectorFrequency, true);
        centre_ = rising_.peakFrequency;
        state_ = State::Rising;
    } else if (state_ == State::Rising) {
        // The pre-alert lapsed: nothing was detected.
        state_ = State::Idle;
    }
    return done;
}

std::optional<EchoProfile> EchoFollower::Hand()
{
    state_ = State::Idle;
    tailLeft_ = 0;
    EchoProfile p = std::move(profile_);
    profile_.clear();
    return p;
}

std::optional<EchoProfile> EchoFollower::Finish()
{
    if (state_ != State::Tail)
        return std::nullopt;
    return Hand();
}

void EchoFollower::Reset()
{
    state_ = State::Idle;
    tailLeft_ = 0;
    profile_.clear();
    quietKnown_ = false;
}
