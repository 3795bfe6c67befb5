#pragma once
// Charts over one UTC day, on Qt Charts. The x values are the program's date-time doubles (days
// since 1899-12-30, UTC). Qt's date-time axis labels in the machine's local time zone, which is
// wrong for a station clock and jumps on daylight-saving days, so the day axis is a category
// axis whose labels are computed here from UTC: it reads the same on every machine.

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QLineSeries>
#include <QValueAxis>
#include <vector>

// Bottom axis of a day chart: from `midnight` to midnight + 0.9999 day, labelled "hh:mm".
class DayAxis : public QCategoryAxis {
    Q_OBJECT
public:
    explicit DayAxis(QObject* parent = nullptr);
    void setDay(double midnight, const QString& title);
    double day() const { return midnight_; }
    // The label texts from left to right.
    QStringList labelTexts() const;

private:
    double midnight_ = 0;
};

// A bar series with date-time x positions and a width in pixels, as a bar chart component
// draws it: each bar is a rectangle of `pixelWidth` centred on its x, from 0 to its height.
// Drawn as the outline of all bars in one area series; the width in days follows the plot area.
class DayBarSeries : public QObject {
    Q_OBJECT
public:
    explicit DayBarSeries(QObject* parent = nullptr);
    QAreaSeries* series() const { return area_; }

    struct Bar {
        double x, height;
    };
    void clear();
    void addBar(double x, double height);
    // Many bars at once, drawn once: a bar at a time redraws the outline for every bar.
    void addBars(const std::vector<Bar>& bars);
    int count() const { return static_cast<int>(bars_.size()); }
    double x(int i) const { return bars_[static_cast<size_t>(i)].x; }
    double height(int i) const { return bars_[static_cast<size_t>(i)].height; }
    double maxHeight() const;

    int pixelWidth() const { return pixelWidth_; }
    void setPixelWidth(int px);
    // Rebuilds the outline for a plot of `plotWidthPx` pixels showing `spanDays` days.
    void setScale(double plotWidthPx, double spanDays);

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    std::vector<Bar> bars_;
    QLineSeries* upper_;
    QAreaSeries* area_;
    int pixelWidth_ = 10;
    double plotWidthPx_ = 260;
    double spanDays_ = 1;
};
