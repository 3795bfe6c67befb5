/*
 * Answers the status page's HTTP requests with bytes made in memory, on a listener that start()
 * binds. handleRequest sorts a request by path and then by method: /events turns its socket into a
 * lasting stream, while the rest become an Answer that send() writes before it closes the
 * connection. snapshot() and picture() stand between the answers and the provider and call it
 * again only when their stored copy is too old. Open streams are kept in streams_; the keep-alive
 * timer and publishEvent both reach them through writeToStreams, which also removes the ended
 * ones.
 */
#include "status/StatusServer.h"

#include "platform/ImageFiles.h"

#include <QDate>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>
#include <algorithm>
#include <exception>

namespace {

const QByteArray Html = "text/html; charset=utf-8";
const QByteArray Json = "application/json";
const QByteArray Jpeg = "image/jpeg";
const QByteArray Text = "text/plain; charset=utf-8";

const QByteArray EventStream = "text/event-stream";

// Decides between 404 and the other answers, by exact match, so "/status.json/" is unknown. A new
// path must be added here as well as where it is answered: without this, handleRequest turns it
// away before answerFor sees it.
bool isPagePath(const QString& path)
{
    if (path == QLatin1String("/") || path == QLatin1String("/status.json") ||
        path == QLatin1String("/events") || path == QLatin1String("/history.json"))
        return true;
    for (const StatusPictureRoute& route : StatusPictureRoutes())
        if (path == QLatin1String(route.path))
            return true;
    return false;
}

} // namespace

StatusServer::StatusServer(StatusProvider provider, const StatusLimits& limits, const StatusRefresh& refresh,
                           QObject* parent)
    : QAbstractHttpServer(parent), provider_(std::move(provider)), limits_(limits), refresh_(refresh)
{
    keepAlive_ = new QTimer(this);
    // Half the idle time leaves room for one late tick: 10000 ms gives a line every 5000 ms. The
    // floor of 100 ms keeps a tiny limit from making the timer spin. The timer is first started by
    // openEventStream.
    keepAlive_->setInterval(std::max(limits_.idleTimeoutMs / 2, 100));
    connect(keepAlive_, &QTimer::timeout, this, [this] { writeToStreams(": keep-alive\n\n"); });
}

StatusServer::~StatusServer() = default;

bool StatusServer::start(const QHostAddress& address, quint16 port)
{
    auto* listener = new StatusConnections(limits_, this);
    if (!listener->listen(address, port)) {
        error_ = listener->errorString();
        delete listener;
        return false;
    }
    // Bound only once it listens, so a failed start leaves connections_ as it was and port() stays
    // 0 if nothing was listening before.
    bind(listener);
    connections_ = listener;
    return true;
}

quint16 StatusServer::port() const
{
    return connections_ ? connections_->serverPort() : 0;
}

const StatusSnapshot& StatusServer::snapshot()
{
    // The age starts only after the provider has returned. If it throws, the old age stands and
    // the next request asks again at once, unlike in picture(), where the age starts first.
    if (!snapshotAge_.isValid() || snapshotAge_.hasExpired(refresh_.snapshotMs)) {
        snapshot_ = provider_.snapshot();
        snapshotAge_.start();
    }
    return snapshot_;
}

const StatusServer::CachedPicture& StatusServer::picture(StatusPicture which)
{
    // The enum's value is the index, so pictures_ and the sizes given to the page share the order
    // of StatusPicture.
    CachedPicture& cached = pictures_[static_cast<size_t>(which)];
    if (!cached.age.isValid() || cached.age.hasExpired(refresh_.pictureMs)) {
        // Also a picture that failed waits for the next interval before it is tried again.
        cached.age.start();
        const QImage image = provider_.picture(which);
        cached.size = image.size();
        cached.jpeg = image.isNull() ? QByteArray() : EncodeJpeg(image, ViewJpegQuality);
    }
    return cached;
}

StatusServer::Answer StatusServer::answerFor(const QString& path)
{
    if (path == QLatin1String("/")) {
        // Takes the sizes already known and renders nothing for them. Until a picture has been
        // asked for once its size is empty, and the page leaves it out.
        StatusPictureSizes sizes;
        for (size_t i = 0; i < sizes.size(); ++i)
            sizes[i] = pictures_[i].size;
        return {200, Html, StatusPageHtml(snapshot(), sizes), StatusPageSecurityPolicy()};
    }
    if (path == QLatin1String("/status.json"))
        return {200, Json, QJsonDocument(StatusJson(snapshot())).toJson(QJsonDocument::Compact), {}};
    for (const StatusPictureRoute& route : StatusPictureRoutes()) {
        if (path != QLatin1String(route.path))
            continue;
        const CachedPicture& cached = picture(route.picture);
        if (cached.jpeg.isEmpty())
            return {503, Text, "No picture yet\n", {}};
        return {200, Jpeg, cached.jpeg, {}};
    }
    return {404, Text, "Not Found\n", {}};
}

