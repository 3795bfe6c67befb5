/*
 * Shows one day of the event archive at a time as a table, two charts, a list of gaps and the
 * day's pictures, beside a calendar and the month's colorgram. ShowDay is the centre: the
 * constructor calls it for today and the calendar calls it for each day picked. It empties the
 * views, reads the day through a read-only database object that lives just for that read, fills
 * the views again and has showMonth bring the colorgram to the same month. The day it stores in
 * day_ is the one that ExportDay later writes to a CSV file.
 */
#include "app/HistoryWindow.h"

#include "archive/ArchiveExport.h"
#include "archive/ArchiveRecords.h"
#include "bulletin/Colorgram.h"
#include "platform/Canvas.h"
#include "platform/DayCharts.h"
#include "views/Palette.h"

#include <QAreaSeries>
#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {

// A TDateTime counts in days, so adding 1 to this gives the next midnight, and a fraction added to
// it is a time of day: 0.5 is noon.
TDateTime MidnightOf(const QDate& d)
{
    return EncodeDateTime(d.year(), d.month(), d.day());
}

// This is Qt's date format, in which "MM" is the month. FormatDateTime has its own letters, "mm"
// for the month and "nn" for minutes, so the two kinds of pattern cannot be swapped.
QString DayKey(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// A number that sorts as a number.
QTableWidgetItem* NumberItem(double v, int decimals)
{
    auto* item = new QTableWidgetItem;
    // Rounded by way of text and stored as a number again: 12.345 with one decimal becomes 12.3.
    // Stored as text, 10.2 would sort before 9.5.
    item->setData(Qt::DisplayRole, QString::number(v, 'f', decimals).toDouble());
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// A gap may begin before the day or end after it, and a bare time would then read as one of this
// day. The next midnight itself already counts as "(after)".
QString TimeOfDayText(qint64 ms, const QDate& day)
{
    const TDateTime t = FromUnixMs(ms);
    if (t < MidnightOf(day))
        return QStringLiteral("(before)");
    if (t >= MidnightOf(day) + 1)
        return QStringLiteral("(after)");
    return FormatDateTime(QStringLiteral("hh:nn:ss"), t);
}

} // namespace

// Builds all the widgets first, then connects the signals, and shows today last, because ShowDay
// writes to nearly every widget made here.
HistoryWindow::HistoryWindow(QString archiveFile, QString imagesDir, std::function<TDateTime()> now,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), archiveFile_(std::move(archiveFile)), imagesDir_(std::move(imagesDir)),
      now_(std::move(now))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));

    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("HistoryCalendar"));
    calendar_->setGridVisible(true);
    colorgramLabel_ = new QLabel(this);
    colorgramLabel_->setObjectName(QStringLiteral("HistoryColorgram"));
    colorgramLabel_->setFixedSize(ColorgramWidth, ColorgramHeight);
    export_ = new QPushButton(QStringLiteral("Export…"), this);
    message_ = new QLabel(this);
    message_->setWordWrap(true);

    table_ = new QTableWidget(0, 6, this);
    table_->setObjectName(QStringLiteral("HistoryTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Start (UTC)"), QStringLiteral("Duration [s]"),
                                       QStringLiteral("Peak Frequency [Hz]"), QStringLiteral("S/N [dB]"),
                                       QStringLiteral("Width [Hz]"), QStringLiteral("Class")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // In time order until the observer picks a column; a day chosen later keeps that order.
    table_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);

    // The axes are handed back through the reference parameters, which are the window's own
    // members, so that series can be attached to them afterwards and ShowDay can set their day and
    // range.
    auto dayChart = [this](const QString& title, DayAxis*& axis, QValueAxis*& values) {
        auto* chart = new QChart;
        chart->setTitle(title);
        chart->legend()->hide();
        auto* view = new QChartView(chart, this);
        axis = new DayAxis(view);
        values = new QValueAxis(view);
        chart->addAxis(axis, Qt::AlignBottom);
        chart->addAxis(values, Qt::AlignLeft);
        return view;
    };
    barsView_ = dayChart(QStringLiteral("Hourly meteor rate"), barsAxis_, barsValues_);
    barsValues_->setTitleText(QStringLiteral("[meteor/hour]"));
    barsValues_->setLabelFormat(QStringLiteral("%.0f"));
    bars_ = new DayBarSeries(barsView_);
    bars_->setPixelWidth(12);
    // The series has to be in the chart before its axes are attached, as Qt refuses to attach an
    // axis to a series that has no chart. The area and the points below follow the same order.
    barsView_->chart()->addSeries(bars_->series());
    bars_->series()->attachAxis(barsAxis_);
    bars_->series()->attachAxis(barsValues_);
    // The bars' width is given in pixels while the axis counts in days, so the series is told the
    // plot's width whenever the layout changes it.
    connect(barsView_->chart(), &QChart::plotAreaChanged, bars_,
            [this](const QRectF& area) { bars_->setScale(area.width(), 0.9999); });

    pointsView_ = dayChart(QStringLiteral("Peak frequency of each detection"), pointsAxis_, pointsValues_);
    pointsValues_->setTitleText(QStringLiteral("[Hz]"));
    pointsValues_->setLabelFormat(QStringLiteral("%.0f"));
    // The stretches without listening, under the points.
    gapUpper_ = new QLineSeries(pointsView_);
    // Without a lower line the area is filled from this line down to the bottom of the plot, so
    // the upper outline alone describes the shading.
    gapArea_ = new QAreaSeries(gapUpper_);
    gapArea_->setColor(QColor(0xC8, 0xC8, 0xC8));
    gapArea_->setBorderColor(QColor(0xA0, 0xA0, 0xA0));
    pointsView_->chart()->addSeries(gapArea_);
    gapArea_->attachAxis(pointsAxis_);
    gapArea_->attachAxis(pointsValues_);
    points_ = new QScatterSeries(pointsView_);
    points_->setMarkerSize(5);
    points_->setColor(QColor(0xC0, 0x20, 0x20));
    pointsView_->chart()->addSeries(points_);
    points_->attachAxis(pointsAxis_);
    points_->attachAxis(pointsValues_);

    gaps_ = new QListWidget(this);
    gaps_->setObjectName(QStringLiteral("HistoryGaps"));
    pictures_ = new QListWidget(this);
    pictures_->setObjectName(QStringLiteral("HistoryPictures"));
    picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    auto* pictureTab = new QWidget(this);
    auto* pictureLayout = new QHBoxLayout(pictureTab);
    pictureLayout->addWidget(pictures_, 1);
    pictureLayout->addWidget(picture_, 3);

    tabs_ = new QTabWidget(this);
    tabs_->addTab(table_, QStringLiteral("Detections"));
    tabs_->addTab(barsView_, QStringLiteral("Hourly counts"));
    tabs_->addTab(pointsView_, QStringLiteral("Frequencies"));
    tabs_->addTab(gaps_, QStringLiteral("Not listening"));
    tabs_->addTab(pictureTab, QStringLiteral("Pictures"));

    auto* left = new QVBoxLayout;
    left->addWidget(calendar_);
    left->addWidget(colorgramLabel_);
    left->addWidget(export_);
    left->addWidget(message_);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(tabs_, 1);
    resize(1100, 640);

    connect(calendar_, &QCalendarWidget::selectionChanged, this,
            [this] { ShowDay(calendar_->selectedDate()); });
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this](int y, int m) { showMonth(y, m); });
    connect(pictures_, &QListWidget::currentTextChanged, this,
            [this](const QString& name) { showPicture(name); });
    connect(export_, &QPushButton::clicked, this, [this] {
        // The dialog is opened without waiting for it: the choice arrives through fileSelected,
        // and the dialog deletes itself once closed, so nothing here may keep a pointer to it.
        auto* dialog = new QFileDialog(this, QStringLiteral("Export the day's detections"), QDir::homePath(),
                                       QStringLiteral("CSV files (*.csv)"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("csv"));
        dialog->selectFile(QStringLiteral("pelorus-%1.csv").arg(DayKey(day_)));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
            const QString why = ExportDay(file);
            message_->setText(why.isEmpty() ? QStringLiteral("Exported to %1").arg(file) : why);
        });
        dialog->open();
    });

    // Today comes from the clock the window was given, not from the calendar widget, which starts
    // on the computer's local date.
    const DateTimeParts today = DecodeDateTime(now_());
    ShowDay(QDate(today.year, today.month, today.day));
}

