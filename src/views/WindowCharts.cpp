#include "views/WindowCharts.h"

#include "platform/Canvas.h"
#include "platform/Fonts.h"
#include "views/TraceReduction.h"

#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

QFont chartFont()
{
    return DesignFontPx(QStringLiteral("Segoe UI Semibold"), 11);
}

// The charts are small: labels stay legible only at the smallest design size.
QFont axisFont()
{
    return DesignFontPx(QStringLiteral("Tahoma"), 9);
}

// A chart the size of a small window control: no margins, no legend, no title, square corners.
QChart* makeSmallChart()
{
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setTitle(QString());
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(FaceColor());
    chart->setBackgroundPen(Qt::NoPen);
    chart->setDropShadowEnabled(false);
    chart->setFont(chartFont());
    return chart;
}

QChart* makeDayChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(DesignFontPx(QStringLiteral("Tahoma"), 10));
    chart->legend()->hide();
    // The chart's background reaches the edges of the view, so a saved picture has no grey
    // frame; on the right, room for the half of the last day label ("23:59") that stands out
    // beyond the plot.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    const int lastLabelHalf = (QFontMetrics(axisFont()).horizontalAdvance(QStringLiteral("23:59")) + 1) / 2;
    chart->setMargins(QMargins(4, 2, lastLabelHalf + 3, 2));
    chart->setBackgroundRoundness(0);
    return chart;
}

void styleAxis(QValueAxis* axis)
{
    axis->setLabelsFont(chartFont());
    axis->setTitleFont(chartFont());
    axis->setLabelsColor(Qt::black);
    axis->setTitleBrush(Qt::black);
    axis->setLinePen(QPen(Qt::black, 1));
    axis->setGridLineVisible(false);
    axis->setMinorGridLineVisible(false);
}

// A tick step of 1, 2 or 5 times a power of ten that gives at most `maxTicks` intervals.
double niceStep(double span, int maxTicks)
{
    if (!(span > 0) || maxTicks < 1)
        return 1;
    const double raw = span / maxTicks;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= raw)
            return m * decade;
    return 10 * decade;
}

// Right axis of the frequency scale: labels 9 pixels below the top and 11 above the bottom.
constexpr int ScaleTopMargin = 9;
constexpr int ScaleBottomMargin = 11;
constexpr int ScaleLabelSpacing = 26; // pixels per label at least, so labels never touch

// Whole-number steps of 1, 2 or 5 times a power of ten, at most four above the axis origin:
// more labels do not fit the chart's height.
void updateBarChartScale(const HourlyRateChart& c)
{
    const double top = std::max(1.0, c.bars->maxHeight());
    double step = 1;
    for (double decade = 1;; decade *= 10) {
        const double candidates[] = {decade, 2 * decade, 5 * decade};
        const auto fits = std::find_if(std::begin(candidates), std::end(candidates),
                                       [top](double cand) { return std::ceil(top / cand) <= 4; });
        if (fits != std::end(candidates)) {
            step = *fits;
            break;
        }
    }
    const double ticks = std::ceil(top / step);
    c.left->setRange(0, ticks * step);
    c.left->setTickCount(static_cast<int>(ticks) + 1);
}

} // namespace

HourlyRateChart MakeHourlyRateChart()
{
    HourlyRateChart c;
    c.chart = makeDayChart(QStringLiteral("Hourly meteor rate (today)"));
    c.bars = new DayBarSeries(c.chart);
    c.bars->series()->setColor(QColor(0x44, 0x66, 0xA3));
    c.bars->series()->setBorderColor(QColor(0x20, 0x30, 0x60));
    c.chart->addSeries(c.bars->series());
    c.bottom = new DayAxis(c.chart);
    c.bottom->setLabelsFont(axisFont());
    c.bottom->setTitleFont(axisFont());
    c.left = new QValueAxis(c.chart);
    c.left->setTitleText(QStringLiteral("[meteor/hour]"));
    c.left->setLabelFormat(QStringLiteral("%.0f"));
    c.left->setLabelsFont(axisFont());
    // The plot of this small chart is shorter than the title at the labels' size; below 8 px
    // the title cannot be read.
    c.left->setTitleFont(DesignFontPx(QStringLiteral("Tahoma"), 8));
    c.chart->addAxis(c.bottom, Qt::AlignBottom);
    c.chart->addAxis(c.left, Qt::AlignLeft);
    c.bars->series()->attachAxis(c.bottom);
    c.bars->series()->attachAxis(c.left);
    DayBarSeries* bars = c.bars;
    QObject::connect(c.chart, &QChart::plotAreaChanged, bars,
                     [bars](const QRectF& area) { bars->setScale(area.width(), 0.9999); });
    QObject::connect(c.bars, &DayBarSeries::changed, c.chart, [c] { updateBarChartScale(c); });
    updateBarChartScale(c);
    return c;
}

