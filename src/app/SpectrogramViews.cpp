// The spectrogram's control, its frequency scale, the signal chart and the frames of the
// window's groups. The station draws the spectrogram's columns on the control's bitmap.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "platform/Fonts.h"
#include "platform/ImageFiles.h"
#include "platform/SmallChartView.h"
#include "platform/WindowCapture.h"
#include "views/Palette.h"
#include "views/SpectrogramMath.h"
#include "views/TraceReduction.h"

#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

constexpr QRgb FramePenColor = 0xffa0a0a4;

QFont chartFont()
{
    return DesignFontPx(QStringLiteral("Segoe UI Semibold"), 11);
}

// A chart the size of a small window control: no margins, no legend, no title, square corners,
// drawn without antialiasing so that it looks the same in every capture.
SmallChartView* makeChartView(QWidget* parent, const QString& name, const QRect& geometry)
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
    auto* view = new SmallChartView(chart, parent);
    view->setObjectName(name);
    view->setGeometry(geometry);
    view->setFrameShape(QFrame::NoFrame);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setRubberBand(QChartView::NoRubberBand);
    view->setInteractive(false);
    view->setBackgroundBrush(FaceColor());
    return view;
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

} // namespace

void TForm1::buildViews()
{
    auto frame = [this](const char* name, int x, int y, int w, int h) {
        auto* image = new ImageControl(Panel1, QString::fromLatin1(name), QRect(x, y, w, h));
        // Backgrounds of the groups: behind every other control of the panel.
        image->lower();
        return image;
    };
    Image3 = frame("Image3", 11, 383, 332, 138);
    Image4 = frame("Image4", 11, 16, 332, 105);
    Image5 = frame("Image5", 350, 16, 646, 361);
    Image6 = frame("Image6", 350, 383, 345, 289);
    Image7 = frame("Image7", 11, 525, 332, 147);
    Image9 = frame("Image9", 701, 615, 295, 57);
    Image10 = frame("Image10", 701, 383, 295, 126);
    Image11 = frame("Image11", 701, 515, 295, 94);

    Image1 = new ImageControl(Panel1, QStringLiteral("Image1"), QRect(11, 128, 332, 249),
                              QStringLiteral("Current Month Colorgram"));
    Image2 = new ImageControl(
        Panel1, QStringLiteral("Image2"), QRect(364, 48, 587, 300),
        QStringLiteral("Detailed spectrogram of last 10 minutes in analyzed frequency band"));
    Image8 = new ImageControl(Panel1, QStringLiteral("Image8"), QRect(404, 402, 236, 144),
                              QStringLiteral("View of the latest burst in the frequency domain"));
    Image8->setAutoSize(true);
    Image12 = new ImageControl(Panel1, QStringLiteral("Image12"), QRect(358, 577, 332, 89),
                               QStringLiteral("View of the latest ping in the time domain"));

    SmallChartView* scaleView = makeChartView(Panel1, QStringLiteral("Chart3"), QRect(952, 46, 32, 313));
    Chart3 = scaleView;
    QChart* scale = Chart3->chart();
    scale->setPlotAreaBackgroundVisible(false);
    // "#,##0." labels: thousands grouped with ",", no decimals, whatever the machine's locale.
    scale->setLocalizeNumbers(true);
    scale->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    Chart3RightAxis = new QValueAxis(scale);
    styleAxis(Chart3RightAxis);
    Chart3RightAxis->setLabelFormat(QStringLiteral("%.0f"));
    Chart3RightAxis->setMinorTickCount(4);
    Chart3RightAxis->setTickType(QValueAxis::TicksDynamic);
    Chart3RightAxis->setTitleVisible(false);
    scale->addAxis(Chart3RightAxis, Qt::AlignRight);
    Series5 = new QLineSeries(scale);
    scale->addSeries(Series5);
    Series5->attachAxis(Chart3RightAxis);
    // The axis line at the left edge of the control, beside the spectrogram, labels to its right.
    scaleView->setPlotRect(QRectF(0, ScaleTopMargin, 1, 313 - ScaleTopMargin - ScaleBottomMargin));

    Label6 = new QLabel(QStringLiteral("[Hz]"), Panel1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setFont(DesignFontPx(QStringLiteral("Segoe UI Semibold"), 11));
    Label6->move(960, 23);
    Label6->adjustSize();

    SmallChartView* signalView = makeChartView(Panel1, QStringLiteral("Chart1"), QRect(13, 26, 327, 92));
    Chart1 = signalView;
    Chart1->setToolTip(QStringLiteral("Autoscaled audio input signal "));
    QChart* signal = Chart1->chart();
    signal->setPlotAreaBackgroundVisible(false);
    Series1 = new QLineSeries(signal);
    Series1->setPen(QPen(QColor(0x44, 0x66, 0xA3), 1));
    signal->addSeries(Series1);
    Chart1BottomAxis = new QValueAxis(signal);
    styleAxis(Chart1BottomAxis);
    Chart1BottomAxis->setRange(0, 4.096);
    Chart1BottomAxis->setTickType(QValueAxis::TicksDynamic);
    Chart1BottomAxis->setTickAnchor(0);
    Chart1BottomAxis->setTickInterval(0.5);
    Chart1BottomAxis->setLabelFormat(QStringLiteral("%g"));
    Chart1LeftAxis = new QValueAxis(signal);
    styleAxis(Chart1LeftAxis);
    Chart1LeftAxis->setVisible(false);
    signal->addAxis(Chart1BottomAxis, Qt::AlignBottom);
    signal->addAxis(Chart1LeftAxis, Qt::AlignLeft);
    Series1->attachAxis(Chart1BottomAxis);
    Series1->attachAxis(Chart1LeftAxis);
    // Below the plot: the ticks, a row of labels and the title.
    const int textHeight = QFontMetrics(chartFont()).height();
    const int axisHeight = 2 * textHeight + 14;
    signalView->setPlotRect(QRectF(6, 4, 327 - 6 - 10, 92 - 4 - axisHeight));
}

void TForm1::InitTimeChart()
{
    Series1->clear();
    Chart1BottomAxis->setTitleText(QStringLiteral("Audio buffer [s]"));
    Series1->clear();
}

void TForm1::SetBand(double low, double high)
{
    // A band of no width (only a hand-edited settings file holds one) still gets a scale of
    // 1 Hz above its lower edge, so the axis never has an empty range.
    const double lo = low;
    const double hi = std::max<double>(high, lo + 1);
    Chart3RightAxis->setMin(lo);
    Chart3RightAxis->setMax(hi);
    const int plotHeight = 313 - ScaleTopMargin - ScaleBottomMargin;
    const double step = niceStep(hi - lo, std::max(1, plotHeight / ScaleLabelSpacing));
    Chart3RightAxis->setTickAnchor(std::ceil(lo / step) * step);
    Chart3RightAxis->setTickInterval(step);
    Series5->clear();
}

void TForm1::InitSpectrogramVerticalScale()
{
    SetBand(station_->StartFrequency(), station_->StopFrequency());
}

void TForm1::CaptureFormPart(QWidget* Form, const QString& FileName, int X, int Y, int Width, int Height)
{
    BringTimeChartUpToDate();
    SaveBmp(CaptureWidgetRect(Form, QRect(X, Y, Width, Height)), FileName);
}

void TForm1::InitFrames()
{
    Image2->setTransparent(false);
    for (ImageControl* image : {Image3, Image4, Image5, Image6, Image7, Image9, Image10, Image11}) {
        Bitmap& b = image->picture();
        b.pen.width = 1;
        b.pen.color = QColor::fromRgb(FramePenColor);
        b.brush = {FaceColor(), BrushStyle::Solid};
        b.rectangle(0, 0, image->width(), image->height());
    }
}

void TForm1::TimeWindowSlid(const std::vector<qint32>& window, qint32 rate)
{
    timeWindow_ = &window;
    timeRate_ = rate;
    // Refilling the chart is most of the views' work in a pass. One that nobody can see (the
    // window hidden, or no window at all) is brought up to date when it is shown or captured.
    if (Chart1->isVisible())
        RefillTimeChart();
    else
        timeChartStale_ = true;
}

void TForm1::BringTimeChartUpToDate()
{
    if (timeChartStale_)
        RefillTimeChart();
}

void TForm1::RefillTimeChart()
{
    timeChartStale_ = false;
    const std::vector<qint32>& window = timeWindow_ ? *timeWindow_ : station_->spectrum().TimeBufferInt();
    const int n = static_cast<int>(window.size());
    const qint32 captureRate = timeWindow_ ? timeRate_ : station_->CaptureFrameRate();
    const double rate = captureRate > 0 ? captureRate : 4000;
    // The plot's own pixel columns; before the chart has been laid out the control stands in.
    const QRectF plot = Chart1->chart()->plotArea();
    const double left = plot.width() >= 1 ? plot.left() : 0.0;
    const double width = plot.width() >= 1 ? plot.width() : Chart1->width();
    // x = k / rate on an axis of 0 .. 4.096 s.
    const double seconds = Chart1BottomAxis->max() - Chart1BottomAxis->min();
    const double pixelsPerSample = seconds > 0 ? width / (seconds * rate) : 0.0;
    // The left axis follows the data, as an automatic axis does. The old trace goes first, so
    // that the chart lays out its geometry once, for the new one.
    qint32 lo = 0, hi = 0;
    if (n > 0) {
        const auto [mn, mx] = std::minmax_element(window.begin(), window.end());
        lo = *mn;
        hi = *mx;
    }
    Series1->clear();
    if (lo == hi)
        Chart1LeftAxis->setRange(lo - 1.0, hi + 1.0);
    else
        Chart1LeftAxis->setRange(lo, hi);
    Series1->replace(ReduceTrace(window.data(), n, 1.0 / rate, left, pixelsPerSample));
}