StatusServer::Answer StatusServer::historyFor(const QHttpServerRequest& request)
{
    // Without a history function the path answers like one that does not exist.
    if (!provider_.history)
        return {404, Text, "Not Found\n", {}};
    // Only a real calendar day in exactly this form reaches the archive.
    static const QRegularExpression dayForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString day = QUrlQuery(request.url()).queryItemValue(QStringLiteral("date"));
    // The pattern fixes the form, QDate the calendar: "2026-02-30" matches the pattern but is no
    // day, so it gets 400.
    if (!dayForm.match(day).hasMatch() || !QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
        return {400, Text, "date=yyyy-mm-dd, a UTC day, is needed\n", {}};
    // A day is not kept here: each valid request calls the provider.
    const QByteArray json = provider_.history(day);
    if (json.isEmpty())
        return {503, Text, "No archive yet\n", {}};
    return {200, Json, json, {}};
}

// Counts connected sockets only, since streams_ may still hold ended ones until the next write
// removes them.
int StatusServer::eventStreams() const
{
    return static_cast<int>(
        std::count_if(streams_.begin(), streams_.end(), [](const QPointer<QTcpSocket>& s) {
            return s && s->state() == QAbstractSocket::ConnectedState;
        }));
}

void StatusServer::openEventStream(QTcpSocket* socket)
{
    // No length and no end: the stream lasts as long as the connection.
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n"
        "retry: 2000\n\n");
    MarkAsStream(socket);
    // Held as a QPointer, which turns null when the socket is deleted elsewhere, so the list never
    // keeps a dangling pointer.
    streams_.emplace_back(socket);
    if (!keepAlive_->isActive())
        keepAlive_->start();
}

void StatusServer::writeToStreams(const QByteArray& bytes)
{
    // Must come before the loop below, which uses each pointer without a null check.
    std::erase_if(streams_, [](const QPointer<QTcpSocket>& s) {
        return !s || s->state() != QAbstractSocket::ConnectedState;
    });
    for (const QPointer<QTcpSocket>& s : streams_) {
        // Measured before the new bytes are added: with exactly 65536 waiting the event is still
        // written, with one more the stream is dropped. A dropped socket stays in the list until
        // the next call removes it.
        if (s->bytesToWrite() > MaxUnreadEventBytes) {
            // It does not read: its events would pile up here. Deleted as the guard deletes a
            // connection it drops, which gives its place back.
            s->abort();
            s->deleteLater();
            continue;
        }
        s->write(bytes);
    }
    if (streams_.empty())
        keepAlive_->stop();
}

void StatusServer::closeEventStreams()
{
    // disconnectFromHost lets waiting bytes go out first, where abort would discard them. The list
    // is emptied at once, so no later event reaches a closing stream.
    for (const QPointer<QTcpSocket>& s : streams_)
        if (s)
            s->disconnectFromHost();
    streams_.clear();
    keepAlive_->stop();
}

// Neither argument may hold a line break: a newline ends a field and an empty line ends the event,
// so JSON spread over lines would arrive cut. Compact JSON fits.
void StatusServer::publishEvent(const QByteArray& name, const QByteArray& json)
{
    writeToStreams("event: " + name + "\ndata: " + json + "\n\n");
}

// Returns true on every way out, which tells Qt that the request has been dealt with. The path is
// checked before the method, so a POST to an unknown path gets 404 and one to "/" gets 405.
bool StatusServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    const auto method = request.method();
    Answer answer;
    if (!isPagePath(path)) {
        answer = {404, Text, "Not Found\n", {}};
    } else if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        answer = {405, Text, "Method Not Allowed\n", {}};
    } else if (path == QLatin1String("/events")) {
        // HEAD gets its head through send() and takes no stream's place. For GET the limit is half
        // the connections, at least one: 9 allow 4 streams, 1 allows 1.
        if (method == QHttpServerRequest::Method::Head)
            answer = {200, EventStream, {}, {}};
        else if (eventStreams() >= std::max(limits_.maxConnections / 2, 1))
            answer = {503, Text, "Too many event streams\n", {}};
        else {
            openEventStream(socket);
            return true;
        }
    } else {
        // The provider's functions run inside this call; an exception of theirs becomes a 500 here
        // instead of leaving through Qt's event loop.
        try {
            answer = path == QLatin1String("/history.json") ? historyFor(request) : answerFor(path);
        } catch (const std::exception&) {
            answer = {500, Text, "The station could not make this answer\n", {}};
        }
    }
    send(request, socket, answer);
    return true;
}

void StatusServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    send(request, socket, {404, Text, "Not Found\n", {}});
}

// Writes the status line, then the headers, then the body, the order the responder needs. A socket
// that is no longer connected gets nothing.
void StatusServer::send(const QHttpServerRequest& request, QTcpSocket* socket, const Answer& answer)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    responder.writeHeader("Content-Type", answer.contentType);
    // The full body's length, for HEAD too, though no body follows then.
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    if (!answer.securityPolicy.isEmpty())
        responder.writeHeader("Content-Security-Policy", answer.securityPolicy);
    if (answer.status == 405)
        responder.writeHeader("Allow", "GET, HEAD");
    if (answer.status == 503)
        responder.writeHeader("Retry-After", "5");
    responder.writeHeader("Connection", "close");
    // HEAD: the head GET would have, without the body.
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray() : answer.body);
    // Closes only after the bytes still waiting have been written.
    socket->disconnectFromHost();
}
