#pragma once
// "SDR receiver": the window where the observer chooses the SDR device among those SoapySDR finds
// (or types its arguments), and sets the dial, the sample rate, the gain and the frequency
// correction; it shows how the receiver is tuned now. Not modal: detection goes on while it is
// open. Applying hands the new settings on and leaves the window open.

#include "platform/SdrWaveIn.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

class SdrReceiverDialog final : public QDialog {
    Q_OBJECT
public:
    using Finder = std::function<std::vector<SdrDeviceFound>()>;
    // `driver` tells the tuning; `find` lists the devices (SoapySDR's search by default).
    SdrReceiverDialog(const SdrWaveInDriver& driver, Finder find = FindSdrDevices, QWidget* parent = nullptr);

    // What the window's fields say now.
    SdrSettings settings() const;
    // Fills the fields from the driver's settings and lists the devices afresh.
    void refresh();
    // The tuning line, from what the driver has opened.
    void showTuning();

    QComboBox* device() const { return device_; }
    QDoubleSpinBox* dial() const { return dial_; }
    QComboBox* sampleRate() const { return rate_; }
    QCheckBox* autoGain() const { return autoGain_; }
    QDoubleSpinBox* gain() const { return gain_; }
    QDoubleSpinBox* ppm() const { return ppm_; }
    QLabel* tuning() const { return tuning_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* searchButton() const { return search_; }

Q_SIGNALS:
    void applied(const SdrSettings& settings);

private:
    void listDevices();
    const SdrWaveInDriver& driver_;
    Finder find_;
    QComboBox* device_ = nullptr;
    QDoubleSpinBox* dial_ = nullptr;
    QComboBox* rate_ = nullptr;
    QCheckBox* autoGain_ = nullptr;
    QDoubleSpinBox* gain_ = nullptr;
    QDoubleSpinBox* ppm_ = nullptr;
    QLabel* tuning_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* search_ = nullptr;
};
