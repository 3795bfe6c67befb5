// The page and the address of the status server, without a network.
#include "FakeStation.h"

#include "status/StatusAddress.h"
#include "status/StatusPage.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Checks the HTML of the status page and the parsing of listening addresses as plain strings, with
// no server running. The page tests pass a FakeStation's fixed snapshot through page() and search
// the result for exact fragments, so even a changed line break between list items can fail them.
// page() gives a real size to the first picture and empty sizes to the others. The address test
// walks a table of inputs, each paired with its normal form or with a refusal.
QString page(const StatusSnapshot& s)
{
    return QString::fromUtf8(StatusPageHtml(s, {QSize(587, 300), QSize(), QSize(), QSize()}));
}

TEST(StatusPage, EscapesEveryTextOfTheStation)
{
    FakeStation station;
    // The station's own texts already bring markup in the input name, the log line and half of the
    // classes. The fields overwritten here add the program name, the day, the upload result and a
    // detection's start.
    StatusSnapshot s = station.snapshot();
    s.program = "Pelorus <i>";
    s.day = "<day>";
    s.lastUploadResult = "refused: <b>530</b>";
    s.detections.back().start = "<script>alert(1)</script>";
    const QString html = page(s);
    EXPECT_TRUE(html.contains("<td>&lt;overdense&gt;</td>"));
    EXPECT_TRUE(html.contains("USB Audio &lt;Line&gt; &amp; &quot;Mic&quot; %1"));
    EXPECT_TRUE(html.contains("upload\t&lt;refused&gt;"));
    EXPECT_TRUE(html.contains("refused: &lt;b&gt;530&lt;/b&gt;"));
    EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_TRUE(html.contains("<title>Pelorus &lt;i&gt; status</title>"));
    // Finding the escaped form does not rule out a second place that writes the same text raw, so
    // the raw forms must be absent too. The needles carry some of the text because the page has
    // script and b tags of its own.
    for (const char* raw : {"<Line>", "<refused>", "<b>530", "<script>alert", "<i>", "<day>", "<overdense>"})
        EXPECT_FALSE(html.contains(raw)) << raw;
}

TEST(StatusPage, ListsTheDetectionsNewestFirstAsTheDataFilesWriteThem)
{
    FakeStation station;
    const QString html = page(station.snapshot());
    // A cell matches only while it holds no tag, so a class written unescaped would make its row
    // drop out of the count below.
    const QRegularExpression row("<tr><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</"
                                 "td><td>([^<]*)</td><td>([^<]*)</td></tr>");
    QStringList rows;
    for (auto it = row.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        rows << m.captured(1) + "|" + m.captured(2) + "|" + m.captured(3) + "|" + m.captured(4) + "|" +
                    m.captured(5) + "|" + m.captured(6);
    }
    ASSERT_EQ(rows.size(), StatusDetectionCount);
    // The last detection made has i = 19: minute 30 + 19 = 49, duration 1.02 + 19 = 20.02,
    // frequency 700.5 + 19 = 719.5, and an odd i gives underdense. The duration keeps two
    // decimals, the other numbers one.
    EXPECT_EQ(rows.first(), "2024-03-05 12:49:07|20.02|719.5|29.5|39.0|underdense");
    EXPECT_EQ(rows.last(), "2024-03-05 12:30:07|1.02|700.5|10.5|20.0|&lt;overdense&gt;");
    EXPECT_TRUE(html.contains("<th>Detection Start</th><th>Detection Duration [s]</th>"));
    EXPECT_TRUE(html.contains("<th>Peak Width [Hz]</th><th>Class</th>"));
    // Today's counts by class, after the hours.
    EXPECT_TRUE(
        html.contains("<ol class=\"hours\" id=\"classes\">\n<li><span>underdense</span><b>30</b></li>\n"
                      "<li><span>overdense</span><b>5</b></li>\n"));
    EXPECT_TRUE(html.contains("<li><span>unknown</span><b>4</b></li>\n</ol>"));
    EXPECT_TRUE(html.contains("<li><span>12</span><b>36</b></li>"));
    EXPECT_TRUE(html.contains("class=\"state retrying\">Retrying the sound card<"));
    EXPECT_TRUE(html.contains("width=\"587\" height=\"300\""));
}

TEST(StatusPage, LoadsNothingButTheStationsOwnRoutes)
{
    FakeStation station;
    const QString html = page(station.snapshot());
    EXPECT_FALSE(html.contains("http:", Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains("https:", Qt::CaseInsensitive));
    const QRegularExpression link("(?:src|href)=\"([^\"]*)\"");
    int links = 0;
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString target = it.next().captured(1);
        // A target that begins with two slashes names another host, so one leading slash is not
        // enough.
        EXPECT_TRUE(target.startsWith('/') && !target.startsWith("//")) << target.toStdString();
    }
    EXPECT_EQ(links, StatusPictureCount);

    // The policy lets exactly this page's script run.
    const qsizetype open = html.indexOf("<script>") + 8;
    const QByteArray script = html.mid(open, html.indexOf("</script>") - open).toUtf8();
    // The browser hashes the exact text between the script tags, so a single changed blank there
    // needs a new hash in the policy, or the script is not run.
    const QByteArray hash = QCryptographicHash::hash(script, QCryptographicHash::Sha256).toBase64();
    EXPECT_TRUE(StatusPageSecurityPolicy().contains("script-src 'sha256-" + hash + "'"));
    EXPECT_TRUE(StatusPageSecurityPolicy().contains("default-src 'none'"));
}

TEST(StatusAddress, TakesAnAddressAndAPortAndNothingElse)
{
    // Blanks around the text are dropped, IPv6 needs its brackets and IPv4 must not have them. The
    // port is digits only, from 0 to 65535. "::1:8073" is refused though it reads as a whole IPv6
    // address, since then no port is left.
    const struct {
        const char* text;
        const char* parsed; // nullptr: refused
    } cases[] = {
        {"127.0.0.1:8073", "127.0.0.1:8073"},
        {"0.0.0.0:80", "0.0.0.0:80"},
        {" 192.168.1.20:65535 ", "192.168.1.20:65535"},
        {"[::1]:8073", "[::1]:8073"},
        {"[::]:8080", "[::]:8080"},
        {"", nullptr},
        {":8073", nullptr},
        {"8073", nullptr},
        {"127.0.0.1", nullptr},
        {"127.0.0.1:", nullptr},
        {"127.0.0.1:0", "127.0.0.1:0"},
        {"127.0.0.1:65536", nullptr},
        {"127.0.0.1:80x", nullptr},
        {"127.0.0.1:+80", nullptr},
        {"127.0.0.1:-1", nullptr},
        {"localhost:8073", nullptr},
        {"::1:8073", nullptr},
        {"[127.0.0.1]:80", nullptr},
        {"[fe80::1%eth0]:80", nullptr},
        {"300.1.1.1:80", nullptr},
        {"127.1:80", nullptr},
        {"010.1.1.1:80", nullptr},
        {"0x7f.0.0.1:80", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ParseStatusAddress(QString::fromLatin1(c.text));
        // Stops at the first disagreement, so the text below is never compared with a null
        // pointer.
        ASSERT_EQ(parsed.has_value(), c.parsed != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->text(), c.parsed);
        }
    }
    EXPECT_EQ(DefaultStatusAddress().text(), "127.0.0.1:8073");
}

} // namespace
