/*
 * Checks the monthly text report from the counts to the bytes on disk. The first tests call the
 * building steps directly: the lines, the month names, the coordinates, the code page and the file
 * names. The ReportFile tests then write an hourly file into a temporary folder and let a Bulletin
 * read it, leave out bad lines and write the report. A Bulletin keeps state between calls, namely
 * its counts and which bad lines it has already handed back, so several tests call the same one
 * more than once.
 */
#include "bulletin/RmobReport.h"
#include "bulletin/Bulletin.h"

#include "TestSupport.h"
#include "base/Version.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// No two values are alike, so a report line filled from the wrong field shows up. The minutes and
// seconds are of mixed lengths on purpose: "07" and "12" for the longitude, "7" and "5" for the
// latitude.
ObserverDetails someObserver()
{
    ObserverDetails d;
    d.RMOB_First_Name = QStringLiteral("Ann");
    d.RMOB_Name = QStringLiteral("Smith");
    d.RMOB_Country = QStringLiteral("Belgium");
    d.RMOB_City = QStringLiteral("Liège");
    d.RMOB_Longitude_Deg = QStringLiteral("6");
    d.RMOB_Longitude_Min = QStringLiteral("07");
    d.RMOB_Longitude_Sec = QStringLiteral("12");
    d.RMOB_Longitude_East_West = QStringLiteral("East");
    d.RMOB_Latitude_Deg = QStringLiteral("50");
    d.RMOB_Latitude_Min = QStringLiteral("7");
    d.RMOB_Latitude_Sec = QStringLiteral("5");
    d.RMOB_Latitude_North_South = QStringLiteral("North");
    d.RMOB_Longitude_GMAP = QStringLiteral("6.1200");
    d.RMOB_Latitude_GMAP = QStringLiteral("50.1180");
    d.RMOB_Frequency = QStringLiteral("49.99");
    d.RMOB_Antenna = QStringLiteral("3 el. Yagi");
    d.RMOB_Azimuth_Deg = QStringLiteral("180");
    d.RMOB_Elevation_Deg = QStringLiteral("20");
    d.RMOB_Preamplifier = QStringLiteral("none");
    d.RMOB_Receiver = QStringLiteral("FT-817");
    // These words must not reach the report: its [Observing Method] line names the program and its
    // version instead.
    d.RMOB_Observing_Method = QStringLiteral("my own words");
    d.RMOB_Computer = QStringLiteral("laptop");
    // Stands for an address as it is kept in the details. The report writes it exactly as it is
    // here, without changing a character.
    d.RMOB_email = QStringLiteral("xq#rz");
    return d;
}

QByteArray lineBytes(const QByteArray& file, int n)
{
    return file.split('\n').value(n - 1) + '\n';
}

TEST(RmobReport, LinesOneTwoAndThirtySixAreByteExact)
{
    CountMatrix m;
    m.at(1, 0) = 12;
    m.at(1, 1) = 0;
    m.at(1, 3) = 10000; // a wider count widens its cell
    const QByteArray bytes = RmobReportBytes(RmobReportLines(m, QStringLiteral("01"), someObserver()));
    const QByteArray expected = ReadAll(FixtureFile(QStringLiteral("bulletin-report-lines-1-2-36.txt")));
    ASSERT_FALSE(expected.isEmpty());
    // These are the heading, the row of day 1 with its three counts, and the longitude, which is
    // the fourth detail after 1 + 31 lines. The longitude brings in the degree sign, which must be
    // a single byte in the file.
    EXPECT_EQ(lineBytes(bytes, 1) + lineBytes(bytes, 2) + lineBytes(bytes, 36), expected);
    EXPECT_EQ(lineBytes(bytes, 1).size(), 126); // 124 and CR LF
}

TEST(RmobReport, HasThirtyOneDayRowsAndTheDetailsInTheirOrder)
{
    const QStringList lines = RmobReportLines(CountMatrix(), QStringLiteral("02"), someObserver());
    // 1 heading, 31 days and 17 details. The number of rows does not follow the month: February
    // has rows 29 to 31 as well, filled like any day without records.
    ASSERT_EQ(lines.size(), 49);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("feb| 00h|")));
    // A cell is five characters wide, as the " 00h|" of the heading is, which keeps the columns in
    // line.
    const QString empty = QStringLiteral(" ???|").repeated(24);
    for (int day = 1; day <= 31; ++day)
        EXPECT_EQ(lines[day], QLatin1Char(' ') + QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')) +
                                  QLatin1Char('|') + empty);
    const QStringList details{
        QStringLiteral("[Observer]Ann Smith"),
        QStringLiteral("[Country]Belgium"),
        QStringLiteral("[City]Liège"),
        QStringLiteral("[Longitude]6°0712 E"),
        QStringLiteral("[Latitude]50°75 N"), // one-digit minutes and seconds stay one digit
        QStringLiteral("[Longitude GMAP]6.1200"),
        QStringLiteral("[Latitude GMAP]50.1180"),
        QStringLiteral("[Frequency]49.99"),
        QStringLiteral("[Antenna]3 el. Yagi"),
        QStringLiteral("[Azimuth Antenna]180"),
        QStringLiteral("[Elevation Antenna]20"),
        QStringLiteral("[Preamplifier]none"),
        QStringLiteral("[Receiver]FT-817"),
        QStringLiteral("[Observing Method]Pelorus (PLR v%1)").arg(ProgramVersion()),
        QStringLiteral("[Computer]laptop"),
        QStringLiteral("[FTP Soft]Pelorus (PLR v%1)").arg(ProgramVersion()),
        QStringLiteral("[email]xq#rz")};
    // Index 0 is the heading and 1 to 31 are the days, so the details start at 32. Comparing the
    // whole rest also proves that nothing follows the e-mail line.
    EXPECT_EQ(lines.mid(32), details);
}

