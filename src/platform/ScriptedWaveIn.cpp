/*
 * Passes samples from a test into the buffers queued in StreamWaveInDriver, and makes chosen calls
 * fail on request. A failure code is set beforehand and used up by the next matching call; the
 * counters include calls that fail.
 */
#include "platform/ScriptedWaveIn.h"

using namespace WaveIn;

ScriptedWaveInDriver::ScriptedWaveInDriver(QStringList devices, QObject* parent)
    : StreamWaveInDriver(parent), devices_(std::move(devices))
{
}

namespace {
// Takes a one-shot failure, if one is set.
int take(std::optional<int>& failure)
{
    if (!failure)
        return NoError;
    const int code = *failure;
    failure.reset();
    return code;
}
} // namespace

int ScriptedWaveInDriver::openDevice(quint32 device, const WaveFormat&)
{
    ++opens;
    lastDevice = device;
    // Taken before the device checks, so a scripted code wins even over an empty device list.
    if (const int rc = take(failNextOpen))
        return rc;
    if (devices_.isEmpty())
        return NoDriver;
    // With two devices, 0 and 1 pass and 2 is refused; WAVE_MAPPER needs only a list that is not
    // empty.
    if (device != WAVE_MAPPER && device >= static_cast<quint32>(devices_.size()))
        return BadDeviceId;
    return NoError;
}

int ScriptedWaveInDriver::startDevice()
{
    ++starts;
    return take(failNextStart);
}

int ScriptedWaveInDriver::prepareHeader(quint32 handle, WaveHeader* header)
{
    // While the driver is closed the scripted failure stays set for a later call.
    if (isOpen())
        if (const int rc = take(failNextPrepare))
            return rc;
    return StreamWaveInDriver::prepareHeader(handle, header);
}

int ScriptedWaveInDriver::addBuffer(quint32 handle, WaveHeader* header)
{
    if (isOpen())
        if (const int rc = take(failNextAddBuffer))
            return rc;
    return StreamWaveInDriver::addBuffer(handle, header);
}

int ScriptedWaveInDriver::reset(quint32 handle)
{
    ++resets;
    return StreamWaveInDriver::reset(handle);
}

qsizetype ScriptedWaveInDriver::feed(const std::vector<qint16>& samples)
{
    std::vector<float> x(samples.size());
    // Full scale becomes -1.0 and 16384 becomes 0.5, both exact in float.
    for (size_t i = 0; i < samples.size(); ++i)
        x[i] = static_cast<float>(samples[i]) / 32768.0f;
    return writeFrames(x.data(), static_cast<qsizetype>(x.size()));
}

qsizetype ScriptedWaveInDriver::feedConstant(qint16 value)
{
    // Counts what the head buffer still lacks, so a partly filled one is just completed.
    const qsizetype frames = headFramesLeft();
    return feed(std::vector<qint16>(static_cast<size_t>(frames), value));
}
