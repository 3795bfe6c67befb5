/*
 * Reduces an echo's pass-by-pass profile to a handful of figures and sorts the echo into a class
 * by comparing them with thresholds. ClassifyEcho calls EchoFeaturesOf once and then reads only
 * those figures and the pass length, so a rule that needs something new from the profile needs a
 * figure for it first. ClassThresholdsFrom fills the thresholds from named settings through the
 * table in ClassSettings. Nothing is kept between calls except that constant table.
 */
#include "dsp/EchoClassifier.h"

#include <algorithm>
#include <cmath>

namespace {
// Samples weaker than this carry no usable frequency: noise wins the bin.
constexpr double FrequencySnrDb = 6;

// Only a strong echo shows how narrow it is: a weak one sinks into the noise a few bins away.
constexpr double NarrowSnrDb = 30;

// The sum of the window's weights over the passes an echo shorter than one pass falls in,
// relative to the largest: the same for every position of the echo in its buffer.
double WindowSpreadPasses(const EchoTiming& t)
{
    // The squared Hann weights at windowPasses points a pass apart sum to 3/8 of them; the
    // largest is at most 1 and, for four passes, at least sin^4(3 pi / 8).
    const double sum = 3.0 / 8 * t.windowPasses;
    // For four passes this is 1.5 / 0.85, about 1.76 passes.
    return sum / (t.windowPasses >= 4 ? 0.85 : 1.0);
}
} // namespace

const std::vector<ClassSetting>& ClassSettings()
{
    // Each entry pairs a key with a pointer to member, so one loop can set every threshold; one
    // left out of this table keeps its default whatever the settings say.
    static const std::vector<ClassSetting> all{
        {"ImpulseBandShare", &ClassThresholds::impulseBandShare},
        {"ImpulseMaxPasses", &ClassThresholds::impulseMaxPasses},
        {"ImpulseMaxSN", &ClassThresholds::impulseMaxSnrDb},
        {"AircraftMinSeconds", &ClassThresholds::aircraftMinSeconds},
        {"AircraftMinDrift", &ClassThresholds::aircraftMinDriftHzPerSecond},
        {"AircraftMinFit", &ClassThresholds::aircraftMinFit},
        {"CarrierMaxWidth", &ClassThresholds::carrierMaxWidthHz},
        {"CarrierSwitchOff", &ClassThresholds::carrierSwitchOffDb},
        {"CarrierMaxSpread", &ClassThresholds::carrierMaxSpreadHz},
        {"CarrierHoldSN", &ClassThresholds::carrierHoldSnrDb},
        {"CarrierHoldDrop", &ClassThresholds::carrierHoldDropDb},
        {"CarrierMinSeconds", &ClassThresholds::carrierMinSeconds},
        {"CarrierMaxLevelSpread", &ClassThresholds::carrierMaxLevelSpreadDb},
        {"OverdenseMinSeconds", &ClassThresholds::overdenseMinSeconds},
        {"OverdenseMinPowerSeconds", &ClassThresholds::overdenseMinPowerSeconds},
        {"OverdenseMaxWidth", &ClassThresholds::overdenseMaxWidthHz},
    };
    return all;
}

ClassThresholds ClassThresholdsFrom(const std::function<QString(const QString& key)>& read)
{
    ClassThresholds t;
    for (const ClassSetting& s : ClassSettings()) {
        bool ok = false;
        const double v = read(QLatin1String(s.key)).trimmed().toDouble(&ok);
        if (ok && std::isfinite(v))
            t.*s.value = v;
    }
    return t;
}