TEST(RmobReport, MonthAbbreviations)
{
    const QStringList expected{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                               QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                               QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                               QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // The month is passed as two digits, "01" to "12", the form BulletinPeriod carries it in.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(MonthAbbreviation(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'))), expected[m - 1]);
    // A single "1" is not taken for January, and anything unknown gives an empty text instead of
    // an error. QString compares null and empty as equal, so either would pass.
    for (const char* other : {"1", "00", "13", "", "jan"})
        EXPECT_EQ(MonthAbbreviation(QLatin1String(other)), QString()) << other;
}

TEST(RmobReport, CoordinatesCutMinutesAndSecondsToTwoCharacters)
{
    struct Case {
        const char *deg, *min, *sec, *hemi, *text;
    };
    // Minutes and seconds are cut but not padded: "345" and "6789" become "34" and "67", while "7"
    // and "5" stay and read as "75". The hemisphere is reduced to its first letter. With all four
    // empty, the degree sign and the blank remain. The texts go through fromUtf8 because the
    // degree sign is two bytes in the source.
    for (const Case& c : std::vector<Case>{{"6", "07", "12", "East", "6°0712 E"},
                                           {"6", "7", "5", "East", "6°75 E"},
                                           {"12", "345", "6789", "West", "12°3467 W"},
                                           {"", "", "", "", "° "}})
        EXPECT_EQ(CoordinateText(QString::fromUtf8(c.deg), QString::fromUtf8(c.min), QString::fromUtf8(c.sec),
                                 QString::fromUtf8(c.hemi)),
                  QString::fromUtf8(c.text));
}

TEST(RmobReport, Windows1252Bytes)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    // The two long rows go through the assigned bytes from 0x80 to 0x9F, where the code page
    // differs from Latin-1 and a plain copy of the low byte would be wrong. The literal for "Łódź"
    // is split in two because the d would otherwise be read as another digit of the \xF3 escape.
    // The character above U+FFFF is two units in a QString but must give one "?", not two.
    for (const Case& c : std::vector<Case>{
             {QStringLiteral("°"), QByteArray("\xB0")},
             {QStringLiteral("Liège"), QByteArray("Li\xE8ge")},
             {QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ"),
              QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E")},
             {QStringLiteral("‘’“”•–—˜™š›œžŸ"),
              QByteArray("\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F")},
             {QStringLiteral("ÿ"), QByteArray("\xFF")},
             {QStringLiteral("Łódź"), QByteArray("?\xF3"
                                                 "d?")},            // outside the code page
             {QString::fromUcs4(U"\U0001F320x"), QByteArray("?x")}, // one character, one "?"
             {QString(QChar(0x81)), QByteArray("?")},               // a byte the code page leaves unassigned
         })
        EXPECT_EQ(Windows1252(c.text), c.bytes) << c.text.toStdString();
}

TEST(RmobSurname, FileNamesStayPlainNamesInTheBulletinFolder)
{
    // "changed" is the surname as the report shows it, and "observer" is what file names start
    // with. They differ only for an empty surname, which stays empty in the report but needs some
    // name for the file.
    struct Case {
        QString typed, changed, observer;
    };
    // Each character that is not allowed becomes one underscore and none is dropped, so "../../x"
    // turns into six underscores and an x. Letters outside ASCII, as in "Müller", are kept.
    for (const Case& c : std::vector<Case>{
             {QStringLiteral("A B.C-D"), QStringLiteral("A_B_C_D"), QStringLiteral("A_B_C_D")},
             {QStringLiteral("Smith"), QStringLiteral("Smith"), QStringLiteral("Smith")},
             {QStringLiteral("../../x"), QStringLiteral("______x"), QStringLiteral("______x")},
             {QStringLiteral("..\\..\\x"), QStringLiteral("______x"), QStringLiteral("______x")},
             {QStringLiteral("C:x*?\"<>|"), QStringLiteral("C_x______"), QStringLiteral("C_x______")},
             {QStringLiteral("a\tb\nc"), QStringLiteral("a_b_c"), QStringLiteral("a_b_c")},
             {QStringLiteral("Müller"), QStringLiteral("Müller"), QStringLiteral("Müller")},
             {QString(), QString(), QStringLiteral("observer")},
         }) {
        EXPECT_EQ(ChangedSurname(c.typed), c.changed) << c.typed.toStdString();
        EXPECT_EQ(FileNameSurname(ChangedSurname(c.typed)), c.observer) << c.typed.toStdString();
    }
    // The month comes before the year, and both are in the name, so the same month of another year
    // gets a file of its own. Only the report has "rmob" after them.
    EXPECT_EQ(RmobReportFileName(QStringLiteral("A_B_C_D"), QStringLiteral("01"), QStringLiteral("2024")),
              QStringLiteral("A_B_C_D_012024rmob.TXT"));
    EXPECT_EQ(RmobPictureFileName(QStringLiteral("X"), QStringLiteral("01"), QStringLiteral("2024")),
              QStringLiteral("X_012024.jpg"));
}

// Gives each test a temporary folder of its own, with RMOB for the bulletins and Hourly.dat beside
// it. SetUp makes only the folder: a test that does not call writeHourly runs without an hourly
// file.
class ReportFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Ends with a slash because file names are simply appended to it.
    QString rmobDir() const { return dir.path() + QStringLiteral("/RMOB/"); }
    QString hourly() const { return dir.path() + QStringLiteral("/Hourly.dat"); }
    void SetUp() override { ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("RMOB"))); }
    void writeHourly(const QByteArray& records)
    {
        WriteAll(hourly(), QByteArray("Date\tHour\tCount\r\n") + records);
    }
    BulletinPeriod january{QStringLiteral("2024"), QStringLiteral("01"), QStringLiteral("05"), 5};
};

