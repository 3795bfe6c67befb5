// The observer form driven as the observer drives it (typing, ticking, saving and closing), on
// its own and from the main window's "Edit User Form", with what that leaves in the settings.
#include "TestSupport.h"

#include "EchoSamples.h"
#include "Waiting.h"

#include "base/Numbers.h"
#include "bulletin/EmailScramble.h"
#include "bulletin/ObserverForm.h"
#include "platform/IniFile.h"
#include "platform/ShapeControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace {

// Holds a value for each of the 23 stored details, all of which pass the form's checks, so a test
// gets a single invalid entry by changing one field. The _OK flags are left alone because the form
// sets them. Other tests rely on these very texts, for example Smith in the report's file name and
// Namur in the settings.
ObserverDetails completeDetails()
{
    ObserverDetails d;
    d.RMOB_Name = "Smith";
    d.RMOB_First_Name = "Jo";
    d.RMOB_Country = "Belgium";
    d.RMOB_City = "Namur";
    d.RMOB_Longitude_Deg = "4";
    d.RMOB_Longitude_Min = "52";
    d.RMOB_Longitude_Sec = "7";
    d.RMOB_Longitude_East_West = "East";
    d.RMOB_Latitude_Deg = "50";
    d.RMOB_Latitude_Min = "28";
    d.RMOB_Latitude_Sec = "3";
    d.RMOB_Latitude_North_South = "North";
    d.RMOB_Longitude_GMAP = "4.8686";
    d.RMOB_Latitude_GMAP = "50.4675";
    d.RMOB_Frequency = "143.05";
    d.RMOB_Antenna = "Yagi 3 el.";
    d.RMOB_Azimuth_Deg = "180";
    d.RMOB_Elevation_Deg = "20";
    d.RMOB_Preamplifier = "none";
    d.RMOB_Receiver = "FT-817";
    d.RMOB_Computer = "Laptop";
    d.RMOB_Observing_Method = "Radio, CW";
    d.RMOB_email = "jo@example.org";
    return d;
}

TEST(ObserverForm, StoredValuesAreShownCheckedAndOverLongOnesCut)
{
    TForm2 form;
    ObserverDetails stored = completeDetails();
    stored.RMOB_Name = "Vandermeersschen-Dupont"; // 23 characters, limit 15
    // A decimal comma fails the frequency check; the 143.05 it replaces passes.
    stored.RMOB_Frequency = "143,05";
    stored.RMOB_Latitude_North_South = "south"; // not a stored choice: the design's North stays
    // The returned details are what the boxes hold after cutting and checking, so they can differ
    // from `stored`.
    const ObserverDetails shown = form.InitializeForm(stored);

    EXPECT_EQ(form.EditName->text(), QStringLiteral("Vandermeersschen-Dupont").left(15));
    // The mark judges the cut name, Vandermeerssche, so a stored value that is too long still
    // passes.
    EXPECT_TRUE(shown.RMOB_Name_OK);
    EXPECT_EQ(shown.RMOB_Name, form.EditName->text());
    EXPECT_FALSE(shown.RMOB_Frequency_OK);
    EXPECT_FALSE(form.CheckBoxFrequency->isChecked());
    EXPECT_TRUE(form.CheckBoxEast->isChecked());
    EXPECT_FALSE(form.CheckBoxWest->isChecked());
    EXPECT_TRUE(form.CheckBoxNorth->isChecked());
    EXPECT_EQ(shown.RMOB_Latitude_North_South, "North");
    EXPECT_TRUE(shown.RMOB_Latitude_North_South_OK);
    EXPECT_EQ(shown.RMOB_email, "jo@example.org");
    // The frequency in this copy is still 143,05. A true result with only its flag changed shows
    // that completeness goes by the flags and that no other mark had failed.
    ObserverDetails expectFlags = shown;
    expectFlags.RMOB_Frequency_OK = true;
    EXPECT_TRUE(ObserverDetailsComplete(expectFlags)); // every other entry passed
}