EchoFeatures EchoFeaturesOf(const EchoProfile& profile, const EchoTiming& timing)
{
    EchoFeatures f;
    double peakPower = 0, energy = 0;
    std::vector<std::pair<double, double>> track; // pass, frequency
    std::vector<double> levels;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const EchoSample& s = profile[i];
        const double p = std::pow(10.0, s.power / 10);
        // Power and raised band are taken from every pass, the ones after the detection's end
        // included; the figures below this point in the loop come from detected passes only.
        energy += p;
        f.bandRaised = std::max(f.bandRaised, s.bandRaised);
        if (!s.detected)
            continue;
        if (++f.detectedPasses == 1)
            f.firstSnr = s.signalToNoise;
        peakPower = std::max(peakPower, p);
        // The first detected pass sets the peak outright, so a negative S/N is not hidden by the
        // initial 0.
        f.peakSnr = f.detectedPasses == 1 ? s.signalToNoise : std::max(f.peakSnr, s.signalToNoise);
        // The pass index is kept with the frequency, so skipped weak passes leave gaps and the
        // slope stays true to time.
        if (s.signalToNoise >= FrequencySnrDb)
            track.emplace_back(static_cast<double>(i), s.peakFrequency);
        levels.push_back(s.signalToNoise);
        // 0 means no width yet; taking the minimum with it would stay at 0 for good.
        if (s.signalToNoise >= NarrowSnrDb)
            f.narrowestWidth = f.narrowestWidth > 0 ? std::min(f.narrowestWidth, s.width) : s.width;
    }
    if (!profile.empty()) {
        f.lastSnr = profile.back().signalToNoise;
        f.lastWidth = profile.back().width;
    }
    // Even a momentary echo is seen in up to windowPasses passes, so all but one are taken off:
    // with four, 5 detected passes give 2 * 1.024 = 2.048 s, and 3 give 0.
    f.heldSeconds = std::max(0, f.detectedPasses - (timing.windowPasses - 1)) * timing.passSeconds;
    if (peakPower > 0)
        f.echoSeconds = std::max(0.0, energy / peakPower - WindowSpreadPasses(timing)) * timing.passSeconds;

    // With fewer than two usable frequencies drift, fit and spread stay 0, which fails the default
    // aircraft rule but passes the carrier's spread limit.
    if (track.size() >= 2) {
        const double n = static_cast<double>(track.size());
        double mx = 0, my = 0;
        for (const auto& [x, y] : track) {
            mx += x / n;
            my += y / n;
        }
        double sxx = 0, sxy = 0, syy = 0;
        for (const auto& [x, y] : track) {
            sxx += (x - mx) * (x - mx);
            sxy += (x - mx) * (y - my);
            syy += (y - my) * (y - my);
        }
        f.frequencySpread = std::sqrt(syy / n);
        if (sxx > 0) {
            // The slope is in Hz per pass: -0.512 Hz per pass of 1.024 s is -0.5 Hz/s.
            f.driftHzPerSecond = sxy / sxx / timing.passSeconds;
            // A perfectly constant frequency has no variance to explain; its fit is set to 0
            // instead of dividing by zero.
            f.driftFit = syy > 0 ? sxy * sxy / (sxx * syy) : 0;
        }
    }
    // Inside the detection, without its first and last passes, where the window brings the echo
    // in and out whatever it does.
    if (levels.size() >= 3) {
        const auto from = levels.begin() + 1, to = levels.end() - 1;
        const double n = static_cast<double>(to - from);
        double m = 0, v = 0;
        for (auto it = from; it != to; ++it)
            m += *it / n;
        for (auto it = from; it != to; ++it)
            v += (*it - m) * (*it - m) / n;
        f.levelSpread = std::sqrt(v);
    }
    return f;
}

EchoClass ClassifyEcho(const EchoProfile& profile, const EchoTiming& timing, const ClassThresholds& t)
{
    const EchoFeatures f = EchoFeaturesOf(profile, timing);
    if (f.detectedPasses == 0)
        return EchoClass::Unknown;
    const double detectedSeconds = f.detectedPasses * timing.passSeconds;
    if (f.bandRaised >= t.impulseBandShare && f.detectedPasses <= t.impulseMaxPasses &&
        f.peakSnr <= t.impulseMaxSnrDb)
        return EchoClass::Impulse;
    // The drift may have either sign, so its size is compared.
    if (detectedSeconds >= t.aircraftMinSeconds &&
        std::fabs(f.driftHzPerSecond) >= t.aircraftMinDriftHzPerSecond && f.driftFit >= t.aircraftMinFit)
        return EchoClass::Aircraft;
    // With the defaults a peak of 35 dB needs at least 25 dB in the last pass, and one of 25 dB
    // needs the 20 dB floor.
    const bool holds = f.lastSnr >= t.carrierHoldSnrDb && f.lastSnr >= f.peakSnr - t.carrierHoldDropDb;
    if (f.frequencySpread <= t.carrierMaxSpreadHz) {
        const bool narrow = f.narrowestWidth > 0 && f.narrowestWidth <= t.carrierMaxWidthHz;
        const bool switchedOff = f.firstSnr >= f.peakSnr - t.carrierSwitchOffDb;
        const bool stays = holds && f.lastWidth <= t.carrierMaxWidthHz;
        const bool steady =
            detectedSeconds >= t.carrierMinSeconds && f.levelSpread <= t.carrierMaxLevelSpreadDb;
        if ((narrow && (switchedOff || stays)) || steady)
            return EchoClass::Carrier;
    }
    const bool coherent = f.narrowestWidth > 0 && f.narrowestWidth <= t.overdenseMaxWidthHz;
    // With the default timing and limits, 5 detected passes are enough alone, while 4 (1.024 s)
    // also need 0.65 s by power.
    if (f.heldSeconds >= 2 * t.overdenseMinSeconds ||
        (f.heldSeconds >= t.overdenseMinSeconds && f.echoSeconds >= t.overdenseMinPowerSeconds) ||
        f.echoSeconds >= 2 * t.overdenseMinSeconds || coherent || holds)
        return EchoClass::Overdense;
    return EchoClass::Underdense;
}
