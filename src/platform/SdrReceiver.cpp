#include "platform/SdrReceiver.h"

// liquid-dsp takes std::complex<float> for its complex type when <complex> comes first.
#include <complex>
#include <liquid/liquid.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace {
// Middle of the audio band: the sideband filter is a low-pass around it.
constexpr double BandMiddleHz = 1000.0;
// The sideband filter: flat to 1000 - 100 Hz from the middle, 75 dB down from 1000 + 100 Hz on,
// so the audio is flat from 100 to 1900 Hz and the opposite sideband is gone 100 Hz below the dial.
constexpr double SidebandTransitionHz = 200.0;
constexpr float SidebandStopDb = 75.0f;
constexpr float ResamplerStopDb = 80.0f;
} // namespace

struct SdrReceiver::Liquid {
    nco_crcf nco = nullptr;
    msresamp_crcf resampler = nullptr; // none when the input is at the filter's rate already
    firdecim_crcf sideband = nullptr;
    unsigned sidebandLength = 0;
    ~Liquid()
    {
        if (nco)
            nco_crcf_destroy(nco);
        if (resampler)
            msresamp_crcf_destroy(resampler);
        if (sideband)
            firdecim_crcf_destroy(sideband);
    }
};

SdrReceiver::SdrReceiver(double inputRate, double offsetHz)
    : dsp_(std::make_unique<Liquid>()), inputRate_(inputRate), offsetHz_(offsetHz)
{
    if (!(inputRate >= FilterRate))
        throw std::invalid_argument("the I/Q sample rate must be at least 8000 samples a second");
    if (std::abs(offsetHz + BandMiddleHz) > inputRate / 2 - BandMiddleHz - SidebandTransitionHz / 2)
        throw std::invalid_argument("the dial lies outside the band the I/Q stream holds");

    // The table oscillator's spurs lie below the sideband filter's floor and it costs a fraction
    // of computing each sample's sine.
    dsp_->nco = nco_crcf_create(LIQUID_NCO);
    nco_crcf_set_phase(dsp_->nco, 0.0f);
    nco_crcf_set_frequency(dsp_->nco,
                           static_cast<float>(2 * std::numbers::pi * (offsetHz + BandMiddleHz) / inputRate));
    if (inputRate != FilterRate)
        dsp_->resampler = msresamp_crcf_create(static_cast<float>(FilterRate / inputRate), ResamplerStopDb);

    const float df = static_cast<float>(SidebandTransitionHz / FilterRate);
    unsigned n = estimate_req_filter_len(df, SidebandStopDb);
    n |= 1u; // odd: a whole number of samples of delay
    std::vector<float> taps(n);
    liquid_firdes_kaiser(n, static_cast<float>(BandMiddleHz / FilterRate), SidebandStopDb, 0.0f, taps.data());
    // Unity gain in the passband, so the audio has the level the signal had.
    const float sum = std::accumulate(taps.begin(), taps.end(), 0.0f);
    for (float& t : taps)
        t /= sum;
    dsp_->sideband = firdecim_crcf_create(2, taps.data(), n);
    dsp_->sidebandLength = n;
}

SdrReceiver::~SdrReceiver() = default;

double SdrReceiver::delaySeconds() const
{
    // The resampler tells its delay in samples of its input.
    const double resampler = dsp_->resampler ? msresamp_crcf_get_delay(dsp_->resampler) / inputRate_ : 0.0;
    return resampler + (dsp_->sidebandLength - 1) / 2.0 / FilterRate;
}

int SdrReceiver::delayFrames() const
{
    return static_cast<int>(std::lround(delaySeconds() * AudioRate));
}

void SdrReceiver::process(const std::complex<float>* in, std::size_t count, std::vector<float>& audio)
{
    if (count == 0)
        return;
    mixed_.resize(count);
    nco_crcf_mix_block_down(dsp_->nco, const_cast<std::complex<float>*>(in), mixed_.data(),
                            static_cast<unsigned>(count));
    const std::complex<float>* narrow = mixed_.data();
    std::size_t narrowCount = count;
    if (dsp_->resampler) {
        resampled_.resize(static_cast<std::size_t>(std::ceil(1 + 2 * FilterRate / inputRate_ * count)) + 4);
        unsigned got = 0;
        msresamp_crcf_execute(dsp_->resampler, mixed_.data(), static_cast<unsigned>(count), resampled_.data(),
                              &got);
        narrow = resampled_.data();
        narrowCount = got;
    }
    // Pairs of samples at 8000/s make one at 4000/s; an odd one waits for the next piece.
    decimated_.clear();
    std::size_t i = 0;
    std::complex<float> pair[2];
    if (pendingPair_ == 1 && narrowCount > 0) {
        pair[0] = held_;
        pair[1] = narrow[0];
        std::complex<float> y;
        firdecim_crcf_execute(dsp_->sideband, pair, &y);
        decimated_.push_back(y);
        pendingPair_ = 0;
        i = 1;
    }
    const std::size_t pairs = (narrowCount - i) / 2;
    if (pairs > 0) {
        const std::size_t at = decimated_.size();
        decimated_.resize(at + pairs);
        firdecim_crcf_execute_block(dsp_->sideband, const_cast<std::complex<float>*>(narrow + i),
                                    static_cast<unsigned>(pairs), decimated_.data() + at);
        i += 2 * pairs;
    }
    if (i < narrowCount) {
        held_ = narrow[i];
        pendingPair_ = 1;
    }
    // Up by a quarter of the rate (1000 Hz): multiplying by 1, j, -1, -j in turn; the dial is then
    // at 0 Hz and the real part is what a receiver in upper sideband gives.
    for (const std::complex<float>& z : decimated_) {
        float re = 0;
        switch (quarter_) {
        case 0:
            re = z.real();
            break;
        case 1:
            re = -z.imag();
            break;
        case 2:
            re = -z.real();
            break;
        default:
            re = z.imag();
            break;
        }
        quarter_ = (quarter_ + 1) & 3u;
        audio.push_back(re);
    }
}
