#include "TestBasics.h"

#include "platform/TextFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(TextFile, WritesEightBitLinesWithCrLfAndTabs)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.dat";
    TextFile f(path);
    f.Rewrite();
    f.WriteFields({"Date", "Hour", "Meteors"});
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
    EXPECT_THROW(missing.Append(), TextFileError);
    EXPECT_THROW(missing.Reset(), TextFileError);
    EXPECT_THROW(missing.WriteLine("x"), TextFileError);
    TextFile noFolder(dir.path() + "/no/such/folder.dat");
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
    EXPECT_THROW(reading.WriteLine("y"), TextFileError);
}

} // namespace
