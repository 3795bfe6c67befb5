#pragma once
// The tests' side of an HTTP exchange, at the level of bytes: a request exactly as written (so a
// test can send what no well-behaved client would), the answer read until the server closes.
// The event loop turns meanwhile, so a server in the same test program answers.

#include <QByteArray>
#include <QList>
#include <QString>

struct HttpReply {
    bool closed = false; // the server closed the connection within the time
    int status = 0;      // 0 when no status line came
    QByteArray head;     // status line and headers
    QByteArray body;
    QByteArray header(const QByteArray& name) const;
};

HttpReply HttpExchange(quint16 port, const QByteArray& request, int timeoutMs = 10000);
// A plain GET of `path` with a Host header, as a browser sends it.
HttpReply HttpGet(quint16 port, const QString& path, int timeoutMs = 10000);
