// The status server against clients at the level of bytes: its routes, what it refuses, and
// what it does with many, slow and hostile clients. Traffic goes to 127.0.0.1 only.
#include "FakeStation.h"
#include "HttpClient.h"
#include "Waiting.h"

#include "status/StatusServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// Runs a real StatusServer on a loopback port and talks to it with raw requests, checking status
// codes, headers, bodies and the number of connections held. Most tests build a Served, which
// joins a FakeStation to a server started at once. Short exchanges go through HttpExchange; tests
// about limits and timeouts hold their own sockets open and use WaitFor until the server's
// counters or the sockets' states reach the expected values. The station's counters then tell how
// often the server really asked for facts, pictures or past days.
struct Served {
    explicit Served(const StatusLimits& limits = {}, const StatusRefresh& refresh = {})
        : server(station.provider(), limits, refresh)
    {
        // Port 0 lets the system pick a free port, which port() then reports, so tests can run
        // side by side. EXPECT is used because ASSERT returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(server.start(QHostAddress::LocalHost, 0)) << server.errorString().toStdString();
    }
    // Must stay declared before the server: members are built in this order and destroyed in
    // reverse, and the provider's functions hold this station's address. For the same reason a
    // Served must not be copied or moved.
    FakeStation station;
    StatusServer server;
    quint16 port() const { return server.port(); }
};

