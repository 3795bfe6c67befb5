#include "status/StatusConnections.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cctype>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
using NativeSocket = SOCKET;
#else
#include <sys/socket.h>
using NativeSocket = int;
#endif

namespace {

// The client's address of a connection not yet wrapped in a socket object, IPv4 written as
// such also when it came through an IPv6 socket; empty when the system cannot say.
QString peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(static_cast<NativeSocket>(descriptor), reinterpret_cast<sockaddr*>(&address),
                      &length) != 0)
        return {};
    QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        peer = QHostAddress(v4);
    return peer.toString();
}

// Anything but "HTTP/1.0" and "HTTP/1.1" in the request line's version place that still reads
// as a version ("HTTP/<digit>.<digit>"); a line that is no request at all is left to the parser.
bool unsupportedVersion(const QByteArray& head)
{
    qsizetype lineEnd = head.indexOf('\n');
    QByteArray line = head.left(lineEnd < 0 ? head.size() : lineEnd).trimmed();
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3)
        return false;
    const QByteArray& v = parts[2];
    const bool isVersion = v.size() == 8 && v.startsWith("HTTP/") &&
                           std::isdigit(static_cast<unsigned char>(v[5])) && v[6] == '.' &&
                           std::isdigit(static_cast<unsigned char>(v[7]));
    return isVersion && v != "HTTP/1.0" && v != "HTTP/1.1";
}

constexpr const char* StreamProperty = "pelorusEventStream";

// Where the request head ends (just past its blank line), or -1 while it has not ended. Bare
// LF line ends are taken too, as the HTTP parser takes them.
qsizetype headEnd(const QByteArray& bytes)
{
    const qsizetype crlf = bytes.indexOf("\r\n\r\n");
    const qsizetype lf = bytes.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf + 2 <= lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

struct DeclaredBody {
    bool valid = true;
    bool chunked = false;
    qint64 length = 0;
};

DeclaredBody declaredBody(const QByteArray& head)
{
    DeclaredBody body;
    bool lengthSeen = false;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            body.chunked = true;
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            const bool digits = !value.isEmpty() && std::all_of(value.begin(), value.end(),
                                                                [](char c) { return c >= '0' && c <= '9'; });
            if (!ok || !digits || (lengthSeen && length != body.length))
                body.valid = false;
            body.length = length;
            lengthSeen = true;
        }
    }
    return body;
}

} // namespace

RequestVerdict InspectRequest(const QByteArray& bytes, qint64 available, int limit)
{
    const auto refused = [](int status, const char* reason) {
        return RequestVerdict{RequestVerdict::Refused, status, reason, 0};
    };
    const qsizetype end = headEnd(bytes.left(limit + 1));
    if (end < 0 || end > limit) {
        if (available > limit)
            return refused(431, "Request Header Fields Too Large");
        return {};
    }
    const QByteArray head = bytes.left(end);
    if (unsupportedVersion(head))
        return refused(505, "HTTP Version Not Supported");
    const DeclaredBody body = declaredBody(head);
    if (!body.valid)
        return refused(400, "Bad Request");
    if (body.chunked)
        return refused(411, "Length Required");
    if (body.length > limit - end)
        return refused(413, "Payload Too Large");
    if (available < end + body.length)
        return {}; // the declared body is still on its way
    return {RequestVerdict::Whole, 0, nullptr, end + body.length};
}

// Watches one connection: the whole request before it is handed over, the answer's progress
// afterwards. A child of its socket, so it lives exactly as long as the socket does; its
// destructor, not a signal (which the HTTP server may disconnect), gives the place back.
class ConnectionGuard : public QObject {
public:
    // `waitedMs`: how long the connection waited in the queue before it was let in. A counted
    // connection holds a place of its client address `peer`.
    ConnectionGuard(StatusConnections* owner, QTcpSocket* socket, bool counted, const QString& peer = {},
                    qint64 waitedMs = 0)
        : QObject(socket), owner_(owner), socket_(socket), peer_(peer), counted_(counted)
    {
        if (counted_)
            owner_->connectionOpened(peer_);
        idle_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, this, &ConnectionGuard::expired);
        connect(socket_, &QTcpSocket::readyRead, this, &ConnectionGuard::readyRead);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        // The whole request must arrive within this time from the connection's start.
        idle_.start(static_cast<int>(qMax<qint64>(0, owner_->limits().headDeadlineMs() - waitedMs)));
    }
    ~ConnectionGuard() override
    {
        if (counted_ && owner_)
            owner_->connectionClosed(peer_);
    }

    // From here on only the answer has to leave; it may stall for the idle time at most.
    void watchClosing()
    {
        connect(socket_, &QTcpSocket::bytesWritten, this, &ConnectionGuard::progressed, Qt::UniqueConnection);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater, Qt::UniqueConnection);
        idle_.start(owner_->limits().idleTimeoutMs);
    }

    void refuse(int status, const char* reason)
    {
        reading_ = false;
        watchClosing();
        RefuseRequest(socket_, status, reason);
    }

