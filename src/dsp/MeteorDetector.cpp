#include "dsp/MeteorDetector.h"

#include "base/Numbers.h"
#include "dsp/NoiseCalculation.h"

#include <algorithm>

namespace {
// A detection starts and goes on only on one of the first nine records; the narrowest of the
// ten can raise a pre-alert but never confirms one.
constexpr int ConfirmingRecords = 9;
// How far either side of a peak its rise against the previous spectrum is looked for, in bins.
constexpr int RiseReach = 6;
constexpr qint32 TrackBarMax = 100;
} // namespace

qint32 SensitivitySpan(qint32 sensitivity)
{
    return TrackBarMax - std::clamp<qint32>(sensitivity, 0, TrackBarMax);
}

void MeteorDetector::SetPeakSpacing(qint32 D)
{
    interPeaksMin_ = D / 100.0 * 40.0;
}

DetectorEvents MeteorDetector::Step(const std::vector<double>& S, double FStart, double FStop, double Resol,
                                    qint32 D, TDateTime now)
{
    DetectorEvents events;
    const DetectorThresholds& t = thresholds_;
    const long long N = static_cast<long long>(S.size());
    // The three width rules.
    const double startWidth = D / 100.0 * 40;
    const double goOnWidth = D * 30 / 100.0;
    auto field = [this](int r, int f) { return PeakField(peaks_, r, f); };
    // A record that starts or continues the detection becomes the one it follows.
    auto follow = [&](int r) {
        alert_ = true;
        paFreq_ = field(r, PeakFrequency);
        paPeakSN_ = field(r, PeakLevel);
        paPeakW_ = field(r, PeakWidth);
        widthMax_ = std::max(widthMax_, paPeakW_);
        peakSN_ = std::max(peakSN_, paPeakSN_);
    };

    // Idle: nothing is followed.
    if (!preAlert_ && !alert_) {
        paFreq_ = paPeakSN_ = paPeakW_ = 0;
        duration_ = 0;
    }

    // Noise level and the ten peak records, widest first.
    noise_ = 0;
    peaks_.fill(0);
    NoiseLevel(S, noise_);
    peaks_ = FindPeaks(S.data(), S.size(), noise_, FStart, FStop, Resol, interPeaksMin_);
    const double noise = noise_;

    // Continuation: any strong, wide enough peak anywhere in the band keeps it going.
    if (alert_ && !preAlert_) {
        alert_ = false;
        for (int r = 0; r < ConfirmingRecords; ++r) {
            if (field(r, PeakLevel) - noise > t.ASNThresHold && field(r, PeakWidth) > goOnWidth) {
                follow(r);
                break;
            }
        }
        if (alert_) {
            events.marked = true;
            ++duration_;
        } else {
            // The record reads the detection's figures, so they are taken before they are cleared.
            events.ended =
                DetectionFigures{start_, now, duration_, peakFrequency_, peakSN_, noise, widthMax_};
            duration_ = 0;
        }
    }

    // Start: a confirming peak close to the pre-alert peak.
    if (preAlert_ && !alert_) {
        preAlert_ = false;
        for (int r = 0; r < ConfirmingRecords; ++r) {
            const double offset = field(r, PeakFrequency) - paFreq_;
            if (t.ADeltaPFMin <= offset && offset <= t.ADeltaPFMax &&
                field(r, PeakLevel) - noise > t.ASNThresHold && field(r, PeakWidth) > startWidth) {
                follow(r);
                break;
            }
        }
        if (alert_) {
            events.marked = true;
            ++duration_;
            if (duration_ == 1) {
                start_ = now;
                peakFrequency_ = paFreq_;
            }
            events.started = duration_ < 5;
        }
        // Otherwise the pre-alert lapses, and the test below may raise a new one at once.
    }

    // Pre-alert: a strong, wide peak that has risen against the previous spectrum. Never in
    // the first pass after a start, which has no previous spectrum.
    if (!preAlert_ && !alert_ && !previous_.empty() && previous_[0] != 0) {
        const long long lastUsable = static_cast<long long>(previous_.size()) - 2;
        auto strongAndWide = [&](int r) {
            return field(r, PeakLevel) - noise > t.PASNThresHold && field(r, PeakWidth) > startWidth;
        };
        for (int r = 0; r < PeakRecords; ++r) {
            if (!strongAndWide(r))
                continue;
            const long long p = rnd(field(r, PeakIndex));
            if (p < 0 || p >= N) {
                events.failure = QStringLiteral("peak index outside the band");
                return events;
            }
            double rise = -100;
            for (long long k = -RiseReach; k <= RiseReach; ++k)
                if (p + k >= 0 && p + k < lastUsable)
                    rise = std::max(rise, S[p] - previous_[p + k]);
            if (rise > t.PADeltaPP)
                preAlert_ = true;
        }
        if (preAlert_) {
            // The peak followed is the first strong and wide one, not necessarily one that rose.
            paFreq_ = paPeakSN_ = paPeakW_ = 0;
            for (int r = 0; r < PeakRecords; ++r) {
                if (strongAndWide(r)) {
                    paFreq_ = field(r, PeakFrequency);
                    paPeakSN_ = field(r, PeakLevel);
                    paPeakW_ = field(r, PeakWidth);
                    widthMax_ = paPeakW_;
                    peakSN_ = paPeakSN_;
                    break;
                }
            }
        }
    }

    // Still idle: clear what a lapsed pre-alert or an ended detection left.
    if (!preAlert_ && !alert_) {
        duration_ = 0;
        paFreq_ = paPeakSN_ = paPeakW_ = widthMax_ = peakSN_ = 0;
    }

    events.debugFigures = true;
    events.peaks = peaks_;
    events.preAlert = preAlert_;
    events.alert = alert_;

    // This spectrum becomes the previous one of the next pass.
    if (N > static_cast<long long>(previous_.size())) {
        events.failure = QStringLiteral("band spectrum longer than the previous-spectrum buffer");
        return events;
    }
    std::copy(S.begin(), S.end(), previous_.begin());
    return events;
}
