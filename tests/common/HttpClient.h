#pragma once
// The tests' side of an HTTP exchange, at the level of bytes: a request exactly as written (so a
// test can send what no well-behaved client would), the answer read until the server closes.
// The event loop turns meanwhile, so a server in the same test program answers.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <vector>

struct HttpReply {
    bool closed = false; // the server closed the connection within the time
    int status = 0;      // 0 when no status line came
    QByteArray head;     // status line and headers
    QByteArray body;
    QByteArray header(const QByteArray& name) const;
};

// From `from` (127.0.0.1 unless given; any 127.x.y.z address reaches a server on 127.0.0.1).
HttpReply HttpExchange(quint16 port, const QByteArray& request, int timeoutMs = 10000,
                       const QHostAddress& from = QHostAddress(QHostAddress::LocalHost));
// A plain GET of `path` with a Host header, as a browser sends it.
HttpReply HttpGet(quint16 port, const QString& path, int timeoutMs = 10000);

// Many clients polling a server at once, each asking for the paths in turn, one request after
// the other, `polls` times in all, with `pauseMs` between two of its requests. Everything runs
// on the event loop; done() tells when every client has had all its answers (or lost them).
// They come from ten addresses, 127.0.0.2 to 127.0.0.11, as from the computers of a home
// network, and leave 127.0.0.1 to the test's own requests.
class PollingClients {
public:
    PollingClients(quint16 port, int clients, int polls, const QList<QByteArray>& paths, int pauseMs = 0);
    ~PollingClients();
    bool done() const;
    // How many answers came with each status (0: the connection closed without one).
    std::map<int, int> statuses;

private:
    struct Client;
    void poll(int client);
    quint16 port_;
    int polls_;
    QList<QByteArray> paths_;
    int pauseMs_;
    std::vector<std::unique_ptr<Client>> clients_;
};
