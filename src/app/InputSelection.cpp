// The input selection: "Select Audio input" lists the capture devices through the mixer, the
// entry chosen becomes the capture's device with a hot restart and is stored, and a start on a
// device that has gone falls back to the first input, saying so.
#include "app/Unit1.h"
#include "platform/Fonts.h"
#include "platform/QtAudioMixer.h"
#include "platform/SdrWaveIn.h"
#include "platform/WaveInChain.h"
#include "views/SdrReceiverDialog.h"

#include <QAction>
#include <QComboBox>
#include <QStatusBar>
#include <cstdio>

void TForm1::buildInputSelection()
{
    mixer = env.mixer ? env.mixer : MixerFor(env.waveIn);
    Mixer2 = std::make_unique<TAudioMixer2>(*mixer, this);
    // The form's own MixerId selects mixer 0 once more, as the constructor has.
    Mixer2->setMixerId(0);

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
    const auto chain = std::dynamic_pointer_cast<WaveInChain>(env.waveIn);
    SdrReceiver1->setEnabled(chain && std::dynamic_pointer_cast<SdrWaveInDriver>(chain->second()));
    connect(SdrReceiver1, &QAction::triggered, this, [this] { SdrReceiver1Click(); });
}

void TForm1::SdrReceiver1Click()
{
    const auto chain = std::dynamic_pointer_cast<WaveInChain>(env.waveIn);
    const auto sdr = chain ? std::dynamic_pointer_cast<SdrWaveInDriver>(chain->second()) : nullptr;
    if (!sdr)
        return;
    if (!SdrDialog) {
        SdrDialog = new SdrReceiverDialog(*sdr, FindSdrDevices, this);
        SdrDialog->setWindowFlag(Qt::Window);
        connect(SdrDialog, &SdrReceiverDialog::applied, this, [this, chain, sdr](const SdrSettings& s) {
            sdr->setSettings(s);
            WriteSettings(QStringLiteral("SDR"), SdrSettingsValues(s));
            // The SDR is the entry after the sound card's inputs; choosing it restarts on it.
            ComboBox1Select(static_cast<int>(chain->first()->deviceNames().size()));
            SdrDialog->showTuning();
        });
    }
    SdrDialog->refresh();
    SdrDialog->show();
    SdrDialog->raise();
}

void TForm1::Mixer1Click()
{
    // Detection stays stopped until an input is chosen: the watchdog must not bring it back.
    DetectionWanted = false;
    Timer5->setEnabled(false);
    if (AudioIn1)
        AudioIn1->StopAtOnce();
    ComboBox1->show();
    ComboBox1->raise();
    ComboBox1->clear();
    const QStringList entries = InputEntries(*Mixer2);
    ComboBox1->addItems(entries);
    if (!entries.isEmpty())
        ComboBox1->setCurrentIndex(0);
    else
        ShowStatus(QStringLiteral("No audio input is there to choose from."));
}

void TForm1::ComboBox1Select(int index)
{
    if (index < 0)
        return;
    if (AudioIn1)
        AudioIn1->setWaveDevice(static_cast<quint32>(index));
    WD = index;
    HotRestart();
    ComboBox1->hide();
    WriteSetting(QStringLiteral("Audio"), QStringLiteral("WaveDevice"), index);
}

void TForm1::UseAnInputThatIsThere()
{
    if (!AudioIn1 || !Mixer2)
        return;
    const quint32 chosen = AudioIn1->WaveDevice();
    // A number that names no device at all is the capture's to refuse, with the driver's text.
    if (chosen == WaveIn::WAVE_MAPPER || chosen == WaveIn::NoSuchDevice)
        return;
    const QStringList entries = InputEntries(*Mixer2);
    if (chosen < static_cast<quint32>(entries.size()))
        return;
    QString text;
    if (entries.isEmpty()) {
        text = QStringLiteral("Audio input %1 is not there, and no other input is.").arg(chosen);
    } else {
        text = QStringLiteral("Audio input %1 is not there any more; using %2.")
                   .arg(chosen)
                   .arg(entries.front());
        AudioIn1->setWaveDevice(0);
        WD = 0;
    }
    ShowStatus(text);
    LogFailure(QStringLiteral("input-gone"), QStringLiteral("choosing the audio input"), text);
}

void TForm1::ShowStatus(const QString& text)
{
    status.SetLine(text);
    RefreshStatus();
    if (env.headless)
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(text));
}
