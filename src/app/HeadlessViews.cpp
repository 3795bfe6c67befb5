#include "app/HeadlessViews.h"

#include "platform/Fonts.h"
#include "platform/ImageFiles.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <cstring>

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
      frequencyScene_(frequency_, FrequencyChartPlace.size()), signalScene_(signal_, SignalChartPlace.size()),
      scaleScene_(scale_.chart, ScaleChartPlace.size(), scale_.plot),
      captionFont_(DesignFontPx(QStringLiteral("Segoe UI Semibold"), 11))
{
    captions_ = {{QStringLiteral("[Hz]"), {960, 23}, false},
                 {QStringLiteral("Spectrogram"), {364, 24}, true},
                 {QStringLiteral("UTC"), {926, 354}, true}};
    const QFontMetrics metrics(captionFont_);
    for (Caption& c : captions_)
        c.size = metrics.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft | Qt::TextExpandTabs, c.text).size();
}

bool HeadlessViews::SpectrogramInStrip() const
{
    const QImage& image = spectrogram_.image();
    const qsizetype w = image.width();
    return !strip_.empty() && strip_.size() == static_cast<size_t>(2 * w * image.height()) &&
           image.bytesPerLine() == static_cast<qsizetype>(2 * w * sizeof(QRgb)) &&
           image.constBits() == reinterpret_cast<const uchar*>(strip_.data() + stripOffset_);
}

void HeadlessViews::ShowStripAt(int offset)
{
    const int w = spectrogram_.width();
    const int h = spectrogram_.height();
    stripOffset_ = offset;
    spectrogram_.assign(QImage(reinterpret_cast<uchar*>(strip_.data() + offset), w, h,
                               static_cast<qsizetype>(2 * w * sizeof(QRgb)), QImage::Format_RGB32));
}

void HeadlessViews::ScrollSpectrogram()
{
    const int w = spectrogram_.width();
    const int h = spectrogram_.height();
    if (w <= 0 || h <= 0) {
        spectrogram_.scrollLeft(1);
        return;
    }
    const size_t stride = 2 * static_cast<size_t>(w);
    if (!SpectrogramInStrip()) {
        // The first scroll, or a bitmap that was given other pixels (or was copied while drawn
        // on, which gave it pixels of its own): the strip starts from what it shows now.
        strip_.assign(stride * static_cast<size_t>(h), qRgb(255, 255, 255));
        const QImage& image = spectrogram_.image();
        for (int y = 0; y < h; ++y)
            std::memcpy(strip_.data() + stride * static_cast<size_t>(y), image.constScanLine(y),
                        static_cast<size_t>(w) * sizeof(QRgb));
        stripOffset_ = 0;
    } else if (stripOffset_ + 1 > w) {
        for (int y = 0; y < h; ++y) {
            QRgb* row = strip_.data() + stride * static_cast<size_t>(y);
            std::memmove(row, row + stripOffset_, static_cast<size_t>(w) * sizeof(QRgb));
        }
        stripOffset_ = 0;
    }
    ShowStripAt(stripOffset_ + 1);
    const size_t newest = static_cast<size_t>(stripOffset_ + w - 1);
    for (int y = 0; y < h; ++y)
        strip_[stride * static_cast<size_t>(y) + newest] = qRgb(255, 255, 255);
}

void HeadlessViews::TimeWindowSlid(const std::vector<qint32>& window, qint32 rate)
{
    // Nobody sees the signal chart: its trace is worked out when a picture shows it.
    window_ = &window;
    rate_ = rate;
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
        window_ = nullptr; // no trace until the window next slides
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
        // A copy of its own: the strip's pixels go on changing under the bitmap.
        return spectrogram_.image().copy();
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
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(QGuiApplication::palette().color(QPalette::Window));
    QPainter p(&picture);
    p.translate(-area.topLeft());
    // Only what lies in the picture is drawn: a chart outside it is neither refilled nor
    // rendered (the ping picture shows the signal chart alone, the spectrogram's none of it).
    const auto inPicture = [&area](const QRect& place) { return place.intersects(area); };
    // The frames lie behind everything else; each control is opaque but the captions.
    auto control = [&](const QRect& place, const QImage& image) {
        if (!inPicture(place))
            return;
        p.fillRect(place, FaceColor());
        if (!image.isNull())
            p.drawImage(place.topLeft(), image);
    };
    if (!signalFrame_.isEmpty())
        control(SignalFramePlace, signalFrame_.image());
    if (!spectrogramFrame_.isEmpty())
        control(SpectrogramFramePlace, spectrogramFrame_.image());
    control(SpectrogramPlace, spectrogram_.image());
    if (inPicture(SignalChartPlace)) {
        p.drawImage(SignalChartPlace.topLeft(),
                    window_
                        ? signalScene_.render(*window_, rate_ > 0 ? rate_ : 4000, SignalChartPlace.width())
                        : signalScene_.render());
    }
    if (inPicture(ScaleChartPlace))
        p.drawImage(ScaleChartPlace.topLeft(), scaleScene_.render());
    // Captions as a label draws its text: the palette's text colour, left and centred in the
    // label's own size.
    p.setFont(captionFont_);
    p.setPen(QGuiApplication::palette().color(QPalette::WindowText));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextForceLeftToRight;
    for (const Caption& c : captions_) {
        // The text is clipped to its label, so a label outside the picture draws nothing in it.
        if ((c.shownFromStart && !started_) || !inPicture(QRect(c.at, c.size)))
            continue;
        p.drawText(QRect(c.at, c.size), flags, c.text);
    }
    return picture;
}
