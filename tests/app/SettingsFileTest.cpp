/*
 * Checks how the station reads its INI settings, falls back on defaults, holds values in range,
 * and writes single values back. Tests build a form on a temporary root through FormFixture; some
 * then call Reread, which replaces the settings file and runs ReadIniFile again, so the result
 * does not depend on start-up. Others write the file before the form is created, because start-up
 * itself is what they check. Fields without a public accessor are reached through StationTestPeer.
 * The last tests put a folder in place of the file, to follow a refused write to the message box,
 * the log or the terminal.
 */
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "base/Numbers.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A function, not a constant: the calendar's own constants may not be initialised yet while
// this file's constants are.
TDateTime Start()
{
    return EncodeDateTime(2024, 3, 5, 7, 15);
}

// Reads the settings afresh, independent of what later start-up steps did with the fields.
void Reread(TForm1& f, const QByteArray* content)
{
    // A start leaves a settings file behind, so it has to go first: with a null content nothing is
    // written back, and ReadIniFile then runs with no file at all.
    QFile::remove(f.station().SettingsFileName());
    if (content)
        WriteAll(f.station().SettingsFileName(), *content);
    // Values that no default equals, so a field that ReadIniFile leaves alone shows up as -1 or
    // "junk" instead of passing on what start-up put there.
    StationTestPeer::setWaveDevice(f.station(), -1);
    StationTestPeer::setBand(f.station(), -1, -1);
    StationTestPeer::setSensitivity(f.station(), -1);
    // The assignment runs from right to left: the e-mail field becomes "junk" first, then the
    // colorgram switch takes the same text.
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::Colorgrams) =
        StationTestPeer::observer(f.station()).RMOB_email = "junk";
    f.station().ReadIniFile();
}

// With no file each field must leave the reader at its default, not at the marker Reread put
// there: the band goes from -1 and -1 to 600 and 800, the sensitivity from -1 to 50.
TEST(SettingsFile, WithoutAFileEverySettingHasItsDefault)
{
    FormFixture fx(Start());
    TForm1& f = fx.create();
    Reread(f, nullptr);
    EXPECT_EQ(f.station().WD(), 0);
    EXPECT_EQ(f.station().SpectrogramAmplitudeSpan(), 20);
    EXPECT_EQ(f.station().AmplitudeMin(), 0);
    EXPECT_EQ(f.station().AmplitudeMax(), 40);
    EXPECT_EQ(f.station().StartFrequency(), 600);
    EXPECT_EQ(f.station().StopFrequency(), 800);
    EXPECT_EQ(f.station().Sensitivity(), 50);
    const Station& s = f.station();
    // The switches are kept as text, so the default is the word "False" and not an empty string.
    for (PictureSwitch sw :
         {PictureSwitch::BurstImages, PictureSwitch::DailyRatesCharts, PictureSwitch::FMaxCharts,
          PictureSwitch::Spectrograms, PictureSwitch::Colorgrams, PictureSwitch::PingImages})
        EXPECT_EQ(StationTestPeer::pictureSwitch(s, sw), "False");
    for (const QString* sw : {&s.RMOBFormComplete(), &s.SendDataToRMOB()})
        EXPECT_EQ(*sw, "False");
    // Inside this loop s is a pointer to one observer text and hides the station reference of the
    // same name above.
    for (const QString* s : {&f.station().observer().RMOB_First_Name,
                             &f.station().observer().RMOB_Name,
                             &f.station().observer().RMOB_Country,
                             &f.station().observer().RMOB_City,
                             &f.station().observer().RMOB_Longitude_Deg,
                             &f.station().observer().RMOB_Longitude_Min,
                             &f.station().observer().RMOB_Longitude_Sec,
                             &f.station().observer().RMOB_Longitude_East_West,
                             &f.station().observer().RMOB_Latitude_Deg,
                             &f.station().observer().RMOB_Latitude_Min,
                             &f.station().observer().RMOB_Latitude_Sec,
                             &f.station().observer().RMOB_Latitude_North_South,
                             &f.station().observer().RMOB_Longitude_GMAP,
                             &f.station().observer().RMOB_Latitude_GMAP,
                             &f.station().observer().RMOB_Frequency,
                             &f.station().observer().RMOB_Antenna,
                             &f.station().observer().RMOB_Observing_Method,
                             &f.station().observer().RMOB_Preamplifier,
                             &f.station().observer().RMOB_Receiver,
                             &f.station().observer().RMOB_Computer,
                             &f.station().observer().RMOB_email,
                             &f.station().observer().RMOB_Azimuth_Deg,
                             &f.station().observer().RMOB_Elevation_Deg})
        EXPECT_TRUE(s->isEmpty());
}