// Round points of 2 x 2 pixels, painted by a line series that draws its points and no line: a
// scatter series makes a graphics item of every point, which costs about a second for the 20,000
// detections of a busy day at every start and every hot restart.
QLineSeries* makePointsSeries(QChart* chart)
{
    auto* points = new QLineSeries(chart);
    QPen noLine(QColor(0xC0, 0x20, 0x20));
    noLine.setStyle(Qt::NoPen);
    points->setPen(noLine);
    points->setColor(QColor(0xC0, 0x20, 0x20));
    points->setPointsVisible(true);
    points->setMarkerSize(2);
    chart->addSeries(points);
    return points;
}

FrequencyChart MakeFrequencyChart()
{
    FrequencyChart c;
    c.chart = makeDayChart(QStringLiteral("Audio Frequency of detections (today)"));
    c.points = makePointsSeries(c.chart);
    c.bottom = new DayAxis(c.chart);
    c.bottom->setLabelsFont(axisFont());
    c.bottom->setTitleFont(axisFont());
    c.left = new QValueAxis(c.chart);
    c.left->setTitleText(QStringLiteral("[Hz]"));
    c.left->setLabelFormat(QStringLiteral("%.0f"));
    c.left->setLabelsFont(axisFont());
    c.left->setTitleFont(axisFont());
    c.chart->addAxis(c.bottom, Qt::AlignBottom);
    c.chart->addAxis(c.left, Qt::AlignLeft);
    c.points->attachAxis(c.bottom);
    c.points->attachAxis(c.left);
    return c;
}

void SetTodaysChartsDay(const HourlyRateChart& rate, const FrequencyChart& frequency, double midnight,
                        const QString& title, bool clearPoints, bool clearBars)
{
    if (clearPoints)
        frequency.points->clear();
    frequency.bottom->setDay(midnight, title);
    if (clearBars)
        rate.bars->clear();
    rate.bottom->setDay(midnight, title);
}

void ResetTodaysCharts(const HourlyRateChart& rate, const FrequencyChart& frequency, double midnight,
                       const QString& title, double low, double high)
{
    rate.bottom->setDay(midnight, title);
    rate.bars->setPixelWidth(10);
    rate.bars->clear();
    frequency.bottom->setDay(midnight, title);
    frequency.left->setRange(low, high);
    frequency.points->clear();
}

void AddFrequencyPoints(const FrequencyChart& c, const QList<QPointF>& points)
{
    // In one call: the chart redraws itself for every call, and a busy day has tens of
    // thousands of points.
    c.points->replace(c.points->points() + points);
}

void SetHourlyBars(const HourlyRateChart& c, double day, const QString& title,
                   const std::vector<DayBarSeries::Bar>& bars)
{
    c.bars->clear();
    c.bottom->setDay(day, title);
    for (const DayBarSeries::Bar& b : bars)
        c.bars->addBar(b.x, b.height);
}

SignalChart MakeSignalChart()
{
    SignalChart c;
    c.chart = makeSmallChart();
    c.chart->setPlotAreaBackgroundVisible(false);
    c.trace = new QLineSeries(c.chart);
    c.trace->setPen(QPen(QColor(0x44, 0x66, 0xA3), 1));
    c.chart->addSeries(c.trace);
    c.bottom = new QValueAxis(c.chart);
    styleAxis(c.bottom);
    c.bottom->setRange(0, 4.096);
    c.bottom->setTickType(QValueAxis::TicksDynamic);
    c.bottom->setTickAnchor(0);
    c.bottom->setTickInterval(0.5);
    c.bottom->setLabelFormat(QStringLiteral("%g"));
    c.left = new QValueAxis(c.chart);
    styleAxis(c.left);
    c.left->setVisible(false);
    c.chart->addAxis(c.bottom, Qt::AlignBottom);
    c.chart->addAxis(c.left, Qt::AlignLeft);
    c.trace->attachAxis(c.bottom);
    c.trace->attachAxis(c.left);
    // Below the plot: the ticks, a row of labels and the title.
    const int textHeight = QFontMetrics(chartFont()).height();
    const int axisHeight = 2 * textHeight + 14;
    const QSize size = SignalChartPlace.size();
    c.plot = QRectF(6, 4, size.width() - 6 - 10, size.height() - 4 - axisHeight);
    return c;
}

