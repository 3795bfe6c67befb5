// The sources behind the wave input: rate conversion, recordings read with libsndfile, the
// simulated receiver, and both as drivers of the capture component.
#include "CaptureSetUp.h"
#include "TestBasics.h"
#include "Waiting.h"
#include "base/UtcClock.h"

#include "audio/AudioIO.h"
#include "platform/RateConverter.h"
#include "platform/RecordingWaveIn.h"
#include "platform/SimulatedReceiver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <sndfile.h>
#include <sys/stat.h>

namespace {

// Power of one frequency in a block of samples (Goertzel), as an amplitude.
double ToneAmplitude(const float* x, size_t n, double frequency, double rate)
{
    // Here `w` is the phase step per sample, about 1.0996 rad for 700 Hz at 4000 samples a second,
    // and `c` is the recurrence's one coefficient. The frequency need not fall on a whole number
    // of periods, but the reading is exact for a pure tone only if it does.
    const double w = 2 * std::numbers::pi * frequency / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The expression under the root is the squared magnitude of the signal's component at `w`. A
    // sine of amplitude A over n samples gives A·n/2, hence the factor 2/n. Rounding can push a
    // near-zero result slightly below zero, where the root would be NaN, so it is held at 0. An
    // empty block would divide by zero.
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / static_cast<double>(n);
}

double ToneAmplitude(const std::vector<float>& x, double frequency, double rate)
{
    return ToneAmplitude(x.data(), x.size(), frequency, rate);
}

double Rms(const float* x, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    // A sine of amplitude A gives A/√2 here, so 0.5 reads as about 0.354. `n` must not be 0.
    return std::sqrt(sum / static_cast<double>(n));
}

std::vector<float> Tone(double frequency, double amplitude, double rate, double seconds)
{
    std::vector<float> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amplitude *
                                  std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return x;
}

TEST(RateConverter, KeepsTheBandAndRemovesWhatWouldFoldIntoIt)
{
    RateConverter to4000(48000, 4000);
    std::vector<float> out;
    // Two seconds make 96000 samples, which the 12:1 conversion should turn into 8000. The piece
    // length of 1237 is no multiple of 12, so the converter has to carry its position and filter
    // state from one call to the next.
    const std::vector<float> in = Tone(700, 0.5, 48000, 2.0);
    // In uneven pieces, as a device delivers them.
    for (size_t at = 0; at < in.size(); at += 1237)
        to4000.process(in.data() + at, std::min<size_t>(1237, in.size() - at), out);
    // Without the flush, the samples still held back inside the converter would be missing from
    // the count below.
    to4000.flush(out);
    EXPECT_NEAR(static_cast<double>(out.size()), 8000.0, 2.0);
    // The ends are left out because the filter starts and stops there against silence. The 4000
    // samples kept are one second, 700 whole periods of the tone, so the amplitude reads without
    // leakage.
    const std::vector<float> middle(out.begin() + 2000, out.begin() + 6000);
    EXPECT_NEAR(ToneAmplitude(middle, 700, 4000), 0.5, 0.01);

    RateConverter alias(48000, 4000);
    std::vector<float> folded;
    const std::vector<float> high = Tone(3000, 0.5, 48000, 2.0); // would fold to 1000 Hz
    alias.process(high.data(), high.size(), folded);
    alias.flush(folded);
    // The tone's RMS was about 0.354 going in, so the limit asks for a reduction of some 37 dB.
    // Leaving 1000 samples off each end needs an output longer than 2000 samples, as the
    // subtraction is unsigned and would wrap.
    EXPECT_LT(Rms(folded.data() + 1000, folded.size() - 2000), 0.005);
}

struct FileCase {
    const char* name;
    int format; // libsndfile major and sample format
    int rate;
    int channels;
    // Used for the file name alone; when writing, libsndfile takes the container from `format`.
    const char* suffix;
};

// Writes `seconds` of a 500 Hz tone of amplitude 0.4 on every channel.
QString WriteToneFile(const QString& dir, const FileCase& c, double seconds)
{
    const QString path = dir + QStringLiteral("/tone.") + QString::fromLatin1(c.suffix);
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = c.channels;
    info.format = c.format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // An empty path tells the caller that the file could not be created.
    if (!f)
        return {};
    const std::vector<float> mono = Tone(500, 0.4, c.rate, seconds);
    // Samples are interleaved by frame, so one tone value is repeated once per channel. The write
    // call counts frames, not floats: 5 s of stereo at 8000 are 40000 frames in 80000 floats.
    std::vector<float> frames;
    for (float v : mono)
        for (int ch = 0; ch < c.channels; ++ch)
            frames.push_back(v);
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(mono.size()));
    sf_close(f);
    return path;
}

