/*
 * Tests the reading and writing of INI files: the integer syntax, the lookup rules, and writes
 * that leave the rest of the file byte for byte as it was. Most tests put raw bytes on disk, go
 * through IniFile and compare the whole file afterwards, so that changes to line ends, encoding or
 * spacing show up. The last test takes away write permission and expects an exception and an
 * untouched file.
 */
#include "FileAccessHelpers.h"
#include "TestBasics.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives the permission bits without the file type, or 0 if stat fails, so a missing file cannot
// match the mode a test expects.
unsigned ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

struct IntegerCase {
    const char* text;
    bool valid;
    qint32 value;
};

// Hexadecimal takes a 0x or $ prefix and has the same upper limit as decimal: 0x7FFFFFFF is valid,
// while 0x80000000 is refused and does not wrap to a negative number.
TEST(IniFile, IntegerRule)
{
    const IntegerCase cases[] = {
        {"600", true, 600},
        {" 42 ", true, 42},
        {"0x258", true, 600},
        {"0X2bc", true, 700},
        {"$1E", true, 30},
        {"$ff", true, 255},
        {"-12", true, -12},
        {"+7", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"0x7FFFFFFF", true, 2147483647},
        {"abc", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"$", false, 0},
        {"12abc", false, 0},
        {"1.5", false, 0},
        {"1 2", false, 0},
        {"2147483648", false, 0},
        {"0x80000000", false, 0},
        {"$1G", false, 0},
        {"\xD9\xA3", false, 0}, // an Arabic-Indic digit three is not a decimal digit here
    };
    for (const auto& c : cases) {
        // No case has the value -999, so finding it afterwards proves that a failed parse left the
        // output alone.
        qint32 v = -999;
        EXPECT_EQ(ParseIniInteger(QString::fromUtf8(c.text), v), c.valid) << c.text;
        EXPECT_EQ(v, c.valid ? c.value : -999) << c.text;
    }
}

class IniFileOnDisk : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/pelorus.ini"; }
    // Makes a new object on each call, so a check after a write does not lean on the object that
    // wrote.
    IniFile ini() const { return IniFile(path()); }
};

TEST_F(IniFileOnDisk, ReadRules)
{
    // Mixes CR LF with LF and repeats both a key and a section in different letter case; the first
    // of each has to win.
    WriteAll(path(), "\xEF\xBB\xBF"
                     "junk before any section=1\r\n"
                     "[charts]\r\n"
                     "  spectrogramFMAX =  950  \r\n"
                     "Empty=\r\n"
                     "Twice=first\r\n"
                     "Twice=second\r\n"
                     "Equals=a=b\r\n"
                     ";Commented=1\r\n"
                     "[Other]\n"
                     "SpectrogramFMax=1\n"
                     "[Charts]\n"
                     "Later=ignored\n");
    const IniFile f = ini();
    EXPECT_EQ(f.ReadInteger("Charts", "SpectrogramFMax", 800), 950);
    EXPECT_EQ(f.ReadString("CHARTS", "spectrogramfmax", "x"), "950");
    EXPECT_EQ(f.ReadString("Charts", "Empty", "default"), "") << "a present key with no value is empty";
    // The key is present but its empty value is no integer, so the default of 5 is returned, where
    // ReadString gives the empty text.
    EXPECT_EQ(f.ReadInteger("Charts", "Empty", 5), 5);
    EXPECT_EQ(f.ReadString("Charts", "Twice", ""), "first");
    // Only the first equals sign separates key from value.
    EXPECT_EQ(f.ReadString("Charts", "Equals", ""), "a=b");
    EXPECT_EQ(f.ReadString("Charts", "Commented", "none"), "none");
    EXPECT_EQ(f.ReadString("Charts", "Later", "none"), "none") << "the first section of a name counts";
    EXPECT_EQ(f.ReadString("Charts", "junk before any section", "none"), "none");
    // The key exists in other sections, but a lookup must not stray outside the one it names.
    EXPECT_EQ(f.ReadString("Missing", "SpectrogramFMax", "none"), "none");
    EXPECT_EQ(IniFile(dir.path() + "/absent.ini").ReadInteger("Charts", "SpectrogramFMax", 800), 800);
}

