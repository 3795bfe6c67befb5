#pragma once
// A station for the tests of the status server, whose facts are known and whose pictures tell
// how often they were rendered.

#include "status/StatusSnapshot.h"

#include <QColor>
#include <random>

// The gradient spectrogram's colour at (x, y) in its n-th rendering.
inline QRgb GradientAt(int x, int y, int n)
{
    return qRgb(x * 255 / 586, y * 255 / 299, (60 + 40 * n) % 256);
}

struct FakeStation {
    // Each snapshot's clock a second later than the one before.
    bool ticking = false;
    // A spectrogram of smooth gradients, to be found again in a browser's screenshot.
    bool gradient = false;
    QSize spectrogramSize{587, 300}; // above 1000 pixels wide: noise, which JPEG cannot shrink
    int snapshots = 0;
    std::array<int, StatusPictureCount> renders{};

    StatusSnapshot snapshot()
    {
        ++snapshots;
        StatusSnapshot s;
        s.program = "Pelorus 1.13";
        s.utcNow = ticking
                       ? QStringLiteral("2024-03-05 13:05:%1").arg(snapshots % 60, 2, 10, QLatin1Char('0'))
                       : QStringLiteral("2024-03-05 13:05:00");
        s.state = DetectionState::Retrying;
        s.inputName = "USB Audio <Line> & \"Mic\" %1";
        s.bandLowHz = 600;
        s.bandHighHz = 800;
        s.lastUploadTime = "2024-03-05 13:00:04";
        s.lastUploadResult = "uploaded";
        s.day = "2024-03-05";
        for (int h = 0; h < 24; ++h)
            s.hourlyCounts[static_cast<size_t>(h)] = h < 13 ? 3 * h : 0;
        for (int i = 0; i < StatusDetectionCount; ++i)
            s.detections.push_back({QStringLiteral("2024-03-05 12:%1:07").arg(30 + i), 1.02 + i, 700.5 + i,
                                    10.5 + i, 20.0 + i, i % 2 ? "underdense" : "<overdense>"});
        s.classCounts = {{"underdense", 30}, {"overdense", 5}, {"aircraft", 2},
                         {"impulse", 1},     {"carrier", 0},   {"unknown", 4}};
        s.logLines = {"2024-03-05 12:00:00.000\tupload\t<refused>"};
        return s;
    }

    // The archive's day as JSON: one day is kept, others are empty days; `noArchive` answers none.
    bool noArchive = false;
    QStringList historyAsked;
    QByteArray history(const QString& day)
    {
        historyAsked << day;
        if (noArchive)
            return {};
        return "{\"date\":\"" + day.toUtf8() + "\",\"detections\":[]}";
    }

    QImage picture(StatusPicture which)
    {
        const int n = ++renders[static_cast<size_t>(which)];
        const bool spectrogram = which == StatusPicture::Spectrogram;
        QImage image(spectrogram ? spectrogramSize : QSize(332, 138), QImage::Format_RGB32);
        image.fill(QColor(10 * n % 256, 100, 150));
        if (spectrogram && gradient)
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, GradientAt(x, y, n));
        if (spectrogram && spectrogramSize.width() > 1000) {
            std::mt19937 noise(7);
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    row[x] = noise() | 0xff000000u;
            }
        }
        return image;
    }

    StatusProvider provider()
    {
        return {[this] { return snapshot(); }, [this](StatusPicture p) { return picture(p); },
                [this](const QString& day) { return history(day); }};
    }
};
