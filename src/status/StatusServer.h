#pragma once
// The station's read-only status page over HTTP: "/" (the page), "/status.json", the four
// pictures, "/history.json?date=yyyy-mm-dd" (a past day from the archive) and "/events" (the
// station's new detections and hours as Server-Sent Events), by GET or HEAD; any other path is
// 404 and any other method on these paths 405. No part of a URL is ever used as a file name:
// every answer is made in memory from the provider. Each connection carries one request and is
// closed after its answer, but for the event stream, which stays open.
//
// The event stream: at most half the connections may hold one, so the page itself is always
// served. Every stream gets a comment line at half the idle time, so a client that reads keeps
// its connection and a dead one is dropped by the guard; a client that does not read its
// stream is closed once `MaxUnreadEventBytes` wait for it, so it never makes memory grow.
//
// It lives on the thread that made it, the user-interface thread, and never waits there: the
// guard in front of it (StatusConnections) bounds what a client can send and how long it may
// hold a connection, and the provider is asked for the snapshot and for each picture at most
// once per refresh interval, however many clients ask, so serving costs a pass no more than a
// copy of bytes already made.

#include "status/StatusConnections.h"
#include "status/StatusPage.h"
#include "status/StatusSnapshot.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <vector>

struct StatusRefresh {
    int pictureMs = 3000;  // a picture is rendered again when the last rendering is older
    int snapshotMs = 1000; // the same for the facts of the page and the JSON
};

class StatusServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit StatusServer(StatusProvider provider, const StatusLimits& limits = {},
                          const StatusRefresh& refresh = {}, QObject* parent = nullptr);
    ~StatusServer() override;

    // Listens on `address`:`port` (0: a free port); false, with the reason in errorString(),
    // when the address cannot be had.
    bool start(const QHostAddress& address, quint16 port);
    QString errorString() const { return error_; }
    quint16 port() const;
    const StatusConnections* connections() const { return connections_; }

    static constexpr qint64 MaxUnreadEventBytes = 64 * 1024;
    // Sends an event (`name`, one line of JSON) to every open event stream.
    void publishEvent(const QByteArray& name, const QByteArray& json);
    int eventStreams() const;
    // Ends every open stream once what was sent to it has gone out; a browser opens its stream
    // again by itself.
    void closeEventStreams();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QByteArray securityPolicy;
    };
    struct CachedPicture {
        QByteArray jpeg;
        QSize size;
        QElapsedTimer age;
    };
    Answer answerFor(const QString& path);
    const StatusSnapshot& snapshot();
    const CachedPicture& picture(StatusPicture which);
    void send(const QHttpServerRequest& request, QTcpSocket* socket, const Answer& answer);
    Answer historyFor(const QHttpServerRequest& request);
    void openEventStream(QTcpSocket* socket);
    void writeToStreams(const QByteArray& bytes);

    StatusProvider provider_;
    StatusLimits limits_;
    StatusRefresh refresh_;
    StatusConnections* connections_ = nullptr;
    QString error_;
    StatusSnapshot snapshot_;
    QElapsedTimer snapshotAge_;
    std::array<CachedPicture, StatusPictureCount> pictures_;
    std::vector<QPointer<QTcpSocket>> streams_;
    QTimer* keepAlive_ = nullptr;
};
