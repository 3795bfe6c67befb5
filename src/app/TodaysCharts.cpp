// Today's charts: the hourly rate (Chart5) and the frequency of every detection (Chart2),
// prepared at every start and filled with what the station hands them.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "platform/DayCharts.h"
#include "views/WindowCharts.h"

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

// Builds today's two charts and passes the station's days, points and bars on to them.
// buildTodaysCharts stores the parts of each chart in fields, and rateChart and frequencyChart put
// them together again for the shared chart functions. The Init steps hide the charts and set their
// day; WindowStep::Started shows them again.
QChartView* makeDayChartView(QWidget* parent, const QString& name, QChart* chart, const QString& hint,
                             const QRect& geometry)
{
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setToolTip(hint);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setFrameShape(QFrame::NoFrame);
    view->setGeometry(geometry);
    return view;
}

} // namespace

void TForm1::buildTodaysCharts()
{
    const HourlyRateChart rate = MakeHourlyRateChart();
    Chart5 = makeDayChartView(Panel1, QStringLiteral("Chart5"), rate.chart,
                              QStringLiteral("Hourly Meteor Count Today"), HourlyChartPlace);
    Series6 = rate.bars;
    Chart5BottomAxis = rate.bottom;
    Chart5LeftAxis = rate.left;

    const FrequencyChart frequency = MakeFrequencyChart();
    Chart2 = makeDayChartView(Panel1, QStringLiteral("Chart2"), frequency.chart,
                              QStringLiteral(" Relative frequency of each detected meteor today"),
                              FrequencyChartPlace);
    Series3 = frequency.points;
    Chart2BottomAxis = frequency.bottom;
    Chart2LeftAxis = frequency.left;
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
    // The vertical axis spans the analysed band, so the settings must be read before this step.
    Chart2LeftAxis->setRange(station_->StartFrequency(), station_->StopFrequency());
    Series3->clear();
}

// Leaves both charts empty and hidden.
void TForm1::ResetTodaysCharts(TDateTime, const QString&, double, double)
{
    // The day and the band are the station's period's and settings', read by the two steps.
    InitDailyBarChart();
    InitSNandFPeakChart();
}

void TForm1::AddPoint(TDateTime start, double frequency)
{
    Series3->append(start, frequency);
}

void TForm1::AddPoints(const QList<QPointF>& points)
{
    AddFrequencyPoints(frequencyChart(), points);
}

void TForm1::AddBars(const std::vector<HourBar>& bars)
{
    // The bars are converted to the series' own type and handed over in one call.
    std::vector<DayBarSeries::Bar> dayBars;
    for (const HourBar& b : bars)
        dayBars.push_back({b.x, b.count});
    Series6->addBars(dayBars);
}

void TForm1::SetBars(TDateTime day, const QString& title, const std::vector<HourBar>& bars)
{
    std::vector<DayBarSeries::Bar> dayBars;
    for (const HourBar& b : bars)
        dayBars.push_back({b.x, b.count});
    SetHourlyBars(rateChart(), day, title, dayBars);
}

// The bars are not cleared here: in the start-up list the daily file is read in step 10 and this
// runs as step 14, so clearing would lose them. The width of 11 then replaces the 10 set by
// InitDailyBarChart.
void TForm1::InitVerticalBarsChart()
{
    Chart5->hide();
    Series6->setPixelWidth(11);
    Chart5BottomAxis->setDay(DateOf(station_->period().StartDateTime()), station_->period().DayTitle());
}

void TForm1::SetTodaysDay(TDateTime midnight, const QString& title, bool clearPoints, bool clearBars)
{
    // The two flags are both bool, so the compiler would not notice them swapped: points first,
    // then bars.
    SetTodaysChartsDay(rateChart(), frequencyChart(), midnight, title, clearPoints, clearBars);
}

HourlyRateChart TForm1::rateChart() const
{
    // The parts are matched by position, so their order must follow the fields of HourlyRateChart.
    // The result is a new struct, but its pointers lead to the live chart.
    return {Chart5->chart(), Series6, Chart5BottomAxis, Chart5LeftAxis};
}

FrequencyChart TForm1::frequencyChart() const
{
    // Follows the field order of FrequencyChart in the same way.
    return {Chart2->chart(), Series3, Chart2BottomAxis, Chart2LeftAxis};
}