TEST_F(ReportFile, AWholeReportWithTheSurnameChangedAndALineOfThe32ndLeftOut)
{
    writeHourly("2024-01-05\t07\t  7\r\n"
                "2024-01-32\t01\t  9\r\n" // no such day: left out, the rest is written
                "2024-01-05\t24\t  3\r\n" // no such hour
                "2024-01-05\t08\t  0\r\n");
    Bulletin bulletin;
    ObserverDetails d = someObserver();
    d.RMOB_Name = QStringLiteral("A B.C-D");
    // The details are passed by reference and come back changed: the surname in d is the one with
    // underscores afterwards, as checked below.
    const std::vector<SkippedHourlyLine> skipped = bulletin.CreateRMOBFile(rmobDir(), hourly(), january, d);

    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].lineNumber, 3);
    EXPECT_EQ(skipped[0].text, QStringLiteral("2024-01-32\t01\t  9"));
    EXPECT_EQ(skipped[1].lineNumber, 4);
    EXPECT_EQ(d.RMOB_Name, QStringLiteral("A_B_C_D"));
    EXPECT_EQ(bulletin.observer_str(), QStringLiteral("A_B_C_D"));
    EXPECT_EQ(bulletin.RMOBFileName(), rmobDir() + QStringLiteral("A_B_C_D_012024rmob.TXT"));

    const QByteArray file = ReadAll(bulletin.RMOBFileName());
    // Equal counts of CR LF and of LF alone mean that no line ends without its CR.
    EXPECT_EQ(file.count("\r\n"), 49);
    EXPECT_EQ(file.count('\n'), 49);
    EXPECT_TRUE(file.endsWith("[email]xq#rz\r\n"));
    EXPECT_EQ(lineBytes(file, 33), QByteArray("[Observer]Ann A_B_C_D\r\n"));
    EXPECT_EQ(lineBytes(file, 6), QByteArray(" 05|") + QByteArray(" ???|").repeated(7) + "   7|   0|" +
                                      QByteArray(" ???|").repeated(15) + "\r\n");
    EXPECT_EQ(bulletin.Matrix().at(5, 7), 7);
    EXPECT_EQ(bulletin.Matrix().at(5, 8), 0);
    EXPECT_EQ(bulletin.Matrix().at(1, 1), CountMatrix::NoRecord);
}

