// The program as a station without a screen runs it with its status page: a headless replay
// with the page on, loaded in a real browser while it runs, its JSON held against the daily
// file, and fifty clients polling all along; and the same recording without the page, which
// must leave the same data files.
#include "Browser.h"
#include "HttpClient.h"
#include "Recording.h"
#include "TestSupport.h"
#include "Waiting.h"
#include "dsp/EchoProfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QStringList DataFileNames{"2024.dat", "202403.dat", "20240305.dat", "Hourly.dat"};

// The detection lines of a daily file, split into their fields, blanks trimmed.
QList<QStringList> DetectionRows(const QString& path)
{
    QList<QStringList> rows;
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        QStringList fields;
        for (const QByteArray& f : lines[i].trimmed().split('\t'))
            fields << QString::fromLatin1(f.trimmed());
        rows << fields;
    }
    return rows;
}

// Where the picture stands in the screenshot, pixel for pixel at its own size.
std::optional<QPoint> FindPicture(const QImage& shot, const QImage& picture)
{
    const int w = picture.width(), h = picture.height();
    std::vector<QPoint> probes;
    for (int x = w - 1; x >= 0; x -= 13) // the newest columns first: they tell most
        for (int y = 0; y < h; y += 17)
            probes.emplace_back(x, y);
    probes.emplace_back(w - 1, h - 1);
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 20 && std::abs(qGreen(a) - qGreen(b)) <= 20 &&
               std::abs(qBlue(a) - qBlue(b)) <= 20;
    };
    for (int Y = 0; Y + h <= shot.height(); ++Y)
        for (int X = 0; X + w <= shot.width(); ++X)
            if (std::all_of(probes.begin(), probes.end(), [&](QPoint p) {
                    return near(shot.pixel(X + p.x(), Y + p.y()), picture.pixel(p));
                }))
                return QPoint(X, Y);
    return std::nullopt;
}

struct Shot {
    QPoint at;
    QByteArray picture; // the JPEG the page showed
};

// A screenshot of the page in which the spectrogram served just before or just after it is
// found at its own size; a few tries, as the picture is rendered afresh every few seconds.
std::optional<Shot> ScreenshotWithSpectrogram(quint16 port, const QString& png)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QByteArray before = HttpGet(port, "/spectrogram.jpg").body;
        const BrowserRun run = Screenshot(url, png, 1000, 900);
        const QByteArray after = HttpGet(port, "/spectrogram.jpg").body;
        const QImage shot = QImage(png).convertToFormat(QImage::Format_RGB32);
        if (!run.finished || shot.isNull())
            continue;
        for (const QByteArray& jpeg : {before, after}) {
            const QImage picture = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
            if (picture.size() != QSize(587, 300))
                continue;
            if (const auto at = FindPicture(shot, picture))
                return Shot{*at, jpeg};
        }
    }
    return std::nullopt;
}

