// The processing view: made hidden with the window, asked for from the menu "Detection", and
// shown at the end of the next pass.
#include "app/Unit1.h"

#include <QAction>
#include <QMenu>

void TForm1::buildProcessingView()
{
    Form3 = std::make_unique<TForm3>(
        clock(), [this] { return ProcessingFiguresNow(); }, this);
    Form3->hide();
    Viewprocessinglive1 = new QAction(QStringLiteral("View processing"), Detection1);
    Detection1->insertAction(Action_Exit, Viewprocessinglive1);
    connect(Viewprocessinglive1, &QAction::triggered, this, [this] { Viewprocessinglive1Click(); });
}

void TForm1::Viewprocessinglive1Click()
{
    if (!ViewProcessing)
        ViewProcessing = true;
}

void TForm1::ShowRequestedProcessingView()
{
    if (!ViewProcessing)
        return;
    Form3->show();
    ViewProcessing = false;
}

ProcessingFigures TForm1::ProcessingFiguresNow() const
{
    return {CaptureFrameRate(), AudioInBufferSize, spectrum.SpectrumResol(), detector.AveragePower()};
}