// A bad line stays in Hourly.dat for the rest of the month, and is left out of every hour's
// report; it is handed back for the log the first time only, and a new one when it comes.
TEST_F(ReportFile, ALeftOutLineIsHandedBackOnce)
{
    writeHourly("2024-01-05\t07\t  7\r\n"
                "2024-01-32\t01\t  9\r\n");
    Bulletin bulletin;
    ObserverDetails d = someObserver();
    EXPECT_EQ(bulletin.CreateRMOBFile(rmobDir(), hourly(), january, d).size(), 1u);
    // Same file and same Bulletin: the line is still left out, but it is already known and not
    // handed back again.
    EXPECT_TRUE(bulletin.CreateRMOBFile(rmobDir(), hourly(), january, d).empty());

    writeHourly("2024-01-05\t07\t  7\r\n"
                "2024-01-32\t01\t  9\r\n"
                "2024-01-05\t08\t  2\r\n"
                "2024-01-05\t25\t  1\r\n");
    const std::vector<SkippedHourlyLine> later = bulletin.CreateRMOBFile(rmobDir(), hourly(), january, d);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].lineNumber, 5);
    EXPECT_EQ(later[0].text, QStringLiteral("2024-01-05\t25\t  1"));
    // Left out each time all the same.
    EXPECT_EQ(bulletin.Matrix().at(5, 8), 2);
    // Hours 7 and 8 have counts, which leaves 24 - 2 = 22 cells without a record.
    EXPECT_EQ(lineBytes(ReadAll(bulletin.RMOBFileName()), 6).count(" ???|"), 22);
}

TEST_F(ReportFile, ASurnameWithPathSeparatorsWritesInsideTheBulletinFolder)
{
    writeHourly("2024-01-05\t07\t  7\r\n");
    Bulletin bulletin;
    ObserverDetails d = someObserver();
    d.RMOB_Name = QStringLiteral("../../x");
    bulletin.CreateRMOBFile(rmobDir(), hourly(), january, d);
    // This call gets no hourly file, so it depends on the counts the Bulletin took in
    // CreateRMOBFile just before. It also gets d with the surname already changed; changing it a
    // second time would make no difference, as underscores and letters stay.
    bulletin.CreateRMOBPicture(rmobDir(), january, d);
    // The list must match exactly, so a working file left behind would fail here too. Sorted by
    // name, the picture comes first because "." stands before "r".
    EXPECT_EQ(QDir(rmobDir()).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("______x_012024.jpg"), QStringLiteral("______x_012024rmob.TXT")}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("Hourly.dat"), QStringLiteral("RMOB")}));
}

TEST_F(ReportFile, ASecondRunReplacesTheReportAndAnotherMonthKeepsItsOwn)
{
    writeHourly("2024-01-05\t07\t  7\r\n");
    Bulletin bulletin;
    ObserverDetails d = someObserver();
    d.RMOB_email.clear(); // a missing e-mail key gives an empty value
    // Longer than any report of this form: the heading and 31 day rows of 126 bytes make 4032, and
    // the details add little. If the old file were overwritten without being cut off, its tail
    // would remain.
    WriteAll(rmobDir() + QStringLiteral("Smith_012024rmob.TXT"), QByteArray(20000, 'x'));
    WriteAll(rmobDir() + QStringLiteral("Smith_122023rmob.TXT"), QByteArray("december"));
    bulletin.CreateRMOBFile(rmobDir(), hourly(), january, d);
    const QByteArray file = ReadAll(bulletin.RMOBFileName());
    EXPECT_EQ(file.count("\r\n"), 49);
    EXPECT_TRUE(file.endsWith("\r\n[email]\r\n"));
    // Looks for eleven x in a row, which only the old contents can supply; a single x could well
    // belong to the report.
    EXPECT_FALSE(file.contains('x' + QByteArray(10, 'x')));
    EXPECT_EQ(ReadAll(rmobDir() + QStringLiteral("Smith_122023rmob.TXT")), QByteArray("december"));
}

TEST_F(ReportFile, AnUnreadableHourlyFileLeavesThePreviousReportWhole)
{
    Bulletin bulletin;
    ObserverDetails d = someObserver();
    const QByteArray previous("the report of the previous hour\r\n");
    WriteAll(rmobDir() + QStringLiteral("Smith_012024rmob.TXT"), previous);
    // The reading has to fail before the report is opened for writing, otherwise the previous
    // hour's report would already be emptied by then.
    EXPECT_ANY_THROW(bulletin.CreateRMOBFile(rmobDir(), hourly(), january, d)); // no Hourly.dat
    EXPECT_EQ(ReadAll(rmobDir() + QStringLiteral("Smith_012024rmob.TXT")), previous);
    // The failed call leaves no half-filled counts behind in a Bulletin that had none before.
    EXPECT_EQ(bulletin.Matrix(), CountMatrix());
}

TEST_F(ReportFile, AMissingBulletinFolderFails)
{
    // The hourly file is there, with just its heading, so the missing folder is the only thing
    // that can make the call fail. The folder is not created on the way.
    writeHourly("");
    Bulletin bulletin;
    ObserverDetails d = someObserver();
    EXPECT_ANY_THROW(bulletin.CreateRMOBFile(dir.path() + QStringLiteral("/nowhere/"), hourly(), january, d));
}

} // namespace