TEST(ObserverForm, TypingTickingAndSaving)
{
    QWidget owner;
    owner.resize(1008, 709);
    owner.show();
    auto* form = new TForm2(&owner);
    form->InitializeForm(ObserverDetails{});
    EXPECT_FALSE(form->CheckBoxName->isChecked());
    EXPECT_FALSE(form->CheckBoxName->isEnabled()); // the observer cannot tick a mark

    // Stays empty until the signal arrives, which tells "no signal at all" apart from "closed
    // without saving".
    std::optional<bool> closedSaved;
    QObject::connect(form, &TForm2::ObserverFormClosed, [&](bool saved) { closedSaved = saved; });
    form->open();
    // open() returns at once: the owner's event loop (and detection with it) goes on.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowModality(), Qt::WindowModal);
    EXPECT_EQ(form->windowTitle(), "RMOB User Information");
    EXPECT_EQ(form->size(), QSize(738, 436));

    // A 16th character cuts the name back to 15, the caret at the end, the mark still ticked.
    TypeInto(form->EditName, QStringLiteral("Abcdefghijklmnop"));
    EXPECT_EQ(form->EditName->text(), "Abcdefghijklmno");
    EXPECT_EQ(form->EditName->cursorPosition(), 15);
    EXPECT_TRUE(form->CheckBoxName->isChecked());
    // With the name already at 15 characters, one more is dropped and the first 15 stay as they
    // were.
    TypeInto(form->EditName, QStringLiteral("q"));
    EXPECT_EQ(form->EditName->text(), "Abcdefghijklmno");

    TypeInto(form->EditFrequency, QStringLiteral("143,05"));
    EXPECT_FALSE(form->CheckBoxFrequency->isChecked());
    // TypeInto adds to what the box already holds, as the e-mail typed in two parts below shows.
    // Without clearing, the box would not hold just 143.05.
    form->EditFrequency->clear();
    TypeInto(form->EditFrequency, QStringLiteral("143.05"));
    EXPECT_TRUE(form->CheckBoxFrequency->isChecked());
    // One degree past the largest longitude. The value stays in the box and is saved further down
    // with its flag false.
    TypeInto(form->EditLongDeg, QStringLiteral("181"));
    EXPECT_FALSE(form->CheckBoxLongDeg->isChecked());
    // The address is judged at each change, not only on saving: without a dot after the @ it
    // fails, and typing the rest ticks the mark.
    TypeInto(form->Editemail, QStringLiteral("jo@example"));
    EXPECT_FALSE(form->CheckBoxemail->isChecked());
    TypeInto(form->Editemail, QStringLiteral(".org"));
    EXPECT_TRUE(form->CheckBoxemail->isChecked());

    // Each hemisphere pair keeps exactly one box ticked, whichever is clicked.
    form->CheckBoxNorth->click();
    // North is ticked at first, so clicking it moves the tick to South instead of leaving the pair
    // without a choice.
    EXPECT_FALSE(form->CheckBoxNorth->isChecked());
    EXPECT_TRUE(form->CheckBoxSouth->isChecked());
    form->CheckBoxSouth->click();
    EXPECT_TRUE(form->CheckBoxNorth->isChecked());
    EXPECT_FALSE(form->CheckBoxSouth->isChecked());
    form->CheckBoxEast->click();
    EXPECT_TRUE(form->CheckBoxEast->isChecked());
    EXPECT_FALSE(form->CheckBoxWest->isChecked());
    form->CheckBoxSouth->click();
    // These two are the marks of the pairs, separate from the four boxes that make the choice.
    EXPECT_TRUE(form->CheckBoxNorthsouth->isChecked());
    EXPECT_TRUE(form->CheckBoxEasTWest->isChecked());

    EXPECT_EQ(form->Button_SaveExit->text(), "Save and Exit ");
    form->Button_SaveExit->click();
    // Fatal on failure, because the next line reads the optional and that is undefined while it is
    // empty.
    ASSERT_TRUE(closedSaved.has_value());
    EXPECT_TRUE(*closedSaved);
    EXPECT_FALSE(form->isVisible());
    // Saving hides the form but leaves it alive here, so its entries can still be read.
    const ObserverDetails saved = form->Entries();
    EXPECT_EQ(saved.RMOB_Name, "Abcdefghijklmno");
    EXPECT_TRUE(saved.RMOB_Name_OK);
    EXPECT_EQ(saved.RMOB_Frequency, "143.05");
    EXPECT_FALSE(saved.RMOB_Longitude_Deg_OK);
    EXPECT_EQ(saved.RMOB_email, "jo@example.org");
    EXPECT_EQ(saved.RMOB_Longitude_East_West, "East");
    EXPECT_EQ(saved.RMOB_Latitude_North_South, "South");
    EXPECT_FALSE(ObserverDetailsComplete(saved)); // saved all the same: the marks tell
}

