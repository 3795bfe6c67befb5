#pragma once
// Two wave input drivers as one: the devices of the first, then those of the second, numbered
// on. The sound card's inputs and the SDR receiver are so one list, and choosing among them
// is choosing a device number, as it always was.
//
// The rule its callers rely on: every operation goes to the driver of the device opened; the
// mapper is the first driver's. The notifications come from that driver as they would alone.

#include "platform/WaveInDriver.h"

#include <memory>

class WaveInChain final : public WaveInDriver {
    Q_OBJECT
public:
    WaveInChain(std::shared_ptr<WaveInDriver> first, std::shared_ptr<WaveInDriver> second,
                QObject* parent = nullptr);

    const std::shared_ptr<WaveInDriver>& first() const { return first_; }
    const std::shared_ptr<WaveInDriver>& second() const { return second_; }

    QStringList deviceNames() const override;
    int open(quint32& handle, quint32 device, const WaveFormat& format, Callback* callback) override;
    int prepareHeader(quint32 handle, WaveHeader* header) override;
    int unprepareHeader(quint32 handle, WaveHeader* header) override;
    int addBuffer(quint32 handle, WaveHeader* header) override;
    int start(quint32 handle) override;
    int reset(quint32 handle) override;
    int close(quint32 handle) override;
    int position(quint32 handle, quint64& samples) override;
    QString errorText(int code) const override;

private:
    WaveInDriver* current() const { return open_ ? open_ : first_.get(); }
    std::shared_ptr<WaveInDriver> first_, second_;
    WaveInDriver* open_ = nullptr; // the driver whose device is open
    WaveInDriver* last_ = nullptr; // the driver asked last, whose error texts count
};
