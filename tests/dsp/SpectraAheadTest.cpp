// Spectra computed ahead on worker threads, and the windows they were made from, checked against
// the window the pass slides itself and its analysis, through restarts, lost buffers, a new
// band, a window slid in elsewhere, stream positions that are wrong, buffers shorter than a
// quarter of the window and the end of the samples.
#include "dsp/SpectraAhead.h"
#include "dsp/SpectrumAnalyser.h"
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

// The sliding side: the analyser the pass holds, and beside it the window it must hold, slid
// in place buffer by buffer as the pass without workers slides it.
struct Pass {
    const std::vector<qint16>& stream;
    SpectrumAnalyser analyser;
    std::vector<qint32> window = std::vector<qint32>(N, 0);
    std::atomic<quint64> furthest{0}; // the furthest frame asked of the source
    int availableBuffers;
    int workers = 3;
    int count = Q; // samples per buffer

    explicit Pass(const std::vector<qint16>& s) : stream(s), availableBuffers(static_cast<int>(s.size() / Q))
    {
        restart();
        analyser.SetBand(4000, 600, 800);
    }
    // What a hot restart does to the window: empties it.
    void restart()
    {
        analyser.InitBuffers(4 * N / 2);
        std::fill(window.begin(), window.end(), 0);
    }
    const qint16* buffer(int b) const { return stream.data() + static_cast<std::ptrdiff_t>(b) * count; }

    SpectraAhead::Source source()
    {
        return [this](quint64 from, int count, qint16* out) {
            if (from + static_cast<quint64>(count) > static_cast<quint64>(availableBuffers) * this->count)
                return false;
            furthest = std::max<quint64>(furthest, from + static_cast<quint64>(count));
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(from), count, out);
            return true;
        };
    }
    // Slides buffer b in, told that it ends at stream frame `position`; true when its spectrum
    // came from ahead. The window and every spectrum must be what the pass computes itself.
    bool run(SpectraAhead& ahead, int b, quint64 position)
    {
        SlideIntoWindow(window.data(), N, Q, buffer(b), count);
        const std::optional<SpectraAhead::Spectrum> got = ahead.slide(analyser, position, buffer(b), count);
        EXPECT_EQ(analyser.TimeBufferInt(), window) << "buffer " << b;
        EXPECT_LE(ahead.ahead(), SpectraAhead::AheadLimit(workers)) << "buffer " << b;
        EXPECT_LE(furthest.load(), position + static_cast<quint64>(SpectraAhead::AheadLimit(workers)) * count)
            << "read no further than the spectra ahead need";
        if (got) {
            EXPECT_TRUE(SameBits(*got, Direct(window, analyser.HannWindow()))) << "buffer " << b;
        }
        return got.has_value();
    }
    bool run(SpectraAhead& ahead, int b) { return run(ahead, b, static_cast<quint64>(b + 1) * count); }
};

TEST(SpectraAhead, GivesTheBandOfTheCallersWindowOrNothing)
{
    const std::vector<qint16> stream = Stream(40);
    const struct {
        const char* name;
        std::vector<int> computedByCaller;
        int workers = 3;
        int restartAt = -1; // the window is emptied before this buffer, as a hot restart does
        int lostBuffer = -1;
        int newBandAt = -1;
        int slidElsewhere = -1; // this buffer is slid into the analyser without the spectra ahead
        // From this buffer to the last before `misreportedTo`, the stream position the pass is
        // told is a buffer further on: only where the two buffers hold the same samples (the
        // digital silence of buffers 10 to 15) does a window made ahead fit.
        int misreportedFrom = -1, misreportedTo = -1;
    } cases[]{
        {"a straight run", {0}},
        {"a straight run with one worker, the sliding thread making spectra too", {0}, 1},
        {"a hot restart", {0, 17}, 3, 17},
        {"a buffer that never reaches the pass", {0, 23}, 3, -1, 22},
        {"a new band", {0, 9}, 3, -1, -1, 9},
        {"a buffer slid in elsewhere", {0, 26}, 3, -1, -1, -1, 25},
        {"a count of delivered frames ahead of the buffer", {0, 8, 9, 15, 16, 17, 18, 19, 20, 21}, 3, -1, -1, -1,
         -1, 8, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(stream);
        pass.workers = c.workers;
        SpectraAhead ahead(c.workers, pass.source());
        ahead.configure(pass.analyser.HannWindow(), Start, Stop);
        std::vector<int> computedByCaller;
        for (int b = 0; b < 40; ++b) {
            if (b == c.restartAt)
                pass.restart();
            if (b == c.lostBuffer)
                continue;
            if (b == c.newBandAt)
                ahead.configure(pass.analyser.HannWindow(), Start, Stop);
            if (b == c.slidElsewhere) {
                SlideIntoWindow(pass.window.data(), N, Q, pass.buffer(b), Q);
                pass.analyser.SlideWindow(pass.buffer(b), Q);
                continue;
            }
            const bool misreported = b >= c.misreportedFrom && b < c.misreportedTo;
            if (!pass.run(ahead, b, static_cast<quint64>(b + (misreported ? 2 : 1)) * Q))
                computedByCaller.push_back(b);
        }
        EXPECT_EQ(computedByCaller, c.computedByCaller);
        EXPECT_EQ(ahead.given(), 40 - static_cast<qint64>(c.computedByCaller.size()) -
                                     (c.lostBuffer >= 0 || c.slidElsewhere >= 0 ? 1 : 0));
    }
}

TEST(SpectraAhead, BuffersShorterThanAQuarterOfTheWindow)
{
    // Each window ends in the zeros after its last buffer's samples, and keeps those of the three
    // buffers before it with theirs; a restart in the middle starts over from an empty window.
    const std::vector<qint16> stream = Stream(30);
    Pass pass(stream);
    pass.count = 3001;
    SpectraAhead ahead(3, pass.source());
    ahead.configure(pass.analyser.HannWindow(), Start, Stop);
    std::vector<int> computedByCaller;
    for (int b = 0; b < 30; ++b) {
        if (b == 13)
            pass.restart();
        if (!pass.run(ahead, b))
            computedByCaller.push_back(b);
    }
    EXPECT_EQ(computedByCaller, (std::vector<int>{0, 13}));
}

TEST(SpectraAhead, EndOfTheSamplesAndStop)
{
    const std::vector<qint16> stream = Stream(12);
    Pass pass(stream);
    pass.availableBuffers = 9; // a read error after nine buffers
    SpectraAhead ahead(3, pass.source());
    ahead.configure(pass.analyser.HannWindow(), Start, Stop);
    int fromAhead = 0;
    for (int b = 0; b < 9; ++b)
        fromAhead += pass.run(ahead, b);
    EXPECT_EQ(fromAhead, 8);
    EXPECT_EQ(ahead.ahead(), 0) << "nothing was made beyond the samples that came";
    EXPECT_EQ(ahead.workersRunning(), 3);

    // More spectra were under way when the run ends; after it the buffers are still slid in.
    Pass second(stream);
    SpectraAhead other(3, second.source());
    other.configure(second.analyser.HannWindow(), Start, Stop);
    second.run(other, 0);
    EXPECT_GT(other.ahead(), 0);
    other.stop();
    EXPECT_EQ(other.workersRunning(), 0);
    EXPECT_EQ(other.ahead(), 0);
    EXPECT_FALSE(second.run(other, 1));
}

} // namespace
