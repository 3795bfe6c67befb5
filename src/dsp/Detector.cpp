// The meteor detector: once per pass it estimates the noise of the band spectrum, lists the ten
// strongest peaks, and moves between idle, pre-alert (a peak that has just risen) and alert (a
// detection in progress).
#include "base/Numbers.h"
#include "app/Unit1.h"
#include "dsp/NoiseCalculation.h"
#include "platform/ImageControl.h"

#include <algorithm>
#include <stdexcept>

namespace {
// A detection starts and goes on only on one of the first nine records; the narrowest of the
// ten can raise a pre-alert but never confirms one.
constexpr int ConfirmingRecords = 9;
// How far either side of a peak its rise against the previous spectrum is looked for, in bins.
constexpr int RiseReach = 6;

// Six green pixels at the top of the spectrogram's newest column, drawn just before, in every
// pass in which a detection starts or goes on.
void MarkDetection(ImageControl* spectrogram)
{
    if (!spectrogram)
        return;
    Bitmap& b = spectrogram->picture();
    const int x = spectrogram->width() - 1;
    for (int y = 0; y <= 5; ++y)
        b.setPixel(x, y, QColor(0x00, 0xFF, 0x00));
}
} // namespace

qint32 TForm1::SensitivitySpan() const
{
    // The sensitivity track bar runs from 0 to 100 and stands at the Sensitivity setting, which
    // it holds inside its range.
    constexpr qint32 trackBarMax = 100;
    return trackBarMax - std::clamp<qint32>(Sensitivity, 0, trackBarMax);
}

void TForm1::CalculatePowerMetrics2(const std::vector<double>& S, double& Noise, double FStart, double FStop,
                                    double Resol, PeaksArrayType& Peaks)
{
    const long long N = static_cast<long long>(S.size());
    // The three width rules, with D read at the moment of each test.
    auto startWidth = [this] { return SensitivitySpan() / 100.0 * 40; };
    auto goOnWidth = [this] { return SensitivitySpan() * 30 / 100.0; };
    auto field = [&Peaks](int r, int f) { return PeakField(Peaks, r, f); };
    // A record that starts or continues the detection becomes the one it follows.
    auto follow = [&](int r) {
        Alert2 = true;
        PAFreq2 = field(r, PeakFrequency);
        PAPeakSN2 = field(r, PeakLevel);
        PAPeakW2 = field(r, PeakWidth);
        MeteorpeakWidthmax2 = std::max(MeteorpeakWidthmax2, PAPeakW2);
        MeteorPeakSN2 = std::max(MeteorPeakSN2, PAPeakSN2);
    };

    // Idle: nothing is followed.
    if (!PreAlert2 && !Alert2) {
        PAFreq2 = PAPeakSN2 = PAPeakW2 = 0;
        Meteorduration2 = 0;
    }

    // Noise level and the ten peak records, widest first.
    Noise = 0;
    Peaks.fill(0);
    NoiseLevel(S, Noise);
    Peaks = FindPeaks(S.data(), S.size(), Noise, FStart, FStop, Resol, InterPeaksMin);

    // Continuation: any strong, wide enough peak anywhere in the band keeps it going.
    if (Alert2 && !PreAlert2) {
        Alert2 = false;
        for (int r = 0; r < ConfirmingRecords; ++r) {
            if (field(r, PeakLevel) - Noise > ASNThresHold && field(r, PeakWidth) > goOnWidth()) {
                follow(r);
                break;
            }
        }
        if (Alert2) {
            MarkDetection(Image2);
            ++Meteorduration2;
        } else {
            // The end recording reads the detection's figures, so it comes before they are cleared.
            RecordDetectionEnd();
            Meteorduration2 = 0;
        }
    }

    // Start: a confirming peak close to the pre-alert peak.
    if (PreAlert2 && !Alert2) {
        PreAlert2 = false;
        for (int r = 0; r < ConfirmingRecords; ++r) {
            const double offset = field(r, PeakFrequency) - PAFreq2;
            if (ADeltaPFMin <= offset && offset <= ADeltaPFMax &&
                field(r, PeakLevel) - Noise > ASNThresHold && field(r, PeakWidth) > startWidth()) {
                follow(r);
                break;
            }
        }
        if (Alert2) {
            MarkDetection(Image2);
            ++Meteorduration2;
            if (Meteorduration2 == 1) {
                MeteorStartDateTime2 = GetUTCTime();
                MeteorPeakFrequency2 = PAFreq2;
            }
            if (Meteorduration2 < 5)
                RecordDetectionStart();
        }
        // Otherwise the pre-alert lapses, and the test below may raise a new one at once.
    }

    // Pre-alert: a strong, wide peak that has risen against the previous spectrum. Never in
    // the first pass after a start, which has no previous spectrum.
    if (!PreAlert2 && !Alert2 && !Last_Selected_Spectrum.empty() && Last_Selected_Spectrum[0] != 0) {
        const long long lastUsable = static_cast<long long>(Last_Selected_Spectrum.size()) - 2;
        auto strongAndWide = [&](int r) {
            return field(r, PeakLevel) - Noise > PASNThresHold && field(r, PeakWidth) > startWidth();
        };
        for (int r = 0; r < PeakRecords; ++r) {
            if (!strongAndWide(r))
                continue;
            const long long p = rnd(field(r, PeakIndex));
            if (p < 0 || p >= N)
                throw std::out_of_range("peak index outside the band");
            double rise = -100;
            for (long long k = -RiseReach; k <= RiseReach; ++k)
                if (p + k >= 0 && p + k < lastUsable)
                    rise = std::max(rise, S[p] - Last_Selected_Spectrum[p + k]);
            if (rise > PADeltaPP)
                PreAlert2 = true;
        }
        if (PreAlert2) {
            // The peak followed is the first strong and wide one, not necessarily one that rose.
            PAFreq2 = PAPeakSN2 = PAPeakW2 = 0;
            for (int r = 0; r < PeakRecords; ++r) {
                if (strongAndWide(r)) {
                    PAFreq2 = field(r, PeakFrequency);
                    PAPeakSN2 = field(r, PeakLevel);
                    PAPeakW2 = field(r, PeakWidth);
                    MeteorpeakWidthmax2 = PAPeakW2;
                    MeteorPeakSN2 = PAPeakSN2;
                    break;
                }
            }
        }
    }

    // Still idle: clear what a lapsed pre-alert or an ended detection left.
    if (!PreAlert2 && !Alert2) {
        Meteorduration2 = 0;
        PAFreq2 = PAPeakSN2 = PAPeakW2 = MeteorpeakWidthmax2 = MeteorPeakSN2 = 0;
    }

    WriteDebugLog();

    // This spectrum becomes the previous one of the next pass.
    if (N > static_cast<long long>(Last_Selected_Spectrum.size()))
        throw std::length_error("band spectrum longer than the previous-spectrum buffer");
    std::copy(S.begin(), S.end(), Last_Selected_Spectrum.begin());

    // [the processing view, when it was asked for]
}