TEST(ObserverForm, ClosingByTheTitleBarIsNotSaving)
{
    // The details are all valid, so the false expected below comes from the way the form is closed
    // and not from a failed check.
    TForm2 form;
    form.InitializeForm(completeDetails());
    std::optional<bool> closedSaved;
    QObject::connect(&form, &TForm2::ObserverFormClosed, [&](bool saved) { closedSaved = saved; });
    form.open();
    form.close();
    ASSERT_TRUE(closedSaved.has_value());
    EXPECT_FALSE(*closedSaved);
}

// Stands in for the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name, so it has to remain a slot called "open" that takes
    // one QUrl.
    void open(const QUrl& url) { opened << url; }
};

TEST(ObserverForm, HereOpensTheMapInTheBrowser)
{
    UrlCatcher catcher;
    // The handler holds for the whole process, so it is set just before the click and keeps a real
    // browser from starting.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    TForm2 form;
    EXPECT_EQ(form.Button1->text(), "here");
    form.Button1->click();
    // Removed before the assertions: a failing ASSERT leaves the test at once, and the process
    // would keep a handler pointing at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral("https://www.openstreetmap.org")));
}

// ---- From the main window ----

// The [RMOB] section of a settings file holding `d` as stored (the e-mail scrambled), with the
// upload switched on.
QByteArray storedSettings(const ObserverDetails& d, const char* formComplete)
{
    // The completeness is passed in as text and not worked out from `d`, so a test can store
    // "True" beside an invalid detail.
    QByteArray text =
        "[RMOB]\r\nRMOBFormComplete=" + QByteArray(formComplete) + "\r\nSendDataToRMOB=True\r\n";
    // The field table pairs each settings key with a pointer to its member, so the file follows
    // the table's keys and order without naming them again here.
    for (const ObserverField& field : ObserverFields()) {
        const QString value =
            field.value == &ObserverDetails::RMOB_email ? Crypt(d.*field.value) : d.*field.value;
        text += QByteArray(field.settingsKey) + "=" + value.toUtf8() + "\r\n";
    }
    return text;
}

// Reads the settings file afresh on each call, so a check proves that the value was written and
// not merely held in memory. The default "(missing)" tells an absent key from an empty value.
QString setting(TForm1& f, const char* key)
{
    return IniFile(f.station().SettingsFileName()).ReadString("RMOB", key, "(missing)");
}

// Every detail of `d` typed into its box of an empty form; the hemispheres are clicked apart.
void typeDetails(TForm2& form, const ObserverDetails& d)
{
    // The boxes must be empty beforehand, since TypeInto adds to their text. The list's type is
    // spelled out because it cannot be deduced from nested braces.
    for (const auto& [edit, text] : std::initializer_list<std::pair<QLineEdit*, QString>>{
             {form.EditName, d.RMOB_Name},
             {form.EditFirstName, d.RMOB_First_Name},
             {form.EditCountry, d.RMOB_Country},
             {form.EditCity, d.RMOB_City},
             {form.EditAntenna, d.RMOB_Antenna},
             {form.EditElevationDeg, d.RMOB_Elevation_Deg},
             {form.EditFrequency, d.RMOB_Frequency},
             {form.EditAzimuthDeg, d.RMOB_Azimuth_Deg},
             {form.EditPreamplifier, d.RMOB_Preamplifier},
             {form.EditReceiver, d.RMOB_Receiver},
             {form.EditObservingMethod, d.RMOB_Observing_Method},
             {form.EditComputer, d.RMOB_Computer},
             {form.EditLongDeg, d.RMOB_Longitude_Deg},
             {form.EditLongMin, d.RMOB_Longitude_Min},
             {form.EditLongSec, d.RMOB_Longitude_Sec},
             {form.EditLatDeg, d.RMOB_Latitude_Deg},
             {form.EditlatMin, d.RMOB_Latitude_Min},
             {form.EditLatSec, d.RMOB_Latitude_Sec},
             {form.EditLongDeci, d.RMOB_Longitude_GMAP},
             {form.EditLatDeci, d.RMOB_Latitude_GMAP},
             {form.Editemail, d.RMOB_email}})
        TypeInto(edit, text);
    // An empty form starts at West and North, so only East and South need a click. Clicking a box
    // that is already ticked would swap its pair to the wrong side.
    if (d.RMOB_Longitude_East_West == "East")
        form.CheckBoxEast->click();
    if (d.RMOB_Latitude_North_South == "South")
        form.CheckBoxSouth->click();
}

