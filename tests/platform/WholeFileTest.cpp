// The files written whole on a disk that takes no new byte: each writer fails with the system's
// reason, the file keeps its previous bytes, nothing of the attempt is left beside it, and the
// same write works once there is room again.
#include "platform/WholeFile.h"
#include "platform/CredentialStore.h"
#include "platform/ImageFiles.h"
#include "platform/IniFile.h"

#include "FileAccessHelpers.h"
#include "TestBasics.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A picture that compresses badly, so its file is tens of kilobytes.
QImage Noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

QByteArray BmpBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image);
    return bytes;
}

// What each writer does to `path`: empty when it worked, otherwise its failure text.
using Write = std::function<QString(const QString& path)>;

QString Thrown(const std::function<void()>& write)
{
    try {
        write();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
    return {};
}

struct WriterCase {
    const char* what;
    const char* fileName;
    QByteArray previous;
    Write write;
};

std::vector<WriterCase> Writers()
{
    const QByteArray settings =
        "[Observer]\r\nName=Ann Lee\r\nCountry=Norway\r\n[RMOB]\r\nSendDataToRMOB=True\r\n"
        "[FTP]\r\nHost=ftp.example.org\r\nUser=observer\r\n";
    return {
        {"settings", "pelorus.ini", settings,
         [](const QString& path) {
             return Thrown([&] { IniFile(path).WriteString("Observer", "Antenna", "3-element Yagi"); });
         }},
        {"JPEG picture", "Last_Hourly.jpg", EncodeJpeg(Noise(64, 32), 90),
         [](const QString& path) { return Thrown([&] { SaveJpeg(Noise(400, 200), path, 90); }); }},
        {"BMP picture", "Last_Ping.bmp", BmpBytes(Noise(16, 16)),
         [](const QString& path) { return Thrown([&] { SaveBmp(Noise(200, 100), path); }); }},
        {"secret file", "pelorus.secret", "previous-password\n",
         [](const QString& path) { return WriteSecretFile(path, "next-password"); }},
        {"any whole file", "report.txt", "previous report\r\n",
         [](const QString& path) { return Thrown([&] { WriteWholeFile(path, QByteArray(5000, 'r')); }); }},
    };
}

class FullDiskWrites : public testing::TestWithParam<FullBy> {};

TEST_P(FullDiskWrites, KeepThePreviousFileAndSayWhy)
{
    const FullBy how = GetParam();
    const char* reason = how == FullBy::FileSystem ? "No space left on device" : "File too large";
    for (const WriterCase& c : Writers()) {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/disk";
        FullDisk disk(folder, how, 0);
        if (!disk.unavailable().isEmpty())
            GTEST_SKIP() << disk.unavailable().toStdString();
        const QString path = folder + "/" + c.fileName;
        WriteAll(path, c.previous);
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        ASSERT_TRUE(disk.fill()) << c.what;

        const QString failure = c.write(path);
        EXPECT_TRUE(failure.contains(reason)) << c.what << ": " << failure.toStdString();
        EXPECT_TRUE(failure.contains(path)) << c.what << ": " << failure.toStdString();
        EXPECT_EQ(ReadAll(path), c.previous) << c.what;
        QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        after.removeAll("filler");
        EXPECT_EQ(after, before) << c.what << ": " << after.join(' ').toStdString();

        disk.makeRoom();
        EXPECT_EQ(c.write(path), QString()) << c.what;
        EXPECT_NE(ReadAll(path), c.previous) << c.what;
        EXPECT_FALSE(ReadAll(path).isEmpty()) << c.what;
    }
}

// A replay at full speed does not wait for the disk: what a reader finds and what a full disk
// does stay as they are.
TEST(WholeFileWithoutSync, StillReplacesWholeAndStillSaysWhyAFullDiskRefused)
{
    struct Resync {
        ~Resync() { SetWholeFilesSynced(true); }
    } resync;
    SetWholeFilesSynced(false);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/disk";
    FullDisk disk(folder, FullBy::FileSystem, 0);
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const QString path = folder + "/Last_Ping.jpg";
    WriteWholeFile(path, "previous picture");
    ASSERT_TRUE(disk.fill());
    const QString failure = Thrown([&] { SaveJpeg(Noise(400, 200), path, 90); });
    EXPECT_TRUE(failure.contains("No space left on device")) << failure.toStdString();
    EXPECT_EQ(ReadAll(path), "previous picture");
    disk.makeRoom();
    SaveJpeg(Noise(400, 200), path, 90);
    EXPECT_EQ(ReadAll(path), EncodeJpeg(Noise(400, 200), 90));
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.removeAll("filler");
    EXPECT_EQ(left, QStringList{"Last_Ping.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Ways, FullDiskWrites, testing::Values(FullBy::FileSystem, FullBy::SizeLimit),
                         [](const testing::TestParamInfo<FullBy>& info) { return FullByName(info.param); });

unsigned Mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(WholeFile, KeepsTheModeOfTheFileItReplacesAndFollowsALinkToIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("pelorus.ini");
    WriteAll(file, "old");
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    WriteWholeFile(file, "new");
    EXPECT_EQ(ReadAll(file), "new");
    EXPECT_EQ(Mode(file), 0640u);

    // A settings file kept elsewhere behind a link stays there, and the link stays a link.
    const QString link = dir.filePath("linked.ini");
    ASSERT_TRUE(QFile::link(file, link));
    WriteWholeFile(link, "through the link");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(file), "through the link");
    EXPECT_EQ(Mode(file), 0640u);

    // A folder in the file's place is no file to replace.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_THROW(WriteWholeFile(dir.filePath("taken"), "x"), WholeFileError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"linked.ini", "pelorus.ini"}));
}

int OpenDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// A replaced file is let go of after the rename, off the writer's thread; however fast the
// files are replaced (faster than that thread lets go, past its limit of holds), each reader
// finds the new content at once and no hold is kept for ever.
TEST(WholeFile, ReplacingAFileOverAndOverKeepsNoHoldOnTheOldOnes)
{
    if (!QFileInfo::exists(QStringLiteral("/proc/self/fd")))
        GTEST_SKIP() << "no /proc to count the open files";
    QTemporaryDir dir;
    const QString file = dir.filePath("Last_Ping.bmp");
    WriteWholeFile(file, "first");
    const int before = OpenDescriptors();
    for (int i = 0; i < 300; ++i) {
        const QByteArray content = QByteArray::number(i).repeated(100 + i % 7);
        WriteWholeFile(file, content);
        ASSERT_EQ(ReadAll(file), content) << i;
    }
    int open = OpenDescriptors();
    for (int wait = 0; wait < 500 && open > before; ++wait) {
        QThread::msleep(10);
        open = OpenDescriptors();
    }
    EXPECT_LE(open, before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Last_Ping.bmp"}));
}

} // namespace
