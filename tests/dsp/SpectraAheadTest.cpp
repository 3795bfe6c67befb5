// Spectra computed ahead on worker threads, checked against the analysis of the very window the
// pass holds, through restarts, lost buffers, a new band and the end of the samples.
#include "dsp/SpectraAhead.h"
#include "ReferenceSpectrum.h"
#include "dsp/WindowAnalysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr int N = 16384;
constexpr int Q = 4096;
constexpr int Start = 2458, Stop = 3277;

// A stream of buffers: noise with a tone now and then and a stretch of digital silence.
std::vector<qint16> Stream(int buffers)
{
    std::mt19937 gen(21);
    std::normal_distribution<double> noise(0, 300);
    std::vector<qint16> s(static_cast<size_t>(buffers) * Q);
    for (size_t i = 0; i < s.size(); ++i) {
        const int b = static_cast<int>(i / Q);
        double v = noise(gen) + (b % 7 == 3 ? 4000 * std::sin(2 * M_PI * 700.3 * i / 4000) : 0);
        if (b >= 10 && b < 16)
            v = 0;
        s[i] = static_cast<qint16>(std::lround(v));
    }
    return s;
}

// What the pass would compute itself from `window`.
SpectraAhead::Spectrum Direct(const std::vector<qint32>& window, const std::vector<long double>& hann)
{
    std::vector<SplitComplex> fft(N);
    std::vector<double> levels(N / 2);
    SpectraAhead::Spectrum s;
    if (AnalyseWindow(window.data(), N, hann.data(), Start, Stop, fft.data(), levels.data()))
        s.band.assign(levels.begin() + Start, levels.begin() + Stop);
    else
        s.silence = true;
    return s;
}

bool SameBits(const SpectraAhead::Spectrum& a, const SpectraAhead::Spectrum& b)
{
    if (a.silence != b.silence || a.band.size() != b.band.size())
        return false;
    for (size_t j = 0; j < a.band.size(); ++j)
        if (!reference::SameBits(a.band[j], b.band[j]))
            return false;
    return true;
}

struct Pass {
    const std::vector<qint16>& stream;
    std::vector<long double> hann = reference::Hann(N);
    std::vector<qint32> window = std::vector<qint32>(N, 0);
    std::atomic<quint64> furthest{0}; // the furthest frame asked of the source
    int availableBuffers;

    explicit Pass(const std::vector<qint16>& s) : stream(s), availableBuffers(static_cast<int>(s.size() / Q))
    {
    }

    SpectraAhead::Source source()
    {
        return [this](quint64 from, int count, qint16* out) {
            if (from + static_cast<quint64>(count) > static_cast<quint64>(availableBuffers) * Q)
                return false;
            furthest = std::max<quint64>(furthest, from + static_cast<quint64>(count));
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(from), count, out);
            return true;
        };
    }
    // Slides buffer b in and asks for its spectrum; true when it came from ahead. Every answer
    // must be what the pass would compute itself.
    bool run(SpectraAhead& ahead, int b)
    {
        SlideIntoWindow(window.data(), N, Q, stream.data() + static_cast<std::ptrdiff_t>(b) * Q, Q);
        const quint64 position = static_cast<quint64>(b + 1) * Q;
        const std::optional<SpectraAhead::Spectrum> got = ahead.take(position, Q, window);
        EXPECT_LE(ahead.ahead(), 2 * 3) << "buffer " << b;
        EXPECT_LE(furthest.load(), position + 2 * 3 * Q) << "read no further than the spectra ahead need";
        if (got) {
            EXPECT_TRUE(SameBits(*got, Direct(window, hann))) << "buffer " << b;
        }
        return got.has_value();
    }
};

TEST(SpectraAhead, GivesTheBandOfTheCallersWindowOrNothing)
{
    const std::vector<qint16> stream = Stream(40);
    const struct {
        const char* name;
        int restartAt = -1; // the window is emptied before this buffer, as a hot restart does
        int lostBuffer = -1;
        int newBandAt = -1;
    } cases[]{
        {"a straight run"},
        {"a hot restart", 17},
        {"a buffer that never reaches the pass", -1, 22},
        {"a new band", -1, -1, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(stream);
        SpectraAhead ahead(3, pass.source());
        ahead.configure(pass.hann, Start, Stop);
        std::vector<int> computedByCaller;
        for (int b = 0; b < 40; ++b) {
            if (b == c.restartAt)
                std::fill(pass.window.begin(), pass.window.end(), 0);
            if (b == c.lostBuffer)
                continue;
            if (b == c.newBandAt)
                ahead.configure(pass.hann, Start, Stop);
            if (!pass.run(ahead, b))
                computedByCaller.push_back(b);
        }
        std::vector<int> expected{0};
        for (int b : {c.restartAt, c.lostBuffer + 1, c.newBandAt})
            if (b > 0)
                expected.push_back(b);
        EXPECT_EQ(computedByCaller, expected);
    }
}

TEST(SpectraAhead, EndOfTheSamplesAndStop)
{
    const std::vector<qint16> stream = Stream(12);
    Pass pass(stream);
    pass.availableBuffers = 9; // a read error after nine buffers
    SpectraAhead ahead(3, pass.source());
    ahead.configure(pass.hann, Start, Stop);
    int fromAhead = 0;
    for (int b = 0; b < 9; ++b)
        fromAhead += pass.run(ahead, b);
    EXPECT_EQ(fromAhead, 8);
    EXPECT_EQ(ahead.ahead(), 0) << "nothing was made beyond the samples that came";
    EXPECT_EQ(ahead.workersRunning(), 3);

    // More spectra were under way when the run ends.
    Pass second(stream);
    SpectraAhead other(3, second.source());
    other.configure(second.hann, Start, Stop);
    second.run(other, 0);
    EXPECT_GT(other.ahead(), 0);
    other.stop();
    EXPECT_EQ(other.workersRunning(), 0);
    EXPECT_EQ(other.ahead(), 0);
    EXPECT_FALSE(other.take(2 * Q, Q, second.window).has_value());
}

} // namespace