// Everything of the previous day is cleared before the archive is read, so that a failed read
// leaves a message and not the old day's data under the new date. An invalid date changes nothing.
void HistoryWindow::ShowDay(const QDate& day)
{
    if (!day.isValid())
        return;
    day_ = day;
    if (calendar_->selectedDate() != day) {
        // Setting the date would emit selectionChanged and run this method a second time. The
        // block also holds back currentPageChanged, which is why showMonth is called directly at
        // the end.
        const QSignalBlocker block(calendar_);
        calendar_->setSelectedDate(day);
    }
    const TDateTime midnight = MidnightOf(day);
    const QString title = FormatDateTime(QStringLiteral("yyyy-mm-dd"), midnight) + QStringLiteral(" UTC");
    barsAxis_->setDay(midnight, title);
    pointsAxis_->setDay(midnight, title);
    // With sorting on, a row would move as soon as its cell in the sorted column was set, and its
    // remaining cells would land in another row. Sorting returns once the table is full.
    table_->setSortingEnabled(false);
    table_->setRowCount(0);
    bars_->clear();
    points_->clear();
    gapUpper_->clear();
    gaps_->clear();
    message_->clear();

    std::vector<ArchivedDetection> detections;
    std::vector<ArchivedHour> hours;
    std::vector<ArchivedGap> gaps;
    try {
        // A missing file is reported in words of its own, through the same catch as a database
        // error.
        if (!QFileInfo(archiveFile_).isFile())
            throw ArchiveError(0, QStringLiteral("The archive is being made from the data files."));
        ArchiveDatabase db(archiveFile_, ArchiveOpen::ReadOnly);
        detections = db.detections(DayText(midnight), DayText(midnight + 1));
        // The day is given as both first and last here, whereas the detections and gaps are asked
        // for from one midnight to the next.
        hours = db.hours(DayKey(day), DayKey(day));
        gaps = db.gaps(UnixMs(midnight), UnixMs(midnight + 1));
    } catch (const ArchiveError& e) {
        // What was read before the failure is kept and shown below: if the gaps fail, the
        // detections and hours still appear.
        message_->setText(QString::fromStdString(e.what()));
    }

    table_->setRowCount(static_cast<int>(detections.size()));
    QList<QPointF> points;
    double highest = 0;
    for (int row = 0; row < static_cast<int>(detections.size()); ++row) {
        const ArchivedDetection& d = detections[static_cast<size_t>(row)];
        table_->setItem(row, 0, new QTableWidgetItem(d.startText));
        table_->setItem(row, 1, NumberItem(d.durationSeconds, 2));
        table_->setItem(row, 2, NumberItem(d.frequencyHz, 1));
        table_->setItem(row, 3, NumberItem(d.signalToNoiseDb, 1));
        table_->setItem(row, 4, NumberItem(d.widthHz, 1));
        table_->setItem(row, 5, new QTableWidgetItem(d.echoClass));
        TDateTime start = 0;
        TextToDateTime(d.startText, start);
        points << QPointF(start, d.frequencyHz);
        highest = std::max(highest, d.frequencyHz);
    }
    // Turning sorting on sorts the rows at once by the column and direction the header shows.
    table_->setSortingEnabled(true);
    points_->replace(points);

    std::vector<DayBarSeries::Bar> bars;
    int most = 0;
    for (const ArchivedHour& h : hours) {
        // The bar stands in the middle of its hour: hour 13 gives 13/24 + 1/48 = 0.5625 of a day,
        // which is 13:30.
        bars.push_back({midnight + h.hour / 24.0 + 1.0 / 48.0, double(h.count)});
        most = std::max(most, h.count);
    }
    bars_->addBars(bars);
    // A tenth is left free above the highest bar: 20 gives a range up to 22. A day without counts
    // gets 0 to 1.1, as an axis needs some height.
    barsValues_->setRange(0, std::max(most, 1) * 1.1);

    // The shading below is drawn up to this same value, so it fills the plot's full height. With
    // no detections it is 100.
    const double top = std::max(highest * 1.1, 100.0);
    pointsValues_->setRange(0, top);
    QList<QPointF> shading;
    for (const ArchivedGap& g : gaps) {
        // A gap without an end is still open. It is drawn up to now, or to the next midnight if
        // that comes first, so on a past day it runs to the day's end.
        const qint64 end = g.endMs.value_or(UnixMs(std::min(now_(), midnight + 1)));
        // Only the drawing is cut to the day: a gap from 23:00 the evening before to 01:30 is
        // shaded from 0 to 0.0625 of the day, while its list entry says "(before)".
        const double from = std::max(FromUnixMs(g.startMs), midnight);
        const double to = std::min(FromUnixMs(end), midnight + 0.99999);
        // Four points per gap: up from zero, across and down again. Between gaps the outline runs
        // along zero, so one series can hold all of them.
        shading << QPointF(from, 0) << QPointF(from, top) << QPointF(to, top) << QPointF(to, 0);
        // All the texts go into a single arg() call, so a percent sign followed by a digit in the
        // reason is not taken for a place to fill.
        gaps_->addItem(QStringLiteral("%1 to %2  %3%4")
                           .arg(TimeOfDayText(g.startMs, day),
                                g.endMs ? TimeOfDayText(*g.endMs, day) : QStringLiteral("(still)"), g.kind,
                                g.why.isEmpty() ? QString() : QStringLiteral(": ") + g.why));
    }
    gapUpper_->replace(shading);

    // The day's pictures, by the stamp their names start with.
    pictures_->clear();
    picture_->clear();
    pictures_->addItems(QDir(imagesDir_)
                            .entryList({day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_*.jpg")},
                                       QDir::Files, QDir::Name));
    showMonth(day.year(), day.month());
}

// Reached from ShowDay and from turning the calendar's pages, often for the month already on view.
// That case returns at once, without reading the archive or drawing again.
void HistoryWindow::showMonth(int year, int month)
{
    if (year == shownYear_ && month == shownMonth_)
        return;
    shownYear_ = year;
    shownMonth_ = month;
    // The colorgram drawn from the archive's hours, as the month's is from "Hourly.dat".
    const QDate first(year, month, 1);
    std::vector<ArchivedHour> hours;
    try {
        if (QFileInfo(archiveFile_).isFile()) {
            ArchiveDatabase db(archiveFile_, ArchiveOpen::ReadOnly);
            // The last day is found by going one month on and one day back, which gets every
            // month's length right: from 1 February 2024 it gives 29 February.
            hours = db.hours(DayKey(first), DayKey(first.addMonths(1).addDays(-1)));
        }
    } catch (const ArchiveError& e) {
        message_->setText(QString::fromStdString(e.what()));
    }
    // With no archive file, or after a failed read, the hours are empty and the colorgram is still
    // drawn for the month.
    const QStringList lines = HourlyLinesOf(hours);
    Bitmap canvas;
    DrawEmptyRMOBColoredChart(canvas, year, month);
    DrawRMOBColoredChart(canvas, &lines, first.toString(QStringLiteral("yyyyMM")) + QStringLiteral(".dat"),
                         year, month, ColorPalette);
    colorgram_ = canvas.image();
    colorgramLabel_->setPixmap(QPixmap::fromImage(colorgram_));
}

void HistoryWindow::showPicture(const QString& name)
{
    // The list sends an empty name when it has no current entry, as when it is emptied for another
    // day.
    if (name.isEmpty()) {
        picture_->clear();
        return;
    }
    const QImage image(QDir(imagesDir_).filePath(name));
    picture_->setPixmap(QPixmap::fromImage(image));
}

// Returns an empty text on success and otherwise the reason, which the caller shows. QSaveFile
// writes to a temporary file and puts it in place at commit(), so a failed export leaves an
// existing file of that name as it was.
QString HistoryWindow::ExportDay(const QString& fileName) const
{
    QString error;
    // The same day at both ends makes a range of that one day.
    const std::optional<ExportRange> range = ParseExportRange(DayKey(day_), DayKey(day_), &error);
    if (!range)
        return error;
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(fileName, out.errorString());
    error = ExportDetections(archiveFile_, *range, [&](const QByteArray& bytes) { out.write(bytes); });
    if (!error.isEmpty()) {
        // Drops what was written so far, so that a half-finished CSV does not take the chosen
        // name.
        out.cancelWriting();
        return error;
    }
    // A write that the disk refused is seen in error(), not in commit() alone.
    if (out.error() != QFileDevice::NoError || !out.commit())
        return QStringLiteral("cannot write %1: %2").arg(fileName, out.errorString());
    return {};
}
