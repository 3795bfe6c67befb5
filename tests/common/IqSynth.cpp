#include "IqSynth.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

std::vector<std::complex<float>> SynthesiseIq(const SynthIq& r)
{
    const auto n = static_cast<size_t>(r.seconds * r.sampleRate);
    std::vector<std::complex<float>> z(n);
    std::mt19937 gen(r.seed);
    std::normal_distribution<double> noise(0.0, r.noiseRms);
    // Baseband is centred on centreHz: with the dial 1000 Hz above it, an echo of 1000 Hz lies at
    // +2000 Hz.
    const double offset = r.dialHz - r.centreHz;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / r.sampleRate;
        std::complex<double> v(noise(gen), noise(gen));
        for (const SynthEcho& e : r.echoes) {
            const double dt = t - e.startSeconds;
            if (dt < 0 || dt >= e.durationSeconds)
                continue;
            // With decay 2, an echo halfway through has fallen to e^-1, about 0.37. The floor of
            // 0.01 s keeps the divisor away from zero.
            const double envelope = std::exp(-e.decay * dt / std::max(e.durationSeconds, 0.01));
            const double phase = 2 * std::numbers::pi * (offset + e.frequencyHz) * t;
            v += e.amplitude * envelope * std::polar(1.0, phase);
        }
        z[i] = std::complex<float>(v);
    }
    return z;
}

namespace {
// Any format name other than "cu8" and "cs16" is written as 32-bit floats.
QByteArray Encode(const std::vector<std::complex<float>>& z, const QString& format)
{
    QByteArray out;
    if (format == "cu8") {
        out.resize(static_cast<qsizetype>(z.size() * 2));
        for (size_t i = 0; i < z.size(); ++i)
            for (int c = 0; c < 2; ++c) {
                const float x = c == 0 ? z[i].real() : z[i].imag();
                // Maps -1 to 0, 0 to 128 (127.5 rounded up) and 1 to 255; noise beyond full scale
                // is clipped instead of wrapping round.
                out[static_cast<qsizetype>(2 * i + c)] =
                    static_cast<char>(std::clamp(std::lround(127.5f + 127.5f * x), 0L, 255L));
            }
    } else if (format == "cs16") {
        out.resize(static_cast<qsizetype>(z.size() * 4));
        for (size_t i = 0; i < z.size(); ++i) {
            const qint16 v[2] = {
                static_cast<qint16>(std::clamp(std::lround(z[i].real() * 32767.0f), -32768L, 32767L)),
                static_cast<qint16>(std::clamp(std::lround(z[i].imag() * 32767.0f), -32768L, 32767L))};
            // Copies in the machine's byte order, which matches the "ci16_le" label on a
            // little-endian host.
            std::memcpy(out.data() + 4 * i, v, 4);
        }
    } else {
        out.resize(static_cast<qsizetype>(z.size() * 8));
        // The standard lays out complex<float> as two floats, real part first, so the array is
        // already interleaved.
        std::memcpy(out.data(), z.data(), z.size() * 8);
    }
    return out;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as failure too.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace

bool WriteIq(const QString& path, const SynthIq& r, const QString& format)
{
    return WriteBytes(path, Encode(SynthesiseIq(r), format));
}

QString WriteSigmf(const QString& base, const SynthIq& r, const QString& format, const QString& datetime)
{
    // Falls back to float for unknown names, as Encode() does; the two must change together.
    const QString datatype = format == "cu8" ? "cu8" : format == "cs16" ? "ci16_le" : "cf32_le";
    QJsonObject global{{"core:datatype", datatype},
                       {"core:sample_rate", r.sampleRate},
                       {"core:version", "1.0.0"},
                       {"core:description", "synthesised echoes"}};
    QJsonObject capture{
        {"core:sample_start", 0}, {"core:frequency", r.centreHz}, {"core:datetime", datetime}};
    const QJsonObject meta{
        {"global", global}, {"captures", QJsonArray{capture}}, {"annotations", QJsonArray{}}};
    // The metadata is written only after the data succeeded, so a returned path means that both
    // files were written in full.
    if (!WriteIq(base + ".sigmf-data", r, format) ||
        !WriteBytes(base + ".sigmf-meta", QJsonDocument(meta).toJson()))
        return {};
    return base + ".sigmf-meta";
}
