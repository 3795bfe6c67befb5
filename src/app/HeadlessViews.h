#pragma once
// The station's port for a run without a window: no widget at all. The spectrogram, the
// colorgram and the ping are plain bitmaps, today's charts, the signal chart and the scale are
// charts on scenes of their own, and the pictures of the window's parts are put together from
// them at the places the window has them, so every picture reads as the window's would.
//
// Words for the observer go to the terminal (the station writes them there itself when it
// runs without a window); nothing here asks anything of the station.

#include "station/Station.h"
#include "views/WindowCharts.h"

#include <QFont>
#include <QString>
#include <vector>

class HeadlessViews final : public StationViews {
public:
    HeadlessViews();

    Bitmap& Spectrogram() override { return spectrogram_; }
    Bitmap& Colorgram() override { return colorgram_; }
    Bitmap& Ping() override { return ping_; }
    void ScrollSpectrogram() override;
    void TimeWindowSlid(const std::vector<qint32>& window, qint32 rate) override;
    void SetTodaysDay(TDateTime midnight, const QString& title, bool clearPoints, bool clearBars) override;
    void ResetTodaysCharts(TDateTime midnight, const QString& title, double low, double high) override;
    void AddPoint(TDateTime start, double frequency) override;
    void AddPoints(const QList<QPointF>& points) override;
    void AddBars(const std::vector<HourBar>& bars) override;
    void SetBars(TDateTime day, const QString& title, const std::vector<HourBar>& bars) override;
    void SetBand(double low, double high) override;
    QImage Render(StationPicture which) override;
    void ShowBurst(const Bitmap& picture) override { burst_ = picture; }
    void RestoreBurst(const QString& path) override;

    void Step(WindowStep step) override;

    // For the tests: what the charts hold.
    const HourlyRateChart& hourlyChart() const { return hourly_; }
    const FrequencyChart& frequencyChart() const { return frequency_; }
    const Bitmap& burst() const { return burst_; }

private:
    // A caption of the window: its text at its place, shown once detection has first started
    // where the window shows it so.
    struct Caption {
        QString text;
        QPoint at;
        bool shownFromStart;
        QSize size = {}; // the label's, from its text
    };
    QImage Compose(const QRect& area);
    bool SpectrogramInStrip() const;
    void ShowStripAt(int offset);

    // The spectrogram's pixels, inside rows twice its width: its bitmap is a window onto them,
    // moved one column right at every scroll, and moved back to the start (its only copy) once
    // it reaches the end. Declared first, so the bitmap that points into it goes before it.
    std::vector<QRgb> strip_;
    int stripOffset_ = 0;
    Bitmap spectrogram_, colorgram_, ping_, burst_;
    // The frames behind the groups that the saved parts of the window cover.
    Bitmap signalFrame_, spectrogramFrame_;
    HourlyRateChart hourly_;
    FrequencyChart frequency_;
    SignalChart signal_;
    ScaleChart scale_;
    ChartOnScene hourlyScene_;
    FrequencyChartOnScene frequencyScene_;
    SignalChartOnScene signalScene_;
    ChartOnScene scaleScene_;
    std::vector<Caption> captions_;
    QFont captionFont_;
    bool started_ = false;
    const std::vector<qint32>* window_ = nullptr;
    qint32 rate_ = 0;
};
