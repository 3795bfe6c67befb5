#include "platform/FtpClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <curl/curl.h>
#include <mutex>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long WholeSeconds(std::chrono::milliseconds ms)
{
    const long s = static_cast<long>((ms.count() + 999) / 1000);
    return s < 1 ? 1 : s;
}

// Every connection's socket is made and closed here, so that abandon() knows the open ones.
curl_socket_t OpenSocket(void* sockets, curlsocktype, curl_sockaddr* address)
{
    auto& s = *static_cast<FtpClient::Sockets*>(sockets);
    const curl_socket_t fd = ::socket(address->family, address->socktype, address->protocol);
    if (fd == CURL_SOCKET_BAD)
        return fd;
    std::lock_guard lock(s.mutex);
    s.open.push_back(static_cast<std::intptr_t>(fd));
    return fd;
}

int CloseSocket(void* sockets, curl_socket_t fd)
{
    auto& s = *static_cast<FtpClient::Sockets*>(sockets);
    {
        std::lock_guard lock(s.mutex);
        s.open.erase(std::remove(s.open.begin(), s.open.end(), static_cast<std::intptr_t>(fd)), s.open.end());
    }
#ifdef Q_OS_WIN
    return ::closesocket(fd);
#else
    return ::close(fd);
#endif
}

} // namespace

QString FtpFailureCause(int curlCode)
{
    // libcurl's own texts name the host and the port ("Failed to connect to ... port ..."), so
    // each code gets a cause of its own words.
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("no such host");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("connection refused");
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return QStringLiteral("timed out");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("login rejected");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral(
            "the server does not offer TLS, which the settings require; the login was not sent");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("the TLS handshake failed");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("the server's TLS certificate could not be verified");
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("the server refused the file");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("the connection broke");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return QStringLiteral("the server's reply was not understood");
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
        return QStringLiteral("the data connection could not be made");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("abandoned");
    default:
        // libcurl's generic text for a code names neither host nor account.
        return QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(curlCode)));
    }
}

bool ParseFtpHost(const QString& text, QString& host, int& port)
{
    // A host name or IPv4 address of letters, digits, dots, dashes and underscores, or an IPv6
    // address in brackets; nothing that could add a user, a path or a query to the address.
    static const QRegularExpression form(
        QStringLiteral(R"(^(?:([A-Za-z0-9._-]+)|\[([0-9A-Fa-f:.]+)\])(?::([0-9]{1,5}))?$)"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    host = m.captured(1).isEmpty() ? QLatin1Char('[') + m.captured(2) + QLatin1Char(']') : m.captured(1);
    port = 21;
    if (m.hasCaptured(3) && !m.captured(3).isEmpty()) {
        port = m.captured(3).toInt();
        if (port < 1 || port > 65535)
            return false;
    }
    return true;
}

struct FtpClient::Session {
    CURL* curl = nullptr;
    QElapsedTimer since;
    QFile* upload = nullptr;
    // The stall watch of a store: when the last stretch of progress began, and how far it got.
    FtpLimits limits;
    QElapsedTimer stretch;
    curl_off_t stretchFrom = 0;
    bool stalled = false;
    const std::atomic<bool>* abandoned = nullptr;

    ~Session()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }

    // The server's replies arrive as "header" data, what is sent to it as outgoing header data;
    // only the reply codes are kept, and whether the password left before TLS was in place.
    int lastReplyCode = 0;
    bool awaitingAuthReply = false;
    bool tls = false;
    bool passwordInClear = false;

    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        Session& s = *static_cast<Session*>(self);
        const QByteArrayView line(data, static_cast<qsizetype>(size));
        if (type == CURLINFO_HEADER_OUT) {
            if (line.startsWith("AUTH "))
                s.awaitingAuthReply = true;
            else if (line.startsWith("PASS ") && !s.tls)
                s.passwordInClear = true;
        } else if (type == CURLINFO_HEADER_IN) {
            // "nnn text" or "nnn-text"; a line of a multi-line reply without a code is left be.
            if (line.size() >= 3 &&
                std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; })) {
                const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
                s.lastReplyCode = code;
                if (s.awaitingAuthReply && (line.size() == 3 || line[3] == ' ')) {
                    s.awaitingAuthReply = false;
                    s.tls = s.tls || code == 234;
                }
            }
        }
        return 0;
    }

    // libcurl's own speed check averages over several seconds, so a stall that follows a fast
    // start would be seen seconds late; this one counts from the last progress. It watches only
    // while file data is on its way: the waits for replies have their own limit.
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
    {
        Session& s = *static_cast<Session*>(self);
        if (*s.abandoned)
            return 1;
        if (!s.upload || ulnow <= 0 || ulnow >= ultotal)
            return 0;
        const qint64 windowMs = s.limits.stall.count();
        const curl_off_t needed = std::max<curl_off_t>(1, s.limits.lowSpeedBytes * windowMs / 1000);
        if (!s.stretch.isValid() || ulnow - s.stretchFrom >= needed) {
            s.stretch.start();
            s.stretchFrom = ulnow;
            return 0;
        }
        if (s.stretch.elapsed() < windowMs)
            return 0;
        s.stalled = true;
        return 1;
    }

    static size_t read(char* buffer, size_t size, size_t count, void* self)
    {
        QFile* file = static_cast<Session*>(self)->upload;
        if (!file)
            return 0;
        const qint64 n = file->read(buffer, static_cast<qint64>(size * count));
        return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
    }
};

FtpClient::FtpClient()
{
    InitCurlOnce();
}

FtpClient::~FtpClient()
{
    disconnect();
}

