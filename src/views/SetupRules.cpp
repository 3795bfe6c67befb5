/*
 * Turns measured, typed and stored numbers into values the set-up can use; an edge or band that
 * fails its check gives way to the current or default one.
 */
#include "views/SetupRules.h"

#include "base/Numbers.h"

ColourRange ColourRangeAt(double averagePower, qint32 span)
{
    const auto level = static_cast<qint32>(rnd(averagePower));
    return {level, level + span};
}

qint32 RestoredSpan(qint32 storedSpan)
{
    return storedSpan == 15 || storedSpan == 30 ? storedSpan : 20;
}

EdgeDecision DecideLowerEdge(qint32 typed, qint32 upperShown, qint32 current)
{
    qint32 v = typed < 0 ? current : typed;
    if (v > upperShown)
        v = current;
    // Equal edges are shown but not saved: 800 typed against an upper edge of 800 gives {800,
    // false}, while 900 falls back to `current`.
    return {v, v < upperShown};
}

EdgeDecision DecideUpperEdge(qint32 typed, qint32 lowerShown, qint32 current, qint32 maximum)
{
    qint32 v = typed > maximum ? current : typed;
    if (v < lowerShown)
        v = current;
    return {v, v > lowerShown};
}

BandToAnalyse BandFromSettings(qint32 storedStart, qint32 storedStop)
{
    if (storedStart >= LowestBandEdge && storedStop <= HighestBandEdge && storedStart < storedStop)
        return {storedStart, storedStop, false};
    // The default band, 600 to 800, comes from the struct's initialisers.
    BandToAnalyse fallback;
    fallback.replaced = true;
    return fallback;
}
