// The processing view: made hidden with the window, asked for from the menu "Detection", and
// shown at the end of the next pass.
#include "app/Unit1.h"

#include <QAction>
#include <QMenu>

void TForm1::buildProcessingView()
{
    Form3 = std::make_unique<TForm3>(
        station_->clock(), [this] { return ProcessingFiguresNow(); }, this);
    Form3->hide();
    Viewprocessinglive1 = new QAction(QStringLiteral("&View processing"), Detection1);
    Detection1->insertAction(Action_Exit, Viewprocessinglive1);
    connect(Viewprocessinglive1, &QAction::triggered, this, [this] { Viewprocessinglive1Click(); });
}

void TForm1::Viewprocessinglive1Click()
{
    viewProcessing_ = true;
}

ProcessingFigures TForm1::ProcessingFiguresNow() const
{
    const Station& s = *station_;
    return {s.CaptureFrameRate(), s.AudioInBufferSize(), s.spectrum().SpectrumResol(),
            s.detector().AveragePower()};
}
