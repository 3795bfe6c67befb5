#pragma once
// The program's options. With no arguments it behaves as an observer's station always has;
// the options add a root folder, the simulated receiver, replaying a recording (of audio or of
// I/Q), an SDR receiver, simulated time, running without a window and the status page.

#include "status/StatusAddress.h"

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLineOptions {
    QString rootDir;                     // --root DIR
    bool demo = false;                   // --demo
    QString replayFile;                  // --replay FILE
    QString replayStart;                 // --start ISO-8601-UTC (as given; checked by the replay set-up)
    double replaySpeed = 1.0;            // --speed X (multiple of real time)
    bool replayMaxSpeed = false;         // --speed max
    QString until;                       // --until ISO-8601-UTC: a demo or a replay ends there
    int threads = 0;                     // --threads N (0: as many as the machine has, at most 8)
    bool headless = false;               // --headless
    std::optional<StatusAddress> status; // --status [ADDR:PORT]
    bool listInputs = false;             // --list-inputs
    // The SDR receiver and I/Q recordings.
    QString sdrArgs;                   // --sdr ARGS: SoapySDR device arguments
    std::optional<double> frequencyHz; // --frequency HZ: the dial
    std::optional<double> gainDb;      // --gain DB
    QString replayIqFile;              // --replay-iq FILE
    std::optional<double> iqRate;      // --iq-rate S/s
    std::optional<double> iqCentreHz;  // --iq-centre HZ
    QString iqFormat;                  // --iq-format cu8|cs16|cf32
    QString exportFrom, exportTo;      // --export FROM TO (as given; checked by the export)
    bool exporting = false;
    bool rebuildArchive = false; // --rebuild-archive
    bool help = false;           // --help
    bool version = false;        // --version
};

struct CommandLineResult {
    std::optional<CommandLineOptions> options;
    QString error; // one line, set when options is empty
};

CommandLineResult ParseCommandLine(const QStringList& arguments); // without the program name
// The threads that compute spectra in a replay or a demo above real time: the option's number,
// or by default as many as the machine has, at most 8; 1 computes every spectrum in its pass.
int SpectrumThreads(const CommandLineOptions& options);
QString UsageText();
QString VersionText();
