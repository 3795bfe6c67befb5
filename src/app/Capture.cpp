// The main window's capture: four buffers of a quarter of the size unit, 16-bit mono at the
// fixed capture rate, on the device of the settings.
#include "app/Unit1.h"

#include <stdexcept>

void TForm1::CreateAudioIn1()
{
    if (!env.waveIn)
        throw std::runtime_error("No wave input driver is configured.");
    AudioIn1 = std::make_unique<TAudioIn>(*env.waveIn);
    AudioIn1->setNumBuffers(4);
    AudioIn1->setBufferSize(AudioInBufferSize / 4);
    // A negative number from a hand-edited settings file must not become the mapper's number,
    // as it would as an unsigned value: the open fails with the driver's text instead.
    AudioIn1->setWaveDevice(WD >= 0 ? static_cast<quint32>(WD) : WaveIn::NoSuchDevice);
    AudioIn1->setFrameRate(FR);
    AudioIn1->setStereo(false);
    AudioIn1->setQuantization(16);
    AudioIn1->OnBufferFilled = [this](char* Buffer, qint32& Size) {
        return AudioIn1BufferFilled(Buffer, Size);
    };
    loopPeriod.ResetCounter();
}