TEST(StatusPageEndToEnd, ABrowserSeesTheReplayAndThePageChangesNothing)
{
    QTemporaryDir dir;
    const QString wav = dir.path() + "/rec.wav";
    SynthRecording r;
    r.seconds = 150;
    const double times[] = {6, 14, 22, 30};
    for (size_t i = 0; i < std::size(times); ++i)
        r.echoes.push_back({times[i], 0.6 + 0.5 * (i % 3), 690.0 + 5 * i, 12000});
    ASSERT_TRUE(WriteRecording(wav, r));
    const QString withPage = dir.path() + "/with-page";
    QDir().mkpath(withPage);
    // An observer's details in the settings, which the page must not show.
    WriteAll(withPage + "/pelorus.ini", "[RMOB]\r\nEmail=observer@example.org\r\nName=Observer\r\n");

    // The replay at five times real time: 30 s, long enough to be looked at while it runs.
    QProcess program;
    program.start(PELORUS_BINARY, {"--headless", "--root", withPage, "--replay", wav, "--start",
                                   "2024-03-05T12:00:00Z", "--speed", "5", "--status", "127.0.0.1:0"});
    QByteArray err;
    QObject::connect(&program, &QProcess::readyReadStandardError,
                     [&] { err += program.readAllStandardError(); });
    const QRegularExpression announced("status page at http://127\\.0\\.0\\.1:(\\d+)/");
    ASSERT_TRUE(WaitFor([&] { return announced.match(QString::fromLocal8Bit(err)).hasMatch(); }, 20000))
        << err.toStdString();
    const quint16 port =
        static_cast<quint16>(announced.match(QString::fromLocal8Bit(err)).captured(1).toUInt());

    // Fifty clients poll the page, the JSON and the pictures all along.
    PollingClients load(port, 50, 20,
                        {"/", "/status.json", "/spectrogram.jpg", "/hourly.jpg", "/frequencies.jpg"}, 200);

    // Every echo is in the daily file, and the JSON has caught up with it.
    const QString daily = withPage + "/data/20240305.dat";
    ASSERT_TRUE(WaitFor([&] { return DetectionRows(daily).size() == qsizetype(std::size(times)); }, 60000));
    const QList<QStringList> rows = DetectionRows(daily);
    QJsonObject json;
    ASSERT_TRUE(WaitFor(
        [&] {
            json = QJsonDocument::fromJson(HttpGet(port, "/status.json").body).object();
            return json["detections"].toArray().size() == rows.size();
        },
        20000));
    const QJsonArray detections = json["detections"].toArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject d = detections[i].toObject();
        EXPECT_EQ(d["start"].toString(), rows[i][0]);
        EXPECT_DOUBLE_EQ(d["durationSeconds"].toDouble(), rows[i][1].toDouble());
        EXPECT_DOUBLE_EQ(d["peakFrequencyHz"].toDouble(), rows[i][2].toDouble());
        EXPECT_DOUBLE_EQ(d["signalToNoiseDb"].toDouble(), rows[i][3].toDouble());
        EXPECT_DOUBLE_EQ(d["peakWidthHz"].toDouble(), rows[i][4].toDouble());
    }
    EXPECT_EQ(json["state"].toString(), "running");
    EXPECT_EQ(json["today"].toObject()["date"].toString(), "2024-03-05");
    EXPECT_EQ(json["today"].toObject()["hourlyCounts"].toArray()[12].toInt(), rows.size());

    // The browser: the table holds the rows of the daily file, newest first.
    const BrowserRun dom = DumpDom(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    ASSERT_TRUE(dom.finished) << dom.err.toStdString();
    const QString page = QString::fromUtf8(dom.out);
    const QRegularExpression row("<tr><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</"
                                 "td><td>([^<]*)</td><td>([^<]*)</td></tr>");
    QList<QStringList> shown;
    for (auto it = row.globalMatch(page); it.hasNext();) {
        const auto m = it.next();
        shown.prepend({m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5)});
        EXPECT_TRUE(EchoClassFromWord(m.captured(6))) << m.captured(6).toStdString();
    }
    EXPECT_EQ(shown, rows);
    EXPECT_FALSE(page.contains("observer@example.org"));
    EXPECT_FALSE(QJsonDocument(json).toJson().contains("observer@example.org"));

    // The spectrogram at its own size, and a later one a few seconds on.
    const auto first = ScreenshotWithSpectrogram(port, dir.path() + "/first.png");
    ASSERT_TRUE(first.has_value());
    QElapsedTimer pause;
    pause.start();
    WaitFor([&] { return pause.hasExpired(3500); }, 10000);
    const auto second = ScreenshotWithSpectrogram(port, dir.path() + "/second.png");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->at, second->at);
    EXPECT_NE(first->picture, second->picture);

    // The replay ends by itself, and every poll had its answer.
    ASSERT_TRUE(WaitFor([&] { return program.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    ASSERT_TRUE(WaitFor([&] { return load.done(); }, 30000));
    EXPECT_GT(load.statuses[200], 0);

    // The same recording without the page, as fast as it goes: the same files.
    const QString withoutPage = dir.path() + "/without-page";
    const ProgramRun plain = RunPelorus({"--headless", "--root", withoutPage, "--replay", wav, "--start",
                                         "2024-03-05T12:00:00Z", "--speed", "max"});
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    for (const QString& name : DataFileNames)
        EXPECT_EQ(ReadAll(withPage + "/data/" + name), ReadAll(withoutPage + "/data/" + name))
            << name.toStdString();
    EXPECT_EQ(QDir(withPage + "/data").entryList(QDir::Files),
              QDir(withoutPage + "/data").entryList(QDir::Files));
}

} // namespace
