#pragma once
// What a station is given from outside: where it lives, its clock and its sources. main() builds
// the production environment; tests and the replay build their own, and nothing else differs
// between them.

#include "base/UtcClock.h"
#include "platform/FtpClient.h"
#include "platform/Mixer.h"
#include "platform/WaveInDriver.h"

#include <QString>
#include <memory>
#include <optional>

struct StationEnvironment {
    // Root folder holding the settings file, data/, images/, RMOB/ and the pictures.
    QString rootDir;
    // Name of the settings file inside the root folder (the executable's base name + ".ini").
    QString settingsFileName = QStringLiteral("pelorus.ini");
    std::shared_ptr<UtcClock> clock = std::make_shared<SystemClock>();
    // The source of sound buffers: the sound card, a recording, the simulated receiver, or the
    // tests' scripted driver. The capture component opens its devices through it.
    std::shared_ptr<WaveInDriver> waveIn;
    // The input the command line chose (--sdr), in place of the settings' WaveDevice.
    std::optional<quint32> waveDevice;
    // The mixer over the same devices, for the input selection; when none is given, the one that
    // goes with the wave input driver (MixerFor).
    std::shared_ptr<MixerDriver> mixer;
    // No window is shown: messages go to the terminal.
    bool headless = false;
    // Threads computing the spectra of a recording's coming buffers: 1 computes each one in
    // its pass. Only a recording can be looked ahead into; a live capture always uses 1.
    int spectrumThreads = 1;
    // A station asks for a higher priority; a replay at full speed is a batch job and does not.
    bool raiseProcessPriority = true;
    // Each data line is written through to the disk; a replay at full speed can be run again
    // from its recording, and does not wait for the disk on every line.
    bool writeThrough = true;
    // The client the bulletin's files are sent with (on a worker thread), with its time limits.
    std::shared_ptr<FtpClient> ftp = std::make_shared<FtpClient>();
    // The entry of the credential store that holds the upload password.
    QString credentialService = QStringLiteral("Pelorus");
};

// The root folder rule: the executable's folder when it is writable, otherwise the user's
// application-data folder.
QString DefaultRootFolder();
