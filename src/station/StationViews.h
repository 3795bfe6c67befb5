#pragma once
// The one port between a station and whatever shows it: the main window, or nothing but
// pictures in a run without a window.
//
// The station calls it on the user-interface thread, at fixed moments of its sequences; every
// call returns at once and never calls back into the station, so a view can neither start a
// pass nor change the run. What a view shows is drawn from what it is handed here: the two
// canvases (the spectrogram and the month's colorgram) are drawn by the station onto the
// bitmaps the view lends it, the rest arrives as values. A view that is not there (a run
// without a window) keeps the canvases as plain bitmaps and ignores the rest.

#include "base/DateTime.h"
#include "platform/Canvas.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <array>
#include <vector>

// The pictures a view renders for the station: the window's parts that are saved as files, and
// the views the status page shows.
enum class StationPicture {
    Spectrogram,      // the spectrogram's bitmap as drawn
    Colorgram,        // the month's colorgram as drawn
    HourlyChart,      // today's hourly rate
    FrequencyChart,   // today's detection frequencies
    SpectrogramGroup, // the spectrogram with its frame, scale and captions
    SpectrogramWide,  // the same, reaching further right, for the saved series
    SignalChart,      // the signal chart, for the ping picture
};

// The steps of the station's sequences that only a window has (its caption, its menus, its
// controls showing the settings), and the moments it shows detection started or stopped.
enum class WindowStep {
    Caption,
    TimeChart,
    VerticalBars,
    Frames,
    MainMenu,
    Controls,
    ColourSpan,
    UploadSwitch,
    Started,
    Stopped
};

// A message the observer must see, one box of each kind at a time.
enum class StationWarning { StartUp, UnusableBand, SettingsWrite, HourlyFile };

// Bars of today's hourly chart: the middle of the hour and its count.
struct HourBar {
    double x;
    double count;
};

class StationViews {
public:
    virtual ~StationViews() = default;

    // ---- The canvases the station draws on; never empty once asked for ----
    virtual Bitmap& Spectrogram() = 0;
    virtual Bitmap& Colorgram() = 0;
    // The latest ping's picture, shown as drawn.
    virtual Bitmap& Ping() = 0;

    // ---- The pass ----
    // The spectrogram moves one column to the left, its newest column white, before a column is
    // drawn. A view that shows nothing may keep the bitmap inside a wider one, so that moving it
    // is moving its place.
    virtual void ScrollSpectrogram() { Spectrogram().scrollLeft(1); }
    // The time window has slid: the signal chart may show `window` now or when it is next seen.
    virtual void TimeWindowSlid(const std::vector<qint32>& window, qint32 rate) { (void)window, (void)rate; }
    // A pass has ended.
    virtual void PassEnded() {}

    // ---- Today's charts ----
    // Both charts on the day of `midnight`, cleared as asked; the frequency chart over the band.
    virtual void SetTodaysDay(TDateTime midnight, const QString& title, bool clearPoints, bool clearBars)
    {
        (void)midnight, (void)title, (void)clearPoints, (void)clearBars;
    }
    // The start of a run: both charts emptied, hidden until detection starts, on the day of
    // `midnight`; the frequency chart over the band.
    virtual void ResetTodaysCharts(TDateTime midnight, const QString& title, double low, double high)
    {
        (void)midnight, (void)title, (void)low, (void)high;
    }
    virtual void AddPoint(TDateTime start, double frequency) { (void)start, (void)frequency; }
    virtual void AddPoints(const QList<QPointF>& points) { (void)points; }
    virtual void AddBars(const std::vector<HourBar>& bars) { (void)bars; }
    // The day's bars afresh, after an hour has been written.
    virtual void SetBars(TDateTime day, const QString& title, const std::vector<HourBar>& bars)
    {
        (void)day, (void)title, (void)bars;
    }

    // ---- The spectrogram's scale and the signal chart, at every start ----
    virtual void SetBand(double low, double high) { (void)low, (void)high; }

    // ---- Words ----
    virtual void ShowStatus(const QString& text) { (void)text; }
    virtual void Warn(StationWarning kind, const QString& text) { (void)kind, (void)text; }

    // ---- Pictures ----
    // Rendered now; a null image where the view has none.
    virtual QImage Render(StationPicture which) = 0;
    // The latest burst as saved.
    virtual void ShowBurst(const Bitmap& picture) { (void)picture; }
    // The burst picture the last run left, found at the start; throws when it cannot be read.
    virtual void RestoreBurst(const QString& path) { (void)path; }

    // ---- The window's own steps of the sequences, and what they show of the station ----
    virtual void Step(WindowStep step) { (void)step; }
};