// A station started with these settings.
struct Station {
    // Builds the fixture first and then the main window from `settings`. The default start is well
    // away from a full hour; the hourly report test passes its own.
    explicit Station(const QByteArray& settings, TDateTime start = EncodeDateTime(2024, 3, 5, 7, 15))
        : fx(start), f(created(settings))
    {
    }
    bool lampRed() const { return f.Shape1->brushColor() == QColor(255, 0, 0); }
    // "Edit User Form" chosen from the menu; the form it opened.
    TForm2& edit()
    {
        // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions that
        // return void.
        EXPECT_TRUE(f.RMOB2->isEnabled());
        f.RMOB2->trigger();
        EXPECT_TRUE(f.Form2);
        // Use the reference only while this form is open: closing it empties f.Form2, and the next
        // opening needs a new call.
        return *f.Form2;
    }
    // The settings must be on disk before the window is created, as the station takes them up when
    // it starts.
    TForm1& created(const QByteArray& settings)
    {
        WriteAll(fx.root() + "pelorus.ini", settings);
        return fx.create();
    }
    // Must stay declared before `f`: members are initialised in the order of their declaration,
    // and the call that sets `f` already uses `fx`.
    FormFixture fx;
    TForm1& f;
};

TEST(EditUserForm, ClosingWithoutSavingChangesNoDetailButSwitchesTheUploadOff)
{
    ObserverDetails invalid = completeDetails();
    invalid.RMOB_Frequency = "143,05";
    for (const auto& [stored, complete] : {std::pair{completeDetails(), true}, std::pair{invalid, false}}) {
        SCOPED_TRACE(complete ? "complete details" : "one invalid detail");
        // Both cases are stored as complete, even the one with the invalid frequency, so both
        // start with the upload on. Closing has to find the bad entry itself and turn
        // RMOBFormComplete to False.
        Station s(storedSettings(stored, "True"));
        ASSERT_TRUE(s.f.Uploaddatahourly1->isChecked());
        ASSERT_FALSE(s.lampRed());
        TForm2& form = s.edit();
        // Makes the box differ from the stored Namur, so the City checks below would fail if
        // closing saved the entries.
        TypeInto(form.EditCity, QStringLiteral("ville"));
        form.close();
        EXPECT_FALSE(s.f.Form2);
        EXPECT_EQ(s.f.station().observer().RMOB_City, "Namur");
        EXPECT_EQ(s.f.station().observer().RMOB_Frequency, stored.RMOB_Frequency);
        EXPECT_EQ(setting(s.f, "City"), "Namur");
        // The address must still be scrambled exactly once, neither written plain nor scrambled
        // again.
        EXPECT_EQ(setting(s.f, "email"), Crypt("jo@example.org"));
        EXPECT_FALSE(s.f.Uploaddatahourly1->isChecked());
        EXPECT_TRUE(s.lampRed());
        EXPECT_EQ(setting(s.f, "SendDataToRMOB"), "False");
        // Closing unticks the upload in both cases, but the observer can tick it again only if the
        // stored details are complete.
        EXPECT_EQ(s.f.Uploaddatahourly1->isEnabled(), complete);
        EXPECT_EQ(setting(s.f, "RMOBFormComplete"), complete ? "True" : "False");
    }
}

TEST(EditUserForm, SavingOneInvalidEntryDisablesTheUpload)
{
    Station s(storedSettings(completeDetails(), "True"));
    TForm2& form = s.edit();
    // Without this the new digits would join the stored 50. The 91 typed next is one degree past
    // the largest latitude.
    form.EditLatDeg->clear();
    TypeInto(form.EditLatDeg, QStringLiteral("91"));
    form.Button_SaveExit->click();
    // The invalid value replaces the valid 50 in memory and in the file; only the flags and the
    // upload show that it failed.
    EXPECT_EQ(s.f.station().observer().RMOB_Latitude_Deg, "91");
    EXPECT_FALSE(s.f.station().observer().RMOB_Latitude_Deg_OK);
    EXPECT_EQ(setting(s.f, "Latitude_Deg"), "91"); // saved all the same
    EXPECT_FALSE(s.f.Uploaddatahourly1->isEnabled());
    EXPECT_FALSE(s.f.Uploaddatahourly1->isChecked());
    EXPECT_TRUE(s.lampRed());
    EXPECT_EQ(setting(s.f, "RMOBFormComplete"), "False");
    EXPECT_EQ(setting(s.f, "SendDataToRMOB"), "False");
}

