#pragma once
// The listening socket of the status server and the guard in front of it. A connection reaches
// the HTTP server only once one whole request of at most `maxRequestBytes` (request line,
// headers and any declared body) waits in its buffer; a longer request is answered 431 or 413
// and closed unread, a body without a declared length 411, and an HTTP version other than 1.0
// and 1.1 505. A request that has not arrived whole within `headTimeoutMs` of the connection's
// start is dropped, and so is a connection whose answer has not moved for `idleTimeoutMs` (a
// client that stopped reading).
//
// At most `maxConnections` are open at once, and at most `maxPerAddress` of them from one
// client address, so one address that misbehaves leaves the others their places. Connections
// beyond them wait, unread, in a queue of at most `maxWaiting`, `maxWaitingPerAddress` of one
// address, and are let in, oldest first, as places free up for their address; one that waited
// longer than the head's deadline is closed instead. Beyond the queue a client is answered 503,
// and while the places and the queue are full the socket stops accepting, so further clients
// wait in the system's queue. Nothing here blocks: every step runs on the owner's event loop and
// returns at once.

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <deque>

class QTcpSocket;

struct StatusLimits {
    int maxConnections = 16;
    int idleTimeoutMs = 30000;
    int maxRequestBytes = 8192;
    int maxWaiting = 64;
    // A browser opens up to six connections to one server at once.
    int maxPerAddress = 6;
    int maxWaitingPerAddress = 6;
    // A request head is a few hundred bytes, sent at once by any real client. Never longer
    // than the idle time.
    int headTimeoutMs = 5000;
    int headDeadlineMs() const { return qMin(headTimeoutMs, idleTimeoutMs); }
};

class StatusConnections : public QTcpServer {
    Q_OBJECT
public:
    explicit StatusConnections(const StatusLimits& limits, QObject* parent = nullptr);
    ~StatusConnections() override;

    int openConnections() const { return open_; }
    int waitingConnections() const { return static_cast<int>(waiting_.size()); }
    // The most that were open at once since the start.
    int peakConnections() const { return peak_; }
    const StatusLimits& limits() const { return limits_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class ConnectionGuard;
    void admit(qintptr descriptor, const QString& peer, qint64 waitedMs = 0);
    void admitWaiting();
    void updateAccepting();
    void connectionOpened(const QString& peer);
    void connectionClosed(const QString& peer);
    bool placeFor(const QString& peer) const;
    // Gives a socket with one whole request waiting in it to the HTTP server.
    void handOver(QTcpSocket* socket);

    StatusLimits limits_;
    struct Waiting {
        qintptr descriptor;
        QString peer;
        QElapsedTimer since;
    };
    std::deque<Waiting> waiting_;
    // Open and waiting connections by client address; an address with none has no entry.
    QHash<QString, int> openBy_, waitingBy_;
    int open_ = 0;
    int peak_ = 0;
    bool paused_ = false;
};

// What the guard makes of the first bytes of a connection: `bytes` are the first of the
// `available` bytes waiting (at least `limit` + 1 of them, or all when fewer), `limit` the
// largest request taken. A whole request is `length` bytes long, head and declared body, and
// never more than `limit`; a refusal has its status and reason.
struct RequestVerdict {
    enum Kind { Incomplete, Whole, Refused } kind = Incomplete;
    int status = 0;
    const char* reason = nullptr;
    qint64 length = 0;
};
RequestVerdict InspectRequest(const QByteArray& bytes, qint64 available, int limit);

// A connection whose answer goes on after the request was handled (the event stream): the guard
// leaves it open, and still drops it once nothing of it has moved for the idle time.
void MarkAsStream(QTcpSocket* socket);

// Writes a short refusal with `Connection: close` and closes the socket once it has gone out.
void RefuseRequest(QTcpSocket* socket, int status, const char* reason);
