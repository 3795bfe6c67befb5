/*
 * Lets the observer edit a draft of the receiver's settings: refresh() fills the fields from the
 * driver, settings() reads them back, and Apply hands the result out through applied(). The driver
 * is only read here, by reference, so it must outlive the window. The device box needs the most
 * care, since listDevices() rebuilds it around the text it shows at that moment. Apply does not
 * redraw the tuning line.
 */
#include "views/SdrReceiverDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString HzText(double hz)
{
    return QLocale::c().toString(hz, 'f', 0) + QStringLiteral(" Hz");
}
} // namespace

SdrReceiverDialog::SdrReceiverDialog(const SdrWaveInDriver& driver, Finder find, QWidget* parent)
    : QDialog(parent), driver_(driver), find_(std::move(find))
{
    setObjectName(QStringLiteral("SdrReceiverDialog"));
    setWindowTitle(QStringLiteral("SDR receiver"));
    setModal(false);

    device_ = new QComboBox(this);
    device_->setObjectName(QStringLiteral("Device"));
    device_->setEditable(true); // arguments of a device no search finds (a remote one) can be typed
    device_->setMinimumContentsLength(36);
    search_ = new QPushButton(QStringLiteral("Search"), this);
    connect(search_, &QPushButton::clicked, this, [this] { listDevices(); });
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(device_, 1);
    deviceRow->addWidget(search_);

    dial_ = new QDoubleSpinBox(this);
    dial_->setObjectName(QStringLiteral("Dial"));
    dial_->setRange(0, 7e9);
    dial_->setDecimals(0);
    dial_->setSingleStep(100);
    dial_->setSuffix(QStringLiteral(" Hz"));
    dial_->setGroupSeparatorShown(true);

    rate_ = new QComboBox(this);
    rate_->setObjectName(QStringLiteral("SampleRate"));
    rate_->setEditable(true);
    for (const char* r : {"250000", "1024000", "2048000", "2400000"})
        rate_->addItem(QString::fromLatin1(r));

    autoGain_ = new QCheckBox(QStringLiteral("Automatic gain"), this);
    gain_ = new QDoubleSpinBox(this);
    gain_->setObjectName(QStringLiteral("Gain"));
    gain_->setRange(-50, 100);
    gain_->setDecimals(1);
    gain_->setSuffix(QStringLiteral(" dB"));
    // Under automatic gain the field is greyed out but keeps its value, which settings() still
    // returns.
    connect(autoGain_, &QCheckBox::toggled, gain_, [this](bool on) { gain_->setEnabled(!on); });

    ppm_ = new QDoubleSpinBox(this);
    ppm_->setObjectName(QStringLiteral("PPM"));
    ppm_->setRange(-500, 500);
    ppm_->setDecimals(1);
    ppm_->setSingleStep(0.1);

    tuning_ = new QLabel(this);
    tuning_->setObjectName(QStringLiteral("Tuning"));
    tuning_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Device"), deviceRow);
    form->addRow(QStringLiteral("Dial frequency"), dial_);
    form->addRow(QStringLiteral("Sample rate"), rate_);
    form->addRow(QString(), autoGain_);
    form->addRow(QStringLiteral("Gain"), gain_);
    form->addRow(QStringLiteral("Frequency correction (PPM)"), ppm_);

    auto* buttons = new QDialogButtonBox(this);
    apply_ = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    connect(apply_, &QPushButton::clicked, this, [this] { Q_EMIT applied(settings()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(tuning_);
    layout->addWidget(buttons);
    // Comes last because it writes to the fields made above. It also runs the device search, so
    // `find` must be callable already.
    refresh();
}

SdrSettings SdrReceiverDialog::settings() const
{
    // Starting from the driver's settings keeps its value for whatever no field covers, and for a
    // rate that cannot be read.
    SdrSettings s = driver_.settings();
    // The list's entries carry the device's arguments; typed text is the arguments themselves.
    const int at = device_->findText(device_->currentText());
    // Looked up by text, not by current index, because typing over an entry leaves the index where
    // it was. An entry shown as "driver=x (Radio)" gives "driver=x"; text matching no entry is
    // taken as typed, trimmed.
    s.deviceArgs = (at >= 0 ? device_->itemData(at).toString() : QString());
    if (s.deviceArgs.isEmpty())
        s.deviceArgs = device_->currentText().trimmed();
    s.dialHz = dial_->value();
    bool ok = false;
    // Text that is no number, or one not above zero, leaves the driver's rate: "2.4e6" gives
    // 2400000, "fast" changes nothing.
    const double rate = QLocale::c().toDouble(rate_->currentText().trimmed(), &ok);
    if (ok && rate > 0)
        s.sampleRate = rate;
    s.autoGain = autoGain_->isChecked();
    s.gainDb = gain_->value();
    s.ppm = ppm_->value();
    return s;
}

void SdrReceiverDialog::listDevices()
{
    // Read before clear(), which empties the edit text with the list.
    const QString current = settings().deviceArgs;
    device_->clear();
    for (const SdrDeviceFound& d : find_())
        device_->addItem(d.label.isEmpty() ? d.args : QStringLiteral("%1 (%2)").arg(d.args, d.label), d.args);
    // Matched by arguments, since the label is only for display. Without a match Qt has still made
    // the first device found the current one, so the old text is written back over it.
    const int at = device_->findData(current);
    if (at >= 0)
        device_->setCurrentIndex(at);
    else
        device_->setEditText(current);
}

void SdrReceiverDialog::refresh()
{
    const SdrSettings& s = driver_.settings();
    device_->clear();
    // Has to precede listDevices(), which carries over what the box shows, not what the driver
    // holds.
    device_->setEditText(s.deviceArgs);
    listDevices();
    device_->setEditText(device_->currentIndex() >= 0 ? device_->currentText() : s.deviceArgs);
    dial_->setValue(s.dialHz);
    rate_->setEditText(QLocale::c().toString(s.sampleRate, 'f', 0));
    autoGain_->setChecked(s.autoGain);
    gain_->setValue(s.gainDb);
    // setChecked() signals only a change, so the gain field is set here as well.
    gain_->setEnabled(!s.autoGain);
    ppm_->setValue(s.ppm);
    showTuning();
}

void SdrReceiverDialog::showTuning()
{
    if (driver_.deviceSampleRate() <= 0) {
        tuning_->setText(
            QStringLiteral("The SDR is not open. A signal at the dial + f Hz will sound at f Hz, as in "
                           "upper sideband."));
        return;
    }
    const double dial = driver_.settings().dialHz;
    // Each arg() call fills the lowest numbers left, so the chain must follow %1 to %5. A dial of
    // 7100000 gives the range 7100100 Hz to 7101900 Hz.
    tuning_->setText(
        QStringLiteral("Tuner centred at %1, %2 samples a second. A signal at the dial + f Hz sounds "
                       "at f Hz: %3 to %4 is heard. Delay through the receiver: %5 ms.")
            .arg(HzText(driver_.tunerCentreHz()))
            .arg(QLocale::c().toString(driver_.deviceSampleRate(), 'f', 0))
            .arg(HzText(dial + 100), HzText(dial + 1900))
            .arg(driver_.receiverDelaySeconds() * 1000, 0, 'f', 0));
}
