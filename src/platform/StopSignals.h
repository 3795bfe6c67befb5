#pragma once
// The signals that ask the program to end: SIGTERM (a service manager stopping the station),
// SIGINT (Ctrl+C on its terminal) and SIGHUP (its terminal gone). Without a handler each ends the
// process at once, in the middle of an upload and with its lines unwritten.
//
// The rule callers rely on: while the object lives, such a signal never ends the process by
// itself; it is handed to the event loop of the thread that made the object as stopAsked(),
// between two events, so never inside a pass or in the middle of a line being written. The
// handler itself does only what a signal handler may: one write to a pipe. The signals go back
// to their former handling when the object goes.

#include <QObject>
#include <QString>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // False where the handlers could not be installed (the signals then end the program as before).
    bool installed() const { return notifier_ != nullptr; }

Q_SIGNALS:
    // `name` as the system calls the signal: "SIGTERM", "SIGINT" or "SIGHUP".
    void stopAsked(const QString& name);

private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};
