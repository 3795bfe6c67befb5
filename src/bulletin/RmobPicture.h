#pragma once
// The bulletin's picture of the month, 700 x 220 on white: the observer's and the station's
// details, a bar chart of today's hourly counts, and the month's day-by-hour grid with its colour
// scale. It is drawn from the count table the report has just been built from, so the report
// and the picture always show the same data.

#include "bulletin/HourlyCounts.h"
#include "bulletin/ObserverDetails.h"
#include "platform/Canvas.h"

#include <QColor>
#include <QString>
#include <array>

// The period the picture shows, as the period texts name it: year four digits, month and day
// two; the day also as a number, for today's chart.
struct BulletinPeriod {
    QString CurrentYearStr, CurrentMonthStr, CurrentDayStr;
    int CurrentDay = 1;
};

constexpr int RmobPictureWidth = 700;
constexpr int RmobPictureHeight = 220;
// The bulletin's picture is saved at the encoder's highest quality.
constexpr int RmobJpegQuality = 100;

// The colour of a count `lec` measured against `lecmax`: black for no record (-1), then blue
// through cyan, green and yellow to red, the maximum itself (and anything above it) pure red.
// `lecmax` must be above 0.
QColor Colorg(qint32 lec, qint32 lecmax);

// The month's largest count, at least 1: what the grid's colours are measured against.
qint32 MonthMaximum(const CountMatrix& Matrix);
// The scale's labels from the top down: M, M / 2 rounded (halves to the even neighbour), "0".
std::array<QString, 3> ScaleLabels(qint32 M);

// The whole picture. `details` carries the changed surname. Throws std::out_of_range when the
// period's day lies outside 1-31.
Bitmap DrawRMOBPicture(const CountMatrix& Matrix, const BulletinPeriod& period,
                       const ObserverDetails& details);

// Writes the picture as a baseline JPEG of quality 100, replacing the file. Throws
// std::runtime_error naming the file when it cannot be written.
void SaveRMOBPicture(const Bitmap& picture, const QString& path);
