/*
 * Draws the picture on one canvas from top to bottom: the labelled details, the month's grid, its
 * colour scale and today's bar chart, with the program's name and version last. The canvas keeps
 * its pen, brush and font between calls, so the order of the steps matters: text and fillInclusive
 * each leave their own brush behind, and a dotted pen or turned font lasts until it is set back.
 * The grid's colours are measured against the month's maximum, but the bars against the maximum of
 * today alone, so the two cannot be compared by size.
 */
#include "bulletin/RmobPicture.h"

#include "base/Numbers.h"
#include "base/Version.h"
#include "bulletin/RmobReport.h"
#include "platform/ImageFiles.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QColor Teal(0, 128, 128);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

const std::array<const char*, 12> MonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};

// Compares with the two-digit text of each month, so "03" gives March, while "3" or "13" matches
// nothing and gives an empty name.
QString monthName(const QString& monthStr)
{
    for (size_t i = 0; i < MonthNames.size(); ++i)
        if (monthStr == TwoDigits(static_cast<int>(i) + 1))
            return QLatin1String(MonthNames[i]);
    return {};
}

// Uses whatever pen the canvas holds, so a dotted line needs its style set beforehand.
void line(Bitmap& canvas, int x1, int y1, int x2, int y2)
{
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y2);
}

// Fills the rectangle of pixels x1..x2, y1..y2, both ends included.
void fillInclusive(Bitmap& canvas, QColor color, int x1, int y1, int x2, int y2)
{
    // fillRect leaves out its right and bottom edges, hence the + 1: 415 to 421 fills seven
    // columns of pixels.
    canvas.brush = CanvasBrush{color, BrushStyle::Solid};
    canvas.fillRect(x1, y1, x2 + 1, y2 + 1);
}

// Leaves the brush solid white, so a filled shape drawn afterwards must set its own brush first.
void text(Bitmap& canvas, QColor color, int x, int y, const QString& s)
{
    canvas.font.color = color;
    canvas.brush = CanvasBrush{Qt::white, BrushStyle::Solid};
    canvas.textOut(x, y, s);
}

// The height of a bar of today's chart for `entry` against the day's maximum `Md`.
int barHeight(qint32 entry, qint32 Md)
{
    // The largest bar takes 90 % of the 95-pixel frame. With Md 40, an entry of 10 gives 0.25 *
    // 0.9 * 95 = 21.375, so 21 pixels. Md must not be 0.
    return static_cast<int>(rnd(static_cast<double>(entry) / Md * 0.9 * 95));
}

} // namespace

QColor Colorg(qint32 lec, qint32 lecmax)
{
    // Maps the count to 0..4. Each mixed channel peaks at 255 where a equals k and fades
    // exponentially on both sides. For 10 of 40, a is 1 and green is 255 * exp(-1/3), so the
    // colour is (0, 183, 255).
    const float a = static_cast<float>(4.0 * lec / lecmax);
    auto E = [a](double k) {
        return static_cast<int>(rnd(255.0 * std::exp(-std::fabs(static_cast<double>(a) - k))));
    };
    const double x = lec;
    // Without this test -1 would fit none of the bands below and come out red, like the maximum.
    if (lec == -1)
        return QColor(0, 0, 0);
    if (x >= 0 && x < lecmax / 3.0)
        return QColor(0, E(4.0 / 3.0), 255);
    if (x >= lecmax / 3.0 && x < 2.0 * lecmax / 3.0)
        return QColor(E(8.0 / 3.0), 255, E(4.0 / 3.0));
    if (x >= 2.0 * lecmax / 3.0 && x < lecmax)
        return QColor(255, E(8.0 / 3.0), 0);
    // Green fades towards the top of the last band but does not reach 0 there: 39 of 40 still has
    // green 74, and the maximum has none, which sets it apart.
    return QColor(255, 0, 0);
}

qint32 MonthMaximum(const CountMatrix& Matrix)
{
    // Starting from 0 keeps the -1 of hours without a record out of the result.
    qint32 M = 0;
    for (int day = 1; day <= 31; ++day)
        for (int hour = 0; hour < 24; ++hour)
            M = std::max(M, Matrix.at(day, hour));
    // A month with no counts gives 1, because Colorg divides by this value.
    return M > 0 ? M : 1;
}

std::array<QString, 3> ScaleLabels(qint32 M)
{
    // A maximum of 5 is labelled 5, 2, 0 and one of 7 is labelled 7, 4, 0.
    return {QString::number(M), QString::number(rnd(M / 2.0)), QStringLiteral("0")};
}

