// The clock reading and the period being gathered.
#include "base/Numbers.h"
#include "app/Unit1.h"

TDateTime TForm1::GetUTCTime() const
{
    return clock().now();
}

void TForm1::SetPeriodFields(TDateTime t)
{
    const DateTimeParts p = DecodeDateTime(t);
    CurrentYear = static_cast<quint16>(p.year);
    CurrentMonth = static_cast<quint16>(p.month);
    CurrentDay = static_cast<quint16>(p.day);
    CurrentHour = static_cast<quint16>(p.hour);
    CurrentYearStr = QString::number(CurrentYear);
    CurrentMonthStr = TwoDigits(CurrentMonth);
    CurrentDayStr = TwoDigits(CurrentDay);
    CurrentHourStr = TwoDigits(CurrentHour);
}

void TForm1::SetUTCStartDateandTimeVars()
{
    StartDateTime = GetUTCTime();
    SetPeriodFields(StartDateTime);
}
