/*
 * Turns the station's detection and hour records into compact JSON and passes them to the status
 * server as events named "detection" and "hour", the two names the page's script listens for. A
 * detection whose data line cannot be parsed gives no event.
 */
#include "status/StatusEvents.h"

#include "recording/DataFileFormats.h"
#include "status/StatusServer.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray DetectionEventJson(const DetectionRecord& record)
{
    const std::optional<RestoredDetection> d = ParseDetectionLine(record.line);
    // Empty stands for a line that could not be read; Detection() tests for it before publishing.
    if (!d)
        return {};
    return QJsonDocument(QJsonObject{{"start", DateTimeToText(d->start)},
                                     {"durationSeconds", d->durationSeconds},
                                     {"peakFrequencyHz", d->frequency},
                                     {"signalToNoiseDb", d->signalToNoise},
                                     {"peakWidthHz", d->peakWidth},
                                     // The class of its passes so far: the page's next refresh
                                     // shows the final one.
                                     {"class", EchoClassWord(record.echoClass)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray HourEventJson(const HourRecord& r)
{
    // The script compares the date as text with the day it shows and uses the hour as a cell
    // index, so "07" goes out as the number 7.
    return QJsonDocument(QJsonObject{{"date", r.year + QLatin1Char('-') + r.month + QLatin1Char('-') + r.day},
                                     {"hour", r.hour.toInt()},
                                     {"count", r.count}})
        .toJson(QJsonDocument::Compact);
}

void StatusEvents::Detection(const DetectionRecord& record)
{
    const QByteArray json = DetectionEventJson(record);
    if (!json.isEmpty())
        server_.publishEvent("detection", json);
}

void StatusEvents::Hour(const HourRecord& record)
{
    server_.publishEvent("hour", HourEventJson(record));
}
