/*
 * Checks a text file's reading, writing and recovery from failed writes by comparing the bytes
 * left on disk. The open, read and write calls throw when they fail, whereas AppendLine returns
 * false, keeps the line in memory and tries it again on a later call. Kept lines belong to the
 * file name they were meant for, go out before newer lines, and are dropped once too old. The
 * tests of kept lines block the file with a size limit or a folder of the same name, then lift the
 * block and look for each line once and in order.
 */
#include "FileAccessHelpers.h"
#include "TestBasics.h"

#include "platform/TextFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char* const Header = "Detection Start\tDetection Duration [s]";

// `n` becomes the minute, zero-padded to two digits, so Line(3) is stamped 07:03:00. Each number
// gives different text, which makes a lost, doubled or misplaced line show in a comparison.
QString Line(int n)
{
    return QStringLiteral("2024-03-05 07:%1:00\t  0.5\t 700.0\t 12.0\t  1.0").arg(n, 2, 10, QLatin1Char('0'));
}

// Both ends are included: Lines(2, 3) is two lines, each with its CR LF.
QByteArray Lines(int from, int to)
{
    QByteArray bytes;
    for (int n = from; n <= to; ++n)
        bytes += Line(n).toLatin1() + "\r\n";
    return bytes;
}

QByteArray HeaderLine()
{
    return QByteArray(Header) + "\r\n";
}

// Bytes compared as text, so a failure shows the lines.
std::string Text(const QString& path)
{
    return ReadAll(path).toStdString();
}
std::string Str(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// The log holds on to the clock, so the clock must be declared before it. The log file sits in the
// same temporary folder as the files under test, so each fixture starts with an empty log.
struct KeptFixture {
    QTemporaryDir dir;
    SimulatedClock clock{EncodeDateTime(2024, 3, 5, 7, 0)};
    FailureLog log{clock};
    KeptFixture() { log.setFileName(dir.path() + "/pelorus.log"); }
    QString path(const char* name) const { return dir.path() + "/" + name; }
    QByteArray logged() const { return ReadAll(log.fileName()); }
};

TEST(TextFile, WritesEightBitLinesWithCrLfAndTabs)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.dat";
    TextFile f(path);
    f.Rewrite();
    f.WriteFields({"Date", "Hour", "Meteors"});
    // The u-umlaut fits in one Latin-1 byte, FC; the euro sign has no Latin-1 byte and is written
    // as a question mark.
    f.WriteLine(QString::fromUtf8("Z\xC3\xBCrich \xE2\x82\xAC"));
    f.Flush();
    EXPECT_EQ(ReadAll(path), "Date\tHour\tMeteors\r\nZ\xFCrich ?\r\n") << "flushed before it is closed";
    f.Close();
    f.Append();
    f.WriteLine("more");
    f.Close();
    EXPECT_EQ(ReadAll(path), "Date\tHour\tMeteors\r\nZ\xFCrich ?\r\nmore\r\n");
    f.Rewrite();
    f.Close();
    EXPECT_EQ(ReadAll(path), "");
}

TEST(TextFile, ReadsLfAndCrLfLines)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/b.dat";
    WriteAll(path, "one\r\ntwo\n\r\nlast");
    TextFile f(path);
    f.Reset();
    QStringList lines;
    QString line;
    // The end is told by ReadLine's result and not by an empty text: the blank third line must not
    // stop the loop, and the last line counts although no line end follows it.
    while (f.ReadLine(line))
        lines << line;
    EXPECT_EQ(lines, (QStringList{"one", "two", "", "last"}));
    EXPECT_TRUE(f.Eof());
}

TEST(TextFile, LastLinesReadOnlyTheFilesEnd)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/c.dat";
    QByteArray text;
    // Odd lines end in CR LF and even ones in LF, so both endings have to be stripped from the
    // results.
    for (int i = 1; i <= 500; ++i)
        text += "line " + QByteArray::number(i) + (i % 2 ? "\r\n" : "\n");
    WriteAll(path, text);
    EXPECT_EQ(LastLinesOfFile(path, 3), (QList<QByteArray>{"line 498", "line 499", "line 500"}));
    EXPECT_EQ(LastLinesOfFile(path, 1000, 30), (QList<QByteArray>{"line 498", "line 499", "line 500"}))
        << "the line cut at the edge is left out";
    EXPECT_EQ(LastLinesOfFile(path, 1000).size(), 500);
    WriteAll(path, "only\r\nno end");
    EXPECT_EQ(LastLinesOfFile(path, 5), (QList<QByteArray>{"only", "no end"}));
    EXPECT_TRUE(LastLinesOfFile(dir.path() + "/missing.dat", 5).isEmpty());
}

