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
#include "views/WindowCharts.h"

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

// Places the window's image controls and its two small charts on Panel1, and keeps the signal
// chart's trace up to date at low cost. buildViews has to run first, because the other methods use
// the controls and axes it stores. A new time window reaches TimeWindowSlid, which refills a
// visible chart at once and otherwise only marks it stale. BringTimeChartUpToDate does the
// postponed work before the window is shown or captured. The frequency scale takes its band from
// the station through SetBand.
constexpr QRgb FramePenColor = 0xffa0a0a4;

// The view of a chart the size of a small window control, drawn without antialiasing so that
// it looks the same in every capture.
SmallChartView* makeChartView(QWidget* parent, const QString& name, QChart* chart, const QRect& geometry,
                              const QRectF& plot)
{
    // The parent owns the view and the view owns the chart, so the caller keeps plain pointers and
    // deletes neither.
    auto* view = new SmallChartView(chart, parent);
    view->setObjectName(name);
    view->setGeometry(geometry);
    view->setFrameShape(QFrame::NoFrame);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setRubberBand(QChartView::NoRubberBand);
    view->setInteractive(false);
    view->setBackgroundBrush(FaceColor());
    view->setPlotRect(plot);
    return view;
}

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
    // The width can change with the picture, so ShowBurst sets the picture first and only then
    // works out the position that centres it in Image6.
    Image8->setAutoSize(true);
    Image12 = new ImageControl(Panel1, QStringLiteral("Image12"), QRect(358, 577, 332, 89),
                               QStringLiteral("View of the latest ping in the time domain"));

    // The whole set of parts stays in a member because SetBand needs it again later; Series5 and
    // Chart3RightAxis point into the same chart.
    scaleChart_ = MakeScaleChart();
    Chart3 =
        makeChartView(Panel1, QStringLiteral("Chart3"), scaleChart_.chart, ScaleChartPlace, scaleChart_.plot);
    Series5 = scaleChart_.series;
    Chart3RightAxis = scaleChart_.axis;

    Label6 = new QLabel(QStringLiteral("[Hz]"), Panel1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setFont(DesignFontPx(QStringLiteral("Segoe UI Semibold"), 11));
    Label6->move(960, 23);
    Label6->adjustSize();

    signalChart_ = MakeSignalChart();
    Chart1 = makeChartView(Panel1, QStringLiteral("Chart1"), signalChart_.chart, SignalChartPlace,
                           signalChart_.plot);
    Chart1->setToolTip(QStringLiteral("Autoscaled audio input signal "));
    Series1 = signalChart_.trace;
    Chart1LeftAxis = signalChart_.left;
    Chart1BottomAxis = signalChart_.bottom;
}

void TForm1::InitTimeChart()
{
    Series1->clear();
    Chart1BottomAxis->setTitleText(QStringLiteral("Audio buffer [s]"));
    Series1->clear();
}

void TForm1::SetBand(double low, double high)
{
    SetScaleBand(scaleChart_, low, high);
}

// Needs the station's settings to be read already, since both edges come from there.
void TForm1::InitSpectrogramVerticalScale()
{
    SetBand(station_->StartFrequency(), station_->StopFrequency());
}

void TForm1::CaptureFormPart(QWidget* Form, const QString& FileName, int X, int Y, int Width, int Height)
{
    // A chart hidden until now may still hold an old trace, so it is refilled before the picture
    // is taken.
    BringTimeChartUpToDate();
    SaveBmp(CaptureWidgetRect(Form, QRect(X, Y, Width, Height)), FileName);
}

void TForm1::InitFrames()
{
    Image2->setTransparent(false);
    // Only the background frames are drawn here; the controls that carry pictures keep theirs. Pen
    // and brush are set before the rectangle, which is drawn with them.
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
    // Only the address is kept, so the caller's vector must outlive its use here. A postponed
    // refill reads what the vector holds at that later moment, not what it held in this call.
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
    // Without a new window in between, a second call does nothing.
    if (timeChartStale_)
        RefillTimeChart();
}

void TForm1::RefillTimeChart()
{
    timeChartStale_ = false;
    // Until the first window has slid in, the station's own buffer is shown. The rate below makes
    // the same choice, so that samples and rate come from the same source.
    const std::vector<qint32>& window = timeWindow_ ? *timeWindow_ : station_->spectrum().TimeBufferInt();
    const qint32 captureRate = timeWindow_ ? timeRate_ : station_->CaptureFrameRate();
    // A rate of 0 or less is replaced by 4000, while 8000, for example, passes unchanged.
    RefillSignalChart(signalChart_, window, captureRate > 0 ? captureRate : 4000, Chart1->width());
}
