/*
 * Builds a station on simulated parts and feeds it synthetic buffers, each of which moves the
 * simulated clock on. Noise and echoes draw on the same generator and phase, so the samples depend
 * on the order of calls.
 */
#include "StationFixture.h"

StationFixture::StationFixture(TDateTime start)
    : clock(std::make_shared<SimulatedClock>(start)), driver(std::make_shared<ScriptedWaveInDriver>())
{
    env.rootDir = dir.path();
    env.clock = clock;
    env.waveIn = driver;
    env.headless = true;
    env.credentialService = QStringLiteral("Pelorus test");
}

StationFixture::~StationFixture()
{
    // The station refers to *views and publishes to seen, so it goes before both.
    station.reset();
    views.reset();
}

Station& StationFixture::create()
{
    views = std::make_unique<HeadlessViews>();
    station = std::make_unique<Station>(env, *views);
    // Subscribed before FormCreate() so that records published during start-up are kept too.
    station->Subscribe(&seen);
    station->FormCreate();
    DeliverPosted();
    return *station;
}

bool StationFixture::deliverBuffer(const std::vector<qint16>& samples)
{
    return DeliverBuffer(*driver, *clock, samples);
}

bool StationFixture::noise(int buffers)
{
    for (int i = 0; i < buffers; ++i)
        if (!deliverBuffer(Buffer700(gen_, noise_, phase_, false)))
            return false;
    return true;
}

bool StationFixture::echo(int burst)
{
    if (!noise(2))
        return false;
    for (int i = 0; i < burst; ++i)
        if (!deliverBuffer(Buffer700(gen_, noise_, phase_, true)))
            return false;
    // With the default burst of 3, an echo takes 2 + 3 + 6 = 11 buffers.
    return noise(6);
}

bool StationFixture::noiseUntil(TDateTime t)
{
    // Bounded: a day of buffers at most.
    for (int i = 0; i < 90000 && clock->now() < t; ++i)
        if (!noise(1))
            return false;
    return clock->now() >= t;
}
