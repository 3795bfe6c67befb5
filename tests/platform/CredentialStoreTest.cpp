// The password's keeping where no credential store answers, as on this headless machine: the
// file fallback, its permissions, and reads that find what writes left.
#include "platform/CredentialStore.h"
#include "TestBasics.h"

#include "Waiting.h"
#include <QTemporaryDir>

#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A service name of its own, so a run on a desktop with a real store leaves the observer's
// entry alone.
QString TestService()
{
    return QStringLiteral("Pelorus test ") + QUuid::createUuid().toString();
}

unsigned Mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(CredentialStore, FallsBackToAnOwnerOnlyFileAndReadsItBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pelorus.secret"));
    CredentialStore store(TestService(), QStringLiteral("FTP password"), file);

    CredentialStore::ReadResult before;
    bool readDone = false;
    store.read([&](const CredentialStore::ReadResult& r) {
        before = r;
        readDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return readDone; }, 15000));
    EXPECT_EQ(before.from, SecretPlace::None);
    EXPECT_FALSE(before.error.isEmpty());

    const QString secret = QStringLiteral("p ä$s w0rd ");
    CredentialStore::WriteResult written;
    bool writeDone = false;
    store.write(secret, [&](const CredentialStore::WriteResult& r) {
        written = r;
        writeDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return writeDone; }, 15000));
    if (written.to == SecretPlace::CredentialStore)
        GTEST_SKIP() << "a credential store answers here; the fallback is not reached";
    ASSERT_EQ(written.to, SecretPlace::File) << written.error.toStdString();
    EXPECT_FALSE(written.storeError.isEmpty());
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(ReadAll(file), secret.toUtf8() + '\n');

    CredentialStore::ReadResult after;
    readDone = false;
    store.read([&](const CredentialStore::ReadResult& r) {
        after = r;
        readDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return readDone; }, 15000));
    EXPECT_EQ(after.from, SecretPlace::File);
    EXPECT_EQ(after.secret, secret);
    EXPECT_FALSE(after.error.contains(secret));
}

TEST(CredentialStore, SecretFileIsPrivateBeforeItHoldsTheSecretAndKeepsOneLine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pelorus.secret"));
    // A file left readable by everyone is made private again before it is rewritten.
    WriteAll(file, "old\nsecond line\n");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    ASSERT_EQ(Mode(file), 0644u);
    EXPECT_EQ(WriteSecretFile(file, QStringLiteral("new")), QString());
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(ReadAll(file), QByteArray("new\n"));

    // A hand-edited file with CR LF still reads as the password alone.
    WriteAll(file, "typed\r\n");
    QString secret;
    EXPECT_EQ(ReadSecretFile(file, secret), QString());
    EXPECT_EQ(secret, QStringLiteral("typed"));

    // A line break would turn one secret into two lines; it is refused and the file kept.
    EXPECT_FALSE(WriteSecretFile(file, QStringLiteral("a\nb")).isEmpty());
    EXPECT_EQ(ReadAll(file), QByteArray("typed\r\n"));

    // A link planted where the file goes is not followed.
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    WriteAll(target, "keep");
    QFile::remove(file);
    ASSERT_TRUE(QFile::link(target, file));
    EXPECT_FALSE(WriteSecretFile(file, QStringLiteral("new")).isEmpty());
    EXPECT_EQ(ReadAll(target), QByteArray("keep"));

    EXPECT_FALSE(ReadSecretFile(dir.filePath(QStringLiteral("missing")), secret).isEmpty());
}

// The file is refused, with a reason of its own, wherever its keeping is not its own: the writer
// does not write through a hard link (nor cut the file it leads to), the reader follows no
// symbolic link and takes no file its group or others may read.
TEST(CredentialStore, SecretFileRefusesLinksAndFilesOthersMayRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pelorus.secret"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    WriteAll(elsewhere, "keep\n");
    QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner);

    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(file).constData()), 0);
    const QString written = WriteSecretFile(file, QStringLiteral("new"));
    EXPECT_TRUE(written.contains("hard link")) << written.toStdString();
    EXPECT_EQ(ReadAll(elsewhere), QByteArray("keep\n"));
    QFile::remove(file);

    QString secret;
    ASSERT_TRUE(QFile::link(elsewhere, file));
    const QString followed = ReadSecretFile(file, secret);
    EXPECT_TRUE(followed.contains("symbolic link")) << followed.toStdString();
    EXPECT_TRUE(secret.isEmpty());
    QFile::remove(file);

    struct Case {
        unsigned mode;
        bool read;
    } cases[] = {{0600, true}, {0400, true}, {0640, false}, {0604, false}, {0644, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.mode);
        WriteAll(file, "typed\n");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        secret.clear();
        const QString error = ReadSecretFile(file, secret);
        if (c.read) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(secret, QStringLiteral("typed"));
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("may be read by others (mode 0%1)").arg(c.mode, 0, 8)))
                << error.toStdString();
            EXPECT_TRUE(secret.isEmpty());
        }
        ::chmod(QFile::encodeName(file).constData(), 0600);
        QFile::remove(file);
    }
}
