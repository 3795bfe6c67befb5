/*
 * Synthesises mono 16-bit samples from noise and decaying tones, and writes them to a sound file
 * through libsndfile. WriteRecording() takes its samples from SynthesiseSamples(), so a file and a
 * directly fed buffer hold the same signal.
 */
#include "Recording.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <random>
#include <sndfile.h>

std::vector<short> SynthesiseSamples(const SynthRecording& r)
{
    const size_t n = static_cast<size_t>(r.seconds * r.sampleRate);
    std::vector<short> s(n);
    std::mt19937 gen(r.seed);
    std::normal_distribution<double> noise(0.0, r.noiseAmplitude);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / r.sampleRate;
        double v = noise(gen);
        for (const SynthEcho& e : r.echoes) {
            const double dt = t - e.startSeconds;
            if (dt >= 0 && dt < e.durationSeconds) {
                // Abrupt rise, exponential decay: the spectral skirt of a real echo.
                const double envelope = std::exp(-e.decay * dt / std::max(e.durationSeconds, 0.01));
                // Frequency is the slope of phase, so a peak deviation of wobbleHz needs a phase
                // swing of wobbleHz / wobbleRate: 30 Hz at 3 swings a second takes 10 radians.
                const double wobble =
                    e.wobbleHz > 0 ? e.wobbleHz / e.wobbleRate * std::sin(2 * M_PI * e.wobbleRate * t) : 0.0;
                v += e.amplitude * envelope * std::sin(2 * M_PI * e.frequencyHz * t + wobble);
            }
        }
        // Applied after noise and echoes so that it blanks both. The noise was already drawn, so a
        // silence does not change the samples after it.
        for (const auto& [from, to] : r.silences)
            if (t >= from && t < to)
                v = 0;
        s[i] = static_cast<short>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return s;
}

bool WriteRecording(const QString& path, const SynthRecording& r)
{
    const std::vector<short> mono = SynthesiseSamples(r);
    SF_INFO info{};
    info.samplerate = r.sampleRate;
    info.channels = r.channels;
    info.format = (r.flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<short> frames;
    frames.reserve(mono.size() * static_cast<size_t>(r.channels));
    // Each channel gets the same sample, interleaved frame by frame.
    for (short v : mono)
        for (int c = 0; c < r.channels; ++c)
            frames.push_back(v);
    // sf_writef_short() counts frames, not single values, hence the comparison with the mono
    // length.
    const sf_count_t written = sf_writef_short(f, frames.data(), static_cast<sf_count_t>(mono.size()));
    sf_close(f);
    return written == static_cast<sf_count_t>(mono.size());
}