namespace {
// What a refill gives the signal chart: the trace and the left axis's range.
struct SignalTrace {
    QList<QPointF> points;
    double low = 0, high = 0;
};

SignalTrace SignalTraceOf(const SignalChart& c, const std::vector<qint32>& window, double rate,
                          double fallbackWidth)
{
    const int n = static_cast<int>(window.size());
    // The plot's own pixel columns; before the chart has been laid out the control stands in.
    const QRectF plot = c.chart->plotArea();
    const double left = plot.width() >= 1 ? plot.left() : 0.0;
    const double width = plot.width() >= 1 ? plot.width() : fallbackWidth;
    // x = k / rate on an axis of 0 .. 4.096 s.
    const double seconds = c.bottom->max() - c.bottom->min();
    const double pixelsPerSample = seconds > 0 ? width / (seconds * rate) : 0.0;
    // The left axis follows the data, as an automatic axis does.
    qint32 lo = 0, hi = 0;
    if (n > 0) {
        const auto [mn, mx] = std::minmax_element(window.begin(), window.end());
        lo = *mn;
        hi = *mx;
    }
    SignalTrace t;
    t.low = lo == hi ? lo - 1.0 : lo;
    t.high = lo == hi ? hi + 1.0 : hi;
    t.points = ReduceTrace(window.data(), n, 1.0 / rate, left, pixelsPerSample);
    return t;
}
} // namespace

void RefillSignalChart(const SignalChart& c, const std::vector<qint32>& window, double rate,
                       double fallbackWidth)
{
    SignalTrace t = SignalTraceOf(c, window, rate, fallbackWidth);
    // The old trace goes first, so that the chart lays out its geometry once, for the new one.
    c.trace->clear();
    c.left->setRange(t.low, t.high);
    c.trace->replace(t.points);
}

ScaleChart MakeScaleChart()
{
    ScaleChart c;
    c.chart = makeSmallChart();
    c.chart->setPlotAreaBackgroundVisible(false);
    // "#,##0." labels: thousands grouped with ",", no decimals, whatever the machine's locale.
    c.chart->setLocalizeNumbers(true);
    c.chart->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    c.axis = new QValueAxis(c.chart);
    styleAxis(c.axis);
    c.axis->setLabelFormat(QStringLiteral("%.0f"));
    c.axis->setMinorTickCount(4);
    c.axis->setTickType(QValueAxis::TicksDynamic);
    c.axis->setTitleVisible(false);
    c.chart->addAxis(c.axis, Qt::AlignRight);
    c.series = new QLineSeries(c.chart);
    c.chart->addSeries(c.series);
    c.series->attachAxis(c.axis);
    // The axis line at the left edge of the control, beside the spectrogram, labels to its right.
    c.plot = QRectF(0, ScaleTopMargin, 1, ScaleChartPlace.height() - ScaleTopMargin - ScaleBottomMargin);
    return c;
}

void SetScaleBand(const ScaleChart& c, double low, double high)
{
    // A band of no width (only a hand-edited settings file holds one) still gets a scale of
    // 1 Hz above its lower edge, so the axis never has an empty range.
    const double lo = low;
    const double hi = std::max<double>(high, lo + 1);
    c.axis->setMin(lo);
    c.axis->setMax(hi);
    const int plotHeight = ScaleChartPlace.height() - ScaleTopMargin - ScaleBottomMargin;
    const double step = niceStep(hi - lo, std::max(1, plotHeight / ScaleLabelSpacing));
    c.axis->setTickAnchor(std::ceil(lo / step) * step);
    c.axis->setTickInterval(step);
    c.series->clear();
}

ChartOnScene::ChartOnScene(QChart* chart, QSize size, QRectF plot)
    : scene_(std::make_unique<QGraphicsScene>()), chart_(chart), size_(size), plot_(plot)
{
    scene_->addItem(chart_);
    if (plot_.isEmpty()) {
        chart_->resize(size_);
    } else {
        chart_->resize(QSizeF(size_) * SmallChartSceneFactor);
        chart_->setPlotArea(plot_);
    }
}

QImage ChartOnScene::render()
{
    if (chart_->layout())
        chart_->layout()->activate();
    QImage picture(size_, QImage::Format_RGB32);
    picture.fill(FaceColor());
    QPainter p(&picture);
    // A chart view's own hints: text smoothed, lines and fills with their exact pixels.
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF area(QPointF(0, 0), QSizeF(size_));
    scene_->render(&p, area, area);
    return picture;
}

FrequencyChartOnScene::FrequencyChartOnScene(const FrequencyChart& chart, QSize size)
    : chart_(chart), added_(makePointsSeries(chart.chart)), scene_(chart.chart, size)
{
    added_->attachAxis(chart_.bottom);
    added_->attachAxis(chart_.left);
    added_->setVisible(false);
}

