/*
 * Renders one snapshot of the station in two forms: a complete HTML page with its style and script
 * inline, and the JSON that the script fetches later to refresh that page. The script finds its
 * elements by id and fills lists by position, so markup, script and JSON names have to change
 * together. The tables of states and of pictures serve both forms. The security policy carries a
 * hash of the script, taken from the same function that puts the script into the page, so the two
 * agree.
 */
#include "status/StatusPage.h"

#include "base/Numbers.h"
#include "recording/DataFileFormats.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace {

// The page's whole behaviour: every few seconds the pictures are fetched afresh (each one
// replaces the shown one only once it has arrived, so a slow or failed load leaves the last
// picture standing) and the facts are read from /status.json and written as text.
const char PageScript[] = R"JS(
(function () {
  'use strict';
  var every = %REFRESH%;
  var busy = false;
  function byId(id) { return document.getElementById(id); }
  function put(id, text) { var e = byId(id); if (e) { e.textContent = text; } }
  function fixed(x, d) { return Number(x).toFixed(d); }
  function showState(state, text) {
    var e = byId('state');
    e.textContent = text;
    e.className = 'state ' + state;
  }
  function show(s) {
    showState(s.state, s.stateText);
    put('utc', s.utc);
    put('input', s.input);
    put('band', s.band.lowHz + ' to ' + s.band.highHz + ' Hz');
    put('upload', s.lastUpload ? s.lastUpload.time + ': ' + s.lastUpload.result
                               : 'none since the start');
    put('day', s.today.date);
    var cells = byId('hours').getElementsByTagName('b');
    for (var h = 0; h < cells.length && h < s.today.hourlyCounts.length; h++) {
      cells[h].textContent = s.today.hourlyCounts[h];
    }
    var classes = byId('classes').getElementsByTagName('li');
    for (var c = 0; c < classes.length && c < s.today.classCounts.length; c++) {
      classes[c].getElementsByTagName('span')[0].textContent = s.today.classCounts[c]['class'];
      classes[c].getElementsByTagName('b')[0].textContent = s.today.classCounts[c].count;
    }
    var body = byId('detections');
    while (body.firstChild) { body.removeChild(body.firstChild); }
    for (var i = s.detections.length - 1; i >= 0; i--) {
      var d = s.detections[i], tr = document.createElement('tr');
      [d.start, fixed(d.durationSeconds, 2), fixed(d.peakFrequencyHz, 1),
       fixed(d.signalToNoiseDb, 1), fixed(d.peakWidthHz, 1), d['class']].forEach(function (t) {
        var td = document.createElement('td');
        td.textContent = t;
        tr.appendChild(td);
      });
      body.appendChild(tr);
    }
    put('log', s.log.join('\n'));
  }
  function refreshPictures() {
    var shown = document.querySelectorAll('img[data-path]');
    Array.prototype.forEach.call(shown, function (img) {
      var next = new Image();
      next.onload = function () {
        next.id = img.id;
        next.alt = img.alt;
        next.setAttribute('data-path', img.getAttribute('data-path'));
        if (img.parentNode) { img.parentNode.replaceChild(next, img); }
      };
      next.src = img.getAttribute('data-path') + '?t=' + Date.now();
    });
  }
  function tick() {
    refreshPictures();
    if (busy) { return; }
    busy = true;
    fetch('/status.json', {cache: 'no-store'})
      .then(function (r) { if (!r.ok) { throw new Error(r.status); } return r.json(); })
      .then(show)
      .catch(function () { showState('lost', 'No answer from the station'); })
      .then(function () { busy = false; });
  }
  setInterval(tick, every);
  // New detections and hours as the station makes them, between two refreshes.
  if (window.EventSource) {
    var events = new EventSource('/events');
    events.addEventListener('detection', function (e) {
      var d = JSON.parse(e.data), body = byId('detections'), tr = document.createElement('tr');
      [d.start, fixed(d.durationSeconds, 2), fixed(d.peakFrequencyHz, 1),
       fixed(d.signalToNoiseDb, 1), fixed(d.peakWidthHz, 1), d['class']].forEach(function (t) {
        var td = document.createElement('td');
        td.textContent = t;
        tr.appendChild(td);
      });
      body.insertBefore(tr, body.firstChild);
      while (body.children.length > %LISTED%) { body.removeChild(body.lastChild); }
    });
    events.addEventListener('hour', function (e) {
      var h = JSON.parse(e.data), cells = byId('hours').getElementsByTagName('b');
      if (byId('day').textContent === h.date && h.hour >= 0 && h.hour < cells.length) {
        cells[h.hour].textContent = h.count;
      }
    });
  }
})();
)JS";