private:
    void progressed() { idle_.start(owner_->limits().idleTimeoutMs); }

    void readyRead()
    {
        if (!reading_ || !owner_)
            return;
        const int limit = owner_->limits().maxRequestBytes;
        const qint64 available = socket_->bytesAvailable();
        const RequestVerdict verdict =
            InspectRequest(socket_->peek(qMin<qint64>(available, limit + 1)), available, limit);
        if (verdict.kind == RequestVerdict::Incomplete)
            return;
        if (verdict.kind == RequestVerdict::Refused)
            return refuse(verdict.status, verdict.reason);

        reading_ = false;
        const QPointer<QTcpSocket> socket(socket_);
        owner_->handOver(socket_);
        if (!socket)
            return;
        watchClosing();
        // The HTTP server answers a whole request at once; one it could not parse it leaves
        // unanswered, open and cut off from its own handlers.
        if (socket->state() == QAbstractSocket::ConnectedState && !socket->property(StreamProperty).toBool())
            RefuseRequest(socket, 400, "Bad Request");
    }

    void expired()
    {
        socket_->abort();
        socket_->deleteLater();
    }

    QPointer<StatusConnections> owner_;
    QTcpSocket* socket_;
    QString peer_;
    QTimer idle_;
    bool counted_;
    bool reading_ = true;
};

StatusConnections::StatusConnections(const StatusLimits& limits, QObject* parent)
    : QTcpServer(parent), limits_(limits)
{
}

StatusConnections::~StatusConnections()
{
    for (const Waiting& w : waiting_) {
        QTcpSocket socket;
        if (socket.setSocketDescriptor(w.descriptor))
            socket.abort();
    }
}

void StatusConnections::incomingConnection(qintptr descriptor)
{
    const QString peer = peerOf(descriptor);
    // An address with connections waiting keeps its order: a new one goes behind them.
    if (placeFor(peer) && !waitingBy_.contains(peer)) {
        admit(descriptor, peer);
    } else if (waiting_.size() < static_cast<size_t>(limits_.maxWaiting) &&
               waitingBy_.value(peer) < limits_.maxWaitingPerAddress) {
        waiting_.push_back({descriptor, peer, {}});
        waiting_.back().since.start();
        ++waitingBy_[peer];
    } else {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        (new ConnectionGuard(this, socket, false))->refuse(503, "Service Unavailable");
    }
    updateAccepting();
}

bool StatusConnections::placeFor(const QString& peer) const
{
    return open_ < limits_.maxConnections && openBy_.value(peer) < limits_.maxPerAddress;
}

void StatusConnections::admit(qintptr descriptor, const QString& peer, qint64 waitedMs)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Nothing beyond one request of the largest size is ever read into memory.
    socket->setReadBufferSize(limits_.maxRequestBytes + 1);
    new ConnectionGuard(this, socket, true, peer, waitedMs);
}

void StatusConnections::admitWaiting()
{
    // Oldest first among the addresses that have a place free; the others keep waiting.
    for (auto it = waiting_.begin(); it != waiting_.end() && open_ < limits_.maxConnections;) {
        const bool late = it->since.hasExpired(limits_.headDeadlineMs());
        if (!late && !placeFor(it->peer)) {
            ++it;
            continue;
        }
        const Waiting next = *it;
        it = waiting_.erase(it);
        if (--waitingBy_[next.peer] <= 0)
            waitingBy_.remove(next.peer);
        if (!late) {
            admit(next.descriptor, next.peer, next.since.elapsed());
            continue;
        }
        QTcpSocket closing;
        if (closing.setSocketDescriptor(next.descriptor))
            closing.abort();
    }
    updateAccepting();
}

void StatusConnections::updateAccepting()
{
    const bool full =
        open_ >= limits_.maxConnections && waiting_.size() >= static_cast<size_t>(limits_.maxWaiting);
    if (full && !paused_)
        pauseAccepting();
    else if (!full && paused_)
        resumeAccepting();
    paused_ = full;
}

void StatusConnections::handOver(QTcpSocket* socket)
{
    addPendingConnection(socket);
    Q_EMIT newConnection();
    // Taking a pending connection turns accepting back on; the limits still hold.
    if (paused_)
        pauseAccepting();
    Q_EMIT socket->readyRead();
}

void StatusConnections::connectionOpened(const QString& peer)
{
    peak_ = qMax(peak_, ++open_);
    ++openBy_[peer];
}

void StatusConnections::connectionClosed(const QString& peer)
{
    --open_;
    if (--openBy_[peer] <= 0)
        openBy_.remove(peer);
    // Not from inside the closing socket's destruction: a later turn of the loop lets the next in.
    QMetaObject::invokeMethod(this, &StatusConnections::admitWaiting, Qt::QueuedConnection);
}

void MarkAsStream(QTcpSocket* socket)
{
    socket->setProperty(StreamProperty, true);
}

void RefuseRequest(QTcpSocket* socket, int status, const char* reason)
{
    const QByteArray body = QByteArray(reason) + '\n';
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    answer += "Content-Type: text/plain; charset=utf-8\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n" + body;
    socket->write(answer);
    socket->disconnectFromHost();
}
