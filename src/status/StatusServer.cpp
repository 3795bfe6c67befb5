#include "status/StatusServer.h"

#include "platform/ImageFiles.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpSocket>
#include <exception>

namespace {

const QByteArray Html = "text/html; charset=utf-8";
const QByteArray Json = "application/json";
const QByteArray Jpeg = "image/jpeg";
const QByteArray Text = "text/plain; charset=utf-8";

bool isPagePath(const QString& path)
{
    if (path == QLatin1String("/") || path == QLatin1String("/status.json"))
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
    if (!snapshotAge_.isValid() || snapshotAge_.hasExpired(refresh_.snapshotMs)) {
        snapshot_ = provider_.snapshot();
        snapshotAge_.start();
    }
    return snapshot_;
}

const StatusServer::CachedPicture& StatusServer::picture(StatusPicture which)
{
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

bool StatusServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    const auto method = request.method();
    Answer answer;
    if (!isPagePath(path)) {
        answer = {404, Text, "Not Found\n", {}};
    } else if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        answer = {405, Text, "Method Not Allowed\n", {}};
    } else {
        try {
            answer = answerFor(path);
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

void StatusServer::send(const QHttpServerRequest& request, QTcpSocket* socket, const Answer& answer)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    responder.writeHeader("Content-Type", answer.contentType);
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
    socket->disconnectFromHost();
}
