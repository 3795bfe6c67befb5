// Detection control on the window: "Start", "Stop", "Exit", closing the window, the About box.
#include "app/Unit1.h"

#include <QAction>
#include <QCoreApplication>

void TForm1::Action_StartClick()
{
    station_->Action_StartClick();
}

void TForm1::Action_StopClick()
{
    station_->Action_StopClick();
}

void TForm1::Action_ExitClick()
{
    closing_ = true;
    station_->PrepareExit();
    QCoreApplication::quit();
}

void TForm1::FormClose()
{
    station_->PrepareExit();
    AboutBox.reset();
    QCoreApplication::quit();
}

void TForm1::About1Click()
{
    if (!AboutBox) // the start-up ended before it made one
        AboutBox = std::make_unique<TAboutForm>();
    AboutBox->ShowCentredOn(*this);
}
