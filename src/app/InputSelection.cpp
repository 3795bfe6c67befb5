// The input selection: "Select Audio input" lists the capture devices through the station's
// mixer, and the entry chosen becomes the capture's device with a hot restart.
#include "app/Unit1.h"
#include "platform/Fonts.h"

#include <QAction>
#include <QComboBox>

void TForm1::buildInputSelection()
{
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(48, -5, 257, 21);
    ComboBox1->setFont(DesignFontPx(QStringLiteral("Segoe UI"), 11));
    ComboBox1->setPlaceholderText(QStringLiteral("Select Audio Input"));
    ComboBox1->hide();
    // Only the observer's choice counts; selecting the first entry when listing does not.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Select(index); });

    connect(Mixer1, &QAction::triggered, this, [this] { Mixer1Click(); });
    Mixer1->setEnabled(true);
}

void TForm1::Mixer1Click()
{
    station_->PauseForInputSelection();
    ComboBox1->show();
    ComboBox1->raise();
    ComboBox1->clear();
    const QStringList entries = InputEntries(station_->Mixer2());
    ComboBox1->addItems(entries);
    if (!entries.isEmpty())
        ComboBox1->setCurrentIndex(0);
    else
        station_->ShowStatus(QStringLiteral("No audio input is there to choose from."));
}

void TForm1::ComboBox1Select(int index)
{
    if (index < 0)
        return;
    station_->ChooseInput(index);
    ComboBox1->hide();
}
