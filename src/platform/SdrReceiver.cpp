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
// What lies beyond is taken down by 80 dB on the way to the filter's rate.
constexpr double SidebandTransitionHz = 200.0;
constexpr float SidebandStopDb = 75.0f;
constexpr float ResamplerStopDb = 80.0f;
} // namespace

struct SdrReceiver::Liquid {
    nco_crcf nco = nullptr;
    firdecim_crcf first = nullptr; // by a whole number, down to 16000/s or a little more
    unsigned firstFactor = 1, firstLength = 0;
    double firstRate = 0;              // its output rate
    rresamp_crcf rational = nullptr;   // from there to the filter's rate exactly, when they differ
    unsigned ratP = 1, ratQ = 1;       // by P/Q
    msresamp_crcf resampler = nullptr; // or, for a rate of no handy fraction, approximately
    firdecim_crcf sideband = nullptr;
    unsigned sidebandLength = 0;
    ~Liquid()
    {
        if (nco)
            nco_crcf_destroy(nco);
        if (first)
            firdecim_crcf_destroy(first);
        if (rational)
            rresamp_crcf_destroy(rational);
        if (resampler)
            msresamp_crcf_destroy(resampler);
        if (sideband)
            firdecim_crcf_destroy(sideband);
    }
};

namespace {
// A low-pass of unity gain at 0 Hz: flat to `passHz`, `stopDb` down from `stopHz` on.
std::vector<float> LowPass(double rate, double passHz, double stopHz, float stopDb)
{
    const float df = static_cast<float>((stopHz - passHz) / rate);
    unsigned n = estimate_req_filter_len(df, stopDb) | 1u; // odd: a whole number of samples of delay
    std::vector<float> taps(n);
    liquid_firdes_kaiser(n, static_cast<float>((passHz + stopHz) / 2 / rate), stopDb, 0.0f, taps.data());
    const float sum = std::accumulate(taps.begin(), taps.end(), 0.0f);
    for (float& t : taps)
        t /= sum;
    return taps;
}

// Runs a block filter over what has come so far: each step takes `in` samples and gives `out`;
// what does not fill a whole step waits in `carry`.
template <typename Filter, typename Run>
void Blocks(Filter q, Run run, unsigned in, unsigned out, std::vector<std::complex<float>>& carry,
            const std::complex<float>* x, std::size_t count, std::vector<std::complex<float>>& y)
{
    carry.insert(carry.end(), x, x + count);
    const std::size_t steps = carry.size() / in;
    y.resize(steps * out);
    if (steps > 0)
        run(q, carry.data(), static_cast<unsigned>(steps), y.data());
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(steps * in));
}

void Decimate(firdecim_crcf q, unsigned factor, std::vector<std::complex<float>>& carry,
              const std::complex<float>* x, std::size_t count, std::vector<std::complex<float>>& y)
{
    Blocks(q, firdecim_crcf_execute_block, factor, 1, carry, x, count, y);
}

// Fractions of rates above this size are not worth an exact resampler.
constexpr unsigned LargestFraction = 4096;
} // namespace

