#include "audio/CaptureGap.h"

#include <gtest/gtest.h>

namespace {

struct Arrival {
    qint64 ms;
    double gapSeconds; // 0: no gap ends here
    bool forgetBefore = false;
};

TEST(CaptureGap, AGapIsToldOnceByTheBufferThatEndsIt)
{
    const Arrival arrivals[] = {
        {0, 0},                                 // the first buffer ends no gap
        {1024, 0},        {2048, 0}, {5048, 0}, // 3.000 s: a late buffer, not yet a gap
        {9000, 3.952},                          // the sound server was away
        {10024, 0},                             // and the gap is told once
        {60000, 0, true},                       // "Stop", then "Start" much later
        {61024, 0},
    };
    CaptureGap gap;
    for (const Arrival& a : arrivals) {
        if (a.forgetBefore)
            gap.Forget();
        const std::optional<double> told = gap.Arrived(a.ms);
        EXPECT_EQ(told.has_value(), a.gapSeconds > 0) << a.ms;
        if (told && a.gapSeconds > 0) {
            EXPECT_DOUBLE_EQ(*told, a.gapSeconds) << a.ms;
        }
    }
}

} // namespace