// A capture as the main window sets it up, over `driver`, collecting every buffer.
struct Collecting {
    explicit Collecting(WaveInDriver& driver) : in(driver)
    {
        SetUpAsTheMainWindowDoes(in);
        // The handler keeps `this`, so a Collecting object must stay where it was built and not be
        // copied or moved. `size` counts bytes: a full buffer of 8192 bytes becomes 4096 samples.
        // They are copied out, so the tests can compare them after the capture has gone on.
        in.OnBufferFilled = [this](char* b, qint32& size) {
            const auto* s = reinterpret_cast<const qint16*>(b);
            buffers.emplace_back(s, s + size / 2);
            // Runs after the buffer is stored, so a test's hook finds the current buffer as the
            // last element and can query the driver or the clock at the moment of processing.
            if (onBuffer)
                onBuffer();
            return true;
        };
    }
    std::vector<float> samples(size_t buffer) const
    {
        std::vector<float> x;
        // Dividing by 32768 undoes the scaling to 16 bits, so amplitudes compare directly with
        // those the tone was written with. The buffer index is not checked.
        for (qint16 v : buffers[buffer])
            x.push_back(static_cast<float>(v) / 32768.0f);
        return x;
    }
    TAudioIn in;
    std::vector<std::vector<qint16>> buffers;
    std::function<void()> onBuffer;
};

TEST(RecordingSource, AnyFormatBecomesMonoAt4000InWholeBuffers)
{
    // The rates cover a plain halving (8000), awkward ratios (44100 is 441:40 and 11025 is
    // 441:160) and no conversion at all (4000), mixed with several sample formats and both channel
    // counts.
    const std::vector<FileCase> cases{
        {"WAV float stereo 8000", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, "wav"},
        {"FLAC 16-bit mono 44100", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, "flac"},
        {"AIFF 24-bit mono 4000", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 4000, 1, "aiff"},
        {"WAV 8-bit stereo 11025", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 2, "wav"},
    };
    for (const FileCase& c : cases) {
        QTemporaryDir dir;
        const QString path = WriteToneFile(dir.path(), c, 5.0);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        QString error;
        auto file = RecordingFile::open(path, &error);
        ASSERT_TRUE(file) << c.name << ": " << error.toStdString();
        EXPECT_NEAR(file->seconds(), 5.0, 1e-3) << c.name;
        RecordingWaveInDriver driver(std::move(file), 0);
        Collecting capture(driver);
        bool finished = false;
        // Connected before Start, so that the end of a short recording played at full speed cannot
        // go unnoticed.
        QObject::connect(&driver, &RecordingWaveInDriver::recordingFinished, [&] { finished = true; });
        ASSERT_TRUE(capture.in.Start()) << c.name;
        ASSERT_TRUE(WaitFor([&] { return finished; }, 20000)) << c.name;
        // 20000 samples make four whole buffers; the rest is dropped.
        ASSERT_EQ(capture.buffers.size(), 4u) << c.name;
        // The third buffer lies well inside the recording, clear of the converter's start and end.
        // Its 4096 samples hold exactly 512 periods of 500 Hz and 1024 of 1000 Hz, so neither
        // reading leaks into the other.
        const std::vector<float> x = capture.samples(2);
        EXPECT_NEAR(ToneAmplitude(x, 500, 4000), 0.4, 0.01) << c.name;
        // At twice the tone's frequency, less than a fortieth of its amplitude may appear, which
        // would show distortion from a wrong scaling or channel mix.
        EXPECT_LT(ToneAmplitude(x, 1000, 4000), 0.01) << c.name;
    }
}