// The path goes in as it is, without any encoding, so that a test can send dots, escapes and
// double slashes untouched. No Connection header is sent: under HTTP/1.1 that would allow the
// connection to stay open, so a closed one is the server's doing.
QByteArray get(const QByteArray& path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST(StatusServer, ServesItsRoutesByGetAndHead)
{
    Served s;
    struct Route {
        const char* path;
        const char* type;
    } routes[] = {{"/", "text/html; charset=utf-8"},
                  {"/status.json", "application/json"},
                  {"/spectrogram.jpg", "image/jpeg"},
                  {"/hourly.jpg", "image/jpeg"},
                  {"/frequencies.jpg", "image/jpeg"},
                  {"/colorgram.jpg", "image/jpeg"},
                  {"/status.json?since=1", "application/json"},
                  {"/history.json?date=2024-03-05", "application/json"}};
    for (const Route& r : routes) {
        SCOPED_TRACE(r.path);
        const HttpReply got = HttpExchange(s.port(), get(r.path));
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.header("Content-Type"), r.type);
        EXPECT_EQ(got.header("Cache-Control"), "no-store");
        EXPECT_EQ(got.header("Content-Length").toLongLong(), got.body.size());
        EXPECT_FALSE(got.body.isEmpty());

        // A HEAD reply announces the length of a body it leaves out, hence a length above zero
        // beside an empty body.
        const HttpReply head =
            HttpExchange(s.port(), "HEAD " + QByteArray(r.path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.header("Content-Type"), r.type);
        EXPECT_GT(head.header("Content-Length").toLongLong(), 0);
        EXPECT_TRUE(head.body.isEmpty());
    }
    const HttpReply picture = HttpExchange(s.port(), get("/spectrogram.jpg"));
    // Decoding the body proves that it is a whole JPEG of the station's size, which the headers
    // alone could not show.
    EXPECT_EQ(QImage::fromData(picture.body, "JPEG").size(), QSize(587, 300));
    EXPECT_TRUE(
        HttpExchange(s.port(), get("/")).header("Content-Security-Policy").startsWith("default-src 'none'"));
}

TEST(StatusServer, TheJsonHoldsTheSnapshot)
{
    Served s;
    const HttpReply got = HttpExchange(s.port(), get("/status.json"));
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(got.body, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << got.body.toStdString();
    // Taken after the server took its own snapshot, yet equal to it: the station is not ticking,
    // so only its counter has moved on. With ticking on, the comparison of the clock would fail.
    const StatusSnapshot expected = s.station.snapshot();

    EXPECT_EQ(json["state"].toString(), "retrying");
    // This name holds quotes, an ampersand and angle brackets. They must come back unchanged: JSON
    // text needs its own escaping but not that of HTML.
    EXPECT_EQ(json["input"].toString(), expected.inputName);
    EXPECT_EQ(json["utc"].toString(), expected.utcNow);
    EXPECT_EQ(json["band"]["lowHz"].toInt(), 600);
    EXPECT_EQ(json["band"]["highHz"].toInt(), 800);
    EXPECT_EQ(json["lastUpload"]["time"].toString(), expected.lastUploadTime);
    EXPECT_EQ(json["lastUpload"]["result"].toString(), "uploaded");
    EXPECT_EQ(json["today"]["date"].toString(), "2024-03-05");
    const QJsonArray hours = json["today"]["hourlyCounts"].toArray();
    ASSERT_EQ(hours.size(), 24);
    for (int h = 0; h < 24; ++h)
        EXPECT_EQ(hours[h].toInt(), expected.hourlyCounts[static_cast<size_t>(h)]);
    const QJsonArray detections = json["detections"].toArray();
    ASSERT_EQ(detections.size(), StatusDetectionCount);
    for (int i = 0; i < StatusDetectionCount; ++i) {
        // The numbers are compared at full precision, so the JSON must not carry the values
        // rounded for the page's table.
        const StatusDetection& d = expected.detections[static_cast<size_t>(i)];
        const QJsonObject o = detections[i].toObject();
        EXPECT_EQ(o["start"].toString(), d.start);
        EXPECT_DOUBLE_EQ(o["durationSeconds"].toDouble(), d.durationSeconds);
        EXPECT_DOUBLE_EQ(o["peakFrequencyHz"].toDouble(), d.peakFrequencyHz);
        EXPECT_DOUBLE_EQ(o["signalToNoiseDb"].toDouble(), d.signalToNoiseDb);
        EXPECT_DOUBLE_EQ(o["peakWidthHz"].toDouble(), d.peakWidthHz);
        EXPECT_EQ(o["class"].toString(), d.echoClass);
    }
    const QJsonArray classes = json["today"]["classCounts"].toArray();
    ASSERT_EQ(classes.size(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(classes[c]["class"].toString(), expected.classCounts[static_cast<size_t>(c)].echoClass);
        EXPECT_EQ(classes[c]["count"].toInt(), expected.classCounts[static_cast<size_t>(c)].count);
    }
    EXPECT_EQ(json["log"].toArray().first().toString(), expected.logLines.first());
    EXPECT_EQ(json["pictures"]["spectrogram"].toString(), "/spectrogram.jpg");
}

TEST(StatusServer, AnswersNothingButItsOwnRoutes)
{
    Served s;
    // A known path with another method gives 405, but an unknown path gives 404 even for a POST.
    // The version is judged before the path: /nowhere with HTTP/0.9 gives 505, not 404. Paths are
    // matched as written, so a trailing slash makes a different one, while two unequal lengths
    // leave the end of the body undecided and give 400.
    const struct {
        QByteArray request;
        int status;
    } cases[] = {
        {get("/../../etc/passwd"), 404},
        {get("/%2e%2e/%2e%2e/etc/passwd"), 404},
        {get("/status.json/../../pelorus.ini"), 404},
        {get("/..%2f..%2fpelorus.log"), 404},
        {get("//etc/passwd"), 404},
        {get("/data/"), 404},
        {get("/data/20240305.dat"), 404},
        {get("/pelorus.log"), 404},
        {get("/index.html"), 404},
        {get("/favicon.ico"), 404},
        {get("/spectrogram.jpg/"), 404},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", 405},
        {"POST /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"PUT /spectrogram.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc", 405},
        {"DELETE / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
        {"OPTIONS / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
        {"PROPFIND / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
        {"POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nhi", 404},
        {"BREW / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
        {"\x01\x02\x03 nonsense\r\n\r\n", 0}, // not HTTP: closed unanswered
        {"GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n", 505},
        {"GET /status.json HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", 505},
        {"GET /nowhere HTTP/0.9\r\n\r\n", 505},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const HttpReply got = HttpExchange(s.port(), c.request);
        EXPECT_EQ(got.status, c.status);
        EXPECT_TRUE(got.closed);
        if (c.status != 0) {
            EXPECT_EQ(got.header("Connection"), "close");
        }
        EXPECT_LT(got.body.size(), 100); // a short reason, never a file
        if (c.status == 405) {
            // HTTP wants a 405 to name the methods that the path does take.
            EXPECT_EQ(got.header("Allow"), "GET, HEAD");
        }
    }
    // Each refusal must give its place back. A place kept after an error would count against the
    // connection limit until no client could get in.
    EXPECT_EQ(s.server.connections()->openConnections(), 0);
}

TEST(StatusServer, AnswersHttp10)
{
    Served s;
    // HTTP/1.0 knows no obligatory Host header, so a bare request line has to be enough.
    const HttpReply got = HttpExchange(s.port(), "GET /status.json HTTP/1.0\r\n\r\n");
    EXPECT_EQ(got.status, 200);
    EXPECT_TRUE(got.closed);
}

TEST(StatusServer, RefusesRequestsAboveTheLimit)
{
    Served s;
    const QByteArray padding(9000, 'a');
    // Sized to stay just inside 8192 bytes: the request line takes 27, the header's name 11, the
    // padding 8128 and the line ends 4, which makes 8170. A longer path or header name in that
    // case could push it over.
    const QByteArray nearlyFull(8192 - 64, 'b');
    // Head and body count together. A body of 8150 bytes would fit into 8192 alone, but its head
    // of 58 makes 8208, hence 413; with 8000 the sum is 8058, so the request is taken in and fails
    // on its method with 405. A body announced as too long is refused without being sent.
    const struct {
        QByteArray request;
        int status;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + padding + "\r\n\r\n", 431},
        {"GET /" + padding + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nX-Endless: " + padding, 431}, // never ends its head
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 8150\r\n\r\n" + QByteArray(8150, 'c'), 413},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 8000\r\n\r\n" + QByteArray(8000, 'c'), 405},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         411},
        {"GET /status.json HTTP/1.1\r\nX-Padding: " + nearlyFull + "\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.left(60).toStdString());
        const HttpReply got = HttpExchange(s.port(), c.request);
        EXPECT_EQ(got.status, c.status);
        EXPECT_TRUE(got.closed);
    }
    EXPECT_EQ(s.server.connections()->openConnections(), 0);
}

TEST(StatusServer, FiftyClientsPollingAtOnceAreServedWithinTheLimit)
{
    StatusLimits limits;
    limits.maxConnections = 8;
    // The refresh intervals are as long as the longest wait below, so nothing goes stale during
    // the run and the counts of renderings can be exact.
    Served s(limits, {60000, 60000});
    const QList<QByteArray> paths{"/", "/status.json", "/spectrogram.jpg", "/hourly.jpg", "/colorgram.jpg"};
    constexpr int Clients = 50, Polls = 4;
    PollingClients clients(s.port(), Clients, Polls, paths);
    ASSERT_TRUE(WaitFor([&] { return clients.done(); }, 60000));
    // At most 8 are let in at a time, yet all 50 * 4 = 200 polls must end in a 200.
    EXPECT_EQ(clients.statuses[200], Clients * Polls);
    EXPECT_LE(s.server.connections()->peakConnections(), limits.maxConnections);
    // However many asked, the station was asked once for its facts and once for each picture.
    EXPECT_EQ(s.station.snapshots, 1);
    // At most one rather than exactly one, because no client asks for /frequencies.jpg.
    for (int renders : s.station.renders)
        EXPECT_LE(renders, 1);
}

TEST(StatusServer, SlowAndSilentClientsAreClosedAndFreeTheirPlaces)
{
    // All the sockets come from one address, so these totals must not exceed the limits per
    // address, which keep their defaults here. Otherwise the wait for 4 open and 2 waiting
    // connections could not succeed.
    StatusLimits limits;
    limits.maxConnections = 4;
    limits.maxWaiting = 2;
    limits.idleTimeoutMs = 1000;
    Served s(limits);

    // Silent ones, half a request, and one that keeps sending a byte at a time and never ends;
    // the places are taken, then the queue, and the next client is turned away.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < limits.maxConnections + limits.maxWaiting; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost(QHostAddress::LocalHost, s.port());
    }
    slow[1]->write("GET / HTTP/1.1\r\nHost: 127.");
    slow[2]->write("GET / HTTP/1.1\r\n");
    // A byte every 20 ms keeps this connection busy. An idle time of 1000 ms that starts again
    // with each byte would never run out, so the time for the whole head has to be bounded as
    // well.
    QTimer dribble;
    QObject::connect(&dribble, &QTimer::timeout, [&] {
        if (slow[2]->state() == QAbstractSocket::ConnectedState)
            slow[2]->write("X");
    });
    dribble.start(20);
    const StatusConnections& connections = *s.server.connections();
    // The places and the queue must be full before the next request is sent, or its answer would
    // prove nothing about slow clients.
    ASSERT_TRUE(WaitFor(
        [&] {
            return connections.openConnections() == limits.maxConnections &&
                   connections.waitingConnections() == limits.maxWaiting;
        },
        5000));

    // A good client now waits in the system's queue until the slow ones are closed.
    EXPECT_EQ(HttpExchange(s.port(), get("/status.json")).status, 200);
    const bool allClosed = WaitFor(
        [&] {
            return std::all_of(slow.begin(), slow.end(),
                               [](const auto& c) { return c->state() == QAbstractSocket::UnconnectedState; });
        },
        5000);
    EXPECT_TRUE(allClosed);
    // The clients seeing their sockets closed is not enough: the server's own counts must also
    // return to zero, or the places would stay taken.
    EXPECT_TRUE(
        WaitFor([&] { return connections.openConnections() + connections.waitingConnections() == 0; }, 5000));
    EXPECT_LE(connections.peakConnections(), limits.maxConnections);
}

// Two hundred clients on one address, each dribbling its request head a byte at a time: that
// address gets its few places and its few queue places, the rest is turned away at once, the
// head deadline closes what it holds, and another address is answered within a second all
// along.
TEST(StatusServer, OneAddressHoldingItsPlacesLeavesTheOthersServed)
{
    Served s; // the limits the station runs with
    // Holds the same defaults that Served passes to the server, so the expected counts below
    // follow when a default is changed.
    const StatusLimits limits;
    // Has to be larger than the places and queue places of one address together, or nobody would
    // be turned away.
    constexpr int Slow = 200;
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < Slow; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost(QHostAddress::LocalHost, s.port());
        // Written before the connection stands: Qt keeps the bytes and sends them once it does.
        slow.back()->write("GET / HTTP/1.1\r\n");
    }
    QTimer dribble;
    QObject::connect(&dribble, &QTimer::timeout, [&] {
        for (const auto& c : slow)
            if (c->state() == QAbstractSocket::ConnectedState)
                c->write("X");
    });
    dribble.start(1000);
    const auto closed = [&] {
        return std::count_if(slow.begin(), slow.end(),
                             [](const auto& c) { return c->state() == QAbstractSocket::UnconnectedState; });
    };
    const StatusConnections& connections = *s.server.connections();
    ASSERT_TRUE(WaitFor(
        [&] {
            // The three counts must hold at the same moment: the address has its full share open,
            // its full share waiting, and what remains of the 200 is already closed.
            return connections.openConnections() == limits.maxPerAddress &&
                   connections.waitingConnections() == limits.maxWaitingPerAddress &&
                   closed() == Slow - limits.maxPerAddress - limits.maxWaitingPerAddress;
        },
        5000))
        << connections.openConnections() << " open, " << connections.waitingConnections() << " waiting, "
        << closed() << " closed";

    QElapsedTimer t;
    t.start();
    const HttpReply other = HttpExchange(s.port(), get("/status.json"), 1000, QHostAddress("127.0.0.2"));
    EXPECT_EQ(other.status, 200);
    EXPECT_LT(t.elapsed(), 1000);

    // Not one of them sends its head within the deadline: all are closed soon after it.
    EXPECT_TRUE(WaitFor([&] { return closed() == Slow; }, limits.headTimeoutMs + 3000)) << closed();
    EXPECT_TRUE(
        WaitFor([&] { return connections.openConnections() + connections.waitingConnections() == 0; }, 2000));
    // The first address is served again, so being turned away lasts only while its places are
    // taken.
    EXPECT_EQ(HttpExchange(s.port(), get("/status.json")).status, 200);
}

TEST(StatusServer, ABurstBeyondThePlacesAndTheQueueIsTurnedAway)
{
    StatusLimits limits;
    limits.maxConnections = 1;
    limits.maxWaiting = 1;
    Served s(limits);
    constexpr int Clients = 6;
    std::vector<std::unique_ptr<QTcpSocket>> burst;
    std::vector<QByteArray> received(Clients);
    for (int i = 0; i < Clients; ++i) {
        burst.push_back(std::make_unique<QTcpSocket>());
        // The handler keeps the plain pointer because the vector moves its unique_ptrs when it
        // grows, while the socket itself stays where it is.
        QTcpSocket* socket = burst.back().get();
        QObject::connect(socket, &QTcpSocket::readyRead,
                         [&received, i, socket] { received[i] += socket->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, s.port());
        socket->write(get("/status.json"));
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            return std::all_of(burst.begin(), burst.end(),
                               [](const auto& c) { return c->state() == QAbstractSocket::UnconnectedState; });
        },
        10000));
    int ok = 0, turnedAway = 0;
    for (const QByteArray& r : received) {
        // A comparison adds 1 or 0. Replies that are neither 200 nor 503, or empty because the
        // connection was dropped without a word, are missing from the sum and fail the check
        // below.
        ok += r.startsWith("HTTP/1.1 200");
        turnedAway += r.startsWith("HTTP/1.1 503");
    }
    EXPECT_EQ(ok + turnedAway, Clients);
    // A lower bound, since a client that arrives after a place has become free is served too: of
    // six, between two and five may succeed.
    EXPECT_GE(ok, 2); // the one let in and the one that waited
    EXPECT_GT(turnedAway, 0);
    EXPECT_EQ(s.server.connections()->peakConnections(), 1);
}

TEST(StatusServer, AClientThatStopsReadingIsClosed)
{
    StatusLimits limits;
    limits.idleTimeoutMs = 300;
    Served s(limits);
    // A picture larger than what the system's socket buffers take in at once.
    s.station.spectrogramSize = QSize(4000, 4000);
    QTcpSocket deaf;
    // With a buffer of one byte Qt soon stops taking data from the system. The system's buffers
    // fill up, and the server can no longer send.
    deaf.setReadBufferSize(1);
    deaf.connectToHost(QHostAddress::LocalHost, s.port());
    deaf.write(get("/spectrogram.jpg"));
    // Waits until the picture has been drawn. Before that, no open connection could simply mean
    // that the client had not been let in yet, and the next check would pass for nothing.
    ASSERT_TRUE(WaitFor([&] { return s.station.renders[0] == 1; }, 10000));
    EXPECT_TRUE(WaitFor([&] { return s.server.connections()->openConnections() == 0; }, 10000));
    EXPECT_EQ(HttpExchange(s.port(), get("/status.json")).status, 200);
}

TEST(StatusServer, APastDayComesFromTheArchiveForARealCalendarDayOnly)
{
    Served s;
    // The date must be written in full as yyyy-MM-dd and must exist: February 29 passes for 2024,
    // a leap year, and fails for 2023. A missing or differently named parameter is a bad request,
    // not a question about today.
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/history.json?date=2024-03-05", 200},
        {"/history.json?date=2024-02-29", 200},
        {"/history.json?date=2023-02-29", 400},
        {"/history.json?date=2024-3-5", 400},
        {"/history.json?date=2024-03-05%27%20OR%201=1", 400},
        {"/history.json?date=../../data/2024.dat", 400},
        {"/history.json", 400},
        {"/history.json?day=2024-03-05", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpReply got = HttpExchange(s.port(), get(c.path));
        EXPECT_EQ(got.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(got.header("Content-Type"), "application/json");
            // The station writes the day it was asked for into its JSON, so a matching date shows
            // that the parameter reached it unchanged.
            EXPECT_EQ(QJsonDocument::fromJson(got.body)["date"].toString(),
                      QString::fromLatin1(c.path).section('=', 1));
        }
    }
    // Just the two real days got as far as the archive; the refused texts were stopped before the
    // provider was called.
    EXPECT_EQ(s.station.historyAsked, (QStringList{"2024-03-05", "2024-02-29"}));
    // The station now answers with an empty array, which the server has to report as unavailable
    // rather than as an empty 200.
    s.station.noArchive = true;
    EXPECT_EQ(HttpExchange(s.port(), get("/history.json?date=2024-03-05")).status, 503);
}

// An event stream opened as a browser opens it; what arrives is gathered.
struct Stream {
    // A readBuffer of 0 means no limit, and what arrives is gathered. With any other size nothing
    // is read on purpose, so received stays empty and the stream plays a client that has stopped
    // reading.
    Stream(quint16 port, int readBuffer = 0)
    {
        if (readBuffer > 0)
            socket.setReadBufferSize(readBuffer);
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
        if (readBuffer == 0)
            QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    }
    QTcpSocket socket;
    QByteArray received;
};

TEST(StatusServer, TheEventStreamCarriesEachEventToEveryReaderAndOutlivesTheIdleTime)
{
    StatusLimits limits;
    // Four places allow two streams, which a and b take up. The idle time is short so that the
    // test can outwait it three times, in 1200 ms.
    limits.idleTimeoutMs = 400;
    limits.maxConnections = 4;
    Served s(limits);
    Stream a(s.port()), b(s.port());
    ASSERT_TRUE(WaitFor([&] { return s.server.eventStreams() == 2; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return a.received.contains("\r\n\r\n"); }, 5000));
    EXPECT_TRUE(a.received.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(a.received.contains("Content-Type: text/event-stream\r\n"));
    // Beyond half the places no stream is opened: the page itself stays reachable.
    EXPECT_EQ(HttpExchange(s.port(), get("/events")).status, 503);
    EXPECT_EQ(HttpExchange(s.port(), get("/status.json")).status, 200);

    s.server.publishEvent("detection", "{\"start\":\"2024-03-05 07:00:20\"}");
    // An event is a line with its name, a line with its data and an empty line. Without the empty
    // line a browser would go on waiting for the rest.
    const QByteArray event = "event: detection\ndata: {\"start\":\"2024-03-05 07:00:20\"}\n\n";
    ASSERT_TRUE(WaitFor([&] { return a.received.contains(event) && b.received.contains(event); }, 5000));
    // Three idle times later both are still open, kept by the comment lines.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(WaitFor([&] { return t.elapsed() > 3 * limits.idleTimeoutMs; }, 5000));
    EXPECT_EQ(s.server.eventStreams(), 2);
    // A line that begins with a colon is a comment in an event stream: it keeps the connection
    // busy and raises no event in the page.
    EXPECT_TRUE(a.received.contains(": keep-alive\n\n"));
    s.server.publishEvent("hour", "{\"hour\":7}");
    EXPECT_TRUE(WaitFor([&] { return b.received.endsWith("event: hour\ndata: {\"hour\":7}\n\n"); }, 5000));
    // Drops the connection without a goodbye. The server must notice it and free the place, though
    // the stream was never ended from its side.
    a.socket.abort();
    EXPECT_TRUE(WaitFor([&] { return s.server.eventStreams() == 1; }, 5000));
}

TEST(StatusServer, AStreamThatIsNotReadIsClosedBeforeItsEventsPileUp)
{
    Served s;
    Stream deaf(s.port(), 1);
    ASSERT_TRUE(WaitFor([&] { return s.server.eventStreams() == 1; }, 5000));
    // Far more than the system's buffers and the server's bound take in.
    const QByteArray big = '"' + QByteArray(60000, 'x') + '"';
    qint64 published = 0;
    // Published from the event loop, as the station's passes do.
    QTimer passes;
    // Each pass offers another 60002 bytes to a client that takes almost nothing, so the unread
    // part grows until the server gives the stream up.
    QObject::connect(&passes, &QTimer::timeout, [&] {
        s.server.publishEvent("detection", big);
        published += big.size();
    });
    passes.start(1);
    ASSERT_TRUE(WaitFor([&] { return s.server.eventStreams() == 0; }, 30000));
    passes.stop();
    // Shows that the stream was not closed too early: more than the permitted backlog had been
    // published by then.
    EXPECT_GT(published, StatusServer::MaxUnreadEventBytes);
    EXPECT_TRUE(WaitFor([&] { return s.server.connections()->openConnections() == 0; }, 10000));
}

TEST(StatusServer, PicturesAreRenderedAtMostOncePerInterval)
{
    Served steady({}, {60000, 60000});
    // The station's fill colour depends on the number of the rendering, its red being 10 the first
    // time and 20 the second. Equal bytes therefore mean the same rendering, not merely a similar
    // picture.
    const QByteArray first = HttpExchange(steady.port(), get("/spectrogram.jpg")).body;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(HttpExchange(steady.port(), get("/spectrogram.jpg")).body, first);
    EXPECT_EQ(steady.station.renders[static_cast<size_t>(StatusPicture::Spectrogram)], 1);
    // Nobody asked for this picture, so it was not drawn at all: rendering waits for a request.
    EXPECT_EQ(steady.station.renders[static_cast<size_t>(StatusPicture::Colorgram)], 0);

    Served moving({}, {200, 200});
    const QByteArray before = HttpExchange(moving.port(), get("/spectrogram.jpg")).body;
    QElapsedTimer since;
    since.start();
    // Waits a little longer than the interval of 200 ms. The result is left unused because the
    // comparison below decides.
    WaitFor([&] { return since.hasExpired(250); }, 2000);
    EXPECT_NE(HttpExchange(moving.port(), get("/spectrogram.jpg")).body, before);
    EXPECT_EQ(moving.station.renders[static_cast<size_t>(StatusPicture::Spectrogram)], 2);
}

TEST(StatusServer, APictureNotDrawnYetIsUnavailableAndAFailingOneAnError)
{
    // An empty image stands for a picture not drawn yet and gives 503, while an exception from the
    // provider becomes a 500. The history function is left empty, as no request here needs it.
    StatusProvider provider{[] { return StatusSnapshot{}; },
                            [](StatusPicture p) -> QImage {
                                if (p == StatusPicture::Colorgram)
                                    throw std::runtime_error("no colorgram");
                                return {};
                            },
                            {}};
    StatusServer server(provider);
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    EXPECT_EQ(HttpExchange(server.port(), get("/spectrogram.jpg")).status, 503);
    EXPECT_EQ(HttpExchange(server.port(), get("/colorgram.jpg")).status, 500);
    // The page comes last on purpose: it shows that the server still answers after the exception,
    // and that the page does not need a single picture to be ready.
    EXPECT_EQ(HttpExchange(server.port(), get("/")).status, 200);
}

TEST(StatusServer, AnAddressInUseIsReported)
{
    Served first;
    FakeStation station;
    StatusServer second(station.provider());
    // The first server still holds the port here, so start must return false and leave a reason in
    // errorString.
    EXPECT_FALSE(second.start(QHostAddress::LocalHost, first.port()));
    EXPECT_FALSE(second.errorString().isEmpty());
}

} // namespace
