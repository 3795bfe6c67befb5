#pragma once
// I/Q recordings synthesised by the tests: band noise and echoes that a receiver in upper
// sideband, tuned to the dial, hears at their audio frequencies; written raw (cu8, cs16, cf32)
// or as SigMF, so the replay reads them as it reads an observer's.

#include "Recording.h"

#include <QString>
#include <complex>
#include <vector>

struct SynthIq {
    double seconds = 60;
    double sampleRate = 250000;
    double centreHz = 50'000'000;
    double dialHz = 50'000'000; // an echo of audio frequency f lies at dial + f
    // Standard deviation of each of I and Q over the whole band; the audio of the 2 kHz
    // sideband then holds noise of noiseRms * sqrt(2000 / sampleRate).
    double noiseRms = 0.05;
    unsigned seed = 1;
    // Audio frequencies; amplitudes in full scale 1.
    std::vector<SynthEcho> echoes;
};

// The complex samples, full scale 1.
std::vector<std::complex<float>> SynthesiseIq(const SynthIq& r);
// Writes the samples in `format` ("cu8", "cs16" or "cf32"); false when the file cannot be written.
bool WriteIq(const QString& path, const SynthIq& r, const QString& format);
// Writes base.sigmf-data in `format` and base.sigmf-meta with the rate, the centre frequency and
// `datetime` as the capture's start; returns the metadata's path (empty on failure).
QString WriteSigmf(const QString& base, const SynthIq& r, const QString& format, const QString& datetime);
