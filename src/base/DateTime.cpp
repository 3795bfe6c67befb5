/*
 * Converts between day-count values, calendar fields and texts. Encoding turns the date into a
 * whole day number and adds the time as a fraction; DecodeDateTime reverses this through whole
 * milliseconds, and DateOf and both text writers start from its fields. The two calendar helpers
 * at the top count from 1970-01-01, so their callers shift by OriginDays1970. No state is kept
 * between calls.
 */
#include "base/DateTime.h"

#include <cmath>

namespace {

// Howard Hinnant's days-from-civil, shifted so that 1899-12-30 is day 0.
constexpr long long daysFromCivil1970(long long y, unsigned m, unsigned d)
{
    // Years run from March here, which puts the leap day last; January and February belong to the
    // year before.
    y -= m <= 2;
    // Rounds down for negative years too, so yoe stays within 0 to 399. An era is 400 years, or
    // 146097 days.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Five months from March take 153 days. December 30 gives (153 * 9 + 2) / 5 + 29 = 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays1970(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing: the era's last day, 146096, becomes 145999 and
    // gives year 399, where a plain division by 365 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March-based year: January and February belong to the next calendar year.
    year = static_cast<int>(y + (month <= 2));
}

// Works out to -25569, so subtracting it puts 1970-01-01 at day 25569.
constexpr long long OriginDays1970 = daysFromCivil1970(1899, 12, 30);

QString pad(long long value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

long long DaysFromCivil(int year, int month, int day)
{
    return daysFromCivil1970(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - OriginDays1970;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the table index in range; 0 days also makes any day of such a month too large.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    // Fields are not range-checked but carry over: hour 24 gives the next day's midnight.
    const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
    return static_cast<double>(DaysFromCivil(year, month, day)) + ms / MillisecondsPerDay;
}

TDateTime EncodeDateTime(const DateTimeParts& p)
{
    return EncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond);
}

DateTimeParts DecodeDateTime(TDateTime value)
{
    // Rounding comes before the split, so 23:59:59.9996 becomes the next midnight instead of a
    // second 60.
    const long long totalMs = std::llround(value * MillisecondsPerDay);
    long long days = totalMs / 86400000LL;
    long long msOfDay = totalMs % 86400000LL;
    // Division truncates toward zero, so times before the origin need a borrowed day: -0.75 is
    // -64800000 ms, which becomes day -1 with 21600000 ms, 06:00.
    if (msOfDay < 0) {
        msOfDay += 86400000LL;
        days -= 1;
    }
    DateTimeParts p;
    civilFromDays1970(days + OriginDays1970, p.year, p.month, p.day);
    p.millisecond = static_cast<int>(msOfDay % 1000);
    p.second = static_cast<int>(msOfDay / 1000 % 60);
    p.minute = static_cast<int>(msOfDay / 60000 % 60);
    p.hour = static_cast<int>(msOfDay / 3600000);
    return p;
}

TDateTime DateOf(TDateTime value)
{
    // Decoding first gives the right day for negative values, where cutting off the fraction would
    // turn -0.75 into day 0.
    const DateTimeParts p = DecodeDateTime(value);
    return EncodeDateTime(p.year, p.month, p.day);
}

QString DateTimeToText(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    QString text = pad(p.year, 4) + QLatin1Char('-') + pad(p.month, 2) + QLatin1Char('-') + pad(p.day, 2);
    // Milliseconds are not printed but still count: half a second past midnight is written with
    // 00:00:00.
    if (p.hour || p.minute || p.second || p.millisecond)
        text += QLatin1Char(' ') + pad(p.hour, 2) + QLatin1Char(':') + pad(p.minute, 2) + QLatin1Char(':') +
                pad(p.second, 2);
    return text;
}

bool TextToDateTime(const QString& input, TDateTime& value)
{
    const QString text = input.trimmed();
    auto number = [&](int from, int len, int lo, int hi, int& out) {
        bool ok = false;
        const QString part = text.mid(from, len);
        if (part.size() != len)
            return false;
        // toInt alone would accept a sign or blanks, such as "+5".
        for (QChar c : part)
            if (!c.isDigit())
                return false;
        out = part.toInt(&ok);
        return ok && out >= lo && out <= hi;
    };
    int y, m, d, hh = 0, mm = 0, ss = 0;
    // The length is settled first, so the fixed positions read below exist.
    if (text.size() != 10 && text.size() != 19)
        return false;
    if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    if (!number(0, 4, 0, 9999, y) || !number(5, 2, 1, 12, m) || !number(8, 2, 1, 31, d))
        return false;
    // The range check let 31 through for every month; this refuses April 31 and February 29
    // outside leap years.
    if (d > DaysInMonth(y, m))
        return false;
    if (text.size() == 19) {
        if (text[10] != QLatin1Char(' ') || text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
            return false;
        if (!number(11, 2, 0, 23, hh) || !number(14, 2, 0, 59, mm) || !number(17, 2, 0, 59, ss))
            return false;
    }
    value = EncodeDateTime(y, m, d, hh, mm, ss);
    return true;
}

QString FormatDateTime(const QString& pattern, TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    QString out;
    // Decides what "mm" means: set by an hour field, kept across separators, cleared by any other
    // field.
    bool lastWasHour = false;
    for (int i = 0; i < pattern.size();) {
        // Letter case is ignored, so "HH" and "hh" are the same field.
        const QChar c = pattern[i].toLower();
        int run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == c)
            ++run;
        switch (c.unicode()) {
        case 'y':
            out += run >= 3 ? pad(p.year, 4) : pad(p.year % 100, 2);
            lastWasHour = false;
            break;
        case 'm':
            if (lastWasHour)
                out += run >= 2 ? pad(p.minute, 2) : QString::number(p.minute);
            else
                out += run >= 2 ? pad(p.month, 2) : QString::number(p.month);
            // The claim is used up: in "hh:mm mm" the second "mm" is the month.
            lastWasHour = false;
            break;
        case 'd':
            out += run >= 2 ? pad(p.day, 2) : QString::number(p.day);
            lastWasHour = false;
            break;
        case 'h':
            out += run >= 2 ? pad(p.hour, 2) : QString::number(p.hour);
            lastWasHour = true;
            break;
        case 'n':
            out += run >= 2 ? pad(p.minute, 2) : QString::number(p.minute);
            lastWasHour = false;
            break;
        case 's':
            out += run >= 2 ? pad(p.second, 2) : QString::number(p.second);
            lastWasHour = false;
            break;
        case 'z':
            out += run >= 3 ? pad(p.millisecond, 3) : QString::number(p.millisecond);
            lastWasHour = false;
            break;
        default:
            // Separators keep an hour field's claim on a following "mm".
            out += pattern.mid(i, run);
            i += run;
            continue;
        }
        i += run;
    }
    return out;
}

QString FileStampOf(const QString& s)
{
    // mid past the end yields an empty string, so a date alone needs no special case.
    return s.mid(0, 4) + s.mid(5, 2) + s.mid(8, 2) + QLatin1Char('_') + s.mid(11, 2) + s.mid(14, 2) +
           s.mid(17, 2);
}