TEST_F(IniFileOnDisk, OneReadingAnswersManyKeysByTheSameRules)
{
    // Names beyond ASCII, blanks beyond ASCII, and a section that comes back later.
    WriteAll(path(), "[RMOB]\n"
                     "City = Z\xC3\xBCrich\n"
                     "\xC3\x84rger=1\n"
                     "Antenna\xC2\xA0=\xC2\xA0Yagi\xC2\xA0\n"
                     "[Charts]\n"
                     "SpectrogramFMin=$2BC\n"
                     "[rmob]\n"
                     "Receiver=ignored\n");
    const IniFile::Snapshot s = ini().Load();
    // Replacing the file between Load and the lookups shows that the snapshot does not go back to
    // the disk.
    WriteAll(path(), "[RMOB]\nCity=changed afterwards\n");
    EXPECT_EQ(s.ReadString("rmob", "CITY", ""), QString::fromUtf8("Z\xC3\xBCrich"))
        << "the file as it was read";
    // The file has a capital Ä and the lookup a small one, so case is ignored beyond ASCII as
    // well.
    EXPECT_EQ(s.ReadString("RMOB", QString::fromUtf8("\xC3\xA4RGER"), ""), "1");
    // The no-break spaces around the key and the value are trimmed like ordinary blanks.
    EXPECT_EQ(s.ReadString("RMOB", "Antenna", ""), "Yagi");
    // $2BC is 2 * 256 + 11 * 16 + 12 = 700.
    EXPECT_EQ(s.ReadInteger("Charts", "SpectrogramFMin", 600), 700);
    EXPECT_EQ(s.ReadString("RMOB", "Receiver", "none"), "none");
    EXPECT_EQ(s.ReadInteger("Charts", "Missing", 5), 5);
    EXPECT_EQ(IniFile(dir.path() + "/absent.ini").Load().ReadString("RMOB", "City", "none"), "none");
}

TEST_F(IniFileOnDisk, LongValuesAreCutTo2047Characters)
{
    const QString value(3000, QLatin1Char('v'));
    IniFile f = ini();
    f.WriteString("RMOB", "Antenna", value);
    EXPECT_TRUE(ReadAll(path()).contains(value.toLatin1())) << "the write keeps what it was given";
    const QString read = f.ReadString("RMOB", "Antenna", "");
    // The limit applies on reading: of the 3000 characters stored, the last 953 are dropped from
    // the result.
    EXPECT_EQ(read.size(), 2047);
    EXPECT_EQ(read, value.left(2047));
}

TEST_F(IniFileOnDisk, CreatedFileUsesCrLf)
{
    IniFile f = ini();
    f.WriteInteger("Detection", "Sensitivity", 50);
    f.WriteString("Charts", "SpectrogramFMin", "600");
    // Goes back to a section that is no longer the last, so the key has to be inserted before
    // [Charts] and not appended to the file.
    f.WriteString("Detection", "Other", "x");
    EXPECT_EQ(ReadAll(path()),
              "[Detection]\r\nSensitivity=50\r\nOther=x\r\n[Charts]\r\nSpectrogramFMin=600\r\n");
}

struct EditCase {
    const char* section;
    const char* key;
    const char* value;
    const char* before; // the only bytes of the fixture that may change
    const char* after;
};

TEST_F(IniFileOnDisk, AWriteChangesOnlyItsOwnValue)
{
    const QByteArray original = ReadAll(FixtureFile("settings-hand-edited.ini"));
    ASSERT_FALSE(original.isEmpty());
    // In the first case the key's spelling, the indent and the blanks around the equals sign
    // survive, while the blanks after the old value go with it.
    const EditCase cases[] = {
        {"Detection", "Sensitivity", "50", "  sensitivity =  $1E   \n", "  sensitivity =  50\n"},
        {"RMOB", "Email", "new", "email=XyZ==\n", "email=new\n"},
        {"Audio", "WaveDevice", "0", "WaveDevice = 2\n", "WaveDevice = 0\n"},
        // A new key joins the end of its section, before the blank line that separates it.
        {"Charts", "SpectrogramYMax", "45", "SpectrogramAmplitudeSpan=30\n",
         "SpectrogramAmplitudeSpan=30\nSpectrogramYMax=45\n"},
        // A new section goes to the end, in the file's own line ends.
        {"Extra", "Key", "1", "email=XyZ==\n", "email=XyZ==\n[Extra]\nKey=1\n"},
    };
    for (const auto& c : cases) {
        // Each case starts again from the original bytes, so edits do not build up from one case
        // to the next.
        WriteAll(path(), original);
        SetMode(path(), 0640);
        ini().WriteString(c.section, c.key, c.value);
        QByteArray expected = original;
        // replace() changes every occurrence, so the expected bytes are right only if the text
        // occurs exactly once.
        ASSERT_EQ(expected.count(c.before), 1) << c.before;
        expected.replace(c.before, c.after);
        EXPECT_EQ(ReadAll(path()), expected) << c.key;
        EXPECT_EQ(ini().ReadString(c.section, c.key, "missing"), c.value) << c.key;
        EXPECT_EQ(ModeOf(path()), 0640u) << "the replacement keeps the file's permissions";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pelorus.ini"})
            << "no temporary file is left beside it";
    }
}