// One row ties a section and key in the file to the field that must receive it. The field is given
// as a function returning text, so numbers, switches and observer texts can share one comparison.
struct KeyCase {
    const char* section;
    const char* key;
    std::function<QString(const TForm1&)> field;
};

// Builds one file holding all the keys of the table, reads it once, and compares each field with
// the value written for its key. A new setting needs only a new row.
TEST(SettingsFile, EveryKeyReachesItsField)
{
    // Turns a numeric getter into a function giving decimal text, to match the text written in the
    // file.
    auto num = [](qint32 (Station::*m)() const) {
        return [m](const TForm1& f) { return QString::number((f.station().*m)()); };
    };
    auto str = [](const QString& (Station::*m)() const) {
        return [m](const TForm1& f) { return (f.station().*m)(); };
    };
    auto sw = [](PictureSwitch which) {
        return [which](const TForm1& f) { return StationTestPeer::pictureSwitch(f.station(), which); };
    };
    // Observer details are plain data members, so this takes a pointer to a member where the
    // helpers for the station take a pointer to a getter.
    auto obs = [](QString ObserverDetails::*m) {
        return [m](const TForm1& f) { return f.station().observer().*m; };
    };
    // Keep the rows of a section together: the loop below writes a header whenever the section
    // changes, so a split section would get two. A row's position also fixes its value: WaveDevice
    // is row 0 and gets 1000, SpectrogramFMin is row 4 and gets 1004.
    const KeyCase keys[] = {
        {"Audio", "WaveDevice", num(&Station::WD)},
        {"Charts", "SpectrogramAmplitudeSpan", num(&Station::SpectrogramAmplitudeSpan)},
        {"Charts", "SpectrogramYMin", num(&Station::AmplitudeMin)},
        {"Charts", "SpectrogramYMax", num(&Station::AmplitudeMax)},
        {"Charts", "SpectrogramFMin", num(&Station::StartFrequency)},
        {"Charts", "SpectrogramFMax", num(&Station::StopFrequency)},
        {"Detection", "Sensitivity", num(&Station::Sensitivity)},
        {"ImageSaveSettings", "SaveBurstImages", sw(PictureSwitch::BurstImages)},
        {"ImageSaveSettings", "SaveDailyRatesCharts", sw(PictureSwitch::DailyRatesCharts)},
        {"ImageSaveSettings", "SaveFmaxCharts", sw(PictureSwitch::FMaxCharts)},
        {"ImageSaveSettings", "SaveSpectrograms", sw(PictureSwitch::Spectrograms)},
        {"ImageSaveSettings", "SaveColorgrams", sw(PictureSwitch::Colorgrams)},
        {"ImageSaveSettings", "SavePingImages", sw(PictureSwitch::PingImages)},
        {"RMOB", "RMOBFormComplete", str(&Station::RMOBFormComplete)},
        {"RMOB", "SendDataToRMOB", str(&Station::SendDataToRMOB)},
        {"RMOB", "First_Name", obs(&ObserverDetails::RMOB_First_Name)},
        {"RMOB", "Name", obs(&ObserverDetails::RMOB_Name)},
        {"RMOB", "Country", obs(&ObserverDetails::RMOB_Country)},
        {"RMOB", "City", obs(&ObserverDetails::RMOB_City)},
        {"RMOB", "Longitude_Deg", obs(&ObserverDetails::RMOB_Longitude_Deg)},
        {"RMOB", "Longitude_Min", obs(&ObserverDetails::RMOB_Longitude_Min)},
        {"RMOB", "Longitude_Sec", obs(&ObserverDetails::RMOB_Longitude_Sec)},
        {"RMOB", "Longitude_East_West", obs(&ObserverDetails::RMOB_Longitude_East_West)},
        {"RMOB", "Latitude_Deg", obs(&ObserverDetails::RMOB_Latitude_Deg)},
        {"RMOB", "Latitude_Min", obs(&ObserverDetails::RMOB_Latitude_Min)},
        {"RMOB", "Latitude_Sec", obs(&ObserverDetails::RMOB_Latitude_Sec)},
        {"RMOB", "Latitude_North_South", obs(&ObserverDetails::RMOB_Latitude_North_South)},
        {"RMOB", "Longitude_GMAP", obs(&ObserverDetails::RMOB_Longitude_GMAP)},
        {"RMOB", "Latitude_GMAP", obs(&ObserverDetails::RMOB_Latitude_GMAP)},
        {"RMOB", "Frequency", obs(&ObserverDetails::RMOB_Frequency)},
        {"RMOB", "Antenna", obs(&ObserverDetails::RMOB_Antenna)},
        {"RMOB", "Observing_Method", obs(&ObserverDetails::RMOB_Observing_Method)},
        {"RMOB", "Preamplifier", obs(&ObserverDetails::RMOB_Preamplifier)},
        {"RMOB", "Receiver", obs(&ObserverDetails::RMOB_Receiver)},
        {"RMOB", "Computer", obs(&ObserverDetails::RMOB_Computer)},
        {"RMOB", "Email", obs(&ObserverDetails::RMOB_email)},
        {"RMOB", "Azimuth_Deg", obs(&ObserverDetails::RMOB_Azimuth_Deg)},
        {"RMOB", "Elevation_Deg", obs(&ObserverDetails::RMOB_Elevation_Deg)},
    };
    // Each key gets a value of its own, so a key read into the wrong field shows; the sensitivity's
    // is one the track bar can hold.
    auto valueOf = [](const KeyCase& k, int n) {
        // Sensitivity is row 6 and would otherwise get 1006, which the reader holds to 100. The
        // row still uses up its number, so SaveBurstImages after it gets 1007.
        return QByteArray(k.key) == "Sensitivity" ? QByteArray("42") : QByteArray::number(1000 + n);
    };
    QByteArray content;
    QString section;
    int n = 0;
    for (const auto& k : keys) {
        if (section != k.section) {
            section = k.section;
            content += "[" + section.toLatin1() + "]\r\n";
        }
        content += QByteArray(k.key) + "=" + valueOf(k, n++) + "\r\n";
    }
    FormFixture fx(Start());
    TForm1& f = fx.create();
    Reread(f, &content);
    // Counting starts again from 0 so that each row asks for the same value it was given when the
    // file was built.
    n = 0;
    for (const auto& k : keys)
        EXPECT_EQ(k.field(f), QString::fromLatin1(valueOf(k, n++))) << k.section << "/" << k.key;
}

