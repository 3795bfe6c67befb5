// Today's charts: the hourly rate (Chart5) and the frequency of every detection (Chart2),
// prepared at every start and filled with what the station hands them.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "platform/DayCharts.h"
#include "platform/Fonts.h"

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

QFont axisFont();

QChartView* makeDayChart(QWidget* parent, const QString& name, const QString& title, const QString& hint,
                         const QRect& geometry)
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
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setToolTip(hint);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setFrameShape(QFrame::NoFrame);
    view->setGeometry(geometry);
    return view;
}

// The charts are small: labels stay legible only at the smallest design size.
QFont axisFont()
{
    return DesignFontPx(QStringLiteral("Tahoma"), 9);
}

} // namespace

void TForm1::buildTodaysCharts()
{
    Chart5 = makeDayChart(Panel1, QStringLiteral("Chart5"), QStringLiteral("Hourly meteor rate (today)"),
                          QStringLiteral("Hourly Meteor Count Today"), QRect(19, 387, 315, 130));
    Series6 = new DayBarSeries(Chart5);
    Series6->series()->setColor(QColor(0x44, 0x66, 0xA3));
    Series6->series()->setBorderColor(QColor(0x20, 0x30, 0x60));
    Chart5->chart()->addSeries(Series6->series());
    Chart5BottomAxis = new DayAxis(Chart5);
    Chart5BottomAxis->setLabelsFont(axisFont());
    Chart5BottomAxis->setTitleFont(axisFont());
    Chart5LeftAxis = new QValueAxis(Chart5);
    Chart5LeftAxis->setTitleText(QStringLiteral("[meteor/hour]"));
    Chart5LeftAxis->setLabelFormat(QStringLiteral("%.0f"));
    Chart5LeftAxis->setLabelsFont(axisFont());
    // The plot of this small chart is shorter than the title at the labels' size; below 8 px
    // the title cannot be read.
    Chart5LeftAxis->setTitleFont(DesignFontPx(QStringLiteral("Tahoma"), 8));
    Chart5->chart()->addAxis(Chart5BottomAxis, Qt::AlignBottom);
    Chart5->chart()->addAxis(Chart5LeftAxis, Qt::AlignLeft);
    Series6->series()->attachAxis(Chart5BottomAxis);
    Series6->series()->attachAxis(Chart5LeftAxis);
    connect(Chart5->chart(), &QChart::plotAreaChanged, Series6,
            [this](const QRectF& area) { Series6->setScale(area.width(), 0.9999); });
    connect(Series6, &DayBarSeries::changed, this, [this] { UpdateBarChartScale(); });
    UpdateBarChartScale();

    Chart2 = makeDayChart(
        Panel1, QStringLiteral("Chart2"), QStringLiteral("Audio Frequency of detections (today)"),
        QStringLiteral(" Relative frequency of each detected meteor today"), QRect(17, 534, 320, 129));
    // Round points of 2 x 2 pixels, painted by a line series that draws its points and no line:
    // a scatter series makes a graphics item of every point, which costs about a second for the
    // 20,000 detections of a busy day at every start and every hot restart.
    Series3 = new QLineSeries(Chart2);
    QPen noLine(QColor(0xC0, 0x20, 0x20));
    noLine.setStyle(Qt::NoPen);
    Series3->setPen(noLine);
    Series3->setColor(QColor(0xC0, 0x20, 0x20));
    Series3->setPointsVisible(true);
    Series3->setMarkerSize(2);
    Chart2->chart()->addSeries(Series3);
    Chart2BottomAxis = new DayAxis(Chart2);
    Chart2BottomAxis->setLabelsFont(axisFont());
    Chart2BottomAxis->setTitleFont(axisFont());
    Chart2LeftAxis = new QValueAxis(Chart2);
    Chart2LeftAxis->setTitleText(QStringLiteral("[Hz]"));
    Chart2LeftAxis->setLabelFormat(QStringLiteral("%.0f"));
    Chart2LeftAxis->setLabelsFont(axisFont());
    Chart2LeftAxis->setTitleFont(axisFont());
    Chart2->chart()->addAxis(Chart2BottomAxis, Qt::AlignBottom);
    Chart2->chart()->addAxis(Chart2LeftAxis, Qt::AlignLeft);
    Series3->attachAxis(Chart2BottomAxis);
    Series3->attachAxis(Chart2LeftAxis);
}

void TForm1::UpdateBarChartScale()
{
    // Whole-number steps of 1, 2 or 5 times a power of ten, at most four above the axis origin:
    // more labels do not fit the chart's height.
    const double top = std::max(1.0, Series6->maxHeight());
    double step = 1;
    for (double decade = 1;; decade *= 10) {
        const double candidates[] = {decade, 2 * decade, 5 * decade};
        const auto fits = std::find_if(std::begin(candidates), std::end(candidates),
                                       [top](double c) { return std::ceil(top / c) <= 4; });
        if (fits != std::end(candidates)) {
            step = *fits;
            break;
        }
    }
    const double ticks = std::ceil(top / step);
    Chart5LeftAxis->setRange(0, ticks * step);
    Chart5LeftAxis->setTickCount(static_cast<int>(ticks) + 1);
}

void TForm1::ResetTodaysCharts(TDateTime, const QString&, double, double)
{
    // The day and the band are the station's period's and settings', read by the two steps.
    InitDailyBarChart();
    InitSNandFPeakChart();
}

void TForm1::InitDailyBarChart()
{
    Chart5->hide();
    Chart5BottomAxis->setDay(DateOf(station_->period().StartDateTime()), station_->period().DayTitle());
    Series6->setPixelWidth(10);
    Series6->clear();
}

void TForm1::InitSNandFPeakChart()
{
    Chart2->hide();
    Chart2BottomAxis->setDay(DateOf(station_->period().StartDateTime()), station_->period().DayTitle());
    Chart2LeftAxis->setRange(station_->StartFrequency(), station_->StopFrequency());
    Series3->clear();
}

void TForm1::AddPoint(TDateTime start, double frequency)
{
    Series3->append(start, frequency);
}

void TForm1::AddPoints(const QList<QPointF>& points)
{
    // The points and the bars go to their charts in one call each: the charts redraw themselves
    // for every call, and a busy day has tens of thousands of points.
    Series3->replace(Series3->points() + points);
}

void TForm1::AddBars(const std::vector<HourBar>& bars)
{
    std::vector<DayBarSeries::Bar> dayBars;
    for (const HourBar& b : bars)
        dayBars.push_back({b.x, b.count});
    Series6->addBars(dayBars);
}

void TForm1::SetBars(TDateTime day, const QString& title, const std::vector<HourBar>& bars)
{
    Series6->clear();
    Chart5BottomAxis->setDay(day, title);
    for (const HourBar& b : bars)
        Series6->addBar(b.x, b.count);
}

void TForm1::InitVerticalBarsChart()
{
    Chart5->hide();
    Series6->setPixelWidth(11);
    Chart5BottomAxis->setDay(DateOf(station_->period().StartDateTime()), station_->period().DayTitle());
}

void TForm1::SetTodaysDay(TDateTime midnight, const QString& title, bool clearPoints, bool clearBars)
{
    if (clearPoints)
        Series3->clear();
    Chart2BottomAxis->setDay(midnight, title);
    if (clearBars)
        Series6->clear();
    Chart5BottomAxis->setDay(midnight, title);
}
