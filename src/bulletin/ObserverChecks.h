#pragma once
// The checks of the observer form's entries, without the form: what makes each entry acceptable,
// and how an over-long text is cut back.
//
// The rules its callers rely on:
// - EntryValid judges a text exactly as it stands (an over-long text is not valid; the form cuts
//   it with CutToLimit and judges the cut text again);
// - only text entries are ever cut; numbers keep what was typed and fail when too long;
// - decimal numbers take "." only; whole numbers are read from their leading sign and digits.

#include <QString>

enum class ObserverEntry {
    Name,
    FirstName,
    Country,
    City,
    LongDeg,
    LongMin,
    LongSec,
    LatDeg,
    LatMin,
    LatSec,
    LongDeci,
    LatDeci,
    Frequency,
    Antenna,
    Azimuth,
    Elevation,
    Preamplifier,
    Receiver,
    ObservingMethod,
    Computer,
    Email,
};

// True when the text passes its entry's rule.
bool EntryValid(ObserverEntry entry, const QString& text);

// A text entry longer than its limit cut to its first characters; any other text unchanged.
QString CutToLimit(ObserverEntry entry, const QString& text);

// The value of a whole number as the form reads it: leading blanks skipped, an optional sign,
// then the digits up to the first other character; 0 when there are none ("7x" is 7, "" is 0).
long long LeadingWholeNumber(const QString& text);

// The hemisphere pairs: exactly one of the two boxes must be ticked.
inline bool HemispherePairValid(bool first, bool second)
{
    return first != second;
}
