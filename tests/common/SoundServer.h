#pragma once
// A PulseAudio sound server of a test's own, on a private socket, started and stopped by its
// process id. Each input is a null sink whose monitor is remapped into a source (Qt lists no
// monitor sources), so what a test plays into the sink with paplay is what the input records.
// Creating the server points this process and every child it starts at it alone.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

struct SoundServerInput {
    QString sink;        // where a test plays
    QString source;      // what the program records from
    QString description; // the name the server gives the source; empty: the server's own
    QString format;      // the sink's and source's sample format; empty: the capture's own
};

class PrivateSoundServer {
public:
    static bool available();

    explicit PrivateSoundServer(std::vector<SoundServerInput> inputs = {
                                    {QStringLiteral("pelorus_sink"), QStringLiteral("pelorus_input"), {}}});
    ~PrivateSoundServer();

    // Starts the server and waits until its socket is there.
    bool start();
    // Ends the server by its process id, without a word to it.
    void kill();
    void stop();
    // Plays a file into a sink (the first input's when none is named); the process runs on its own.
    std::unique_ptr<QProcess> play(const QString& file, const QString& sink = {}) const;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::vector<SoundServerInput> inputs_;
    QString socket_;
    std::unique_ptr<QProcess> process_;
};

// The server of a test program's sound-card tests, started at its first use and left running
// for the others: two inputs, "Receiver" (sink receiver_sink, source receiver_input) and
// "Second" (second_sink, second_input), in that order. Null when pulseaudio is not installed;
// started() tells whether it came up.
PrivateSoundServer* StationSoundServer();
bool StationSoundServerStarted();

// Tests on the station's sound server: skipped where pulseaudio is not installed, failed where it
// would not start.
class StationSoundServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateSoundServer::available())
            GTEST_SKIP() << "pulseaudio or paplay is not installed";
        ASSERT_TRUE(StationSoundServerStarted()) << "the private sound server did not start";
        server = StationSoundServer();
    }
    PrivateSoundServer* server = nullptr;
};