TEST(TextFile, OpeningAnOpenFileClosesItFirst)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/c.dat";
    TextFile f(path);
    f.Rewrite();
    f.WriteLine("kept");
    // Append on a file still open for writing must first get "kept" to the disk; Reset does the
    // same for "appended" before it reads from the start.
    f.Append();
    f.WriteLine("appended");
    f.Reset();
    QString line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "kept");
    f.Assign(dir.path() + "/d.dat");
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(ReadAll(path), "kept\r\nappended\r\n");
}

TEST(TextFile, FailuresThrow)
{
    QTemporaryDir dir;
    TextFile missing(dir.path() + "/missing.dat");
    // Append and Reset need an existing file; only Rewrite creates one.
    EXPECT_THROW(missing.Append(), TextFileError);
    EXPECT_THROW(missing.Reset(), TextFileError);
    EXPECT_THROW(missing.WriteLine("x"), TextFileError);
    TextFile noFolder(dir.path() + "/no/such/folder.dat");
    // Caught by hand and not with EXPECT_THROW, because the message has to name the file.
    try {
        noFolder.Rewrite();
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const TextFileError& e) {
        EXPECT_NE(std::string(e.what()).find("folder.dat"), std::string::npos) << e.what();
    }
    TextFile unbound;
    EXPECT_THROW(unbound.Rewrite(), TextFileError);
    TextFile reading(dir.path() + "/r.dat");
    WriteAll(reading.FileName(), "x\r\n");
    reading.Reset();
    // A file opened with Reset is for reading only, so a write is an error and not silently lost.
    EXPECT_THROW(reading.WriteLine("y"), TextFileError);
}

struct CutOffCase {
    const char* what;
    QByteArray before;
    QByteArray after;
};

TEST(TextFile, ACutOffLastLineIsEndedBeforeTheNextOne)
{
    const QByteArray header = HeaderLine();
    const QByteArray next = Line(12).toLatin1() + "\r\n";
    // Only the missing part of the line end is added: a lone CR gets just its LF, and a line that
    // ends in LF is left alone. The header goes into an empty file only, so a header cut short is
    // ended like any other line and not written again.
    const CutOffCase cases[] = {
        {"cut in a field", header + "2025-03-05 02:10:00\t  1.0",
         header + "2025-03-05 02:10:00\t  1.0\r\n" + next},
        {"cut between CR and LF", header + "2025-03-05 02:10:00\r",
         header + "2025-03-05 02:10:00\r\n" + next},
        {"whole", header + "x\r\n", header + "x\r\n" + next},
        {"LF only", header + "x\n", header + "x\n" + next},
        {"empty", "", header + next},
        {"header cut off", "Detection St", "Detection St\r\n" + next},
    };
    for (const auto& c : cases) {
        KeptFixture fx;
        const QString path = fx.path("20250305.dat");
        WriteAll(path, c.before);
        TextFile f(path);
        f.SetHeader(Header);
        EXPECT_TRUE(f.AppendLine(Line(12), fx.log)) << c.what;
        EXPECT_EQ(Text(path), Str(c.after)) << c.what;

        // The same through the older open-and-write calls, which the hourly file uses.
        WriteAll(path, c.before);
        f.Append();
        f.WriteLine(Line(12));
        f.WriteLine(Line(13));
        f.Close();
        const QByteArray expected = c.before.isEmpty() ? next : c.after;
        EXPECT_EQ(Text(path), Str(expected + Line(13).toLatin1() + "\r\n")) << c.what;
    }
}

