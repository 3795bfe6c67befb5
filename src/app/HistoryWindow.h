#pragma once
// Detection > History…: any past day of the archive, beside the station that goes on detecting.
// A calendar day gives the sortable table of its detections, its hourly bars, its frequency
// points with the stretches the station was not listening shaded, the list of those gaps, and
// the pictures of that day in images/; the calendar's month gives its colorgram. "Export…"
// writes the day's detections as CSV.
//
// It reads the archive through a read-only connection of its own, so it never waits for the
// station's writes, and it never blocks detection: the file dialog is opened, not executed.

#include "archive/ArchiveDatabase.h"

#include <QDate>
#include <QImage>
#include <QWidget>
#include <functional>

class DayAxis;
class DayBarSeries;
class QCalendarWidget;
class QChartView;
class QLabel;
class QListWidget;
class QScatterSeries;
class QAreaSeries;
class QLineSeries;
class QTableWidget;
class QTabWidget;
class QValueAxis;
class QPushButton;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(QString archiveFile, QString imagesDir, std::function<TDateTime()> now,
                  QWidget* parent = nullptr);

    // Shows `day` (and its month's colorgram); the calendar follows.
    void ShowDay(const QDate& day);
    // The day's detections as CSV into `fileName`; empty, or why it could not.
    QString ExportDay(const QString& fileName) const;

    QDate Day() const { return day_; }
    QCalendarWidget* Calendar() const { return calendar_; }
    QTableWidget* Table() const { return table_; }
    DayBarSeries* HourlyBars() const { return bars_; }
    QScatterSeries* FrequencyPoints() const { return points_; }
    QLineSeries* GapShading() const { return gapUpper_; }
    QListWidget* Gaps() const { return gaps_; }
    QListWidget* Pictures() const { return pictures_; }
    QLabel* Picture() const { return picture_; }
    const QImage& Colorgram() const { return colorgram_; }
    QLabel* Message() const { return message_; }
    QPushButton* ExportButton() const { return export_; }

private:
    void showMonth(int year, int month);
    void showPicture(const QString& name);

    QString archiveFile_, imagesDir_;
    std::function<TDateTime()> now_;
    QDate day_;
    int shownYear_ = 0, shownMonth_ = 0;
    QCalendarWidget* calendar_ = nullptr;
    QLabel* colorgramLabel_ = nullptr;
    QImage colorgram_;
    QLabel* message_ = nullptr;
    QPushButton* export_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* table_ = nullptr;
    QChartView* barsView_ = nullptr;
    DayAxis* barsAxis_ = nullptr;
    QValueAxis* barsValues_ = nullptr;
    DayBarSeries* bars_ = nullptr;
    QChartView* pointsView_ = nullptr;
    DayAxis* pointsAxis_ = nullptr;
    QValueAxis* pointsValues_ = nullptr;
    QScatterSeries* points_ = nullptr;
    QLineSeries* gapUpper_ = nullptr;
    QAreaSeries* gapArea_ = nullptr;
    QListWidget* gaps_ = nullptr;
    QListWidget* pictures_ = nullptr;
    QLabel* picture_ = nullptr;
};
