/*
 * Keeps the labels of a one-day axis and draws pixel-wide bars as a single filled outline. The
 * axis replaces its categories whenever the day is set. On the bar side, an accepted change to the
 * bars, pixel width or scale is stored first and then goes through rebuild(), which turns pixels
 * into days, replaces the outline's points and emits changed().
 */
#include "platform/DayCharts.h"

#include <algorithm>

namespace {
QString hhmm(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

DayAxis::DayAxis(QObject* parent) : QCategoryAxis(parent)
{
    setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    setDay(0, QString());
}

void DayAxis::setDay(double midnight, const QString& title)
{
    midnight_ = midnight;
    // Old categories go first, because append() ignores a label that already exists or an end
    // value not above the last one.
    for (const QString& label : categoriesLabels())
        remove(label);
    setStartValue(midnight);
    // Every six hours, and the last minute the axis reaches (23:59 at 0.9999 day).
    for (int h = 0; h < 24; h += 6)
        append(hhmm(h * 60), midnight + h / 24.0);
    append(hhmm(23 * 60 + 59), midnight + 0.9999);
    setRange(midnight, midnight + 0.9999);
    setTitleText(title);
}

QStringList DayAxis::labelTexts() const
{
    return const_cast<DayAxis*>(this)->categoriesLabels();
}

DayBarSeries::DayBarSeries(QObject* parent)
    : QObject(parent), upper_(new QLineSeries(this)), area_(new QAreaSeries(upper_))
{
    area_->setParent(this);
}

void DayBarSeries::clear()
{
    bars_.clear();
    rebuild();
}

void DayBarSeries::addBar(double x, double height)
{
    bars_.push_back({x, height});
    rebuild();
}

void DayBarSeries::addBars(const std::vector<Bar>& bars)
{
    bars_.insert(bars_.end(), bars.begin(), bars.end());
    rebuild();
}

double DayBarSeries::maxHeight() const
{
    double m = 0;
    for (const Bar& b : bars_)
        m = std::max(m, b.height);
    return m;
}

void DayBarSeries::setPixelWidth(int px)
{
    pixelWidth_ = px;
    rebuild();
}

void DayBarSeries::setScale(double plotWidthPx, double spanDays)
{
    // The width is a divisor in rebuild(), so a zero or negative size keeps the previous scale.
    if (plotWidthPx <= 0 || spanDays <= 0)
        return;
    plotWidthPx_ = plotWidthPx;
    spanDays_ = spanDays;
    rebuild();
}

void DayBarSeries::rebuild()
{
    // Half a bar in days: 10 px on a 260 px plot of 1 day gives 10 / 260 / 2, about 0.019.
    const double half = pixelWidth_ * spanDays_ / plotWidthPx_ / 2.0;
    QList<QPointF> outline;
    outline.reserve(static_cast<qsizetype>(bars_.size() * 4));
    for (const Bar& b : bars_) {
        // Starting and ending at 0 keeps the line between neighbouring bars on the baseline.
        outline << QPointF(b.x - half, 0) << QPointF(b.x - half, b.height) << QPointF(b.x + half, b.height)
                << QPointF(b.x + half, 0);
    }
    upper_->replace(outline);
    Q_EMIT changed();
}
