#include "app/HeadlessViews.h"

#include "platform/Fonts.h"
#include "platform/ImageFiles.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace {
// The window's places of what the saved parts of it show.
constexpr QRect SpectrogramPlace{364, 48, 587, 300};
constexpr QRect SignalFramePlace{11, 16, 332, 105};
constexpr QRect SpectrogramFramePlace{350, 16, 646, 361};
constexpr QRect SpectrogramGroupPart{350, 16, 638, 361};
constexpr QRect SpectrogramWidePart{358, 16, 646, 361};
constexpr QRgb FramePenColor = 0xffa0a0a4;

Bitmap frame(QSize size)
{
    Bitmap b(size.width(), size.height());
    b.pen.width = 1;
    b.pen.color = QColor::fromRgb(FramePenColor);
    b.brush = {FaceColor(), BrushStyle::Solid};
    b.rectangle(0, 0, size.width(), size.height());
    return b;
}
} // namespace

HeadlessViews::HeadlessViews()
    : spectrogram_(SpectrogramPlace.width(), SpectrogramPlace.height()), colorgram_(332, 249), ping_(332, 89),
      hourly_(MakeHourlyRateChart()), frequency_(MakeFrequencyChart()), signal_(MakeSignalChart()),
      scale_(MakeScaleChart()), hourlyScene_(hourly_.chart, HourlyChartPlace.size()),
      frequencyScene_(frequency_, FrequencyChartPlace.size()),
      signalScene_(signal_.chart, SignalChartPlace.size(), signal_.plot),
      scaleScene_(scale_.chart, ScaleChartPlace.size(), scale_.plot),
      captionFont_(DesignFontPx(QStringLiteral("Segoe UI Semibold"), 11))
{
    captions_ = {{QStringLiteral("[Hz]"), {960, 23}, false},
                 {QStringLiteral("Spectrogram"), {364, 24}, true},
                 {QStringLiteral("UTC"), {926, 354}, true}};
}

void HeadlessViews::TimeWindowSlid(const std::vector<qint32>& window, qint32 rate)
{
    // Nobody sees the signal chart: it is brought up to date when a picture shows it.
    window_ = &window;
    rate_ = rate;
    signalStale_ = true;
}

void HeadlessViews::BringSignalChartUpToDate()
{
    if (!signalStale_ || !window_)
        return;
    signalStale_ = false;
    RefillSignalChart(signal_, *window_, rate_ > 0 ? rate_ : 4000, SignalChartPlace.width());
}

void HeadlessViews::SetTodaysDay(TDateTime midnight, const QString& title, bool clearPoints, bool clearBars)
{
    SetTodaysChartsDay(hourly_, frequency_, midnight, title, clearPoints, clearBars);
}

void HeadlessViews::ResetTodaysCharts(TDateTime midnight, const QString& title, double low, double high)
{
    ::ResetTodaysCharts(hourly_, frequency_, midnight, title, low, high);
}

void HeadlessViews::AddPoint(TDateTime start, double frequency)
{
    frequency_.points->append(start, frequency);
}

void HeadlessViews::AddPoints(const QList<QPointF>& points)
{
    AddFrequencyPoints(frequency_, points);
}

void HeadlessViews::AddBars(const std::vector<HourBar>& bars)
{
    std::vector<DayBarSeries::Bar> dayBars;
    for (const HourBar& b : bars)
        dayBars.push_back({b.x, b.count});
    hourly_.bars->addBars(dayBars);
}

void HeadlessViews::SetBars(TDateTime day, const QString& title, const std::vector<HourBar>& bars)
{
    std::vector<DayBarSeries::Bar> dayBars;
    for (const HourBar& b : bars)
        dayBars.push_back({b.x, b.count});
    SetHourlyBars(hourly_, day, title, dayBars);
}

void HeadlessViews::SetBand(double low, double high)
{
    SetScaleBand(scale_, low, high);
}

void HeadlessViews::RestoreBurst(const QString& path)
{
    burst_.assign(LoadPicture(path));
}

void HeadlessViews::Step(WindowStep step)
{
    switch (step) {
    case WindowStep::TimeChart:
        signal_.trace->clear();
        signal_.bottom->setTitleText(QStringLiteral("Audio buffer [s]"));
        break;
    case WindowStep::VerticalBars:
        hourly_.bars->setPixelWidth(11);
        break;
    case WindowStep::Frames:
        signalFrame_ = frame(SignalFramePlace.size());
        spectrogramFrame_ = frame(SpectrogramFramePlace.size());
        break;
    case WindowStep::Started:
        started_ = true;
        break;
    default:
        break;
    }
}

QImage HeadlessViews::Render(StationPicture which)
{
    switch (which) {
    case StationPicture::Spectrogram:
        return spectrogram_.image();
    case StationPicture::Colorgram:
        return colorgram_.image();
    case StationPicture::HourlyChart:
        return hourlyScene_.render();
    case StationPicture::FrequencyChart:
        return frequencyScene_.render();
    case StationPicture::SpectrogramGroup:
        return Compose(SpectrogramGroupPart);
    case StationPicture::SpectrogramWide:
        return Compose(SpectrogramWidePart);
    case StationPicture::SignalChart: {
        const QRect c = SignalChartPlace;
        // The window's own rectangle of the ping picture, as it has always been taken.
        return Compose(QRect(c.left(), c.top(), c.left() + c.width() - 10, c.top() + c.height() - 22));
    }
    }
    return {};
}

QImage HeadlessViews::Compose(const QRect& area)
{
    BringSignalChartUpToDate();
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(QGuiApplication::palette().color(QPalette::Window));
    QPainter p(&picture);
    p.translate(-area.topLeft());
    // The frames lie behind everything else; each control is opaque but the captions.
    auto control = [&p](const QRect& place, const QImage& image) {
        p.fillRect(place, FaceColor());
        if (!image.isNull())
            p.drawImage(place.topLeft(), image);
    };
    if (!signalFrame_.isEmpty())
        control(SignalFramePlace, signalFrame_.image());
    if (!spectrogramFrame_.isEmpty())
        control(SpectrogramFramePlace, spectrogramFrame_.image());
    control(SpectrogramPlace, spectrogram_.image());
    p.drawImage(SignalChartPlace.topLeft(), signalScene_.render());
    p.drawImage(ScaleChartPlace.topLeft(), scaleScene_.render());
    // Captions as a label draws its text: the palette's text colour, left and centred in the
    // label's own size.
    p.setFont(captionFont_);
    p.setPen(QGuiApplication::palette().color(QPalette::WindowText));
    const QFontMetrics metrics(captionFont_);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextForceLeftToRight;
    for (const Caption& c : captions_) {
        if (c.shownFromStart && !started_)
            continue;
        const QRect size = metrics.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft | Qt::TextExpandTabs, c.text);
        p.drawText(QRect(c.at, size.size()), flags, c.text);
    }
    return picture;
}