TEST(EditUserForm, SavingACompleteFormEnablesTheUploadButLeavesItOff)
{
    // Nothing stored yet: the observer fills in everything.
    Station s("[RMOB]\r\nRMOBFormComplete=False\r\n");
    ASSERT_FALSE(s.f.Uploaddatahourly1->isEnabled());
    TForm2& form = s.edit();
    const ObserverDetails d = completeDetails();
    typeDetails(form, d);
    form.Button_SaveExit->click();
    EXPECT_TRUE(ObserverDetailsComplete(s.f.station().observer()));
    EXPECT_EQ(s.f.station().RMOBFormComplete(), "True");
    EXPECT_EQ(setting(s.f, "RMOBFormComplete"), "True");
    EXPECT_TRUE(s.f.Uploaddatahourly1->isEnabled());
    EXPECT_FALSE(s.f.Uploaddatahourly1->isChecked());
    EXPECT_EQ(setting(s.f, "SendDataToRMOB"), "False");
    // The 23 keys in their order, the hemispheres as words, the e-mail scrambled.
    const QString file = QString::fromUtf8(ReadAll(s.f.station().SettingsFileName()));
    // Position of the last key found. Each key must lie beyond it, and a missing key gives -1,
    // which fails the same check.
    qsizetype at = 0;
    for (const ObserverField& field : ObserverFields()) {
        // The line break before and the equals sign after make the whole key match, so a key is
        // not found inside a longer one or in a value.
        const qsizetype next = file.indexOf("\r\n" + QLatin1String(field.settingsKey) + "=");
        EXPECT_GT(next, at) << field.settingsKey;
        // Keeps the last good position when a key is missing, so the keys after it are still
        // checked for order.
        at = std::max(at, next);
    }
    EXPECT_EQ(setting(s.f, "Longitude_East_West"), "East");
    EXPECT_EQ(setting(s.f, "Latitude_North_South"), "North");
    EXPECT_FALSE(file.contains("jo@example.org"));
    EXPECT_EQ(setting(s.f, "email"), Crypt("jo@example.org"));
}

TEST(EditUserForm, TheEmailSurvivesSavingAndReopening)
{
    Station s(storedSettings(completeDetails(), "True"));
    TForm2& form = s.edit();
    EXPECT_EQ(form.Editemail->text(), "jo@example.org"); // shown plain
    form.Editemail->clear();
    TypeInto(form.Editemail, QStringLiteral("meteors@station.example"));
    form.Button_SaveExit->click();
    EXPECT_EQ(setting(s.f, "email"), Crypt("meteors@station.example"));
    // Needed beside the check above, which would also pass if Crypt returned its input unchanged.
    EXPECT_NE(setting(s.f, "email"), "meteors@station.example");
    // Opens the form again from what was saved, so the address has been scrambled and restored
    // once. The earlier `form` must not be used from here on.
    TForm2& again = s.edit();
    EXPECT_EQ(again.Editemail->text(), "meteors@station.example");
    EXPECT_TRUE(again.CheckBoxemail->isChecked());
    again.close();
}

TEST(EditUserForm, DetectionGoesOnWhileTheFormIsOpen)
{
    Station s(storedSettings(completeDetails(), "True"));
    TForm2& form = s.edit();
    EXPECT_TRUE(form.isVisible());
    // A fixed seed gives the same noise on each run.
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0, 30);
    double phase = 0;
    // The echo is in passes 7 and 8. The detector's window of four buffers holds part of it until
    // pass 11, so 14 passes leave time for the detection to end and be recorded.
    for (int pass = 1; pass <= 14; ++pass)
        ASSERT_TRUE(s.fx.deliverBuffer(Buffer700(gen, noise, phase, pass == 7 || pass == 8))) << pass;
    EXPECT_TRUE(s.f.Form2);
    EXPECT_EQ(s.f.station().BuffersProcessed(), 14);
    EXPECT_EQ(s.f.station().recorder().DetectionsRecorded(), 1);
    form.close();
}

