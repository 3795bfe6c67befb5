// The observer form driven as the observer drives it: typing, ticking, saving and closing.
#include "bulletin/ObserverForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Types text into a widget key by key, as the keyboard would.
void typeInto(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

ObserverFormDetails completeDetails()
{
    ObserverFormDetails d;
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
    ObserverFormDetails stored = completeDetails();
    stored.RMOB_Name = "Vandermeersschen-Dupont"; // 23 characters, limit 15
    stored.RMOB_Frequency = "143,05";
    stored.RMOB_Latitude_North_South = "south"; // not a stored choice: the design's North stays
    const ObserverFormDetails shown = form.InitializeForm(stored);

    EXPECT_EQ(form.EditName->text(), QStringLiteral("Vandermeersschen-Dupont").left(15));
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
    ObserverFormDetails expectFlags = shown;
    expectFlags.RMOB_Frequency_OK = true;
    EXPECT_TRUE(ObserverDetailsComplete(expectFlags)); // every other entry passed
}

TEST(ObserverForm, TypingTickingAndSaving)
{
    QWidget owner;
    owner.resize(1008, 709);
    owner.show();
    auto* form = new TForm2(&owner);
    form->InitializeForm(ObserverFormDetails{});
    EXPECT_FALSE(form->CheckBoxName->isChecked());
    EXPECT_FALSE(form->CheckBoxName->isEnabled()); // the observer cannot tick a mark

    std::optional<bool> closedSaved;
    QObject::connect(form, &TForm2::ObserverFormClosed, [&](bool saved) { closedSaved = saved; });
    form->open();
    // open() returns at once: the owner's event loop (and detection with it) goes on.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowModality(), Qt::WindowModal);
    EXPECT_EQ(form->windowTitle(), "RMOB User Information");
    EXPECT_EQ(form->size(), QSize(738, 436));

    // A 16th character cuts the name back to 15, the caret at the end, the mark still ticked.
    typeInto(form->EditName, QStringLiteral("Abcdefghijklmnop"));
    EXPECT_EQ(form->EditName->text(), "Abcdefghijklmno");
    EXPECT_EQ(form->EditName->cursorPosition(), 15);
    EXPECT_TRUE(form->CheckBoxName->isChecked());
    typeInto(form->EditName, QStringLiteral("q"));
    EXPECT_EQ(form->EditName->text(), "Abcdefghijklmno");

    typeInto(form->EditFrequency, QStringLiteral("143,05"));
    EXPECT_FALSE(form->CheckBoxFrequency->isChecked());
    form->EditFrequency->clear();
    typeInto(form->EditFrequency, QStringLiteral("143.05"));
    EXPECT_TRUE(form->CheckBoxFrequency->isChecked());
    typeInto(form->EditLongDeg, QStringLiteral("181"));
    EXPECT_FALSE(form->CheckBoxLongDeg->isChecked());
    typeInto(form->Editemail, QStringLiteral("jo@example"));
    EXPECT_FALSE(form->CheckBoxemail->isChecked());
    typeInto(form->Editemail, QStringLiteral(".org"));
    EXPECT_TRUE(form->CheckBoxemail->isChecked());

    // Each hemisphere pair keeps exactly one box ticked, whichever is clicked.
    form->CheckBoxNorth->click();
    EXPECT_FALSE(form->CheckBoxNorth->isChecked());
    EXPECT_TRUE(form->CheckBoxSouth->isChecked());
    form->CheckBoxSouth->click();
    EXPECT_TRUE(form->CheckBoxNorth->isChecked());
    EXPECT_FALSE(form->CheckBoxSouth->isChecked());
    form->CheckBoxEast->click();
    EXPECT_TRUE(form->CheckBoxEast->isChecked());
    EXPECT_FALSE(form->CheckBoxWest->isChecked());
    form->CheckBoxSouth->click();
    EXPECT_TRUE(form->CheckBoxNorthsouth->isChecked());
    EXPECT_TRUE(form->CheckBoxEasTWest->isChecked());

    EXPECT_EQ(form->Button_SaveExit->text(), "Save and Exit ");
    form->Button_SaveExit->click();
    ASSERT_TRUE(closedSaved.has_value());
    EXPECT_TRUE(*closedSaved);
    EXPECT_FALSE(form->isVisible());
    const ObserverFormDetails saved = form->Entries();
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
    void open(const QUrl& url) { opened << url; }
};

TEST(ObserverForm, HereOpensTheMapInTheBrowser)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    TForm2 form;
    EXPECT_EQ(form.Button1->text(), "here");
    form.Button1->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral("https://www.openstreetmap.org")));
}

} // namespace

#include "ObserverFormTest.moc"
