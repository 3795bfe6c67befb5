#pragma once
// Watches the arrival of capture buffers for gaps: a sound server that went away and came back,
// a device that stalled. A buffer comes every 1.024 s; one that comes after much longer ends a
// gap, whose length the observer should read in the log.
//
// The rule callers rely on: Arrived() is told every buffer, with a steady clock's milliseconds,
// and answers the length of the gap it ends, once per gap.

#include <QtGlobal>
#include <optional>

class CaptureGap {
public:
    // More than this between two buffers is a gap: a few buffers' worth, so that the jitter of
    // a busy machine or a sound server never counts.
    static constexpr qint64 GapMs = 3000;

    // The length of the gap, in seconds, when this buffer ends one.
    std::optional<double> Arrived(qint64 steadyMs);
    // Capture stopped on purpose ("Stop"): the pause until the next start is no gap.
    void Forget() { last_.reset(); }

private:
    std::optional<qint64> last_;
};
