// The set-up controls' rules without the window: the colour range on the noise, the span a start
// restores, and which typed band edge a save accepts.
#include "views/SetupRules.h"

#include <gtest/gtest.h>

namespace {

TEST(SetupRules, TheColourRangeStartsAtTheNoiseRoundedHalvesToEven)
{
    struct Case {
        double noise;
        // Both 62.5 and 63.5 are ties, going to the even 62 and 64, while -87.5 goes to -88. The
        // maximum is the rounded minimum plus the span, as in -88 + 30 = -58, so the width stays
        // exact.
        qint32 span, min, max;
    } cases[] = {{62.5, 20, 62, 82}, {63.5, 20, 64, 84}, {62.49, 15, 62, 77}, {-87.5, 30, -88, -58}};
    for (const Case& c : cases) {
        const ColourRange r = ColourRangeAt(c.noise, c.span);
        EXPECT_EQ(r.min, c.min) << c.noise;
        EXPECT_EQ(r.max, c.max) << c.noise;
    }
}

TEST(SetupRules, AStartRestores15And30AndAnythingElseAs20)
{
    // The stored 10, 0 and -15 stand for values that are not offered; the sign counts, so -15 is
    // not taken as 15.
    for (auto [stored, restored] : {std::pair{15, 15}, {30, 30}, {20, 20}, {10, 20}, {0, 20}, {-15, 20}})
        EXPECT_EQ(RestoredSpan(stored), restored) << stored;
}

TEST(SetupRules, ATypedBandEdgeIsSavedOnlyWhereTheBandStaysABand)
{
    // A typed edge on the wrong side of the other edge, or out of range, is replaced by the third
    // argument, and that value is saved: 900 over an upper edge of 800 gives 600. An edge equal to
    // the other one stays on show but is not saved, since the band would have no width.
    struct Case {
        const char* what;
        EdgeDecision got;
        qint32 shown;
        bool save;
    } cases[] = {
        {"lower edge inside the band", DecideLowerEdge(650, 800, 600), 650, true},
        {"lower edge above the upper one", DecideLowerEdge(900, 800, 600), 600, true},
        {"negative lower edge", DecideLowerEdge(-5, 800, 600), 600, true},
        {"lower edge equal to the upper one", DecideLowerEdge(800, 800, 600), 800, false},
        {"upper edge inside the range", DecideUpperEdge(750, 600, 800, 2000), 750, true},
        {"upper edge above the maximum", DecideUpperEdge(2500, 600, 800, 2000), 800, true},
        {"upper edge below the lower one", DecideUpperEdge(500, 600, 800, 2000), 800, true},
        {"upper edge equal to the lower one", DecideUpperEdge(600, 600, 800, 2000), 600, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.shown, c.shown) << c.what;
        EXPECT_EQ(c.got.save, c.save) << c.what;
    }
}

} // namespace
