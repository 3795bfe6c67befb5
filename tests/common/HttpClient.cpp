#include "HttpClient.h"

#include "Waiting.h"

#include <QHostAddress>
#include <QTcpSocket>

QByteArray HttpReply::header(const QByteArray& name) const
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpReply HttpExchange(quint16 port, const QByteArray& request, int timeoutMs)
{
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    HttpReply reply;
    reply.closed = WaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    reply.head = end < 0 ? received : received.left(end);
    reply.body = end < 0 ? QByteArray() : received.mid(end + 4);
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