// A small file, the field it should affect, and that field's value as text.
struct EdgeCase {
    const char* content;
    std::function<QString(const TForm1&)> field;
    const char* expected;
};

// Covers hexadecimal with 0x or $, text that is no number, values outside the range, and letter
// case. Section and key names match in any case, but a switch is on only for "True" exactly, not
// for "true".
TEST(SettingsFile, EdgeCasesOfTheLayout)
{
    auto fmin = [](const TForm1& f) { return QString::number(f.station().StartFrequency()); };
    auto colorgramOn = [](const TForm1& f) {
        return QString(IsOn(StationTestPeer::pictureSwitch(f.station(), PictureSwitch::Colorgrams)) ? "on"
                                                                                                    : "off");
    };
    auto sensitivity = [](const TForm1& f) { return QString::number(f.station().Sensitivity()); };
    // 0x258 is 2*256 + 5*16 + 8 = 600, which is also the default, so that row alone could not tell
    // a parsed value from a fallback. 0x2BC = 700 can, while "abc" does fall back to 600.
    const EdgeCase cases[] = {
        {"[Charts]\r\nSpectrogramFMin=0x258\r\n", fmin, "600"},
        {"[Charts]\r\nSpectrogramFMin=0x2BC\r\n", fmin, "700"},
        {"[Charts]\r\nSpectrogramFMin=abc\r\n", fmin, "600"},
        {"[Detection]\r\nSensitivity=$1E\r\n", sensitivity, "30"},
        // Held to the track bar's 0..100, as the track bar would hold it.
        {"[Detection]\r\nSensitivity=2147483647\r\n", sensitivity, "100"},
        {"[Detection]\r\nSensitivity=0x7FFFFFFF\r\n", sensitivity, "100"},
        {"[Detection]\r\nSensitivity=101\r\n", sensitivity, "100"},
        {"[Detection]\r\nSensitivity=-1\r\n", sensitivity, "0"},
        {"[Detection]\r\nSensitivity=-2147483648\r\n", sensitivity, "0"},
        {"[charts]\r\nspectrogramfmax=900\r\n",
         [](const TForm1& f) { return QString::number(f.station().StopFrequency()); }, "900"},
        {"[ImageSaveSettings]\r\nSaveColorgrams=true\r\n", colorgramOn, "off"},
        {"[ImageSaveSettings]\r\nSaveColorgrams=True\r\n", colorgramOn, "on"},
        {"[RMOB]\r\nemail=Qm9i\r\n", [](const TForm1& f) { return f.station().observer().RMOB_email; },
         "Qm9i"},
    };
    FormFixture fx(Start());
    TForm1& f = fx.create();
    // One form serves all the rows, since Reread replaces the file and resets the fields between
    // them.
    for (const auto& c : cases) {
        const QByteArray content(c.content);
        Reread(f, &content);
        EXPECT_EQ(c.field(f), c.expected) << c.content;
    }
}

