/*
 * Splits a time into the period's numbers and texts, all through SetPeriodFields, so that the two
 * change together.
 */
#include "recording/UtcPeriod.h"

#include "base/Numbers.h"

void UtcPeriod::Start(TDateTime t)
{
    // The running pass's time and the turn marks stay as they were.
    startDateTime_ = t;
    SetPeriodFields(t);
}

void UtcPeriod::SetPeriodFields(TDateTime t)
{
    const DateTimeParts p = DecodeDateTime(t);
    year_ = static_cast<quint16>(p.year);
    month_ = static_cast<quint16>(p.month);
    day_ = static_cast<quint16>(p.day);
    hour_ = static_cast<quint16>(p.hour);
    yearStr_ = QString::number(year_);
    monthStr_ = TwoDigits(month_);
    dayStr_ = TwoDigits(day_);
    hourStr_ = TwoDigits(hour_);
}

void UtcPeriod::TakeDateOf(TDateTime t)
{
    // SetPeriodFields overwrites the hour too, so its number and text are both put back: hour 23
    // stays 23 when `t` is 00:10 the next day.
    const quint16 hour = hour_;
    const QString hourStr = hourStr_;
    SetPeriodFields(t);
    hour_ = hour;
    hourStr_ = hourStr;
}

QString UtcPeriod::DayTitle() const
{
    return yearStr_ + QLatin1Char('-') + monthStr_ + QLatin1Char('-') + dayStr_;
}
