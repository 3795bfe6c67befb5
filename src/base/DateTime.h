#pragma once
// Date-time values as the program stores them: a double counting days since 1899-12-30, the
// fraction being the time of day (proleptic Gregorian calendar, always UTC). Values before the
// origin count continuously downwards: -0.75 is 1899-12-29 06:00.
//
// The texts use "yyyy-mm-dd HH:mm:ss", with the time and its blank left out at exactly midnight;
// nothing here depends on the machine's locale or time zone.

#include <QString>

using TDateTime = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool operator==(const DateTimeParts&) const = default;
};

constexpr double MillisecondsPerDay = 86400000.0;

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
TDateTime EncodeDateTime(const DateTimeParts& parts);
// Decoded to the nearest millisecond, so a value that was encoded comes back as it went in.
DateTimeParts DecodeDateTime(TDateTime value);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Midnight of the value's day.
TDateTime DateOf(TDateTime value);

// "yyyy-mm-dd HH:mm:ss", or "yyyy-mm-dd" at exactly 00:00:00.000.
QString DateTimeToText(TDateTime value);
// Parses both forms of DateTimeToText; false (and `value` untouched) for anything else.
bool TextToDateTime(const QString& text, TDateTime& value);

// "yyyymmdd_hhmmss" cut by character positions from a "yyyy-mm-dd hh:mm:ss" text, the stamp of
// picture names; a text at midnight (the date alone) gives "yyyymmdd_".
QString FileStampOf(const QString& dateTimeText);

// A small formatter with the pattern letters the program uses: yyyy (three or more y give the
// four-digit year), yy, mm/m (month, or minutes right after an hour field), dd/d, hh/h, nn/n,
// ss/s, zzz; every other character is copied as it stands.
QString FormatDateTime(const QString& pattern, TDateTime value);

// Number of whole days from the origin to the day of (year, month, day); may be negative.
long long DaysFromCivil(int year, int month, int day);