QImage FrequencyChartOnScene::renderWith(bool points, bool added)
{
    chart_.points->setVisible(points);
    added_->setVisible(added);
    QImage picture = scene_.render();
    chart_.points->setVisible(true);
    added_->setVisible(false);
    return picture;
}

QImage FrequencyChartOnScene::render()
{
    const QList<QPointF> points = chart_.points->points();
    const QImage base = renderWith(false, false);
    // Exact values: QPointF's own comparison forgives small differences, which can move a pixel.
    auto same = [](const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); };
    const bool onlyAdded = !last_.isNull() && base == lastBase_ && points.size() >= drawn_.size() &&
                           std::equal(drawn_.begin(), drawn_.end(), points.begin(), same);
    if (!onlyAdded) {
        ++fullRenders_;
        last_ = renderWith(true, false);
    } else if (points.size() > drawn_.size()) {
        added_->replace(points.mid(drawn_.size()));
        const QImage withAdded = renderWith(false, true);
        added_->clear();
        // Where the added points change the chart without points, they are what the chart shows.
        for (int y = 0; y < base.height(); ++y) {
            const auto* b = reinterpret_cast<const QRgb*>(base.constScanLine(y));
            const auto* a = reinterpret_cast<const QRgb*>(withAdded.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(last_.scanLine(y));
            for (int x = 0; x < base.width(); ++x)
                if (a[x] != b[x])
                    out[x] = a[x];
        }
    }
    lastBase_ = base;
    drawn_ = points;
    return last_;
}

SignalChartOnScene::SignalChartOnScene(const SignalChart& chart, QSize size)
    : chart_(chart), scene_(chart.chart, size, chart.plot)
{
}

QImage SignalChartOnScene::render()
{
    return scene_.render();
}

SignalChartOnScene::Look SignalChartOnScene::look() const
{
    Look l;
    l.bottomTitle = chart_.bottom->titleText();
    l.bottomMin = chart_.bottom->min();
    l.bottomMax = chart_.bottom->max();
    l.tickAnchor = chart_.bottom->tickAnchor();
    l.tickInterval = chart_.bottom->tickInterval();
    l.leftVisible = chart_.left->isVisible();
    if (l.leftVisible) {
        l.leftMin = chart_.left->min();
        l.leftMax = chart_.left->max();
    }
    l.plot = chart_.chart->plotArea();
    return l;
}

QImage SignalChartOnScene::render(const std::vector<qint32>& window, double rate, double fallbackWidth)
{
    const SignalTrace t = SignalTraceOf(chart_, window, rate, fallbackWidth);
    chart_.trace->clear();
    chart_.left->setRange(t.low, t.high);
    const Look now = look();
    if (base_.isNull() || !(now == baseLook_)) {
        base_ = scene_.render();
        baseLook_ = look(); // as laid out by the render
    }
    QImage picture = base_;

    // The series' own mapping of values to its item, which sits at the plot's corner: the axes'
    // ranges are the domain's, since both take a new range on the same fuzzy comparison.
    const QRectF plot = chart_.chart->plotArea();
    const double minX = chart_.bottom->min(), xd = chart_.bottom->max() - minX;
    const double minY = chart_.left->min(), yd = chart_.left->max() - minY;
    if (t.points.size() < 2 || qFuzzyIsNull(xd) || qFuzzyIsNull(yd))
        return picture;
    const double deltaX = plot.width() / xd, deltaY = plot.height() / yd;
    QList<QPointF> at(t.points.size());
    for (qsizetype i = 0; i < t.points.size(); ++i)
        at[i] = QPointF((t.points[i].x() - minX) * deltaX, plot.height() - (t.points[i].y() - minY) * deltaY);
    // Its clip: the plot, half a pixel wider where that takes in lines along its edges.
    QRectF clip(QPointF(0, 0), plot.size());
    const qreal x1 = plot.left() - int(plot.left()), y1 = plot.top() - int(plot.top());
    const qreal x2 = (clip.width() + 0.5) - int(clip.width() + 0.5);
    const qreal y2 = (clip.height() + 0.5) - int(clip.height() + 0.5);
    clip.adjust(-x1, -y1, qMax(x1, x2), qMax(y1, y2));

    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setWorldTransform(QTransform::fromTranslate(plot.left(), plot.top()));
    p.setPen(chart_.trace->pen());
    p.setClipRect(clip);
    // The series draws its segments one call each; each is drawn on its own either way, so one
    // call with all of them gives the same pixels.
    QList<QLineF> segments(at.size() - 1);
    for (qsizetype i = 1; i < at.size(); ++i)
        segments[i - 1] = QLineF(at[i - 1], at[i]);
    p.drawLines(segments);
    return picture;
}
