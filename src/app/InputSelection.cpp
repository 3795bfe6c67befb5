// The input selection: "Select Audio input" lists the capture devices through the station's
// mixer, and the entry chosen becomes the capture's device with a hot restart.
#include "app/Unit1.h"
#include "platform/Fonts.h"
#include "platform/SdrWaveIn.h"
#include "platform/WaveInChain.h"
#include "views/SdrReceiverDialog.h"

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
    // Only a live station has an SDR among its inputs, after the sound card's.
    const auto chain = std::dynamic_pointer_cast<WaveInChain>(env_.waveIn);
    SdrReceiver1->setEnabled(chain && std::dynamic_pointer_cast<SdrWaveInDriver>(chain->second()));
    connect(SdrReceiver1, &QAction::triggered, this, [this] { SdrReceiver1Click(); });
}

void TForm1::SdrReceiver1Click()
{
    const auto chain = std::dynamic_pointer_cast<WaveInChain>(env_.waveIn);
    const auto sdr = chain ? std::dynamic_pointer_cast<SdrWaveInDriver>(chain->second()) : nullptr;
    if (!sdr)
        return;
    if (!sdrDialog_) {
        sdrDialog_ = new SdrReceiverDialog(*sdr, FindSdrDevices, this);
        sdrDialog_->setWindowFlag(Qt::Window);
        connect(sdrDialog_, &SdrReceiverDialog::applied, this, [this, chain, sdr](const SdrSettings& s) {
            sdr->setSettings(s);
            station_->WriteSettings(QStringLiteral("SDR"), SdrSettingsValues(s));
            // The SDR is the entry after the sound card's inputs; choosing it restarts on it.
            ComboBox1Select(static_cast<int>(chain->first()->deviceNames().size()));
            sdrDialog_->showTuning();
        });
    }
    sdrDialog_->refresh();
    sdrDialog_->show();
    sdrDialog_->raise();
}

void TForm1::Mixer1Click()
{
    const QStringList entries = station_->PauseForInputSelection();
    ComboBox1->show();
    ComboBox1->raise();
    ComboBox1->clear();
    ComboBox1->addItems(entries);
    if (!entries.isEmpty())
        ComboBox1->setCurrentIndex(0);
}

void TForm1::ComboBox1Select(int index)
{
    if (index < 0)
        return;
    station_->ChooseInput(index);
    ComboBox1->hide();
}