TEST(SettingsFile, AHugeSensitivityStartsDetectionAtTheTrackBarsEnd)
{
    // Held where it is read, so every use of it (the track bar's position, the detector's peak
    // spacing) sees 0..100; unheld, its product with the track bar's maximum overflowed.
    FormFixture fx(Start());
    // Written before the form exists, so the value passes through the whole start-up and not just
    // through ReadIniFile.
    WriteAll(fx.root() + fx.env.settingsFileName, "[Detection]\r\nSensitivity=2147483647\r\n");
    TForm1& f = fx.create();
    EXPECT_EQ(f.station().Sensitivity(), 100);
    // The spacing shrinks as the sensitivity grows: the set-up tests expect 24 at 40 and 20 at 50,
    // so the held value of 100 gives 0.
    EXPECT_EQ(f.station().detector().InterPeaksMin(), 0.0);
}

// The band edges in Hz as stored in the file, and whether the station should take them as they
// are.
struct BandCase {
    qint32 storedMin, storedMax;
    bool usable;
};

// An unusable band is replaced as a whole, even when only one edge is wrong: -100 to 800 and 600
// to 2001 both become 600 to 800. The log tells of it in both modes; besides that, a headless run
// writes to stderr and a windowed one opens a message box.
TEST(SettingsFile, ABandThatCannotBeAnalysedIsSaidAndTheDefaultBandIsUsed)
{
    // The limits 0 and 2000 are themselves allowed, and a band 1 Hz wide will do, but the lower
    // edge must be below the upper one, so 700 to 700 is refused.
    const BandCase cases[] = {
        {600, 800, true},     {0, 2000, true},    {1999, 2000, true}, {-100, 800, false}, {-1, 10, false},
        {600, 100000, false}, {600, 2001, false}, {800, 600, false},  {700, 700, false},
    };
    for (const BandCase& c : cases) {
        for (const bool headless : {true, false}) {
            FormFixture fx(Start(), [&](Environment& e) { e.headless = headless; });
            // The sensitivity is stored as 50, the value a start on a fresh root writes, so
            // writing that default would not change the bytes compared at the end.
            const QByteArray stored =
                QStringLiteral("[Charts]\r\nSpectrogramFMin=%1\r\nSpectrogramFMax=%2\r\n"
                               "[Detection]\r\nSensitivity=50\r\n")
                    .arg(c.storedMin)
                    .arg(c.storedMax)
                    .toLatin1();
            WriteAll(fx.root() + fx.env.settingsFileName, stored);
            // The band is checked during start-up, so the capture has to surround create(). It
            // must also be ended before the next round, as googletest allows one stderr capture at
            // a time.
            testing::internal::CaptureStderr();
            TForm1& f = fx.create();
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string what = std::to_string(c.storedMin) + " to " + std::to_string(c.storedMax) +
                                     (headless ? ", headless" : ", window");
            EXPECT_EQ(f.station().StartFrequency(), c.usable ? c.storedMin : 600) << what;
            EXPECT_EQ(f.station().StopFrequency(), c.usable ? c.storedMax : 800) << what;
            // Shows that the analysis uses the band too, not just the settings fields. For a
            // refused band the bin is given as a fixed number, that of the default lower edge of
            // 600 Hz.
            EXPECT_EQ(f.station().spectrum().start_bin(),
                      c.usable ? qRound(c.storedMin / f.station().spectrum().SpectrumResol()) : 2458)
                << what;
            const bool logged = ReadAll(fx.root() + "pelorus.log").contains("cannot be analysed");
            EXPECT_EQ(logged, !c.usable) << what;
            EXPECT_EQ(err.find("cannot be analysed") != std::string::npos, !c.usable && headless)
                << what << err;
            EXPECT_EQ(bool(f.OpenMessage(StationWarning::UnusableBand)), !c.usable && !headless) << what;
            // There is a box only for a refused band in a windowed run; in the other rounds there
            // is nothing to look into.
            if (f.OpenMessage(StationWarning::UnusableBand)) {
                EXPECT_FALSE(f.OpenMessage(StationWarning::UnusableBand)->isModal()) << what;
                EXPECT_TRUE(f.OpenMessage(StationWarning::UnusableBand)->text().contains("600 to 800 Hz"))
                    << what;
            }
            // Falling back on the default band does not count as a failed start-up step.
            EXPECT_TRUE(f.station().FailedStartupStep() == 0) << what;
            // The fallback lives in memory only. Writing 600 and 800 back would destroy what the
            // observer typed.
            EXPECT_EQ(ReadAll(f.station().SettingsFileName()), stored)
                << "the observer's values stay: " << what;
        }
    }
}

