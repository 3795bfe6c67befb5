#pragma once
// The period being gathered: the UTC year, month, day and hour the counts and detection files
// belong to, their two-digit texts, the time of the start and of the running pass, and which
// turns the running pass has found.
//
// The rule callers rely on: the four numbers and their texts always agree, and only the
// period's own calls move them (the start, and the rollovers at a turn).

#include "base/DateTime.h"

#include <QString>
#include <QtGlobal>

enum class PeriodTurn { Hour, Day, Month, Year };

class UtcPeriod {
public:
    // A run starts at `t`: the start time and the period of `t`.
    void Start(TDateTime t);
    // Moves the four period numbers and their texts to `t`.
    void SetPeriodFields(TDateTime t);
    // Moves the date to that of `t` and keeps the hour.
    void TakeDateOf(TDateTime t);
    // The clock reading of the running pass.
    void SetDataDateTime(TDateTime t) { dataDateTime_ = t; }

    // The turns found by the running pass's checks; each rollover ends its own.
    void MarkTurn(PeriodTurn turn) { turns_[static_cast<int>(turn)] = true; }
    void EndTurn(PeriodTurn turn) { turns_[static_cast<int>(turn)] = false; }
    void ClearTurns() { turns_[0] = turns_[1] = turns_[2] = turns_[3] = false; }
    bool NewHour() const { return turns_[0]; }
    bool Newday() const { return turns_[1]; }
    bool NewMonth() const { return turns_[2]; }
    bool NewYear() const { return turns_[3]; }

    TDateTime StartDateTime() const { return startDateTime_; }
    TDateTime DataDateTime() const { return dataDateTime_; }
    quint16 CurrentYear() const { return year_; }
    quint16 CurrentMonth() const { return month_; }
    quint16 CurrentDay() const { return day_; }
    quint16 CurrentHour() const { return hour_; }
    const QString& CurrentYearStr() const { return yearStr_; }
    const QString& CurrentMonthStr() const { return monthStr_; }
    const QString& CurrentDayStr() const { return dayStr_; }
    const QString& CurrentHourStr() const { return hourStr_; }
    // "yyyy-mm-dd" of the period, the title of today's charts.
    QString DayTitle() const;

private:
    TDateTime startDateTime_ = 0;
    TDateTime dataDateTime_ = 0;
    quint16 year_ = 0, month_ = 0, day_ = 0, hour_ = 0;
    QString yearStr_, monthStr_, dayStr_, hourStr_;
    bool turns_[4] = {false, false, false, false};
};
