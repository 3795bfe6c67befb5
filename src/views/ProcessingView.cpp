/*
 * Shows the figures of the audio processing in a small table that refreshes itself while it is
 * visible. ProcessingRows turns one set of figures into texts, and ShowProcessingLive copies them
 * into cells that the constructor made. The show and hide events start and stop the timer through
 * FormShow and FormClose, so a hidden window asks for no figures.
 */
#include "views/ProcessingView.h"

#include "base/Numbers.h"
#include "platform/Fonts.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QShowEvent>
#include <QTableWidget>

namespace {
constexpr int Columns = 3;
// The heading row and eight figures, as many as ProcessingRows returns; a row added there is not
// shown until this is raised, and the window's height must then grow too.
constexpr int Rows = 9;
constexpr std::array<int, Columns> ColumnWidths{170, 60, 60};
constexpr int RowHeight = 24;
constexpr int RefreshMs = 1024;
} // namespace

// Row 0 holds the headings and column 0 the names, the cells the constructor shades. For a buffer
// size of 32768 at 48000 Hz the window is 16384 samples or 0.341 s, the update 4096 samples or
// 0.085 s, and the spectrum has 8192 bins.
std::vector<std::array<QString, 3>> ProcessingRows(const ProcessingFigures& f)
{
    const qint32 window = f.AudioInBufferSize / 2; // samples of the analysed time window
    const qint32 update = f.AudioInBufferSize / 8; // samples of one capture buffer
    const qint32 bins = f.AudioInBufferSize / 4;
    // As a double, so that the durations keep their fractions: 16384 / 48000 in whole numbers
    // would be 0.
    const double rate = static_cast<double>(f.FrameRate);
    return {
        {QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Unit")},
        {QStringLiteral("Sampling frequency"), IntText(f.FrameRate, 5), QStringLiteral("[Hz]")},
        {QStringLiteral("Audio buffer"), QString::number(window), QStringLiteral("[samples]")},
        {QStringLiteral("Time buffer duration"), FixedText(window / rate, 5, 3), QStringLiteral("[s]")},
        {QStringLiteral("Audio buffer update"), QString::number(update), QStringLiteral("[samples]")},
        {QStringLiteral("Audio buffer update period."), FixedText(update / rate, 5, 3),
         QStringLiteral("[s]")},
        {QStringLiteral("Power spectrum"), QString::number(bins), QStringLiteral("[bins]")},
        {QStringLiteral("Power spectrum resolution"), FixedText(f.SpectrumResol, 5, 3),
         QStringLiteral("[Hz]")},
        {QStringLiteral("Average power"), FixedText(f.AveragePower, 5, 1), QStringLiteral("[dB]")},
    };
}

// Has no parent, so `placeOver` only serves to place the window and does not own it: whoever makes
// the window must also delete it.
TForm3::TForm3(UtcClock& clock, std::function<ProcessingFigures()> figures, QWidget* placeOver)
    : QWidget(nullptr, Qt::Tool), figures_(std::move(figures)), placeOver_(placeOver)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Audio processing debug window"));
    setFixedSize(298, 229);
    setFont(DesignFontPx(QStringLiteral("Segoe UI"), 12));
    setAutoFillBackground(true);

    StringGrid1 = new QTableWidget(Rows, Columns, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // Larger than the window, which cuts it off. The cells themselves fit: the columns take 290 of
    // 298 pixels and the rows 216 of 229.
    StringGrid1->setGeometry(0, 0, 340, 433);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    for (int c = 0; c < Columns; ++c)
        StringGrid1->setColumnWidth(c, ColumnWidths[static_cast<size_t>(c)]);
    for (int r = 0; r < Rows; ++r)
        StringGrid1->setRowHeight(r, RowHeight);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid shows and takes no input; its texts keep their colours rather than greying out.
    QPalette shown = StringGrid1->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        shown.setColor(QPalette::Disabled, static_cast<QPalette::ColorRole>(role),
                       shown.color(QPalette::Active, static_cast<QPalette::ColorRole>(role)));
    StringGrid1->setPalette(shown);
    StringGrid1->setEnabled(false);

    // The fixed row and column carry gradient headers, each cell shaded on its own.
    QLinearGradient header(0, 0, 0, 1);
    // Coordinates now run from 0 to 1 over each painted cell, so the gradient's end at y = 1 is
    // the cell's bottom edge rather than one pixel down.
    header.setCoordinateMode(QGradient::ObjectBoundingMode);
    header.setColorAt(0, QColor(0xF8, 0xF8, 0xF8));
    header.setColorAt(1, QColor(0xD8, 0xD8, 0xD8));
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            // Every cell needs an item, because ShowProcessingLive writes to them without a null
            // check. The table owns them after setItem.
            auto* item = new QTableWidgetItem;
            if (r == 0 || c == 0)
                item->setBackground(QBrush(header));
            StringGrid1->setItem(r, c, item);
        }

    Timer1 = new ClockTimer(clock, RefreshMs, false, this);
    connect(Timer1, &ClockTimer::timeout, this, &TForm3::Timer1Timer);
}

void TForm3::ShowProcessingLive()
{
    // Without a source of figures the table shows a default-made set. The loop below stops at the
    // shorter of the grid and the rows.
    const auto rows = ProcessingRows(figures_ ? figures_() : ProcessingFigures{});
    for (int r = 0; r < Rows && r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < Columns; ++c)
            StringGrid1->item(r, c)->setText(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
}

// Takes the column first, the reverse of QTableWidget::item. A place outside the grid gives an
// empty text.
QString TForm3::Cell(int col, int row) const
{
    const QTableWidgetItem* item = StringGrid1->item(row, col);
    return item ? item->text() : QString();
}

void TForm3::FormShow()
{
    // Filled before the timer starts, or the cells would stay blank or out of date for the first
    // 1024 ms.
    ShowProcessingLive();
    Timer1->setEnabled(true);
}

void TForm3::FormClose()
{
    Timer1->setEnabled(false);
}

void TForm3::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored. It
    // is neither counted nor centred again, so the window stays where the user moved it, but the
    // refresh below starts again in both cases.
    if (!event->spontaneous()) {
        ++shownCount_;
        if (placeOver_) {
            QRect placed = geometry();
            placed.moveCenter(placeOver_->window()->geometry().center());
            setGeometry(placed);
        }
    }
    FormShow();
}

// Also reached when the window system hides the window, so the refresh rests then too, until
// showEvent starts it again.
void TForm3::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FormClose();
}
