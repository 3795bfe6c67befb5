/*
 * Runs a Python FTP server as a child process and reads its standard output as lines: first the
 * port, then events. The constructor blocks until the port line arrives, events() gathers what
 * came later, waitForEvents() polls through it, and the destructor ends the child by closing its
 * input. Beside it stand a port that refuses connections, a listener that counts connections from
 * the system's queue, and environment variables that are put back on destruction.
 */
#include "FtpTestServer.h"

#include "TestBasics.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FtpTestServer::FtpTestServer(Kind kind)
{
    QStringList args{FixtureFile(QStringLiteral("ftp_server.py"))};
    switch (kind) {
    case Kind::Serve:
        args << QStringLiteral("serve") << dir_.path() << QString::fromLatin1(User)
             << QString::fromLatin1(Password) << archive_.path();
        break;
    case Kind::NeverGreets:
        args << QStringLiteral("silent");
        break;
    case Kind::StallsStore:
        args << QStringLiteral("stall");
        break;
    case Kind::RefusesTls:
    case Kind::RefusesStore:
        args << QStringLiteral("plain") << QString::fromLatin1(User) << QString::fromLatin1(Password);
        if (kind == Kind::RefusesStore)
            args << QStringLiteral("refuse-store");
        break;
    }
    // Python's own messages go to standard error; kept apart, they cannot mix with the lines
    // parsed below.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // Debian's interpreter, which has pyftpdlib, whatever python3 comes first on the PATH.
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return;
    }
    QByteArray out;
    const QDeadlineTimer deadline(15000);
    // A read can end in the middle of a line, so chunks are joined until a newline is there. A
    // server that exits ends the wait before the 15 seconds are over.
    while (!out.contains('\n') && !deadline.hasExpired() && process_.state() == QProcess::Running) {
        if (process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            out += process_.readAllStandardOutput();
    }
    // For "PORT 2121\n" the newline is at index 9, so 4 characters are taken from index 5: "2121".
    if (out.startsWith("PORT "))
        port_ = out.mid(5, out.indexOf('\n') - 5).trimmed().toInt();
    // Events that came in the same read as the port line are kept for events().
    pending_ = out.mid(out.indexOf('\n') + 1);
    // toInt() gives 0 for text that is no number, so a garbled line fails here just as a missing
    // one does.
    if (port_ <= 0)
        error_ = QStringLiteral("no port announced: ") + QString::fromLocal8Bit(out) +
                 QString::fromLocal8Bit(process_.readAllStandardError());
}

QStringList FtpTestServer::events()
{
    pending_ += process_.readAllStandardOutput();
    // Only whole lines become events: "RECEIVED a\nREC" adds one and leaves "REC" in pending_
    // until its rest arrives.
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0; pending_.remove(0, end + 1))
        events_ << QString::fromUtf8(pending_.left(end));
    return events_;
}

int FtpTestServer::countOf(const QString& prefix) const
{
    // Looks only at lines already parsed, so the caller runs events() first.
    return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                          [&](const QString& e) { return e.startsWith(prefix); }));
}

bool FtpTestServer::waitForEvents(const QString& prefix, int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    events();
    // The count covers everything since the server started, so events that came before the call
    // satisfy it at once.
    while (countOf(prefix) < count) {
        if (deadline.hasExpired() || process_.state() != QProcess::Running)
            return false;
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        events();
    }
    return true;
}

FtpTestServer::~FtpTestServer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel(); // the server ends when its input closes
    // The second wait lets the killed process be collected before process_ is destroyed.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes bind() pick a free one; getsockname()
    // then tells which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd); // bound but never listening: a connection to it is refused
    return port;
}

CountingListener::CountingListener()
{
    // Non-blocking, so that accept() returns at once on an empty queue; close-on-exec keeps the
    // descriptor out of programs the tests start.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // port_ is set only when every step worked, and ok() relies on that.
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 64) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
}

CountingListener::~CountingListener()
{
    if (fd_ >= 0)
        close(fd_);
}

int CountingListener::connectionsSoFar()
{
    // An empty queue makes accept() fail and ends the loop; accepted_ carries the total from one
    // call to the next.
    for (int i = 0; i < 1000 && fd_ >= 0; ++i) {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0)
            break;
        close(c);
        ++accepted_;
    }
    return accepted_;
}

ScopedEnvironment::ScopedEnvironment(const QList<QPair<QByteArray, QByteArray>>& values)
{
    for (const auto& [name, value] : values) {
        // The old value is read before it is changed; nullopt marks a variable that was not set,
        // as distinct from one set to nothing.
        saved_.append({name, qEnvironmentVariableIsSet(name.constData())
                                 ? std::optional<QByteArray>(qgetenv(name.constData()))
                                 : std::nullopt});
        // Tests for null, not for empty: an empty but non-null value still sets the variable.
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}
