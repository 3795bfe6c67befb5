#pragma once
// The processing view: a small table of the figures that define the signal processing and of the
// current average power. It only reads: the figures come from a function its owner gives, asked
// afresh at every refresh, and nothing in the program changes through it.
//
// The rule its owner relies on: while the view is shown it refreshes itself every 1024 ms, the
// period of one capture buffer, on the clock it was given; once it is closed its timer is off.

#include "base/UtcClock.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QTableWidget;

// What the view tables.
struct ProcessingFigures {
    qint32 FrameRate = 0;         // capture rate, samples per second
    qint32 AudioInBufferSize = 0; // size unit of the signal buffers
    double SpectrumResol = 0;     // Hz per bin
    double AveragePower = 0;      // dB
};

// The grid's rows, header first: name, value in its format, unit.
std::vector<std::array<QString, 3>> ProcessingRows(const ProcessingFigures& f);

class TForm3 : public QWidget {
    Q_OBJECT
public:
    // A window of its own, placed over the centre of `placeOver` whenever it is shown.
    TForm3(UtcClock& clock, std::function<ProcessingFigures()> figures, QWidget* placeOver = nullptr);

    // Fills the grid from the figures now.
    void ShowProcessingLive();
    void Timer1Timer() { ShowProcessingLive(); }
    // The cell's text.
    QString Cell(int col, int row) const;
    // Times the view has been shown, for the request that shows it at the end of a pass.
    int ShownCount() const { return shownCount_; }

    QTableWidget* StringGrid1 = nullptr;
    ClockTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormShow();
    void FormClose();
    std::function<ProcessingFigures()> figures_;
    QPointer<QWidget> placeOver_;
    int shownCount_ = 0;
};
