#pragma once
// The receiver in software: complex samples from an SDR (or an I/Q recording) in, the audio of
// a receiver in upper sideband out, at the capture's 4000 samples a second.
//
// The rule its callers rely on: a signal at dial + f Hz comes out as a tone of f Hz with the
// amplitude it had in the I/Q stream, for f from about 100 to 1900 Hz; signals below the dial
// (the opposite sideband) and above dial + 2000 Hz are rejected. Input may come in pieces of any
// size; the output follows without gaps, delayed by the filters (delaySeconds()).
//
// How: a numerically controlled oscillator moves dial + 1000 Hz, the middle of the audio band,
// to 0 Hz; a polyphase decimator and a rational resampler take the stream down to 8000 samples
// a second; a sharp
// low-pass filter keeps -1000..+1000 Hz (the upper sideband only) and halves the rate to 4000;
// moving the band up by 1000 Hz (a quarter of the rate, so an exact rotation by j) puts the dial
// at 0 Hz, and the real part is the audio. The oscillator, decimators, resampler and filter
// are liquid-dsp's.

#include <complex>
#include <memory>
#include <vector>

class SdrReceiver {
public:
    static constexpr double AudioRate = 4000.0;
    // The rate the sideband filter runs at; inputs must be at least this fast.
    static constexpr double FilterRate = 8000.0;

    // `offsetHz`: the dial's distance from the centre of the I/Q stream (dial - centre).
    SdrReceiver(double inputRate, double offsetHz);
    ~SdrReceiver();
    SdrReceiver(const SdrReceiver&) = delete;
    SdrReceiver& operator=(const SdrReceiver&) = delete;

    double inputRate() const { return inputRate_; }
    double offsetHz() const { return offsetHz_; }
    // Appends the audio of `count` input samples to `audio` (full scale 1).
    void process(const std::complex<float>* in, std::size_t count, std::vector<float>& audio);
    // From antenna sample to audio sample, through the filters.
    double delaySeconds() const;
    // The same delay in output samples, rounded.
    int delayFrames() const;

private:
    struct Liquid;
    std::unique_ptr<Liquid> dsp_;
    double inputRate_, offsetHz_;
    std::vector<std::complex<float>> mixed_, firstCarry_, firstOut_, rationalCarry_, resampled_,
        sidebandCarry_, decimated_;
    unsigned quarter_ = 0; // phase of the final quarter-rate rotation
};
