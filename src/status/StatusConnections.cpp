#include "status/StatusConnections.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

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

// Watches one connection: the whole request before it is handed over, the answer's progress
// afterwards. A child of its socket, so it lives exactly as long as the socket does; its
// destructor, not a signal (which the HTTP server may disconnect), gives the place back.
class ConnectionGuard : public QObject {
public:
    // `waitedMs`: how long the connection waited in the queue before it was let in.
    ConnectionGuard(StatusConnections* owner, QTcpSocket* socket, bool counted, qint64 waitedMs = 0)
        : QObject(socket), owner_(owner), socket_(socket), counted_(counted)
    {
        if (counted_)
            owner_->connectionOpened();
        idle_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, this, &ConnectionGuard::expired);
        connect(socket_, &QTcpSocket::readyRead, this, &ConnectionGuard::readyRead);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        // The whole request must arrive within this time from the connection's start.
        idle_.start(static_cast<int>(qMax<qint64>(0, owner_->limits().idleTimeoutMs - waitedMs)));
    }
    ~ConnectionGuard() override
    {
        if (counted_ && owner_)
            owner_->connectionClosed();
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
        const QByteArray bytes = socket_->peek(qMin<qint64>(available, limit + 1));
        const qsizetype end = headEnd(bytes);
        if (end < 0 || end > limit) {
            if (available > limit)
                refuse(431, "Request Header Fields Too Large");
            return;
        }
        const DeclaredBody body = declaredBody(bytes.left(end));
        if (!body.valid)
            return refuse(400, "Bad Request");
        if (body.chunked)
            return refuse(411, "Length Required");
        if (body.length > limit - end)
            return refuse(413, "Payload Too Large");
        if (available < end + body.length)
            return; // the declared body is still on its way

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
    if (open_ < limits_.maxConnections && waiting_.empty()) {
        admit(descriptor);
    } else if (waiting_.size() < static_cast<size_t>(limits_.maxWaiting)) {
        waiting_.push_back({descriptor, {}});
        waiting_.back().since.start();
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

void StatusConnections::admit(qintptr descriptor, qint64 waitedMs)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Nothing beyond one request of the largest size is ever read into memory.
    socket->setReadBufferSize(limits_.maxRequestBytes + 1);
    new ConnectionGuard(this, socket, true, waitedMs);
}

void StatusConnections::admitWaiting()
{
    while (open_ < limits_.maxConnections && !waiting_.empty()) {
        const Waiting next = waiting_.front();
        waiting_.pop_front();
        if (!next.since.hasExpired(limits_.idleTimeoutMs)) {
            admit(next.descriptor, next.since.elapsed());
            continue;
        }
        QTcpSocket late;
        if (late.setSocketDescriptor(next.descriptor))
            late.abort();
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

void StatusConnections::connectionOpened()
{
    peak_ = qMax(peak_, ++open_);
}

void StatusConnections::connectionClosed()
{
    --open_;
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
