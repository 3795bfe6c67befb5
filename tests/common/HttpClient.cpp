/*
 * Speaks HTTP over plain sockets on the event loop and takes answers apart by byte position.
 * HttpExchange() sends one request and waits for the connection to end, and HttpGet() builds a
 * request for it. PollingClients instead chains its work through signals: poll() opens a socket,
 * the end of that connection counts the status, and a timer starts the next poll() until the
 * client has made all its requests.
 */
#include "HttpClient.h"

#include "Waiting.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

QByteArray HttpReply::header(const QByteArray& name) const
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The status line has no colon before its text and is passed over; the first matching line
        // wins. trimmed() also removes the '\r' that splitting at '\n' leaves.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpReply HttpExchange(quint16 port, const QByteArray& request, int timeoutMs, const QHostAddress& from)
{
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    // Binding comes before connecting so that the server sees `from` as the peer; port 0 lets the
    // system choose.
    socket.bind(from, 0);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The connection is not up yet; the socket buffers the request and sends it once connected.
    socket.write(request);
    HttpReply reply;
    // A refused connection also ends unconnected, so closed can be true with status 0. After a
    // timeout, whatever has arrived is still parsed.
    reply.closed = WaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    reply.head = end < 0 ? received : received.left(end);
    reply.body = end < 0 ? QByteArray() : received.mid(end + 4);
    // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 404 Not Found" gives 404.
    if (reply.head.startsWith("HTTP/1."))
        reply.status = reply.head.mid(9, 3).toInt();
    return reply;
}

HttpReply HttpGet(quint16 port, const QString& path, int timeoutMs)
{
    return HttpExchange(port,
                        "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                            "\r\nUser-Agent: pelorus-tests\r\nAccept: */*\r\n\r\n",
                        timeoutMs);
}

struct PollingClients::Client {
    // Replaced for every request, while received is cleared and done keeps counting.
    std::unique_ptr<QTcpSocket> socket;
    QByteArray received;
    int done = 0;
};

PollingClients::PollingClients(quint16 port, int clients, int polls, const QList<QByteArray>& paths,
                               int pauseMs)
    : port_(port), polls_(polls), paths_(paths), pauseMs_(pauseMs)
{
    for (int i = 0; i < clients; ++i)
        clients_.push_back(std::make_unique<Client>());
    for (int i = 0; i < clients; ++i)
        poll(i);
}

PollingClients::~PollingClients() = default;

bool PollingClients::done() const
{
    return std::all_of(clients_.begin(), clients_.end(), [&](const auto& c) { return c->done == polls_; });
}

void PollingClients::poll(int i)
{
    Client& c = *clients_[static_cast<size_t>(i)];
    if (c.socket)
        c.socket.release()->deleteLater(); // still delivering the signal that brought us here
    c.socket = std::make_unique<QTcpSocket>();
    c.received.clear();
    QTcpSocket* socket = c.socket.get();
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [&c, socket] { c.received += socket->readAll(); });
    // Closed after the answer, or never connected (a server that is gone): the request is over.
    auto finished = [this, &c, i, socket] {
        // An error and a disconnection can both be reported for one socket; the property lets the
        // request count only once.
        if (socket->property("finished").toBool())
            return;
        socket->setProperty("finished", true);
        c.received += socket->readAll();
        ++statuses[c.received.startsWith("HTTP/1.1 ") ? c.received.mid(9, 3).toInt() : 0];
        // The socket is the timer's context, so destroying it also cancels the pending poll.
        if (++c.done < polls_)
            QTimer::singleShot(pauseMs_, socket, [this, i] { poll(i); });
    };
    QObject::connect(socket, &QTcpSocket::disconnected, socket, finished);
    // A refused connection never emits disconnected, so its end is caught here.
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [socket, finished] {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            finished();
    });
    const quint32 from =
        QHostAddress(QHostAddress::LocalHost).toIPv4Address() + 1 + static_cast<quint32>(i % 10);
    socket->bind(QHostAddress(from), 0);
    socket->connectToHost(QHostAddress::LocalHost, port_);
    // With three paths, client 1 asks for paths 1, 2, 0 and so on, so the clients are spread over
    // them. The list must not be empty.
    socket->write("GET " + paths_[(i + c.done) % paths_.size()] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}
