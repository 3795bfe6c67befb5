// The status page in a real browser (headless Chromium), served by this test program: the page
// renders, its script runs under its own security policy, and the pictures and facts refresh.
#include "Browser.h"
#include "FakeStation.h"

#include "status/StatusServer.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

QString urlOf(const StatusServer& server, const char* path = "/")
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path));
}

// Where the gradient spectrogram stands in a screenshot, shown pixel for pixel at its own size;
// its blue, which tells the rendering, is returned with it.
struct Found {
    QPoint at;
    int blue;
};
std::optional<Found> findSpectrogram(const QImage& shot)
{
    auto near = [](int a, int b) { return std::abs(a - b) <= 14; };
    auto matches = [&](int X, int Y) {
        for (int y = 0; y < 300; y += 23)
            for (int x = 0; x < 587; x += 31) {
                const int px = x == 580 ? 586 : x, py = y == 299 ? 299 : y;
                const QRgb c = shot.pixel(X + px, Y + py);
                const QRgb want = GradientAt(px, py, 0);
                if (!near(qRed(c), qRed(want)) || !near(qGreen(c), qGreen(want)))
                    return false;
            }
        const QRgb corner = shot.pixel(X + 586, Y + 299);
        return near(qRed(corner), 255) && near(qGreen(corner), 255);
    };
    for (int Y = 0; Y + 300 <= shot.height(); ++Y)
        for (int X = 0; X + 587 <= shot.width(); ++X)
            if (qRed(shot.pixel(X, Y)) <= 14 && qGreen(shot.pixel(X, Y)) <= 14 && matches(X, Y))
                return Found{{X, Y}, qBlue(shot.pixel(X + 293, Y + 150))};
    return std::nullopt;
}

TEST(StatusPageInABrowser, RendersTheSpectrogramAtItsSizeAndRefreshesIt)
{
    FakeStation station;
    station.gradient = true;
    StatusServer server(station.provider(), {}, {200, 200});
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;

    std::optional<Found> seen[2];
    for (int load = 0; load < 2; ++load) {
        const QString png = dir.filePath(QStringLiteral("shot%1.png").arg(load));
        const BrowserRun run = Screenshot(urlOf(server), png, 1000, 1100);
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        const QImage shot(png);
        ASSERT_FALSE(shot.isNull()) << run.err.toStdString();
        seen[load] = findSpectrogram(shot.convertToFormat(QImage::Format_RGB32));
        ASSERT_TRUE(seen[load].has_value()) << "load " << load;
    }
    EXPECT_EQ(seen[0]->at, seen[1]->at);
    EXPECT_NE(seen[0]->blue, seen[1]->blue); // a later rendering
}

TEST(StatusPageInABrowser, ItsScriptRefreshesTheFactsAsText)
{
    FakeStation station;
    station.ticking = true;
    StatusServer server(station.provider(), {}, {0, 0});
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    const StatusSnapshot first = station.snapshot(); // the page will show the next one
    // The browser's virtual time stands still while a stream is open: each one is ended at once.
    QTimer streams;
    QObject::connect(&streams, &QTimer::timeout, [&] { server.closeEventStreams(); });
    streams.start(5);

    const BrowserRun run = DumpDom(urlOf(server), 12000);
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    const QString dom = QString::fromUtf8(run.out);
    ASSERT_TRUE(dom.contains("<tbody id=\"detections\">")) << run.err.toStdString();

    // The rows came back through the script, newest first, written as text.
    const QRegularExpression row("<tr><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</"
                                 "td><td>([^<]*)</td><td>([^<]*)</td></tr>");
    QStringList starts, classes;
    for (auto it = row.globalMatch(dom); it.hasNext();) {
        const auto m = it.next();
        starts << m.captured(1);
        classes << m.captured(6);
    }
    ASSERT_EQ(starts.size(), StatusDetectionCount);
    EXPECT_EQ(starts.first(), first.detections.back().start);
    EXPECT_EQ(classes.first(), "underdense");
    EXPECT_EQ(classes.last(), "&lt;overdense&gt;") << "a class is written as text";
    EXPECT_TRUE(dom.contains("<li><span>aircraft</span><b>2</b></li>"));
    EXPECT_TRUE(dom.contains("USB Audio &lt;Line&gt; &amp; \"Mic\" %1"));

    // Its clock is a later snapshot's than the page's: the script ran and fetched /status.json.
    const QRegularExpression utc("<dd id=\"utc\">2024-03-05 13:05:(\\d\\d)</dd>");
    const auto m = utc.match(dom);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_GT(m.captured(1).toInt(), 2);
    EXPECT_GT(station.snapshots, 3);
    // And the pictures were fetched afresh.
    EXPECT_TRUE(
        dom.contains(QRegularExpression("id=\"spectrogram\"[^>]*src=\"/spectrogram.jpg\\?t=\\d+\"")) ||
        dom.contains(QRegularExpression("src=\"/spectrogram.jpg\\?t=\\d+\"[^>]*id=\"spectrogram\"")));
}

TEST(StatusPageInABrowser, ADetectionFromTheEventStreamGoesOnTopOfTheList)
{
    FakeStation station;
    StatusServer server(station.provider(), {}, {0, 0});
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    // Each stream the page opens gets one detection and is ended, so the browser's virtual time
    // (which stands still while a stream is open) goes on; the page's first refresh of the facts
    // would come after its end.
    int sent = 0;
    QTimer streams;
    QObject::connect(&streams, &QTimer::timeout, [&] {
        if (server.eventStreams() == 0)
            return;
        server.publishEvent("detection",
                            QStringLiteral("{\"start\":\"2024-03-05 13:0%1:00\",\"durationSeconds\":2.5,"
                                           "\"peakFrequencyHz\":701.25,\"signalToNoiseDb\":31.5,"
                                           "\"peakWidthHz\":30,\"class\":\"underdense\"}")
                                .arg(++sent)
                                .toUtf8());
        server.closeEventStreams();
    });
    streams.start(5);

    const BrowserRun run = DumpDom(urlOf(server), 3000);
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    ASSERT_GE(sent, 1);
    const QString dom = QString::fromUtf8(run.out);
    const QRegularExpression row("<tr><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</"
                                 "td><td>([^<]*)</td><td>([^<]*)</td></tr>");
    QList<QStringList> rows;
    for (auto it = row.globalMatch(dom); it.hasNext();) {
        const auto m = it.next();
        rows << QStringList{m.captured(1), m.captured(2), m.captured(3),
                            m.captured(4), m.captured(5), m.captured(6)};
    }
    ASSERT_EQ(rows.size(), StatusDetectionCount) << "the list keeps its length";
    EXPECT_EQ(rows.first(), (QStringList{QStringLiteral("2024-03-05 13:0%1:00").arg(sent), "2.50", "701.3",
                                         "31.5", "30.0", "underdense"}));
}

} // namespace