TEST(SettingsFile, HandEditedFileIsReadAsTypedAndKeptByAWrite)
{
    FormFixture fx(Start());
    TForm1& f = fx.create();
    // Reread copies these bytes into the temporary root, so the write further down changes the
    // copy and not the fixture.
    const QByteArray original = ReadAll(FixtureFile("settings-hand-edited.ini"));
    Reread(f, &original);
    EXPECT_EQ(f.station().WD(), 2);
    EXPECT_EQ(f.station().StartFrequency(), 600);
    EXPECT_EQ(f.station().StopFrequency(), 900);
    EXPECT_EQ(f.station().AmplitudeMin(), 0);
    EXPECT_EQ(f.station().AmplitudeMax(), 40);
    EXPECT_EQ(f.station().SpectrogramAmplitudeSpan(), 30);
    EXPECT_EQ(f.station().Sensitivity(), 30);
    EXPECT_FALSE(IsOn(StationTestPeer::pictureSwitch(f.station(), PictureSwitch::Colorgrams)));
    EXPECT_TRUE(IsOn(StationTestPeer::pictureSwitch(f.station(), PictureSwitch::BurstImages)));
    EXPECT_EQ(f.station().observer().RMOB_City, "Den Haag");
    EXPECT_EQ(f.station().observer().RMOB_email, "XyZ==");

    ASSERT_TRUE(f.station().WriteSetting("Detection", "Sensitivity", 50));
    QByteArray expected = original;
    // Only the value changes: the indentation, the key's own lower-case spelling, the two spaces
    // after the equals sign and the bare line feed stay. The blanks after the old value go with
    // it.
    expected.replace("  sensitivity =  $1E   \n", "  sensitivity =  50\n");
    EXPECT_EQ(ReadAll(f.station().SettingsFileName()), expected);
}

