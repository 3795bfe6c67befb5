#pragma once
// Capture buffers synthesised for the tests that run the spectrum and the detector on samples.

#include <QtGlobal>
#include <cmath>
#include <random>
#include <vector>

// One capture buffer of noise, with a 700 Hz tone in it when `burst`; `phase` runs on across buffers.
inline std::vector<qint16> Buffer700(std::mt19937& gen, std::normal_distribution<double>& noise,
                                     double& phase, bool burst)
{
    std::vector<qint16> b(4096);
    for (auto& s : b) {
        double v = noise(gen);
        if (burst)
            v += 8000 * std::sin(phase);
        phase += 2 * M_PI * 700.0 / 4000;
        s = static_cast<qint16>(std::lround(v));
    }
    return b;
}
