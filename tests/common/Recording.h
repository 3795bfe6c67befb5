#pragma once
// Recordings synthesised by the tests: receiver noise with tone echoes at chosen times, written
// as a real sound file so the replay path reads it like any observer's recording.

#include <QString>
#include <utility>
#include <vector>

struct SynthEcho {
    double startSeconds; // from the first sample
    double durationSeconds;
    double frequencyHz;
    double amplitude;      // peak sample value
    double wobbleHz = 0;   // peak frequency deviation of a fading, Doppler-shifted burst
    double wobbleRate = 3; // how often a second the frequency swings
    double decay = 2;      // the envelope falls by e^-decay over the echo's duration
};

struct SynthRecording {
    double seconds = 60;
    int sampleRate = 4000;
    int channels = 1;
    double noiseAmplitude = 300; // standard deviation of the band noise
    unsigned seed = 1;
    std::vector<SynthEcho> echoes;
    // Stretches of digital silence, from and to in seconds: every sample in them is 0.
    std::vector<std::pair<double, double>> silences;
    bool flac = false; // 16-bit FLAC instead of WAV
};

// Writes 16-bit PCM WAV (or FLAC); returns false when the file cannot be written.
bool WriteRecording(const QString& path, const SynthRecording& r);
// The same samples, for tests that feed buffers directly (mono, 4000 Hz).
std::vector<short> SynthesiseSamples(const SynthRecording& r);
