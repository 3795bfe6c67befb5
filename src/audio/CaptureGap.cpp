/*
 * Each arrival is measured against the one before and then replaces it, gap or not.
 */
#include "audio/CaptureGap.h"

std::optional<double> CaptureGap::Arrived(qint64 steadyMs)
{
    const std::optional<qint64> before = last_;
    last_ = steadyMs;
    if (!before || steadyMs - *before <= GapMs)
        return std::nullopt;
    return static_cast<double>(steadyMs - *before) / 1000.0;
}
