#pragma once
// FTP servers for the upload tests, each a /usr/bin/python3 process on 127.0.0.1 and a port the
// system picks: a real server (pyftpdlib) with one account and a temporary folder, one that
// accepts connections and never greets, and one that logs anyone in and then stalls a store
// (accepts its data connection, never reads it, never answers), and a scripted one with the same
// account that refuses TLS, echoes the user, its address and its port in its replies, and takes
// stores or refuses them. Each ends with its object, and by itself when the test process goes
// away.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class FtpTestServer {
public:
    enum class Kind { Serve, NeverGreets, StallsStore, RefusesTls, RefusesStore };
    static constexpr const char* User = "observer";
    static constexpr const char* Password = "Pw-7f3c9a-secret";

    explicit FtpTestServer(Kind kind = Kind::Serve);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // False when the server did not come up (the reason is in error()).
    bool ok() const { return port_ > 0; }
    const QString& error() const { return error_; }
    int port() const { return port_; }
    // "127.0.0.1:<port>", as the host setting takes it.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    // The account's folder, and the copy of every file received there as "<n>_<name>", n
    // counting from 1 (real server only).
    QString folder() const { return dir_.path(); }
    QString archive() const { return archive_.path(); }

    // What the server has told so far, one line each: "CONNECTED" for every connection it
    // accepted (real and never-greeting server), "RECEIVED <name>" for every file stored,
    // "COMMAND <verb>" for every command the scripted server was sent.
    QStringList events();
    // Waits until `count` of those lines start with `prefix`; false after timeoutMs.
    bool waitForEvents(const QString& prefix, int count, int timeoutMs);
    bool waitForClient(int timeoutMs) { return waitForEvents(QStringLiteral("CONNECTED"), 1, timeoutMs); }

private:
    int countOf(const QString& prefix) const;
    QTemporaryDir dir_, archive_;
    QProcess process_;
    int port_ = 0;
    QString error_;
    QByteArray pending_;
    QStringList events_;
};

// A port on 127.0.0.1 where nobody listens (it was free a moment ago).
int ClosedPort();

// A port on 127.0.0.1 that takes connections and never answers, for a proxy that must not be
// asked: the system completes every connection to it, so a count taken afterwards is exact.
class CountingListener {
public:
    CountingListener();
    ~CountingListener();
    CountingListener(const CountingListener&) = delete;
    CountingListener& operator=(const CountingListener&) = delete;
    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // Connections made so far (taken from the system's queue without waiting).
    int connectionsSoFar();

private:
    int fd_ = -1;
    int port_ = 0;
    int accepted_ = 0;
};

// Environment variables set (a null value: removed) for the life of the object, then put back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const QList<QPair<QByteArray, QByteArray>>& values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved_;
};
