#pragma once
// The listening socket of the status server and the guard in front of it. A connection reaches
// the HTTP server only once one whole request of at most `maxRequestBytes` (request line,
// headers and any declared body) waits in its buffer; a longer request is answered 431 or 413
// and closed unread, and a body without a declared length 411. A request that has not arrived
// whole within `idleTimeoutMs` of the connection's start is dropped, and so is a connection
// whose answer has not moved for that long (a client that stopped reading).
//
// At most `maxConnections` are open at once. Connections beyond them wait, unread, in a queue
// of at most `maxWaiting` and are let in, oldest first, as places free up; one that waited
// longer than the idle time is closed instead. Beyond the queue a client is answered 503, and
// while both are full the socket stops accepting, so further clients wait in the system's queue.
// Nothing here blocks: every step runs on the owner's event loop and returns at once.

#include <QElapsedTimer>
#include <QTcpServer>
#include <deque>

class QTcpSocket;

struct StatusLimits {
    int maxConnections = 16;
    int idleTimeoutMs = 30000;
    int maxRequestBytes = 8192;
    int maxWaiting = 64;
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
    void admit(qintptr descriptor, qint64 waitedMs = 0);
    void admitWaiting();
    void updateAccepting();
    void connectionOpened();
    void connectionClosed();
    // Gives a socket with one whole request waiting in it to the HTTP server.
    void handOver(QTcpSocket* socket);

    StatusLimits limits_;
    struct Waiting {
        qintptr descriptor;
        QElapsedTimer since;
    };
    std::deque<Waiting> waiting_;
    int open_ = 0;
    int peak_ = 0;
    bool paused_ = false;
};

// A connection whose answer goes on after the request was handled (the event stream): the guard
// leaves it open, and still drops it once nothing of it has moved for the idle time.
void MarkAsStream(QTcpSocket* socket);

// Writes a short refusal with `Connection: close` and closes the socket once it has gone out.
void RefuseRequest(QTcpSocket* socket, int status, const char* reason);
