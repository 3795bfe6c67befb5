#pragma once
// The mixer of the sound card through Qt Multimedia, over the Qt Multimedia wave input driver's
// device list. Qt describes an input device, not a mixer: each device is one destination, the
// line it records from, named by the sound server's description, with the one control Qt gives
// for it, the capture volume. Qt lists no source lines of an input, and Qt 6.4 reports no change
// of the device list, so no notification ever comes.

#include "platform/Mixer.h"

class QtAudioMixer final : public DeviceListMixer {
    Q_OBJECT
public:
    using DeviceListMixer::DeviceListMixer;

protected:
    Mixer::LineTree describe(quint32 device, const QString& name) const override;
    Mixer::Caps capsOf(quint32 device, const QString& name, const Mixer::LineTree& tree) const override;
};

// The mixer that goes with a wave input driver: the sound card's for the Qt Multimedia driver,
// the plain one over the device list for any other.
std::shared_ptr<MixerDriver> MixerFor(const std::shared_ptr<WaveInDriver>& driver);
