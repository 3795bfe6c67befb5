// What the status page costs the user-interface thread: one request answered from what is
// already made (the client's side of the exchange, in the same thread, is counted too, so these
// are upper bounds), and the making of each picture from the window's views when its refresh
// is due (at most once every few seconds, however many clients look).
#include "BenchForm.h"
#include "platform/ImageFiles.h"
#include "status/StatusServer.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <random>

namespace {

QImage noisySpectrogram()
{
    QImage image(587, 300, QImage::Format_RGB32);
    std::mt19937 gen(7);
    std::normal_distribution<double> level(60, 25);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int v = std::clamp(static_cast<int>(level(gen)), 0, 255);
            image.setPixel(x, y, qRgb(v, v / 3, 40 + v / 2));
        }
    return image;
}

StatusProvider provider(const QImage& spectrogram)
{
    return {[] {
                StatusSnapshot s;
                s.program = "Pelorus";
                for (int i = 0; i < StatusDetectionCount; ++i)
                    s.detections.push_back({"2024-03-05 12:00:00", 1.02, 700.1, 12.3, 20.0, "underdense"});
                for (int i = 0; i < 20; ++i)
                    s.logLines << "2024-03-05 12:00:00.000\tsomething\tfailed for a reason";
                return s;
            },
            [spectrogram](StatusPicture) { return spectrogram; },
            {}};
}

void exchange(quint16 port, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    while (socket.state() != QAbstractSocket::UnconnectedState)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    benchmark::DoNotOptimize(socket.readAll());
}

void BM_StatusRequestAnsweredFromCache(benchmark::State& state, const char* path)
{
    StatusServer server(provider(noisySpectrogram()), {}, {3600000, 3600000});
    server.start(QHostAddress::LocalHost, 0);
    exchange(server.port(), path); // makes the answer once
    for (auto _ : state)
        exchange(server.port(), path);
}
BENCHMARK_CAPTURE(BM_StatusRequestAnsweredFromCache, json, "/status.json")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StatusRequestAnsweredFromCache, page, "/")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StatusRequestAnsweredFromCache, spectrogram, "/spectrogram.jpg")
    ->Unit(benchmark::kMicrosecond);

void BM_StatusSpectrogramJpeg(benchmark::State& state)
{
    const QImage image = noisySpectrogram();
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeJpeg(image, ViewJpegQuality));
}
BENCHMARK(BM_StatusSpectrogramJpeg)->Unit(benchmark::kMicrosecond);

// One picture as a refresh makes it: taken from the view and turned into its JPEG.
void BM_StatusPictureFromTheViews(benchmark::State& state, StatusPicture which)
{
    BenchForm bench;
    bench.form->StatusPictureNow(which); // lays the charts out once, as the shown window has them
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeJpeg(bench.form->StatusPictureNow(which), ViewJpegQuality));
}
BENCHMARK_CAPTURE(BM_StatusPictureFromTheViews, spectrogram, StatusPicture::Spectrogram)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StatusPictureFromTheViews, hourly, StatusPicture::HourlyChart)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StatusPictureFromTheViews, frequencies, StatusPicture::FrequencyChart)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StatusPictureFromTheViews, colorgram, StatusPicture::Colorgram)
    ->Unit(benchmark::kMicrosecond);

// The facts of the page: the daily file's end, pelorus.log's end, the counts.
void BM_StatusSnapshotOfTheWindow(benchmark::State& state)
{
    BenchForm bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.form->StatusNow());
}
BENCHMARK(BM_StatusSnapshotOfTheWindow)->Unit(benchmark::kMicrosecond);

} // namespace
