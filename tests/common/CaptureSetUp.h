#pragma once
// The capture as the main window sets it up, for the tests of the capture component.

#include "audio/AudioIO.h"

// The capture's format and ring as the main window sets them: 4 buffers of 8192 bytes, device 0,
// 4000 Hz, mono, 16 bits.
inline void SetUpAsTheMainWindowDoes(TAudioIn& in)
{
    in.setNumBuffers(4);
    in.setBufferSize(8192);
    in.setWaveDevice(0);
    in.setFrameRate(4000);
    in.setStereo(false);
    in.setQuantization(16);
}
