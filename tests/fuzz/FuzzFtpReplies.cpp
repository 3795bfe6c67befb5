// The FTP client against a server that says anything: a login and a store against a server on
// 127.0.0.1 whose greeting and replies are the input, one reply (any bytes, several lines, part
// of a line or none) per command, in the order the commands come; the passive-mode replies
// alone are the harness's own, so that every data connection goes to its listener and never to
// another port of this machine. Whatever the replies, each call ends within the limits, fails
// only with FtpError, and the error names neither the password, the user, the host nor the port.
#include "platform/FtpClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const char* const User = "fuzzuser";
const char* const Password = "Fuzz-pw-5521";

int listenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// Every wait of the harness is bounded, so a client that goes quiet cannot hold it.
void boundWaits(int fd)
{
    timeval t{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

int acceptOne(int listener)
{
    boundWaits(listener);
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0)
        boundWaits(fd);
    return fd;
}

void sendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n =
            ::send(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += n;
    }
}

// One control connection: the first reply greets, each command line takes the next. A client
// that sends nothing for a moment is waiting for more of a reply: it gets the next one, and once
// they are all out the server's side is closed, so no input waits out the client's limits. The
// data connection of a store is accepted on `data` and read to its end.
void serve(int listener, int data, int dataPort, QList<QByteArray> replies)
{
    const int c = acceptOne(listener);
    if (c < 0)
        return;
    timeval quiet{0, 50000};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    bool ended = false;
    const auto next = [&] {
        if (!replies.isEmpty())
            sendAll(c, replies.takeFirst());
        if (replies.isEmpty() && !ended) {
            ::shutdown(c, SHUT_WR);
            ended = true;
        }
    };
    next();
    QByteArray pending;
    char buffer[4096];
    for (int turns = 0; turns < 200; ++turns) {
        const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        if (n < 0) {
            next();
            continue;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf("\r\n")) >= 0;) {
            const QByteArray verb = pending.left(end).split(' ').value(0).toUpper();
            pending.remove(0, end + 2);
            if (ended)
                continue;
            if (verb == "EPSV") {
                sendAll(c,
                        "229 Entering Extended Passive Mode (|||" + QByteArray::number(dataPort) + "|)\r\n");
            } else if (verb == "PASV") {
                sendAll(c, "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(dataPort / 256) +
                               "," + QByteArray::number(dataPort % 256) + ")\r\n");
            } else {
                next();
                if (verb == "STOR") {
                    // The file's bytes, read to their end or until the client gives up on them.
                    const int d = acceptOne(data);
                    char sink[4096];
                    while (d >= 0 && ::recv(d, sink, sizeof sink, 0) > 0) {
                    }
                    if (d >= 0)
                        ::close(d);
                }
            }
        }
    }
    ::close(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    // Replies are separated by NUL bytes.
    const QList<QByteArray> replies =
        QByteArray(reinterpret_cast<const char*>(input), static_cast<qsizetype>(size)).split('\0');
    static const QString file = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/pelorus-fuzz-ftp-%1.txt").arg(getpid());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("X 01 2024\r\n");
        return path;
    }();

    int port = 0, dataPort = 0;
    const int listener = listenOnLoopback(port);
    const int data = listenOnLoopback(dataPort);
    if (listener < 0 || data < 0) {
        if (listener >= 0)
            ::close(listener);
        if (data >= 0)
            ::close(data);
        return 0;
    }
    std::thread server(serve, listener, data, dataPort, replies);

    FtpLimits limits;
    limits.connect = 1000ms;
    limits.reply = 1000ms;
    limits.stall = 1000ms;
    limits.total = 3000ms;
    FtpClient ftp;
    ftp.setHost(QStringLiteral("127.0.0.1:%1").arg(port));
    ftp.setUserName(QString::fromLatin1(User));
    ftp.setPassword(QString::fromLatin1(Password));
    ftp.setLimits(limits);
    QElapsedTimer t;
    t.start();
    QString error;
    try {
        ftp.connect();
        ftp.store(file, QStringLiteral("X_012024rmob.TXT"));
    } catch (const FtpError& e) {
        error = e.text();
    }
    ftp.disconnect();
    // The session's limit, one reply's wait for the goodbye, and a margin for a loaded machine.
    if (t.elapsed() > 3000 + 1000 + 2000)
        __builtin_trap();
    for (const QString& secret : {QString::fromLatin1(Password), QString::fromLatin1(User),
                                  QStringLiteral("127.0.0.1"), QString::number(port)})
        if (error.contains(secret))
            __builtin_trap();
    server.join();
    ::close(listener);
    ::close(data);
    return 0;
}
