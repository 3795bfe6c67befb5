/*
 * Runs a pulseaudio daemon as a child process, configured by files written into a temporary
 * folder. The constructor writes them and sets the environment, start() launches the daemon and
 * waits for its socket, and play() then sends files to its sinks. The environment has to be in
 * place before a PulseAudio client in this process connects, so the object is created first. One
 * shared server, built on first use, serves the station tests until the application goes.
 */
#include "SoundServer.h"

#include "TestBasics.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <csignal>
#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

bool PrivateSoundServer::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty();
}

// Starts nothing yet. The environment is changed for the whole process and not restored, so the
// server constructed last is the one clients find.
PrivateSoundServer::PrivateSoundServer(std::vector<SoundServerInput> inputs) : inputs_(std::move(inputs))
{
    const QString d = dir_.path();
    for (const char* sub : {"runtime", "state"})
        QDir(d).mkpath(QString::fromLatin1(sub));
    socket_ = d + QStringLiteral("/native");
    QString script;
    for (const SoundServerInput& in : inputs_) {
        const QString format =
            in.format.isEmpty() ? QStringLiteral("channels=1 rate=4000 format=s16le") : in.format;
        script += QStringLiteral("load-module module-null-sink sink_name=%1 %2\n").arg(in.sink, format);
        // The source reads the sink's monitor, so the sink is loaded first. For receiver_sink and
        // receiver_input this gives master=receiver_sink.monitor source_name=receiver_input; the
        // line stays open for an optional description.
        script += QStringLiteral("load-module module-remap-source master=%1.monitor source_name=%2 %3")
                      .arg(in.sink, in.source, format);
        if (!in.description.isEmpty())
            script += QStringLiteral(" source_properties=device.description=\"%1\"").arg(in.description);
        script += QLatin1Char('\n');
    }
    if (!inputs_.empty())
        script += QStringLiteral("set-default-source %1\n").arg(inputs_.front().source);
    // The protocol module comes last, so the socket appears once the devices exist.
    script +=
        QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n").arg(socket_);
    WriteAll(d + QStringLiteral("/server.pa"), script.toUtf8());
    // With autospawn on, a client that finds the server gone could launch another one.
    WriteAll(d + QStringLiteral("/client.conf"), "autospawn = no\nenable-memfd = no\n");
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket_).toUtf8());
    qputenv("PULSE_CLIENTCONFIG", (d + QStringLiteral("/client.conf")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (d + QStringLiteral("/runtime")).toUtf8());
    qputenv("PULSE_RUNTIME_PATH", (d + QStringLiteral("/runtime")).toUtf8());
    qputenv("PULSE_STATE_PATH", (d + QStringLiteral("/state")).toUtf8());
    qputenv("PULSE_COOKIE", (d + QStringLiteral("/cookie")).toUtf8());
}

PrivateSoundServer::~PrivateSoundServer()
{
    stop();
}

bool PrivateSoundServer::start()
{
    // A socket file left by a killed server would end the wait below before the new one listens.
    QFile::remove(socket_);
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(Q_OS_LINUX)
    // A test program that is stopped from outside (a time limit) takes its server with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // With -n and -F only the script written above is loaded, and --daemonize=no keeps the daemon
    // a direct child, so processId() is the server's own.
    process_->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("-F"), dir_.path() + QStringLiteral("/server.pa"),
                     QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--log-level=error")});
    if (!process_->waitForStarted(10000))
        return false;
    QFileSystemWatcher watcher({dir_.path()});
    // An early exit also ends the wait, so a failing server does not cost the full 20 s; the state
    // check then turns it into false.
    return WaitFor([&] { return QFileInfo::exists(socket_) || process_->state() == QProcess::NotRunning; },
                   20000, &watcher) &&
           process_->state() == QProcess::Running;
}

void PrivateSoundServer::kill()
{
    // processId() is 0 once the process has ended, and signalling pid 0 would hit this program's
    // whole process group.
    if (process_ && process_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_->processId()), SIGKILL);
        process_->waitForFinished(10000);
    }
    process_.reset();
}

// Asks with SIGTERM and falls back to kill() after 10 s. Without a running server it only clears
// process_, so it can be called repeatedly.
void PrivateSoundServer::stop()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_->processId()), SIGTERM);
        if (!process_->waitForFinished(10000))
            kill();
    }
    process_.reset();
}

// The caller must keep the returned process until playback ends, since destroying a running
// QProcess kills it.
std::unique_ptr<QProcess> PrivateSoundServer::play(const QString& file, const QString& sink) const
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    const QString target = !sink.isEmpty() ? sink : inputs_.empty() ? QString() : inputs_.front().sink;
    p->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + target, file});
    p->waitForStarted(10000);
    return p;
}

namespace {
struct Station {
    std::unique_ptr<PrivateSoundServer> server;
    bool started = false;
};
Station& TheStation()
{
    // Initialised once, on the first call, so a failed start is not retried.
    static Station station = [] {
        Station s;
        if (PrivateSoundServer::available()) {
            s.server = std::make_unique<PrivateSoundServer>(
                std::vector<SoundServerInput>{{QStringLiteral("receiver_sink"),
                                               QStringLiteral("receiver_input"),
                                               QStringLiteral("Receiver"),
                                               {}},
                                              {QStringLiteral("second_sink"),
                                               QStringLiteral("second_input"),
                                               QStringLiteral("Second"),
                                               {}}});
            s.started = s.server->start();
            // Stopped while the application still exists, not among the static destructors.
            qAddPostRoutine([] { TheStation().server.reset(); });
        }
        return s;
    }();
    return station;
}
} // namespace

// Null again after the post routine has run, while StationSoundServerStarted() keeps its recorded
// result.
PrivateSoundServer* StationSoundServer()
{
    return TheStation().server.get();
}

bool StationSoundServerStarted()
{
    return TheStation().started;
}