// The classes running, stopped and retrying are the names in the States table, while lost is set
// by the script alone when a refresh fails. A new state needs a rule here to get its colour. The
// hours grid is shared by the hour cells and the class counts.
const char PageStyle[] = R"CSS(
body{font-family:"DejaVu Sans",Verdana,sans-serif;margin:0;background:#ececec;color:#111}
main{max-width:1000px;margin:0 auto;padding:8px}
h1{font-size:1.25em;margin:4px 0 8px}
h2{font-size:1em;margin:0 0 6px}
section{background:#fff;border:1px solid #a0a0a4;padding:8px;margin:0 0 8px}
img{max-width:100%;height:auto;display:block}
.pictures{display:flex;flex-wrap:wrap;gap:8px}
.pictures figure{margin:0}
figcaption{font-size:.85em;color:#444}
.scroll{overflow-x:auto}
table{border-collapse:collapse;font-variant-numeric:tabular-nums;font-size:.9em}
th,td{padding:2px 8px;text-align:right;border-bottom:1px solid #ddd;white-space:nowrap}
th:first-child,td:first-child{text-align:left}
ol.hours{list-style:none;padding:0;margin:0;display:grid;grid-template-columns:repeat(6,1fr);gap:2px}
@media (min-width:700px){ol.hours{grid-template-columns:repeat(12,1fr)}}
ol.hours li{border:1px solid #ccc;text-align:center;padding:2px 0}
ol.hours span{display:block;font-size:.75em;color:#555}
.state{font-weight:bold;padding:4px 8px;display:inline-block;margin:0}
.running{background:#c6efc6}.stopped{background:#f3c4c4}.retrying{background:#f4e2a0}.lost{background:#d8d8d8}
dl{display:grid;grid-template-columns:max-content 1fr;gap:2px 12px;margin:0}
dt{color:#555}dd{margin:0;overflow-wrap:anywhere}
pre{white-space:pre-wrap;overflow-wrap:anywhere;font-size:.8em;margin:0}
)CSS";

// The script as it is sent, with both placeholders filled in. No value of the snapshot goes into
// it, so the page and the policy's hash get the same text whenever each asks for it.
QString script()
{
    // Read as Latin-1, so PageScript has to stay plain ASCII: a UTF-8 character in it would come
    // out as several wrong ones.
    return QString::fromLatin1(PageScript)
        .replace(QStringLiteral("%REFRESH%"), QString::number(StatusPageRefreshMs))
        .replace(QStringLiteral("%LISTED%"), QString::number(StatusDetectionCount));
}

// Replaces <, >, & and the double quote. A single quote is left as it is, so an attribute filled
// through this must stand in double quotes.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Each state's name in the JSON and its words on the page.
struct StateWords {
    DetectionState state;
    // Sent as "state" in the JSON and also used as a CSS class, so it has to be a single word that
    // PageStyle has a rule for.
    const char* name;
    const char* text;
};
constexpr StateWords States[] = {{DetectionState::Running, "running", "Detection running"},
                                 {DetectionState::Stopped, "stopped", "Detection stopped"},
                                 {DetectionState::Retrying, "retrying", "Retrying the sound card"}};

// The reference points into the static table, so it stays valid after the call.
const StateWords& wordsFor(DetectionState state)
{
    for (const StateWords& w : States)
        if (w.state == state)
            return w;
    // A state without an entry is shown as stopped rather than as running. The index relies on
    // Stopped being the second entry, so reordering the table changes this fallback.
    return States[1];
}

QString stateText(DetectionState state)
{
    return QString::fromLatin1(wordsFor(state).text);
}

// An empty time means that no upload has been made. The script builds the same wording from
// "lastUpload", so a change here has to be made there too, or the text would switch at the first
// refresh.
QString uploadText(const StatusSnapshot& s)
{
    if (s.lastUploadTime.isEmpty())
        return QStringLiteral("none since the start");
    return s.lastUploadTime + QStringLiteral(": ") + s.lastUploadResult;
}

QString withDecimals(double value, int decimals)
{
    return FixedText(value, 0, decimals);
}

// The image carries its path twice: src loads it at once, and data-path keeps it bare for the
// script, which appends a changing "?t=" to get past the browser's cache.
QString figure(const StatusPictureRoute& route, const QSize& size)
{
    const QString id = QString::fromLatin1(route.key);
    QString dims;
    // With a known size the browser reserves the room before the picture arrives, so the page does
    // not jump. A size with a width or height of zero or less gives no attributes at all.
    if (!size.isEmpty())
        dims = QStringLiteral(" width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height());
    // All four texts go in by one arg() call, which replaces the places in a single pass; a
    // percent sign inside a title is therefore not taken for another place.
    return QStringLiteral("<figure><img id=\"%1\" src=\"%2\" data-path=\"%2\" alt=\"%3\"%4>"
                          "<figcaption>%3</figcaption></figure>\n")
        .arg(id, QString::fromLatin1(route.path), esc(QString::fromLatin1(route.title)), dims);
}

} // namespace

QString StateName(DetectionState state)
{
    return QString::fromLatin1(wordsFor(state).name);
}

// The entries must stand in the order of the StatusPicture values, because StatusPageHtml() uses
// the value as the index. A key serves as the image's id and as its name in the JSON.
const std::array<StatusPictureRoute, StatusPictureCount>& StatusPictureRoutes()
{
    static const std::array<StatusPictureRoute, StatusPictureCount> routes{{
        {StatusPicture::Spectrogram, "/spectrogram.jpg", "spectrogram",
         "Spectrogram of the last ten minutes"},
        {StatusPicture::HourlyChart, "/hourly.jpg", "hourly", "Today's hourly rate"},
        {StatusPicture::FrequencyChart, "/frequencies.jpg", "frequencies", "Today's detection frequencies"},
        {StatusPicture::Colorgram, "/colorgram.jpg", "colorgram", "The month's colorgram"},
    }};
    return routes;
}

QByteArray StatusPageSecurityPolicy()
{
    // The hash covers the script's UTF-8 bytes after the placeholders are filled, since the
    // browser hashes what it receives. Hashing PageScript itself would not match, and the script
    // would not run.
    const QByteArray hash =
        QCryptographicHash::hash(script().toUtf8(), QCryptographicHash::Sha256).toBase64();
    // Everything is denied first, then opened again for the station's own pictures, for fetching
    // the JSON and the event stream, for the inline style and for this one script. The last three
    // directives do not fall back to default-src and so are written out. Browsers heed
    // frame-ancestors only in a response header, not in a meta element.
    return "default-src 'none'; img-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
           "script-src 'sha256-" +
           hash + "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// The page has to be complete as built here, because the script's first refresh comes only after
// one full interval.
QByteArray StatusPageHtml(const StatusSnapshot& s, const StatusPictureSizes& sizes)
{
    const auto& routes = StatusPictureRoutes();
    // Routes and sizes share one index, so `sizes` must follow the order of StatusPicture as well.
    const auto pic = [&](StatusPicture p) {
        return figure(routes[static_cast<size_t>(p)], sizes[static_cast<size_t>(p)]);
    };

    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                           "<title>%1 status</title>\n<style>%2</style>\n</head>\n<body>\n<main>\n")
                .arg(esc(s.program), QString::fromLatin1(PageStyle));
    // Name and words come from the fixed States table and need no escaping. The script later sets
    // the same pair of classes, such as "state running".
    html += QStringLiteral("<h1>%1</h1>\n<p id=\"state\" class=\"state %2\">%3</p>\n")
                .arg(esc(s.program), StateName(s.state), stateText(s.state));

    // One arg() call for all five values keeps an input name that contains "%3" from being filled
    // with the band.
    html += QStringLiteral("<section>\n<h2>Station</h2>\n<dl>\n"
                           "<dt>UTC</dt><dd id=\"utc\">%1</dd>\n"
                           "<dt>Input</dt><dd id=\"input\">%2</dd>\n"
                           "<dt>Band</dt><dd id=\"band\">%3 to %4 Hz</dd>\n"
                           "<dt>Last upload</dt><dd id=\"upload\">%5</dd>\n</dl>\n</section>\n")
                .arg(esc(s.utcNow), esc(s.inputName), QString::number(s.bandLowHz),
                     QString::number(s.bandHighHz), esc(uploadText(s)));

    html += QStringLiteral("<section>\n<h2>Spectrogram</h2>\n<div class=\"pictures\">\n") +
            pic(StatusPicture::Spectrogram) + QStringLiteral("</div>\n</section>\n");

    // The script takes an hour event only when its date equals the text of this span exactly, so
    // `day` must have the year-month-day form that HourEventJson() writes.
    html += QStringLiteral("<section>\n<h2>Today <span id=\"day\">%1</span></h2>\n<div class=\"pictures\">\n")
                .arg(esc(s.day)) +
            pic(StatusPicture::HourlyChart) + pic(StatusPicture::FrequencyChart) +
            QStringLiteral("</div>\n<ol class=\"hours\" id=\"hours\">\n");
    // The script finds a cell by its position, so the cells run from hour 0 without gaps: an event
    // for hour 7 writes to the eighth one.
    for (int h = 0; h < 24; ++h)
        html += QStringLiteral("<li><span>%1</span><b>%2</b></li>\n")
                    .arg(TwoDigits(h), QString::number(s.hourlyCounts[static_cast<size_t>(h)]));
    html += QStringLiteral("</ol>\n<ol class=\"hours\" id=\"classes\">\n");
    // A refresh rewrites these items by position but adds none, so a class left out here stays off
    // the page until it is loaded again.
    for (const StatusClassCount& c : s.classCounts)
        html += QStringLiteral("<li><span>%1</span><b>%2</b></li>\n")
                    .arg(esc(c.echoClass), QString::number(c.count));
    html += QStringLiteral("</ol>\n</section>\n");

    html +=
        QStringLiteral("<section>\n<h2>Latest detections</h2>\n<div class=\"scroll\">\n<table>\n<thead><tr>");
    // The header line is split at its tabs into one column each. The rows below have five values
    // before the class, so it has to give five names for the columns to line up.
    for (const QString& name : DetectionHeaderLine().split(QLatin1Char('\t')))
        html += QStringLiteral("<th>%1</th>").arg(esc(name));
    html += QStringLiteral("<th>Class</th></tr></thead>\n<tbody id=\"detections\">\n");
    // Walked from the end, so the last entry of the list stands on top, where the script also
    // inserts a new detection. The decimals, 2 for the duration and 1 for the other figures, are
    // those of the script's fixed() calls.
    for (auto d = s.detections.rbegin(); d != s.detections.rend(); ++d)
        html +=
            QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>\n")
                .arg(esc(d->start), withDecimals(d->durationSeconds, 2), withDecimals(d->peakFrequencyHz, 1),
                     withDecimals(d->signalToNoiseDb, 1), withDecimals(d->peakWidthHz, 1), esc(d->echoClass));
    html += QStringLiteral("</tbody>\n</table>\n</div>\n</section>\n");

    html += QStringLiteral("<section>\n<h2>Colorgram</h2>\n<div class=\"pictures\">\n") +
            pic(StatusPicture::Colorgram) + QStringLiteral("</div>\n</section>\n");

    html += QStringLiteral("<section>\n<h2>pelorus.log</h2>\n<pre id=\"log\">%1</pre>\n</section>\n")
                .arg(esc(s.logLines.join(QLatin1Char('\n'))));

    // The script goes in unescaped and with no character added between the tags, since a single
    // extra line break would change its hash. For the same reason it must not contain a closing
    // script tag itself.
    html += QStringLiteral("</main>\n<script>") + script() + QStringLiteral("</script>\n</body>\n</html>\n");
    return html.toUtf8();
}

// The names are those that show() in the script reads. It uses the band, the day's counts, the
// detections and the log without a check, so leaving one out makes it throw, and the page then
// reports no answer from the station.
QJsonObject StatusJson(const StatusSnapshot& s)
{
    QJsonArray hours;
    for (int count : s.hourlyCounts)
        hours.append(count);
    QJsonArray detections;
    // Kept in the snapshot's order with unrounded figures; the script does the reversing and
    // rounding.
    for (const StatusDetection& d : s.detections)
        detections.append(QJsonObject{{"start", d.start},
                                      {"durationSeconds", d.durationSeconds},
                                      {"peakFrequencyHz", d.peakFrequencyHz},
                                      {"signalToNoiseDb", d.signalToNoiseDb},
                                      {"peakWidthHz", d.peakWidthHz},
                                      {"class", d.echoClass}});
    QJsonArray classes;
    for (const StatusClassCount& c : s.classCounts)
        classes.append(QJsonObject{{"class", c.echoClass}, {"count", c.count}});
    QJsonObject pictures;
    for (const StatusPictureRoute& route : StatusPictureRoutes())
        pictures.insert(QLatin1String(route.key), QLatin1String(route.path));

    // "lastUpload" is null before the first upload, because the script tests it before reading its
    // time and result; an object with empty texts would pass that test and show a bare colon.
    return QJsonObject{
        {"program", s.program},
        {"utc", s.utcNow},
        {"state", StateName(s.state)},
        {"stateText", stateText(s.state)},
        {"input", s.inputName},
        {"band", QJsonObject{{"lowHz", s.bandLowHz}, {"highHz", s.bandHighHz}}},
        {"lastUpload", s.lastUploadTime.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                  : QJsonValue(QJsonObject{{"time", s.lastUploadTime},
                                                                           {"result", s.lastUploadResult}})},
        {"today", QJsonObject{{"date", s.day}, {"hourlyCounts", hours}, {"classCounts", classes}}},
        {"detections", detections},
        {"log", QJsonArray::fromStringList(s.logLines)},
        {"pictures", pictures},
    };
}