TEST_F(IniFileOnDisk, ByteOrderMarkAndLineEndsAreKept)
{
    WriteAll(path(), "\xEF\xBB\xBF[Charts]\r\nSpectrogramFMin=700\r\n\r\n[RMOB]\r\nCity=Z\xC3\xBCrich");
    IniFile f = ini();
    EXPECT_EQ(f.ReadInteger("Charts", "SpectrogramFMin", 600), 700);
    EXPECT_EQ(f.ReadString("RMOB", "City", ""), QString::fromUtf8("Z\xC3\xBCrich"));
    f.WriteInteger("Charts", "SpectrogramFMax", 900);
    // The last line has no line end, so the write has to finish it with CR LF before adding the
    // new key.
    f.WriteString("RMOB", "Country", QString::fromUtf8("\xC3\x96sterreich"));
    EXPECT_EQ(ReadAll(path()), "\xEF\xBB\xBF[Charts]\r\nSpectrogramFMin=700\r\nSpectrogramFMax=900\r\n\r\n"
                               "[RMOB]\r\nCity=Z\xC3\xBCrich\r\nCountry=\xC3\x96sterreich\r\n");
}

TEST_F(IniFileOnDisk, HandWrittenEightBitFileStaysEightBit)
{
    // A lone 0xFC is not valid UTF-8, so the file has to be read as one byte per character.
    WriteAll(path(), "[RMOB]\nCity=Z\xFCrich\n");
    IniFile f = ini();
    EXPECT_EQ(f.ReadString("RMOB", "City", ""), QString::fromUtf8("Z\xC3\xBCrich"));
    // The new text must follow the file's encoding: Ö goes in as the single byte D6 and not as the
    // UTF-8 pair C3 96.
    f.WriteString("RMOB", "Country", QString::fromUtf8("\xC3\x96sterreich"));
    EXPECT_EQ(ReadAll(path()), "[RMOB]\nCity=Z\xFCrich\nCountry=\xD6sterreich\n");
}

TEST_F(IniFileOnDisk, ALineBreakInAValueCannotAddLines)
{
    IniFile f = ini();
    f.WriteString("RMOB", "City", "Paris\r\n[Audio]\r\nWaveDevice=9");
    EXPECT_EQ(f.ReadInteger("Audio", "WaveDevice", 0), 0);
    // CR and LF each turn into a space, so every CR LF leaves two.
    EXPECT_EQ(f.ReadString("RMOB", "City", ""), "Paris  [Audio]  WaveDevice=9");
    // One line for the section and one for City.
    EXPECT_EQ(ReadAll(path()).count('\n'), 2);
}

TEST_F(IniFileOnDisk, SeveralKeysInOrderInOneWrite)
{
    WriteAll(path(), "[RMOB]\nName=A\n");
    // The existing key is changed in place and the new ones follow in the order given.
    ini().WriteStrings("RMOB", {{"Name", "B"}, {"First_Name", "C"}, {"email", "D"}});
    EXPECT_EQ(ReadAll(path()), "[RMOB]\nName=B\nFirst_Name=C\nemail=D\n");
}

struct RefusalCase {
    const char* what;
    mode_t fileMode;
    mode_t folderMode;
};

TEST_F(IniFileOnDisk, ARefusedWriteFailsAndLeavesTheFileAlone)
{
    // In the second case the file itself may be written but its folder takes no new entries; the
    // write has to be refused there too.
    const RefusalCase cases[] = {
        {"read-only file", 0444, 0777},
        {"read-only folder", 0666, 0555},
    };
    const QByteArray original = "; mine\n[Detection]\nSensitivity=40\n";
    // QTemporaryDir makes its folder for the owner alone, so without this the ordinary user could
    // not reach the files inside.
    SetMode(dir.path(), 0777);
    for (const auto& c : cases) {
        const QString folder = dir.path() + "/station";
        QDir().mkpath(folder);
        SetMode(folder, 0777);
        const QString file = folder + "/pelorus.ini";
        // The first case leaves a file with mode 0444 behind, which might refuse being written
        // again; removing it gives each case a new one.
        QFile::remove(file);
        WriteAll(file, original);
        SetMode(file, c.fileMode);
        SetMode(folder, c.folderMode);
        {
            // Permission bits do not stop root, so the writes run as an ordinary user. The block
            // keeps the mode changes before and after outside that user's lifetime.
            AsOrdinaryUser user;
            if (!user.ok())
                GTEST_SKIP() << "running as root and unable to act as an ordinary user";
            IniFile f(file);
            // One write changes an existing value and the next adds a section, so both kinds of
            // edit have to be refused.
            EXPECT_THROW(f.WriteInteger("Detection", "Sensitivity", 50), IniFileWriteError) << c.what;
            EXPECT_THROW(f.WriteString("New", "Key", "v"), IniFileWriteError) << c.what;
            EXPECT_EQ(f.ReadInteger("Detection", "Sensitivity", 0), 40) << c.what;
        }
        // Makes the folder writable again, so that the next case and the final clean-up can remove
        // what is in it.
        SetMode(folder, 0777);
        EXPECT_EQ(ReadAll(file), original) << c.what;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"pelorus.ini"}) << c.what;
    }
}

} // namespace
