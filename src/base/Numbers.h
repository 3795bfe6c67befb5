#pragma once
// Number helpers shared by every part of the program. Every rounding rounds halves to the even
// neighbour, and every number written as text uses "." whatever the machine's locale.

#include <QString>
#include <cmath>

// Nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, -0.5 -> 0, -1.5 -> -2).
inline long long rnd(double x)
{
    return static_cast<long long>(std::nearbyint(x));
}
inline long long rnd(long double x)
{
    return static_cast<long long>(std::nearbyintl(x));
}

// The value rounded to `decimals` decimals, right-aligned with blanks in a field of `width`
// characters; a longer text is never cut.
QString FixedText(double value, int width, int decimals);

// An integer right-aligned with blanks in a field of `width` characters, never cut.
QString IntText(long long value, int width);

// Decimal text with a leading "0" when it has one digit ("01" to "31", "00" to "23").
QString TwoDigits(int value);

// Parses a real number written with "." (surrounding blanks allowed); false for anything else.
bool TextToDouble(const QString& text, double& value);

// Settings switches are stored as these strings; only the exact text "True" is on.
inline const QString SwitchOn = QStringLiteral("True");
inline const QString SwitchOff = QStringLiteral("False");
inline bool IsOn(const QString& sw)
{
    return sw == SwitchOn;
}
inline QString SwitchText(bool on)
{
    return on ? SwitchOn : SwitchOff;
}
