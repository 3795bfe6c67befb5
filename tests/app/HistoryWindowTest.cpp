// Detection > History…: a past day of the archive beside the running station, made from the
// daily files that were there before the archive was.
#include "TestSupport.h"
#include "Waiting.h"

#include "app/HistoryWindow.h"
#include "archive/EventArchive.h"
#include "platform/DayCharts.h"
#include "platform/ImageFiles.h"
#include "recording/DataFileFormats.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QScatterSeries>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// The root folder is filled before the window is created, because start-up is when the archive
// takes in what it finds there. The 3rd of March carries all the data, while the clock stands on
// the 5th.
TEST(HistoryWindow, APastDayShowsItsDetectionsHoursGapsPicturesAndMonth)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    // Two days before: three detections, two finished hours, a picture.
    QDir().mkpath(fx.root() + "data");
    QDir().mkpath(fx.root() + "images");
    const QStringList lines{
        DetectionLine(EncodeDateTime(2024, 3, 3, 6, 10, 5), 1.02, 712.5, 20.1, 30.0),
        DetectionLine(EncodeDateTime(2024, 3, 3, 6, 40, 0), 0.51, 650.0, 9.5, 12.0),
        DetectionLine(EncodeDateTime(2024, 3, 3, 7, 2, 59), 3.07, 701.0, 35.0, 60.5),
    };
    // The daily file is a header line followed by one line per detection, each ended by CR LF. The
    // same lines serve again at the end, where the exported CSV is derived from them.
    QByteArray daily = DetectionHeaderLine().toLatin1() + "\r\n";
    for (const QString& l : lines)
        daily += l.toLatin1() + "\r\n";
    WriteAll(fx.root() + "data/20240303.dat", daily);
    // The hourly counts agree with the detections above: 06:10:05 and 06:40:00 make 2 for hour 06,
    // and 07:02:59 makes 1 for hour 07.
    WriteAll(fx.root() + "data/Hourly.dat",
             (HourlyHeaderLine() + "\r\n" + HourlyLine("2024", "03", "03", "06", 2) + "\r\n" +
              HourlyLine("2024", "03", "03", "07", 1) + "\r\n")
                 .toLatin1());
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    SaveJpeg(picture, fx.root() + "images/20240303_061005_Burst.jpg", 90);
    // Midnight of the 4th is the first moment past the day under test, so this picture must not be
    // listed with the 3rd.
    SaveJpeg(picture, fx.root() + "images/20240304_000000_Burst.jpg", 90);

    TForm1& f = fx.create();
    // The archive fills in the background. Both waits must succeed before the gap is written
    // through a second connection and the day is read, or the counts below would depend on timing.
    ASSERT_TRUE(WaitFor([&] { return f.archive()->CaughtUp(); }, 20000));
    ASSERT_TRUE(f.archive()->WaitCommitted(10000));
    {
        // The station was not listening for a while that day.
        ArchiveDatabase db(f.ArchiveFileName());
        db.openGap({UnixMs(EncodeDateTime(2024, 3, 3, 9)), UnixMs(EncodeDateTime(2024, 3, 3, 9, 30)),
                    "capture", "no audio buffer for 5 s"});
    }

    ASSERT_TRUE(f.Detection1->actions().contains(f.History1));
    f.History1->trigger();
    HistoryWindow* h = f.History();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->isVisible());
    EXPECT_FALSE(h->isModal());
    EXPECT_EQ(h->Day(), QDate(2024, 3, 5)) << "it opens on the station's today";

    // The day is chosen through the calendar here and by ShowDay further down, so both ways of
    // changing it are covered.
    h->Calendar()->setSelectedDate(QDate(2024, 3, 3));
    EXPECT_EQ(h->Day(), QDate(2024, 3, 3));
    QTableWidget* t = h->Table();
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->item(0, 0)->text(), "2024-03-03 06:10:05");
    // Sorted by frequency, as numbers.
    t->sortItems(2, Qt::AscendingOrder);
    EXPECT_EQ(t->item(0, 2)->data(Qt::DisplayRole).toDouble(), 650.0);
    EXPECT_EQ(t->item(2, 2)->data(Qt::DisplayRole).toDouble(), 712.5);
    // This column tells numbers from text: its values are 20.1, 9.5 and 35.0. As text 9.5 would
    // come first in descending order; as numbers 35.0 does, the detection of 07:02:59.
    t->sortItems(3, Qt::DescendingOrder);
    EXPECT_EQ(t->item(0, 0)->text(), "2024-03-03 07:02:59");

    ASSERT_EQ(h->HourlyBars()->count(), 2);
    EXPECT_EQ(h->HourlyBars()->height(0), 2);
    // A bar stands at the middle of its hour, so hour 07 lies at 07:30. Times are in days, which
    // makes the tolerance of 1e-9 about a tenth of a millisecond.
    EXPECT_NEAR(h->HourlyBars()->x(1), EncodeDateTime(2024, 3, 3, 7, 30), 1e-9);
    ASSERT_EQ(h->FrequencyPoints()->count(), 3);
    // The points keep the order of time although the table has just been sorted by another column.
    EXPECT_NEAR(h->FrequencyPoints()->at(0).x(), EncodeDateTime(2024, 3, 3, 6, 10, 5), 1e-9);
    EXPECT_EQ(h->FrequencyPoints()->at(0).y(), 712.5);

    ASSERT_EQ(h->Gaps()->count(), 1);
    EXPECT_EQ(h->Gaps()->item(0)->text(), "09:00:00 to 09:30:00  capture: no audio buffer for 5 s");
    // One gap contributes four points, and the second of them lies at the gap's beginning.
    ASSERT_EQ(h->GapShading()->count(), 4);
    EXPECT_NEAR(h->GapShading()->at(1).x(), EncodeDateTime(2024, 3, 3, 9), 1e-9);

    ASSERT_EQ(h->Pictures()->count(), 1);
    EXPECT_EQ(h->Pictures()->item(0)->text(), "20240303_061005_Burst.jpg");
    h->Pictures()->setCurrentRow(0);
    ASSERT_FALSE(h->Picture()->pixmap().isNull());
    EXPECT_EQ(h->Picture()->pixmap().size(), QSize(60, 40));

    // The month's colorgram has its two painted hours: it differs from an empty March.
    const QImage march = h->Colorgram();
    ASSERT_FALSE(march.isNull());
    // The same month a year earlier has no data, so the table and the bars must be emptied rather
    // than keep the previous day's content.
    h->ShowDay(QDate(2023, 3, 3));
    EXPECT_EQ(h->Table()->rowCount(), 0);
    EXPECT_EQ(h->HourlyBars()->count(), 0);
    EXPECT_NE(h->Colorgram(), march);

    h->ShowDay(QDate(2024, 3, 3));
    const QString csv = fx.root() + "day.csv";
    // ExportDay returns the error text, and an empty string means the file was written.
    EXPECT_EQ(h->ExportDay(csv), QString());
    QByteArray want = "start_utc,duration_s,frequency_hz,snr_db,width_hz,class\n";
    for (const QString& l : lines) {
        QStringList fields = l.split('\t');
        // Fields in the daily file are separated by tabs and may be padded. The CSV has them
        // trimmed, and the comma added after the last one leaves the class column empty.
        for (QString& x : fields)
            x = x.trimmed();
        want += fields.join(',').toLatin1() + ",\n";
    }
    EXPECT_EQ(ReadAll(csv), want);
    EXPECT_FALSE(h->ExportDay(fx.root() + "no/such/folder/day.csv").isEmpty());

    // Detection went on all along.
    EXPECT_TRUE(f.station().DetectionWanted());
}

} // namespace
