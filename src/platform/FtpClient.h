#pragma once
// An FTP client over libcurl for sending files to a server: host, account, passive mode and
// binary type are set first; connect() logs in; store() sends a local file under a name in the
// account's initial folder, replacing any file of that name; disconnect() logs out. Explicit TLS
// is used when the server offers it (its certificate checked), plain FTP otherwise, unless TLS
// is required: then a server that does not offer it is never sent the login. No proxy is ever
// used, whatever the environment names: a proxy would be handed the account.
//
// The rules callers rely on: every call returns within the limits (no server, however it
// misbehaves, holds a call longer than FtpLimits allows), every failure throws FtpError, and no
// error text ever contains the password, the user name, the host or the port: it gives the
// cause (refused, timed out, login rejected, no such host, stalled) and the server's reply code,
// never the server's words, which may echo the account. One client is used by one thread at a
// time; only abandon() may be called from another.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class FtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

// Time limits of one session, from connect() to disconnect().
struct FtpLimits {
    using ms = std::chrono::milliseconds;
    // Name resolution, TCP connection, TLS handshake, greeting and login.
    ms connect{15000};
    // The wait for any one reply of the server (whole seconds: libcurl counts in seconds).
    ms reply{30000};
    // A transfer moving fewer than lowSpeedBytes per second for this long is aborted.
    ms stall{30000};
    long lowSpeedBytes = 1;
    // Everything from connect() on.
    ms total{120000};
};

class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // "name", "name:port", "[v6 address]" or "[v6 address]:port"; the port defaults to 21.
    // Checked at connect(): anything else (blanks, "/", "@", a bad port) is refused there.
    void setHost(const QString& host) { host_ = host; }
    void setUserName(const QString& user) { user_ = user; }
    void setPassword(const QString& password) { password_ = password; }
    void setPassive(bool on) { passive_ = on; }
    // Image type (TYPE I, byte for byte) when on, ASCII otherwise.
    void setBinary(bool on) { binary_ = on; }
    void setLimits(const FtpLimits& limits) { limits_ = limits; }
    // Required: the login goes out only over TLS. Otherwise TLS is used where the server offers it.
    void setTlsRequired(bool on) { tlsRequired_ = on; }
    const FtpLimits& limits() const { return limits_; }

    // Logged in and not disconnected since. The server may still have dropped the line, which
    // the next call finds out (and, for store(), mends by logging in again).
    bool connected() const { return session_ != nullptr; }
    // Opens the control connection and logs in. A connected client disconnects first.
    void connect();
    // Sends `localFile` as `remoteName` (a bare name) from its first byte, replacing the file of
    // that name on the server.
    void store(const QString& localFile, const QString& remoteName);
    // Logs out and closes the connection; never throws, returns within the reply limit.
    void disconnect();

    // From any thread: the call under way fails within about a second, and so does every later
    // connect() or store(). For a program that is closing.
    void abandon();

    // The code of the server's last reply (0 before any), for a caller that wants to say how a
    // session went.
    int lastReplyCode() const { return lastReplyCode_; }
    // Whether the latest connect() sent the password without TLS (the server offered none).
    bool passwordSentInClear() const { return passwordInClear_; }

private:
    struct Session;
    void perform(const char* what);
    [[noreturn]] void fail(const QString& what, const QString& why) const;
    QString url(const QString& path) const;

    QString host_, user_, password_;
    bool passive_ = true;
    bool binary_ = true;
    bool tlsRequired_ = false;
    FtpLimits limits_;
    std::unique_ptr<Session> session_;
    int lastReplyCode_ = 0;
    bool passwordInClear_ = false;
    std::atomic<bool> abandoned_{false};

public:
    // The open connections, which abandon() cuts from another thread: a server that has gone
    // quiet then holds neither the call under way nor the logout after it.
    struct Sockets {
        std::mutex mutex;
        std::vector<std::intptr_t> open;
    };

private:
    Sockets sockets_;
};

// Splits "name[:port]" or "[v6]:port" into host and port (21 when none is given); false when the
// text is not one host name or address with an optional port.
bool ParseFtpHost(const QString& text, QString& host, int& port);

// The cause of a failed libcurl call in the words of this client, for a libcurl result code;
// it names no host, port or account.
QString FtpFailureCause(int curlCode);
