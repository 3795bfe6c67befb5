/*
 * Judges the texts of the observer form by a table of rules, one for each entry. ruleOf gives an
 * entry's kind and limits; EntryValid applies them, and CutToLimit uses the same length limit, so
 * a cut text is never too long for its own check. Nothing is kept between calls.
 */
#include "bulletin/ObserverChecks.h"

#include "base/Numbers.h"

#include <limits>

namespace {

enum class Kind { Text, Email, Decimal, Whole };

struct Rule {
    Kind kind;
    int maxChars; // texts: the limit they are cut to; whole numbers: digits after a sign
    double min, max;
};

// Stands for "no lower limit", so a frequency of -5 passes the range check. The upper limits are
// inclusive.
constexpr double NoMin = -std::numeric_limits<double>::infinity();

Rule ruleOf(ObserverEntry entry)
{
    switch (entry) {
    case ObserverEntry::Name:
        return {Kind::Text, 15, 0, 0};
    case ObserverEntry::FirstName:
        return {Kind::Text, 11, 0, 0};
    case ObserverEntry::Country:
    case ObserverEntry::City:
    case ObserverEntry::Antenna:
    case ObserverEntry::Preamplifier:
    case ObserverEntry::ObservingMethod:
    case ObserverEntry::Computer:
        return {Kind::Text, 24, 0, 0};
    case ObserverEntry::Receiver:
        return {Kind::Text, 12, 0, 0};
    case ObserverEntry::Email:
        return {Kind::Email, 50, 0, 0};
    // The hints say "Min. 0" and "< 500", but only the upper limits are rules.
    case ObserverEntry::Frequency:
        return {Kind::Decimal, 0, NoMin, 500};
    case ObserverEntry::Azimuth:
        return {Kind::Decimal, 0, NoMin, 360};
    case ObserverEntry::Elevation:
        return {Kind::Decimal, 0, NoMin, 90};
    case ObserverEntry::LongDeci:
        return {Kind::Decimal, 0, -180, 180};
    case ObserverEntry::LatDeci:
        return {Kind::Decimal, 0, -90, 90};
    case ObserverEntry::LongDeg:
        return {Kind::Whole, 3, -180, 180};
    case ObserverEntry::LatDeg:
        return {Kind::Whole, 3, -90, 90};
    case ObserverEntry::LongMin:
    case ObserverEntry::LongSec:
    case ObserverEntry::LatMin:
        return {Kind::Whole, 2, 0, 59};
    case ObserverEntry::LatSec:
        // The bulletin's form has always let three characters through here.
        return {Kind::Whole, 3, 0, 59};
    }
    // Reached only by a value outside the enumeration. With a limit of 0 characters no text can
    // pass.
    return {Kind::Text, 0, 0, 0};
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// "3 digits maximum": a leading sign is not one of them, so "-180" fits three.
qsizetype digitCount(const QString& text)
{
    // Everything after the sign counts, digit or not: "7x" has length 2, and a leading blank uses
    // up a place.
    return !text.isEmpty() && isSign(text.front()) ? text.size() - 1 : text.size();
}

} // namespace

long long LeadingWholeNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && isSign(text[i]))
        negative = text[i++] == QLatin1Char('-');
    // Below this ceiling, value * 10 + 9 still fits in 64 bits. Once it is reached, further digits
    // are passed over and the value stays where it is.
    constexpr long long ceiling = std::numeric_limits<long long>::max() / 10 - 9;
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        if (value < ceiling) // a runaway number stays far outside every range instead of wrapping
            value = value * 10 + (text[i].unicode() - '0');
    return negative ? -value : value;
}

bool EntryValid(ObserverEntry entry, const QString& text)
{
    const Rule rule = ruleOf(entry);
    switch (rule.kind) {
    case Kind::Text:
        return !text.isEmpty() && text.size() <= rule.maxChars;
    case Kind::Email:
        return !text.isEmpty() && text.size() <= rule.maxChars && text.contains(QLatin1Char('.')) &&
               text.contains(QLatin1Char('@'));
    case Kind::Decimal: {
        double value = 0;
        // The range is looked at only after the text has been read as a number.
        return TextToDouble(text, value) && value >= rule.min && value <= rule.max;
    }
    case Kind::Whole: {
        // Length and value are separate conditions: "0059" has the value 59 but four digits, so it
        // fails as minutes. An empty text has no digits and the value 0, which every whole-number
        // range here contains.
        const long long value = LeadingWholeNumber(text);
        return digitCount(text) <= rule.maxChars && value >= rule.min && value <= rule.max;
    }
    }
    return false;
}

QString CutToLimit(ObserverEntry entry, const QString& text)
{
    const Rule rule = ruleOf(entry);
    // Decimal rules carry a limit of 0 characters, so without this test each decimal number would
    // be cut to nothing.
    const bool isText = rule.kind == Kind::Text || rule.kind == Kind::Email;
    return isText && text.size() > rule.maxChars ? text.left(rule.maxChars) : text;
}