// With and without each line written through to the disk: a replay at full speed does not
// wait for the disk, and must keep and write its lines just the same.
TEST(TextFile, LinesRefusedByAFullDiskAreWrittenLaterInOrderAndOnce)
{
    for (const bool writeThrough : {true, false}) {
        SCOPED_TRACE(writeThrough ? "written through" : "not written through");
        KeptFixture fx;
        const QString path = fx.path("20240305.dat");
        TextFile f(path);
        f.SetHeader(Header);
        f.SetWriteThrough(writeThrough);
        ASSERT_TRUE(f.AppendLine(Line(1), fx.log));
        ASSERT_TRUE(f.AppendLine(Line(2), fx.log));
        const QByteArray before = ReadAll(path);
        {
            // Room for part of one line only: the first refused write is torn by the kernel.
            FileSizeLimit full(before.size() + 10);
            ASSERT_TRUE(full.ok());
            for (int n = 3; n <= 5; ++n)
                EXPECT_FALSE(f.AppendLine(Line(n), fx.log)) << n;
            EXPECT_EQ(Text(path), Str(before)) << "no torn line is left in the file";
            EXPECT_EQ(f.KeptLines(), 3);
        }
        EXPECT_TRUE(f.AppendLine(Line(6), fx.log));
        EXPECT_EQ(Text(path), Str(HeaderLine() + Lines(1, 6)));
        EXPECT_EQ(f.KeptLines(), 0);
        EXPECT_TRUE(fx.logged().contains("line(s) kept")) << fx.logged().constData();
        EXPECT_TRUE(fx.logged().contains("3 kept line(s) written")) << fx.logged().constData();
    }
}

TEST(TextFile, ADeletedOrBlockedFileGetsItsHeaderAndTheKeptLines)
{
    KeptFixture fx;
    const QString daily = fx.path("20240305.dat");
    const QString nextDay = fx.path("20240306.dat");
    TextFile f(daily);
    f.SetHeader(Header);
    ASSERT_TRUE(f.AppendLine(Line(1), fx.log));
    // Deleted, and a folder in its place that refuses every write, for root too.
    ASSERT_TRUE(QFile::remove(daily));
    ASSERT_TRUE(QDir().mkdir(daily));
    EXPECT_FALSE(f.AppendLine(Line(2), fx.log));
    EXPECT_FALSE(f.AppendLine(Line(3), fx.log));
    // The day turns while the old file still refuses: its lines stay its own.
    f.Assign(nextDay);
    EXPECT_TRUE(f.AppendLine(Line(4), fx.log));
    EXPECT_EQ(f.AllKeptLines(), 2);
    ASSERT_TRUE(QDir().rmdir(daily));
    EXPECT_TRUE(f.AppendLine(Line(5), fx.log));
    EXPECT_EQ(Text(daily), Str(HeaderLine() + Lines(2, 3)));
    EXPECT_EQ(Text(nextDay), Str(HeaderLine() + Lines(4, 5)));
    EXPECT_EQ(f.AllKeptLines(), 0);

    // Without a header a missing file is not created: its line waits for it.
    TextFile hourly(fx.path("Hourly.dat"));
    EXPECT_FALSE(hourly.AppendLine("2024-03-05\t07\t  3", fx.log));
    EXPECT_FALSE(QFile::exists(hourly.FileName()));
    WriteAll(hourly.FileName(), "Date\tHour\tMeteors\r\n");
    // WriteKept retries without a new line to add, and succeeds now that the file exists.
    EXPECT_TRUE(hourly.WriteKept(fx.log));
    EXPECT_EQ(Text(hourly.FileName()), Str("Date\tHour\tMeteors\r\n2024-03-05\t07\t  3\r\n"));
}

TEST(TextFile, KeptLinesLastADayThenTheOldestGoWithALogLine)
{
    KeptFixture fx;
    TextFile f(fx.path("blocked.dat"));
    f.SetHeader(Header);
    ASSERT_TRUE(QDir().mkdir(f.FileName()));
    EXPECT_FALSE(f.AppendLine(Line(1), fx.log));
    fx.clock.advanceMs(3600 * 1000);
    EXPECT_FALSE(f.AppendLine(Line(2), fx.log));
    fx.clock.advanceMs(TextFile::KeepMs - 3600 * 1000 + 1);
    EXPECT_FALSE(f.AppendLine(Line(3), fx.log));
    EXPECT_EQ(f.KeptLines(), 2) << "the line of a day and a millisecond ago is dropped";
    EXPECT_TRUE(fx.logged().contains("1 line(s) kept for more than a day dropped"))
        << fx.logged().constData();
    ASSERT_TRUE(QDir().rmdir(f.FileName()));
    EXPECT_TRUE(f.AppendLine(Line(4), fx.log));
    EXPECT_EQ(Text(f.FileName()), Str(HeaderLine() + Lines(2, 4)));
}

} // namespace
