#pragma once
// The charts of the main window as chart objects with their series and axes, apart from any
// view: the window shows each in a chart view, a run without a window keeps each on a scene of
// its own and renders it there. Both draw the same pixels, since the chart is the same object
// laid out at the same size.
//
// The rule callers rely on: a chart made here is owned by whoever takes it (a view or a
// scene); its series and axes belong to the chart.

#include "platform/DayCharts.h"

#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QValueAxis>
#include <memory>
#include <vector>

// The charts' sizes and places in the window's client area.
inline constexpr QRect HourlyChartPlace{19, 387, 315, 130};
inline constexpr QRect FrequencyChartPlace{17, 534, 320, 129};
inline constexpr QRect SignalChartPlace{13, 26, 327, 92};
inline constexpr QRect ScaleChartPlace{952, 46, 32, 313};

// Today's hourly rate (the window's Chart5): one bar per hour.
struct HourlyRateChart {
    QChart* chart = nullptr;
    DayBarSeries* bars = nullptr;
    DayAxis* bottom = nullptr;
    QValueAxis* left = nullptr;
};
HourlyRateChart MakeHourlyRateChart();

// The frequency of each of today's detections (the window's Chart2): points without a line.
struct FrequencyChart {
    QChart* chart = nullptr;
    QLineSeries* points = nullptr;
    DayAxis* bottom = nullptr;
    QValueAxis* left = nullptr;
};
FrequencyChart MakeFrequencyChart();

// Both of today's charts on the day of `midnight`, emptied as asked.
void SetTodaysChartsDay(const HourlyRateChart& rate, const FrequencyChart& frequency, double midnight,
                        const QString& title, bool clearPoints, bool clearBars);
// The start of a run: both emptied on the day of `midnight`, the frequency chart over the band.
void ResetTodaysCharts(const HourlyRateChart& rate, const FrequencyChart& frequency, double midnight,
                       const QString& title, double low, double high);
void AddFrequencyPoints(const FrequencyChart& c, const QList<QPointF>& points);
// The day's bars afresh, one at a time, as an hour's rollover draws them.
void SetHourlyBars(const HourlyRateChart& c, double day, const QString& title,
                   const std::vector<DayBarSeries::Bar>& bars);

// The samples of the time window (the window's Chart1).
struct SignalChart {
    QChart* chart = nullptr;
    QLineSeries* trace = nullptr;
    QValueAxis* left = nullptr;
    QValueAxis* bottom = nullptr;
    QRectF plot; // the plot area in the chart's own pixels
};
SignalChart MakeSignalChart();
// The trace of `window` at `rate` samples per second, reduced to the plot's pixel columns;
// `fallbackWidth` stands in for the plot before the chart has been laid out.
void RefillSignalChart(const SignalChart& c, const std::vector<qint32>& window, double rate,
                       double fallbackWidth);

// The spectrogram's frequency scale (the window's Chart3): a right axis beside the spectrogram.
struct ScaleChart {
    QChart* chart = nullptr;
    QLineSeries* series = nullptr;
    QValueAxis* axis = nullptr;
    QRectF plot;
};
ScaleChart MakeScaleChart();
void SetScaleBand(const ScaleChart& c, double low, double high);

// A chart on a scene of its own, rendered as a view of `size` shows it. A small chart (the
// signal chart, the scale) is laid out on a scene larger than itself with its plot at `plot`,
// as its view does.
class ChartOnScene {
public:
    ChartOnScene(QChart* chart, QSize size, QRectF plot = {});
    QImage render();
    QChart* chart() const { return chart_; }

private:
    std::unique_ptr<QGraphicsScene> scene_;
    QChart* chart_;
    QSize size_;
    QRectF plot_;
};
// Today's frequency chart on a scene of its own, rendered as ChartOnScene renders it, without
// painting again at every render the tens of thousands of points a busy day has: the points lie
// above everything else of the chart, all of one opaque colour, so a render is the previous one
// with the points added since painted over it, as long as the rest of the chart is unchanged.
// Whether it is, is seen, not assumed: each render draws the chart without its points and
// compares that with the previous one's. The points added are painted by a second series of the
// same style on the same axes, so the chart's own code paints every pixel; anything else (a
// point removed or changed, a new day, another band) renders the whole chart again.
class FrequencyChartOnScene {
public:
    FrequencyChartOnScene(const FrequencyChart& chart, QSize size);
    QImage render();
    // Renders that painted every point, the first included.
    int FullRenders() const { return fullRenders_; }

private:
    // The chart as it is, with the points series shown or not and the added ones shown or not.
    QImage renderWith(bool points, bool added);
    FrequencyChart chart_;
    QLineSeries* added_;
    ChartOnScene scene_;
    QImage last_, lastBase_;
    QList<QPointF> drawn_;
    int fullRenders_ = 0;
};

// The signal chart on a scene of its own, with the trace painted here rather than by its series.
// A series given a trace lays out an outline of it for the mouse (a path stroker over hundreds
// of points, at every ping picture), which a picture never uses. The trace lies above
// everything else of the chart, so its segments painted as the series paints them (the same
// pen, clip, mapping and order) over the chart without it are the same pixels; a test holds the
// two to each other. The series stays empty; the left axis follows the trace as a refill sets it.
//
// The chart without its trace is rendered again only when what it shows may have changed: the
// bottom axis (its title, range and ticks), the plot, or the left axis while it is shown. The
// hidden left axis draws nothing whatever its range, and the chart's other settings are made
// once, by MakeSignalChart.
class SignalChartOnScene {
public:
    SignalChartOnScene(const SignalChart& chart, QSize size);
    // The chart as it stands, with no trace.
    QImage render();
    // The chart with the trace of `window`, as RefillSignalChart would have the chart show it.
    QImage render(const std::vector<qint32>& window, double rate, double fallbackWidth);

private:
    // What the chart without its trace shows depends on.
    struct Look {
        QString bottomTitle;
        double bottomMin = 0, bottomMax = 0, tickAnchor = 0, tickInterval = 0;
        bool leftVisible = false;
        double leftMin = 0, leftMax = 0; // only while it is shown
        QRectF plot;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    SignalChart chart_;
    ChartOnScene scene_;
    QImage base_;
    Look baseLook_;
};

// How much larger than its view a small chart's scene is, so that each axis gets the room it
// asks for.
inline constexpr qreal SmallChartSceneFactor = 4;