QString FtpClient::url(const QString& path) const
{
    QString host;
    int port = 21;
    ParseFtpHost(host_, host, port);
    return QStringLiteral("ftp://%1:%2/").arg(host).arg(port) +
           QString::fromLatin1(QUrl::toPercentEncoding(path));
}

void FtpClient::fail(const QString& what, const QString& why) const
{
    // The account and the address stay out of it: these texts reach the log, and the log the
    // status page. `why` is made here from codes, never from libcurl's or the server's words.
    QString text = QStringLiteral("%1: %2").arg(what, why);
    if (lastReplyCode_ > 0)
        text += QStringLiteral(" (the server's last reply code: %1)").arg(lastReplyCode_);
    throw FtpError(text.toStdString());
}

void FtpClient::connect()
{
    if (session_)
        disconnect();
    lastReplyCode_ = 0;
    passwordInClear_ = false;
    QString host;
    int port = 21;
    if (host_.trimmed().isEmpty())
        fail(QStringLiteral("FTP connect"), QStringLiteral("no host set"));
    if (!ParseFtpHost(host_, host, port))
        fail(QStringLiteral("FTP connect"),
             QStringLiteral("not a host name or address with an optional port"));

    auto s = std::make_unique<Session>();
    s->curl = curl_easy_init();
    if (!s->curl)
        fail(QStringLiteral("FTP connect"), QStringLiteral("libcurl could not start a session"));
    s->since.start();
    CURL* c = s->curl;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // Proxies named by the environment (ftp_proxy, all_proxy) would be given the account.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L); // feeds the debug callback; nothing is printed
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Session::debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, s.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &Session::read);
    curl_easy_setopt(c, CURLOPT_READDATA, s.get());
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Session::progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, s.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    s->limits = limits_;
    s->abandoned = &abandoned_;
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &sockets_);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &sockets_);
    const QByteArray user = user_.toUtf8(), password = password_.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(tlsRequired_ ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_FTPPORT, passive_ ? nullptr : "-");
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, binary_ ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, WholeSeconds(limits_.reply));
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(limits_.reply.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, WholeSeconds(limits_.stall));
    session_ = std::move(s);

    // Asking for the initial folder without a transfer logs in and keeps the connection.
    curl_easy_setopt(c, CURLOPT_URL, url(QString()).toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    try {
        perform("FTP connect");
    } catch (...) {
        session_.reset();
        throw;
    }
}

void FtpClient::store(const QString& localFile, const QString& remoteName)
{
    if (!session_)
        fail(QStringLiteral("FTP store ") + remoteName, QStringLiteral("not connected"));
    if (remoteName.isEmpty() || remoteName.contains(QLatin1Char('/')))
        fail(QStringLiteral("FTP store ") + remoteName, QStringLiteral("not a bare file name"));
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("FTP store ") + remoteName,
             QStringLiteral("cannot read %1: %2").arg(localFile, file.errorString()));

    CURL* c = session_->curl;
    session_->upload = &file;
    curl_easy_setopt(c, CURLOPT_URL, url(remoteName).toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_APPEND, 0L);
    curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    struct Rewind {
        Session& s;
        ~Rewind()
        {
            s.upload = nullptr;
            curl_easy_setopt(s.curl, CURLOPT_UPLOAD, 0L);
        }
    } rewind{*session_};
    perform(qPrintable(QStringLiteral("FTP store ") + remoteName));
}

void FtpClient::perform(const char* what)
{
    Session& s = *session_;
    if (abandoned_)
        fail(QString::fromUtf8(what), QStringLiteral("abandoned"));
    const qint64 left = limits_.total.count() - s.since.elapsed();
    if (left <= 0)
        fail(QString::fromUtf8(what), QStringLiteral("the session's time limit of %1 s is used up")
                                          .arg(limits_.total.count() / 1000.0));
    curl_easy_setopt(s.curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    s.lastReplyCode = 0;
    s.stretch.invalidate();
    s.stalled = false;
    const CURLcode rc = curl_easy_perform(s.curl);
    if (s.lastReplyCode > 0)
        lastReplyCode_ = s.lastReplyCode;
    passwordInClear_ = passwordInClear_ || (s.passwordInClear && !password_.isEmpty());
    if (rc != CURLE_OK) {
        if (abandoned_)
            fail(QString::fromUtf8(what), QStringLiteral("abandoned"));
        if (s.stalled)
            fail(QString::fromUtf8(what),
                 QStringLiteral("stalled: the transfer moved less than %1 byte/s for %2 s")
                     .arg(limits_.lowSpeedBytes)
                     .arg(limits_.stall.count() / 1000.0));
        fail(QString::fromUtf8(what), FtpFailureCause(rc));
    }
}

void FtpClient::abandon()
{
    abandoned_ = true;
    // Cut, not closed: the thread under way still owns the sockets, and its next wait on one
    // ends at once instead of at the server's next reply.
    std::lock_guard lock(sockets_.mutex);
    for (const std::intptr_t fd : sockets_.open)
#ifdef Q_OS_WIN
        ::shutdown(static_cast<SOCKET>(fd), SD_BOTH);
#else
        ::shutdown(static_cast<int>(fd), SHUT_RDWR);
#endif
}

void FtpClient::disconnect()
{
    if (!session_)
        return;
    // Cleaning up sends QUIT and waits for its answer, under the reply limit only; a server that
    // has gone quiet is not given the whole of it.
    curl_easy_setopt(session_->curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     abandoned_ ? 1L : std::min(WholeSeconds(limits_.reply), 5L));
    session_.reset();
}