// What the observer typed reaches the bulletin: after an hour turn with the upload switched on,
// the report's detail lines carry the entries and its last line the e-mail as stored.
TEST(EditUserForm, TypedDetailsReachTheHourlyReport)
{
    // Starts 20 seconds before the hour, so that few buffers are needed to reach the hour turn.
    Station s("[RMOB]\r\nRMOBFormComplete=False\r\n", EncodeDateTime(2024, 3, 5, 7, 59, 40));
    ObserverDetails d = completeDetails();
    // South is not the form's starting choice, so the report can show S only if the click was
    // taken over.
    d.RMOB_Latitude_North_South = "South";
    typeDetails(s.edit(), d);
    s.f.Form2->Button_SaveExit->click();
    ASSERT_TRUE(s.f.Uploaddatahourly1->isEnabled());
    // Saving a complete form leaves the upload off, so it has to be switched on before the hour
    // turns.
    s.f.Uploaddatahourly1->trigger(); // the observer switches the upload on
    ASSERT_EQ(setting(s.f, "SendDataToRMOB"), "True");

    const TDateTime hourTurn = EncodeDateTime(2024, 3, 5, 8);
    // With 1.024 seconds to a buffer, the 20 seconds take about 20 passes. The limit of 40 ends
    // the loop if the clock does not get to the hour.
    for (int i = 0; i < 40 && s.fx.clock->now() < hourTurn; ++i)
        ASSERT_TRUE(s.fx.deliverBuffer());
    // The name is made of the observer's name, the month and the year: Smith, 03 and 2024.
    const QString report = s.fx.root() + "RMOB/Smith_032024rmob.TXT";
    ASSERT_TRUE(QFile::exists(report));
    const QList<QByteArray> lines = ReadAll(report).split('\n');
    // The 50 parts are 49 lines and the empty rest after the last line break, which makes
    // lines[48] the e-mail line. Fatal on failure, as fixed indexes follow.
    ASSERT_EQ(lines.size(), 50);
    EXPECT_EQ(lines[32], "[Observer]Jo Smith\r");
    EXPECT_EQ(lines[33], "[Country]Belgium\r");
    EXPECT_EQ(lines[35], QString::fromUtf8("[Longitude]4\u00B0527 E\r").toLatin1());
    // Built in the same way: 50 degrees, then minutes 28 and seconds 3 as 283.
    EXPECT_EQ(lines[36], QString::fromUtf8("[Latitude]50\u00B0283 S\r").toLatin1());
    EXPECT_EQ(lines[39], "[Frequency]143.05\r");
    EXPECT_EQ(lines[48], "[email]" + Crypt("jo@example.org").toLatin1() + "\r");
    // Lets the upload finish its pending work before the station is destroyed at the end of the
    // test.
    ASSERT_TRUE(WaitFor([&] { return s.f.station().upload().pending() == 0; }, 10000));
}
} // namespace

#include "ObserverFormTest.moc"

// The red notice is one line of a fixed width: all of it fits, the address written as the
// bulletin writes it.
TEST(ObserverForm, TheRedNoticeIsShownWhole)
{
    TForm2 form;
    form.show();
    QPlainTextEdit* notice = form.Memo2;
    EXPECT_EQ(notice->toPlainText(),
              "Before submitting your observations on RMOB (www.rmob.org), please ensure "
              "that you complete ALL fields in this form.");
    EXPECT_EQ(notice->geometry(), QRect(24, 8, 654, 20));
    // The document keeps this margin on the left and on the right, so it counts twice in the width
    // needed.
    const qreal margin = notice->document()->documentMargin();
    const qreal needed = QFontMetricsF(notice->font()).horizontalAdvance(notice->toPlainText()) + 2 * margin;
    // Compared with the viewport and not with the 654 of the geometry, because a frame around the
    // text would take part of that width.
    EXPECT_LE(needed, notice->viewport()->width()) << "the notice is cut";
    // The two spaces before the address are part of the text looked for.
    EXPECT_TRUE(form.Memo1->toPlainText().contains("published on  www.rmob.org."));
}