// Mono 16-bit WAV files are read as integers and scaled by the reader itself: every value must be
// the float the library's own reading gives, whatever pieces the file is read in.
TEST(RecordingSource, SixteenBitMonoFilesReadAsTheLibraryReadsThem)
{
    // First come all 65536 values a 16-bit sample can have, in order, then 5000 scattered ones,
    // 70536 in total. The remainder less 32768 stays within the range of a short, and the product
    // stays far below the limit of int.
    std::vector<short> samples;
    for (int v = -32768; v <= 32767; ++v)
        samples.push_back(static_cast<short>(v));
    for (int k = 0; k < 5000; ++k)
        samples.push_back(static_cast<short>((k * 7919 + 13) % 65536 - 32768));
    // The stereo and AIFF files hold the reader to the same floats where the file is not a mono
    // WAV.
    const std::vector<FileCase> cases{
        {"WAV 16-bit mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, "wav"},
        {"WAVEX 16-bit mono", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 8000, 1, "wav"},
        {"WAV 16-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 2, "wav"},
        {"AIFF 16-bit mono", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4000, 1, "aiff"},
    };
    for (const FileCase& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/values.") + QString::fromLatin1(c.suffix);
        SF_INFO info{};
        info.samplerate = c.rate;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* out = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        ASSERT_TRUE(out) << c.name;
        std::vector<short> frames;
        // The second channel is -1 - v and not -v, because -(-32768) does not fit in a short. Each
        // stereo frame then sums to -1, so its mixed value is -1/65536, half a 16-bit step, which
        // an integer average would lose.
        for (short v : samples)
            for (int ch = 0; ch < c.channels; ++ch)
                frames.push_back(static_cast<short>(ch == 0 ? v : -1 - v));
        ASSERT_EQ(sf_writef_short(out, frames.data(), static_cast<sf_count_t>(samples.size())),
                  static_cast<sf_count_t>(samples.size()));
        sf_close(out);

        // The library's floats, mixed as the reader mixes channels.
        SF_INFO readInfo{};
        SNDFILE* in = sf_open(QFile::encodeName(path).constData(), SFM_READ, &readInfo);
        ASSERT_TRUE(in) << c.name;
        std::vector<float> all(samples.size() * static_cast<size_t>(c.channels));
        ASSERT_EQ(sf_readf_float(in, all.data(), static_cast<sf_count_t>(samples.size())),
                  static_cast<sf_count_t>(samples.size()));
        sf_close(in);
        std::vector<float> want;
        for (size_t i = 0; i < samples.size(); ++i) {
            float sum = 0;
            for (int ch = 0; ch < c.channels; ++ch)
                sum += all[i * static_cast<size_t>(c.channels) + static_cast<size_t>(ch)];
            // Adding 0.0f changes no value but turns -0 into +0, as a sum begun at 0 does. The
            // comparison below works on bytes and would tell the two zeros apart.
            want.push_back(c.channels == 1 ? all[i] + 0.0f : sum / static_cast<float>(c.channels));
        }

        auto file = RecordingFile::open(path, nullptr);
        ASSERT_TRUE(file) << c.name;
        std::vector<float> got;
        // The sizes run from a single sample to more than what is left. The first four take 9200
        // samples, leaving 61336, so the fifth request of 65536 comes back short and ends the
        // loop.
        const qsizetype pieces[] = {1, 7, 8192, 1000, 65536};
        for (int k = 0; got.size() < samples.size() && k < 1000; ++k) {
            std::vector<float> piece(static_cast<size_t>(pieces[k % 5]));
            const qsizetype n = file->read(piece.data(), pieces[k % 5]);
            ASSERT_GE(n, 0) << c.name;
            got.insert(got.end(), piece.begin(), piece.begin() + n);
            // A count below the one asked for is taken as the end of the recording. The limit of
            // 1000 rounds keeps a faulty reader from holding the test up.
            if (n < pieces[k % 5])
                break;
        }
        // Checked first and fatally, since memcmp reads as many bytes from `want` as `got` holds.
        ASSERT_EQ(got.size(), want.size()) << c.name;
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << c.name;
        float tail[4];
        // At the end the answer is 0, distinct from the negative count that the loop above treats
        // as a failure.
        EXPECT_EQ(file->read(tail, 4), 0) << c.name << ": nothing after the end";
    }
}

TEST(RecordingSource, AMono4000RecordingPassesUnchangedAndMovesTheClock)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/ramp.wav");
    std::vector<qint16> ramp(14000); // three whole buffers and 1712 samples
    // The subtraction is unsigned and wraps for i below 7000; the cast to 16 bits then yields the
    // intended -7000 to -1. Every sample of the ramp differs from the others, so a lost, repeated
    // or shifted one shows in the comparison.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<qint16>(i - 7000);
    {
        SF_INFO info{};
        info.samplerate = 4000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        ASSERT_TRUE(f);
        sf_write_short(f, ramp.data(), static_cast<sf_count_t>(ramp.size()));
        sf_close(f);
    }
    for (double speed : {0.0, 40.0}) {
        auto clock = std::make_shared<SimulatedClock>();
        // EncodeDateTime counts in days, so the product is in milliseconds, and rounding removes
        // the small error of the day fraction.
        const qint64 start = std::llround(EncodeDateTime(2024, 3, 5, 7) * MillisecondsPerDay);
        clock->setMs(start);
        RecordingWaveInDriver driver(RecordingFile::open(path, nullptr), speed);
        // The driver reports the audio time since its start, and this callback alone moves the
        // simulated clock. That makes the time seen while processing depend on the samples
        // delivered and not on the speed of the run.
        driver.onAudioTime([&](qint64 ms) { clock->setMs(start + ms); });
        Collecting capture(driver);
        std::vector<qint64> clockAtBuffer;
        capture.onBuffer = [&] { clockAtBuffer.push_back(clock->nowMs() - start); };
        // Zero means not finished yet. The signal stores the buffer count plus 100, so 103 says
        // that all three buffers had been processed by then, and 102 would mean the signal
        // overtook the last one.
        size_t buffersWhenFinished = 0;
        QObject::connect(&driver, &RecordingWaveInDriver::recordingFinished,
                         [&] { buffersWhenFinished = capture.buffers.size() + 100; });
        ASSERT_TRUE(capture.in.Start());
        ASSERT_TRUE(WaitFor([&] { return buffersWhenFinished > 0; }, 20000)) << "speed " << speed;
        EXPECT_EQ(buffersWhenFinished, 103u) << "finished after the last buffer was processed";
        ASSERT_EQ(capture.buffers.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_TRUE(
                std::equal(capture.buffers[k].begin(), capture.buffers[k].end(), ramp.begin() + 4096 * k))
                << "buffer " << k << ", speed " << speed;
        // A buffer of 4096 samples lasts 1024 ms at 4000 a second. The first entry being 1024 and
        // not 0 shows that the clock is moved to a buffer's end before the buffer is handed over.
        EXPECT_EQ(clockAtBuffer, (std::vector<qint64>{1024, 2048, 3072})) << "speed " << speed;
        // The 1712 samples after the third buffer are not counted, as they were not delivered.
        EXPECT_EQ(driver.framesDelivered(), 3u * 4096u);
    }
}

// A look ahead sees the very samples the coming buffers will hold, through a rate conversion
// too, and nothing the recording does not hold or has delivered already.
TEST(RecordingSource, SamplesAheadAreThoseOfTheComingBuffers)
{
    QTemporaryDir dir;
    const QString path = WriteToneFile(
        dir.path(), {"WAV float stereo 8000", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, "wav"}, 5.0);
    ASSERT_FALSE(path.isEmpty());
    RecordingWaveInDriver driver(RecordingFile::open(path, nullptr), 0);
    Collecting capture(driver);
    std::vector<std::vector<qint16>> seenAhead; // seenAhead[k]: buffer k + 1, asked for while k is processed
    std::vector<bool> refused;
    capture.onBuffer = [&] {
        // While a buffer is being processed it already counts as delivered, so this is the first
        // frame of the next one: 4096 during buffer 0. A refused request is recorded as an empty
        // vector.
        const quint64 at = driver.framesDelivered();
        std::vector<qint16> next(4096);
        seenAhead.push_back(driver.samplesAhead(at, 4096, next.data()) ? next : std::vector<qint16>{});
        std::vector<qint16> two(2 * 4096);
        // Starts at the first frame of the buffer now being processed, which is behind the
        // position the driver can still look ahead from.
        refused.push_back(!driver.samplesAhead(at - 4096, 4096, two.data()));
    };
    bool finished = false;
    QObject::connect(&driver, &RecordingWaveInDriver::recordingFinished, [&] { finished = true; });
    ASSERT_TRUE(capture.in.Start());
    ASSERT_TRUE(WaitFor([&] { return finished; }, 20000));
    ASSERT_EQ(capture.buffers.size(), 4u);
    for (size_t k = 0; k + 1 < 4; ++k)
        EXPECT_EQ(seenAhead[k], capture.buffers[k + 1]) << "buffer " << k + 1;
    // During the last buffer the request covers frames 16384 to 20479, but 5 s at 4000 hold just
    // 20000. The driver must refuse it whole and not hand over a partly filled block.
    EXPECT_TRUE(seenAhead[3].empty()) << "the part after the last whole buffer never comes";
    EXPECT_EQ(refused, std::vector<bool>(4, true)) << "delivered samples are not asked for again";
}

// The conversion to 16 bits every buffer and every look ahead goes through gives what rounding
// by the processor's conversion to an integer and holding to the 16-bit range gives, for every
// tie and its neighbours, the ends of the range, what lies beyond them and a spread of all floats.
TEST(RecordingSource, SixteenBitSamplesAreRoundedAndHeldAsTheIntegerConversionDoes)
{
    // The reference rounds ties to even under the default rounding mode: 1.5 and 2.5 both become
    // 2. Then it clamps, so 1.0 scales to 32768 and is held at 32767. For NaN and values too large
    // for long, lrint has no defined result, so what is expected there is whatever the processor
    // running the test gives.
    const auto plain = [](float x) {
        return static_cast<qint16>(std::clamp(std::lrint(x * 32768.0f), -32768L, 32767L));
    };
    std::vector<float> xs{0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::denorm_min(),
                          0x1p48f,
                          -0x1p48f};
    // Four floats on each side of every edge are tried, since a wrong comparison at a limit can go
    // unseen at the limit itself.
    for (float edge : {0x1p48f, -0x1p48f, 1.0f, -1.0f}) { // 2^48 is 2^63 once scaled
        float up = edge, down = edge;
        for (int i = 0; i < 4; ++i) {
            xs.push_back(up = std::nextafter(up, std::numeric_limits<float>::infinity()));
            xs.push_back(down = std::nextafter(down, -std::numeric_limits<float>::infinity()));
        }
    }
    // The range runs past both ends of the 16-bit range, so ties that must be clamped are
    // included: 32767.5 rounds to 32768 and is held at 32767. The tie values are exact in float,
    // and nextafter gives the closest float on either side.
    for (int k = -32770; k <= 32770; ++k) {
        const float tie = (static_cast<float>(k) + 0.5f) / 32768.0f;
        xs.insert(xs.end(), {tie, std::nextafter(tie, 2.0f), std::nextafter(tie, -2.0f)});
    }
    // The counter has 64 bits because a 32-bit one could never pass 0xffffffff and the loop would
    // not end. A step of 4099 takes about a million bit patterns, among them NaNs, denormals and
    // both signs.
    for (quint64 bits = 0; bits <= 0xffffffffu; bits += 4099) {
        float x;
        const auto b = static_cast<quint32>(bits);
        std::memcpy(&x, &b, sizeof x);
        xs.push_back(x);
    }
    // One at a time, and all of them at once, as a buffer is converted.
    std::vector<char> many(2 * xs.size());
    // The output is raw bytes, two per sample, which is why they are read back below by memcpy and
    // not through a cast pointer.
    StreamWaveInDriver::Samples16(xs.data(), many.data(), static_cast<qsizetype>(xs.size()));
    int wrong = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        qint16 inBuffer;
        std::memcpy(&inBuffer, many.data() + 2 * i, 2);
        const qint16 one = StreamWaveInDriver::Sample16(xs[i]);
        // The second half of the condition runs just for a mismatch, so `wrong` counts them all
        // while no more than five are printed.
        if ((one != plain(xs[i]) || inBuffer != plain(xs[i])) && ++wrong <= 5)
            ADD_FAILURE() << "sample " << xs[i] << ": " << one << " alone, " << inBuffer
                          << " in a buffer, not " << plain(xs[i]);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RecordingSource, UnreadableFilesGiveAOneLineReason)
{
    QTemporaryDir dir;
    const QString text = dir.path() + QStringLiteral("/notes.wav");
    WriteAll(text, "not a sound file\n");
    const QString fifo = dir.path() + QStringLiteral("/pipe.wav");
    // Opening a pipe for reading normally waits until someone writes to it. The reader therefore
    // has to recognise the kind of file first, or this case would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString empty = dir.path() + QStringLiteral("/empty.wav");
    {
        SF_INFO info{};
        info.samplerate = 4000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        // Closed straight after creation, which leaves a valid WAV header with no frames: the file
        // opens but has nothing to play.
        sf_close(sf_open(QFile::encodeName(empty).constData(), SFM_WRITE, &info));
    }
    const std::vector<std::pair<QString, QString>> cases{
        {dir.path() + QStringLiteral("/missing.wav"), QStringLiteral("no such file")},
        {dir.path(), QStringLiteral("it is a folder, not a file")},
        {fifo, QStringLiteral("it is a named pipe, not a file")},
        {text, QStringLiteral("cannot read recording")},
        {empty, QStringLiteral("holds no audio")},
    };
    for (const auto& [path, reason] : cases) {
        QString error;
        // The reason is looked for inside the message, so the message may also say more, such as
        // the path, as long as it stays on one line.
        EXPECT_FALSE(RecordingFile::open(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1Char('\n')));
    }
}

TEST(RecordingSource, StartTimes)
{
    const qint64 seven = std::llround(EncodeDateTime(2024, 3, 5, 7) * MillisecondsPerDay);
    // An offset is subtracted, so 08:30 at +01:30 is 07:00 UTC; a time without a zone is read as
    // UTC; fractions count in milliseconds. Text that is no date and a month of 13 give no value,
    // not a default.
    const std::vector<std::pair<QString, std::optional<qint64>>> cases{
        {QStringLiteral("2024-03-05T07:00:00Z"), seven},
        {QStringLiteral("2024-03-05T08:30:00+01:30"), seven},
        {QStringLiteral("2024-03-05T07:00:00"), seven},
        {QStringLiteral("2024-03-05T07:00:00.250Z"), seven + 250},
        {QStringLiteral("yesterday"), std::nullopt},
        {QStringLiteral("2024-13-05T07:00:00Z"), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseUtcStart(text), expected) << text.toStdString();

    // Without a start: the file's time less its duration.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/r.wav");
    // The content is no recording, so the start must come from the file's time and the duration
    // passed in alone: 08:00 less 3600 s is 07:00.
    WriteAll(path, "x");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc()),
                              QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(RecordingStartFromFileTime(path, 3600.0), seven);
}

TEST(SimulatedReceiver, TheSeedDecidesEverySampleHoweverTheStreamIsCut)
{
    SimulatedReceiver whole(7, 4000), pieces(7, 4000), other(8, 4000);
    std::vector<float> a(120000), b(120000), c(120000);
    whole.generate(a.data(), a.size());
    // The piece lengths run 1, 4, 13, 40, 121 and on, staying between 1 and 4099, so the loop
    // advances every time. `at` moves by the old step before the next is worked out, and the last
    // piece is cut to what remains. The results must be equal to the bit.
    for (size_t at = 0, step = 1; at < b.size(); at += step, step = step * 3 % 4099 + 1)
        pieces.generate(b.data() + at, std::min(step, b.size() - at));
    other.generate(c.data(), c.size());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(SimulatedReceiver, HoursHoldRealisticEchoesNear700Hz)
{
    SimulatedReceiver r(11, 4000);
    std::vector<float> start(4000);
    // One second is enough to fill the echo list, which also names echoes that are still to come.
    r.generate(start.data(), start.size());
    ASSERT_FALSE(r.echoes().empty());
    EXPECT_LE(r.echoes().front().start, 30.0) << "a demonstration shows its first echo soon";
    SimulatedReceiver fresh(11, 4000);
    // Reused for each hour, so after the loop it holds the last one, from 7200 s to 10800 s, and
    // the checks of the audio below rely on that.
    std::vector<float> hour(3600 * 4000);
    std::vector<SimulatedEcho> all;
    for (int h = 0; h < 3; ++h) {
        fresh.generate(hour.data(), hour.size());
        int count = 0;
        // Echoes are picked by start time, so one that the list carries over from, or into, a
        // neighbouring hour is counted once. They are copied into `all`, which the pointer to the
        // strongest echo later refers to.
        for (const SimulatedEcho& e : fresh.echoes())
            if (e.start >= 3600.0 * h && e.start < 3600.0 * (h + 1)) {
                ++count;
                all.push_back(e);
            }
        EXPECT_GE(count, 5) << "hour " << h;
        EXPECT_LE(count, 40) << "hour " << h;
    }
    int pings = 0, bursts = 0;
    for (const SimulatedEcho& e : all) {
        EXPECT_NEAR(e.frequency, 700.0, 20.0);
        if (e.overdense) {
            ++bursts;
            EXPECT_GE(e.duration, 3.0);
            EXPECT_LE(e.duration, 30.0);
        } else {
            ++pings;
            EXPECT_GE(e.duration, 0.1);
            EXPECT_LE(e.duration, 1.5);
        }
    }
    EXPECT_GT(pings, 0);
    EXPECT_GT(bursts, 0);

    // In the last hour's audio: the noise floor, the carrier, and the strongest echo standing
    // out at its frequency against the same stretch without it.
    EXPECT_NEAR(Rms(hour.data(), 4000 * 60), SimulatedReceiver::NoiseRms, 0.4 * SimulatedReceiver::NoiseRms);
    // Ten seconds are measured because a steady carrier adds up over a long stretch while the
    // noise largely averages out.
    EXPECT_GT(ToneAmplitude(hour.data(), 40000, SimulatedReceiver::CarrierHz, 4000),
              0.3 * SimulatedReceiver::NoiseRms);
    const SimulatedEcho* strongest = nullptr;
    for (const SimulatedEcho& e : all)
        if (e.start >= 7200 && e.start + 2 < 10800 && (!strongest || e.amplitude > strongest->amplitude))
            strongest = &e;
    ASSERT_TRUE(strongest);
    const auto at = static_cast<size_t>((strongest->start - 7200) * 4000);
    const size_t n = 400; // the first 0.1 s of the echo
    const double during = ToneAmplitude(hour.data() + at, n, strongest->frequency, 4000);
    // The comparison stretch lies 10 s earlier, or 10 s later when the echo starts within the
    // hour's first 10 s, where the unsigned subtraction would wrap. An echo at 7205 s gives at =
    // 20000 and quiet = 60000.
    const size_t quiet = at >= 40000 ? at - 40000 : at + 40000;
    const double before = ToneAmplitude(hour.data() + quiet, n, strongest->frequency, 4000);
    EXPECT_GT(during, 3 * before) << "echo at " << strongest->start << " s, " << strongest->frequency
                                  << " Hz";
}

TEST(SimulatedReceiver, TheEchoRateFollowsTheHourOfTheDay)
{
    EXPECT_DOUBLE_EQ(SimulatedReceiver::MeanEchoesPerHour(6.0), 40.0);
    EXPECT_DOUBLE_EQ(SimulatedReceiver::MeanEchoesPerHour(18.0), 5.0);
    EXPECT_DOUBLE_EQ(SimulatedReceiver::MeanEchoesPerHour(0.0), SimulatedReceiver::MeanEchoesPerHour(12.0));
    // The first hour is scheduled with the first sample; its count keeps near that hour's mean.
    for (double startHour : {0.0, 5.5, 11.0, 17.5, 23.0})
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            SimulatedReceiver r(seed, 4000, startHour);
            float first = 0;
            r.generate(&first, 1);
            // The mean is taken at the middle of the hour. Starting at 5.5 it is the peak of 40,
            // allowing 30 to 40 echoes; starting at 17.5 it is the low of 5, allowing 5 to 7. The
            // outer limits of 5 and 40 hold whatever the mean is.
            const double mean = SimulatedReceiver::MeanEchoesPerHour(startHour + 0.5);
            const auto n = static_cast<double>(r.echoes().size());
            EXPECT_GE(n, std::max(5.0, std::floor(0.75 * mean))) << startHour << " h, seed " << seed;
            EXPECT_LE(n, std::min(40.0, std::ceil(1.25 * mean))) << startHour << " h, seed " << seed;
        }
}

TEST(SimulatedReceiver, AsADriverItDeliversTheSeedsSamples)
{
    SimulatedReceiverWaveInDriver driver(5, 0, 0); // as fast as buffers come back, from midnight
    Collecting capture(driver);
    ASSERT_TRUE(capture.in.Start());
    // The receiver is stopped by the test once enough has arrived. More than six buffers may have
    // come in by then, and the rest are ignored.
    ASSERT_TRUE(WaitFor([&] { return capture.buffers.size() >= 6; }, 20000));
    capture.in.StopAtOnce();
    // A second receiver with the same seed gives the reference in a single run of 24576 samples,
    // so the driver may cut the stream as it likes. Its default start hour has to match the
    // driver's midnight, or the echoes would differ.
    SimulatedReceiver same(5, 4000);
    std::vector<float> expected(6 * 4096);
    same.generate(expected.data(), expected.size());
    for (size_t k = 0; k < 6; ++k)
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(capture.buffers[k][i],
                      static_cast<qint16>(
                          std::clamp(std::lrint(expected[k * 4096 + i] * 32768.0f), -32768L, 32767L)))
                << "buffer " << k << ", sample " << i;
}

} // namespace
