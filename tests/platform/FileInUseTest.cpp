/*
 * Checks that a shared open and the held-by-another query recognise a file locked by a child
 * process, and tell that apart from a missing file and a refused permission.
 */
#include "FileAccessHelpers.h"
#include "TestBasics.h"

#include "platform/FileInUse.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FileInUse, SharedOpenTellsALockFromOtherFailures)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/Hourly.dat";
    WriteAll(file, "x");
    // Starts true so that the successful open has to clear it.
    bool inUse = true;
    int h = OpenFileShared(file, &inUse);
    EXPECT_GE(h, 0);
    EXPECT_FALSE(inUse);
    CloseFileHandle(h);

    h = OpenFileShared(dir.path() + "/absent.dat", &inUse);
    EXPECT_EQ(h, -1);
    EXPECT_FALSE(inUse) << "a missing file is not in use";
    EXPECT_FALSE(FileHeldByAnother(dir.path() + "/absent.dat"));

    {
        // The lock lasts as long as this block; the check after it needs the file free again.
        LockedByChild other(file, LockedByChild::Exclusive, 30);
        ASSERT_TRUE(other.holding());
        h = OpenFileShared(file, &inUse);
        EXPECT_EQ(h, -1);
        EXPECT_TRUE(inUse);
        EXPECT_TRUE(FileHeldByAnother(file));
    }
    EXPECT_FALSE(FileHeldByAnother(file)) << "free again once the other program has gone";

    // With the folder open to everyone, only the file's own 0444 can refuse the ordinary user.
    OpenFolderToEveryone(dir.path());
    SetMode(file, 0444);
    AsOrdinaryUser user;
    if (!user.ok())
        GTEST_SKIP() << "running as root and unable to act as an ordinary user";
    h = OpenFileShared(file, &inUse);
    EXPECT_EQ(h, -1);
    EXPECT_FALSE(inUse) << "a refused permission is no sharing violation";
    EXPECT_FALSE(FileHeldByAnother(file));
}

} // namespace
