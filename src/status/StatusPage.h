#pragma once
// The status page and its JSON face, made from a snapshot. The page is one HTML document with
// its style and script inside; its content security policy lets it load nothing but this
// station's own pictures and /status.json. Every text of the snapshot is escaped on the page,
// and the script writes what it refreshes as text only, so no text of the station (an input's
// name, a log line) can become markup.

#include "status/StatusSnapshot.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <array>

struct StatusPictureRoute {
    StatusPicture picture;
    const char* path;  // the URL path the page and the server use
    const char* key;   // its name in the JSON
    const char* title; // the caption on the page
};
const std::array<StatusPictureRoute, StatusPictureCount>& StatusPictureRoutes();

// The pictures' sizes, so the page lays them out before they arrive; an empty size is left out.
using StatusPictureSizes = std::array<QSize, StatusPictureCount>;

// How often the page refreshes its pictures and facts.
constexpr int StatusPageRefreshMs = 5000;

QByteArray StatusPageHtml(const StatusSnapshot& snapshot, const StatusPictureSizes& sizes);
// The Content-Security-Policy header value that goes with the page.
QByteArray StatusPageSecurityPolicy();
QJsonObject StatusJson(const StatusSnapshot& snapshot);