// Two files with different sensitivities lie in the root, so reading 70 and not 20 proves that the
// name came from the environment.
TEST(SettingsFile, NameIsTheExecutablesInTheRootFolder)
{
    FormFixture fx(Start(), [](Environment& e) { e.settingsFileName = "station.ini"; });
    WriteAll(fx.root() + "station.ini", "[Detection]\r\nSensitivity=70\r\n");
    WriteAll(fx.root() + "pelorus.ini", "[Detection]\r\nSensitivity=20\r\n");
    TForm1& f = fx.create();
    EXPECT_EQ(f.station().SettingsFileName(), fx.root() + "station.ini");
    f.station().ReadIniFile();
    EXPECT_EQ(f.station().Sensitivity(), 70);
}

// A settings "file" that is a folder refuses every write, for root too.
void MakeWritesRefused(TForm1& f)
{
    // mkdir fails where a file of that name exists, and the start has left one there.
    QFile::remove(f.station().SettingsFileName());
    ASSERT_TRUE(QDir().mkdir(f.station().SettingsFileName()));
}

// A refused write returns false and is reported without stopping the program. The value in memory
// stays as the control set it, so the station goes on with 35 although the file does not hold it.
TEST(SettingsFile, RefusedWriteIsShownOnceWithoutBlockingAndLogged)
{
    FormFixture fx(Start(), [](Environment& e) { e.headless = false; });
    TForm1& f = fx.create();
    MakeWritesRefused(f);
    StationTestPeer::setSensitivity(f.station(), 35); // what the control has just set
    EXPECT_FALSE(f.station().WriteSetting("Detection", "Sensitivity", 35));
    EXPECT_EQ(f.station().Sensitivity(), 35);
    ASSERT_TRUE(f.OpenMessage(StationWarning::SettingsWrite));
    EXPECT_TRUE(f.OpenMessage(StationWarning::SettingsWrite)->isVisible());
    EXPECT_FALSE(f.OpenMessage(StationWarning::SettingsWrite)->isModal());
    EXPECT_TRUE(
        f.OpenMessage(StationWarning::SettingsWrite)->text().contains(f.station().SettingsFileName()));

    // A different key on purpose: the single box stands for the settings file, not for one
    // setting.
    EXPECT_FALSE(f.station().WriteSetting("Charts", "SpectrogramFMin", 650));
    int open = 0;
    // The form may own other message boxes, so only visible ones that name the settings file are
    // counted.
    for (QMessageBox* box : f.findChildren<QMessageBox*>())
        if (box->isVisible() && box->text().contains(f.station().SettingsFileName()))
            ++open;
    EXPECT_EQ(open, 1) << "a second refusal does not stack a second box";

    const QByteArray log = ReadAll(fx.root() + "pelorus.log");
    EXPECT_TRUE(log.contains("writing [Detection] Sensitivity")) << log.constData();
    EXPECT_TRUE(log.contains(f.station().SettingsFileName().toUtf8()));
}

// The fixture runs headless unless told otherwise, so the message has to go to stderr and no box
// may open.
TEST(SettingsFile, RefusedWriteWithoutWindowGoesToTheTerminal)
{
    FormFixture fx(Start());
    TForm1& f = fx.create();
    MakeWritesRefused(f);
    testing::internal::CaptureStderr();
    // Several keys of one section go in a single call, and the log entry names them together, as
    // "Name, email".
    const bool written = f.station().WriteSettings("RMOB", {{"Name", "A"}, {"email", "B"}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_NE(err.find(f.station().SettingsFileName().toStdString()), std::string::npos) << err;
    EXPECT_FALSE(f.OpenMessage(StationWarning::SettingsWrite));
    EXPECT_TRUE(ReadAll(fx.root() + "pelorus.log").contains("writing [RMOB] Name, email"));
}

} // namespace
