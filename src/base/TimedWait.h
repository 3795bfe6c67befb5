#pragma once
// A wait on a 32-bit millisecond tick count that wraps every 49.7 days: the elapsed time is
// taken modulo 2^32, so a wrap during the wait neither ends it early nor makes it endless.

#include <QtGlobal>

template <typename Tick, typename Sleep> void WaitOnTicks(quint32 milliseconds, Tick tickCount, Sleep sleepMs)
{
    const quint32 t0 = tickCount();
    for (;;) {
        const quint32 elapsed = tickCount() - t0; // unsigned: modulo 2^32
        if (elapsed >= milliseconds)
            return;
        sleepMs(milliseconds - elapsed);
    }
}

// The system's millisecond tick count, cut to 32 bits.
quint32 TickCount32();
