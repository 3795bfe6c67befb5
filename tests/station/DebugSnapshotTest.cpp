// The debug snapshot on a disk with no room left: none of it at all, until there is room.
#include "FileAccessHelpers.h"
#include "StationFixture.h"
#include "StationTestPeer.h"

#include "BandSpectra.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class DebugSnapshotOnAFullDisk : public testing::TestWithParam<FullBy> {};

TEST_P(DebugSnapshotOnAFullDisk, IsNoneAtAllUntilThereIsRoom)
{
    StationFixture fx{EncodeDateTime(2024, 3, 5, 13, 4, 50)};
    // The limit leaves room for the log's lines, not for a copy of the debug log.
    FullDisk disk(fx.dir.path(), GetParam(), 4096);
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    Station& s = fx.create();
    auto pass = [&] {
        fx.clock->advanceMs(1024);
        StationTestPeer::beginPass(s);
        StationTestPeer::stepDetector(s, bands::Floor());
    };
    while (s.recorder().LineCounter() < s.recorder().DebugMaxLines() - 2)
        pass();
    // The log holds a line from before, so its last block has room for a few more, as a disk
    // that filled up still takes a short line into a block already given to a file.
    WriteAll(fx.root() + "pelorus.log", "2024-03-05 12:00:00.000\tstarting\tbefore the disk filled up\n");
    ASSERT_TRUE(disk.fill());
    pass();
    pass();
    EXPECT_EQ(s.recorder().LineCounter(), s.recorder().DebugMaxLines() - 1) << "not counted: still due";
    EXPECT_TRUE(QDir(fx.root()).entryList({"Debug_*"}, QDir::Files).isEmpty()) << "no part of a snapshot";
    const QString log = QString::fromUtf8(ReadAll(fx.root() + "pelorus.log"));
    const char* reason = GetParam() == FullBy::FileSystem ? "No space left on device" : "File too large";
    EXPECT_TRUE(
        log.contains(QStringLiteral("saving the debug snapshot\tcannot write ") + fx.root() + "Debug_"))
        << log.toStdString();
    EXPECT_TRUE(log.contains(reason)) << log.toStdString();

    disk.makeRoom();
    pass();
    EXPECT_EQ(s.recorder().LineCounter(), s.recorder().DebugMaxLines());
    const QStringList csv = QDir(fx.root()).entryList({"Debug_*.csv"}, QDir::Files);
    ASSERT_EQ(csv.size(), 1);
    EXPECT_EQ(ReadAll(fx.root() + csv[0]), ReadAll(s.files().DebugFilename()));
    EXPECT_EQ(QDir(fx.root()).entryList({"Debug_*.jpg"}, QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, DebugSnapshotOnAFullDisk,
                         testing::Values(FullBy::FileSystem, FullBy::SizeLimit),
                         [](const testing::TestParamInfo<FullBy>& info) { return FullByName(info.param); });

} // namespace