SdrReceiver::SdrReceiver(double inputRate, double offsetHz)
    : dsp_(std::make_unique<Liquid>()), inputRate_(inputRate), offsetHz_(offsetHz)
{
    if (!(inputRate >= FilterRate))
        throw std::invalid_argument("the I/Q sample rate must be at least 8000 samples a second");
    if (std::abs(offsetHz + BandMiddleHz) > inputRate / 2 - BandMiddleHz - SidebandTransitionHz / 2)
        throw std::invalid_argument("the dial lies outside the band the I/Q stream holds");

    // liquid's oscillator that computes each sample's sine is both cleaner and, here, faster
    // than its table one.
    dsp_->nco = nco_crcf_create(LIQUID_VCO);
    nco_crcf_set_phase(dsp_->nco, 0.0f);
    nco_crcf_set_frequency(dsp_->nco,
                           static_cast<float>(2 * std::numbers::pi * (offsetHz + BandMiddleHz) / inputRate));

    // Most of the way down in one polyphase step, which computes only the samples it keeps, to
    // 8000/s or a little more. It takes away all that would fold onto the band +-1100 Hz at 8000/s
    // (everything from 6900 Hz out), so what follows has only to change the rate exactly.
    const double bandEdge = BandMiddleHz + SidebandTransitionHz / 2;
    dsp_->firstFactor = std::max(1u, static_cast<unsigned>(inputRate / FilterRate));
    dsp_->firstRate = inputRate / dsp_->firstFactor;
    if (dsp_->firstFactor > 1) {
        std::vector<float> taps = LowPass(inputRate, bandEdge, FilterRate - bandEdge, ResamplerStopDb);
        dsp_->firstLength = static_cast<unsigned>(taps.size());
        dsp_->first = firdecim_crcf_create(dsp_->firstFactor, taps.data(), dsp_->firstLength);
    }
    if (dsp_->firstRate != FilterRate) {
        // P/Q = 8000 x factor / rate, in whole numbers where the rate is a whole number of Hz.
        const auto rate = static_cast<unsigned long>(std::llround(inputRate));
        const unsigned long p = static_cast<unsigned long>(FilterRate) * dsp_->firstFactor;
        const unsigned long g = std::gcd(p, rate);
        if (std::abs(inputRate - static_cast<double>(rate)) < 1e-6 && p / g <= LargestFraction &&
            rate / g <= LargestFraction) {
            dsp_->ratP = static_cast<unsigned>(p / g);
            dsp_->ratQ = static_cast<unsigned>(rate / g);
            dsp_->rational = rresamp_crcf_create_kaiser(dsp_->ratP, dsp_->ratQ, 12, 0.45f, ResamplerStopDb);
        } else {
            dsp_->resampler =
                msresamp_crcf_create(static_cast<float>(FilterRate / dsp_->firstRate), ResamplerStopDb);
        }
    }

    // The sideband filter: a low-pass around the middle of the band, halving the rate.
    std::vector<float> taps =
        LowPass(FilterRate, BandMiddleHz - SidebandTransitionHz / 2, bandEdge, SidebandStopDb);
    dsp_->sidebandLength = static_cast<unsigned>(taps.size());
    dsp_->sideband = firdecim_crcf_create(2, taps.data(), dsp_->sidebandLength);
}

SdrReceiver::~SdrReceiver() = default;

double SdrReceiver::delaySeconds() const
{
    const double first = dsp_->first ? (dsp_->firstLength - 1) / 2.0 / inputRate_ : 0.0;
    // The resamplers tell their delay in samples of their input.
    double resampler = 0;
    if (dsp_->rational)
        resampler = rresamp_crcf_get_delay(dsp_->rational) / dsp_->firstRate;
    else if (dsp_->resampler)
        resampler = msresamp_crcf_get_delay(dsp_->resampler) / dsp_->firstRate;
    return first + resampler + (dsp_->sidebandLength - 1) / 2.0 / FilterRate;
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
    if (dsp_->first) {
        Decimate(dsp_->first, dsp_->firstFactor, firstCarry_, narrow, narrowCount, firstOut_);
        narrow = firstOut_.data();
        narrowCount = firstOut_.size();
    }
    if (dsp_->rational) {
        Blocks(dsp_->rational, rresamp_crcf_execute_block, dsp_->ratQ, dsp_->ratP, rationalCarry_, narrow,
               narrowCount, resampled_);
        narrow = resampled_.data();
        narrowCount = resampled_.size();
    } else if (dsp_->resampler && narrowCount > 0) {
        resampled_.resize(
            static_cast<std::size_t>(std::ceil(1 + 2 * FilterRate / dsp_->firstRate * narrowCount)) + 4);
        unsigned got = 0;
        msresamp_crcf_execute(dsp_->resampler, const_cast<std::complex<float>*>(narrow),
                              static_cast<unsigned>(narrowCount), resampled_.data(), &got);
        narrow = resampled_.data();
        narrowCount = got;
    }
    Decimate(dsp_->sideband, 2, sidebandCarry_, narrow, narrowCount, decimated_);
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