Bitmap DrawRMOBPicture(const CountMatrix& Matrix, const BulletinPeriod& period, const ObserverDetails& d)
{
    Bitmap canvas(RmobPictureWidth, RmobPictureHeight);
    canvas.font = CanvasFont{};
    canvas.font.setPoints(8);
    canvas.pen = CanvasPen{Qt::black, 1, PenStyle::Solid};

    // Rows are 15 pixels apart, with values starting at x 80 and 310. The right column has no
    // label at y 16 because the location takes two rows, longitude above latitude.
    const std::array<std::pair<QPoint, const char*>, 10> labels{{{{2, 1}, "Observer        :"},
                                                                 {{2, 16}, "Country         :"},
                                                                 {{2, 31}, "City                :"},
                                                                 {{2, 46}, "RF preamp    :"},
                                                                 {{2, 61}, "Antenna        :"},
                                                                 {{2, 76}, "Obs.Method :"},
                                                                 {{246, 1}, "Location    :"},
                                                                 {{246, 31}, "Frequency :"},
                                                                 {{246, 46}, "Receiver     :"},
                                                                 {{246, 61}, "Ant. Az/El  :"}}};
    for (const auto& [at, label] : labels)
        text(canvas, Teal, at.x(), at.y(), QLatin1String(label));

    text(canvas, Qt::black, 80, 1, d.RMOB_First_Name + QLatin1Char(' ') + d.RMOB_Name);
    text(canvas, Qt::black, 80, 16, d.RMOB_Country);
    text(canvas, Qt::black, 80, 31, d.RMOB_City);
    text(canvas, Qt::black, 80, 46, d.RMOB_Preamplifier);
    text(canvas, Qt::black, 80, 61, d.RMOB_Antenna);
    text(canvas, Qt::black, 80, 76, d.RMOB_Observing_Method);
    text(canvas, Qt::black, 310, 1,
         CoordinateText(d.RMOB_Longitude_Deg, d.RMOB_Longitude_Min, d.RMOB_Longitude_Sec,
                        d.RMOB_Longitude_East_West));
    text(canvas, Qt::black, 310, 16,
         CoordinateText(d.RMOB_Latitude_Deg, d.RMOB_Latitude_Min, d.RMOB_Latitude_Sec,
                        d.RMOB_Latitude_North_South));
    text(canvas, Qt::black, 310, 31, d.RMOB_Frequency + QStringLiteral(" MHz"));
    text(canvas, Qt::black, 310, 46, d.RMOB_Receiver);
    text(canvas, Qt::black, 310, 61,
         d.RMOB_Azimuth_Deg + QStringLiteral(" / ") + d.RMOB_Elevation_Deg + QStringLiteral("  deg."));

    // The month's grid on black; the black between the squares is its grid.
    fillInclusive(canvas, Qt::black, 414, 14, 662, 206);
    text(canvas, Qt::black, 419, -2, QStringLiteral("1"));
    // The day ticks stand at the right edge of their column: day 1 fills x 415 to 421 and its tick
    // is at 422.
    line(canvas, 422, 11, 422, 14);
    text(canvas, Qt::black, 435, -2, QStringLiteral("Days ---->"));
    text(canvas, Qt::black, 529, -2, QStringLiteral("15"));
    line(canvas, 534, 11, 534, 14);
    text(canvas, Qt::black, 657, -2, QStringLiteral("31"));
    line(canvas, 662, 11, 662, 14);
    // Six hours of 8 pixels each lie between these ticks.
    for (int y : {14, 62, 110, 158, 206})
        line(canvas, 411, y, 415, y);
    text(canvas, Qt::black, 392, 7, QStringLiteral("00h"));
    text(canvas, Qt::black, 394, 31, QStringLiteral("UT"));
    text(canvas, Qt::black, 391, 54, QStringLiteral("06h"));
    text(canvas, Qt::black, 392, 102, QStringLiteral("12h"));
    text(canvas, Qt::black, 392, 150, QStringLiteral("18h"));
    text(canvas, Qt::black, 392, 197, QStringLiteral("24h"));

    const qint32 M = MonthMaximum(Matrix);
    for (int day = 1; day <= 31; ++day)
        for (int hour = 0; hour < 24; ++hour) {
            // Squares of 7 pixels at a pitch of 8 leave one black pixel between them. Day 31 at
            // hour 23 ends at x 661, y 205, just inside the black area's last column and row.
            const int x = 415 + 8 * (day - 1);
            const int y = 15 + 8 * hour;
            fillInclusive(canvas, Colorg(Matrix.at(day, hour), M), x, y, x + 6, y + 6);
        }

    const std::array<QString, 3> scale = ScaleLabels(M);
    text(canvas, Qt::black, 675, 11, scale[0]);
    text(canvas, Qt::black, 675, 107, scale[1]);
    text(canvas, Qt::black, 675, 195, scale[2]);
    fillInclusive(canvas, Qt::black, 665, 14, 673, 206);
    // The scale always has 24 steps, whatever the month's maximum: step 0 lies at the bottom and
    // step 23, pure red, at the top.
    for (int i = 0; i < 24; ++i)
        fillInclusive(canvas, Colorg(i, 23), 666, 199 - 8 * i, 672, 205 - 8 * i);

    // Today's chart.
    canvas.moveTo(89, 205);
    canvas.lineTo(329, 205);
    canvas.lineTo(329, 110);
    canvas.lineTo(89, 110);
    canvas.lineTo(89, 205);
    const QString title = QLatin1Char(' ') + monthName(period.CurrentMonthStr) + QLatin1Char(' ') +
                          period.CurrentDayStr + QLatin1Char(' ') + period.CurrentYearStr + QLatin1Char(' ');
    // Half the title's measured width is taken off so that it is centred on x 210, about the
    // middle of the frame.
    text(canvas, Qt::black, static_cast<int>(210 - rnd(canvas.textWidth(title) / 2.0)), 100, title);

    canvas.font.orientation = 900;
    text(canvas, Blue, 50, 196, QStringLiteral("Hourly Count"));
    // The turn would otherwise apply to the hour labels and all later texts.
    canvas.font.orientation = 0;
    canvas.font.color = Qt::black;

    for (int i = 0; i <= 24; ++i)
        line(canvas, 89 + 10 * i, 205, 89 + 10 * i, 207);
    const std::array<std::pair<int, const char*>, 7> hourLabels{
        {{84, "0h"}, {124, "4h"}, {164, "8h"}, {200, "12h"}, {240, "16h"}, {280, "20h"}, {323, "24h"}}};
    for (const auto& [x, label] : hourLabels)
        text(canvas, Qt::black, x, 207, QLatin1String(label));

    // The day's maximum; on ties the later hour wins.
    const int today = period.CurrentDay;
    // Starting at -1 with >= lets hours without a record match too, so H ends at 23 on a day with
    // none. Equal counts of 7 at hours 3 and 15 give H = 15.
    qint32 Md = -1;
    int H = 0;
    for (int hour = 0; hour < 24; ++hour)
        if (Matrix.at(today, hour) >= Md) {
            Md = Matrix.at(today, hour);
            H = hour;
        }
    // Keeps the divisor in barHeight above 0 for a day of zeros or without records.
    if (Md == 0 || Md == -1)
        Md = 1;
    // On a day without any record this is barHeight(-1, 1), a negative height, which puts the
    // label and the dotted line below the picture's bottom edge, where they do not show.
    const int g = barHeight(Matrix.at(today, H), Md);
    const QString mdText = QString::number(Md);
    // Right-aligned: the number ends 4 pixels left of x 90, whatever its number of digits.
    text(canvas, Qt::black, 90 - (canvas.textWidth(mdText) + 4), 198 - g, mdText);
    canvas.pen.style = PenStyle::Dot;
    // Runs from the axis to the left side of the highest bar, at the height of its top.
    line(canvas, 90, 205 - g, 90 + 10 * H, 205 - g);

    // The label above left the brush white, so it must turn blue before the bars are filled.
    canvas.brush = CanvasBrush{Blue, BrushStyle::Solid};
    for (int hour = 0; hour < 24; ++hour) {
        const qint32 entry = Matrix.at(today, hour);
        // An hour without a record gets height 0, since its -1 would otherwise give a bar pointing
        // downwards.
        const int height = entry == CountMatrix::NoRecord ? 0 : barHeight(entry, Md);
        canvas.rectangle(90 + 10 * hour, 205, 99 + 10 * hour, 205 - height);
    }
    canvas.pen.style = PenStyle::Solid;

    canvas.font.setPoints(8);
    text(canvas, Red, 455, RmobPictureHeight - 13, QStringLiteral("Pelorus (PLR) v") + ProgramVersion());
    return canvas;
}

void SaveRMOBPicture(const Bitmap& picture, const QString& path)
{
    // Nothing is caught here, so a failed write reaches the caller as SaveJpeg reports it.
    SaveJpeg(picture.image(), path, RmobJpegQuality);
}
