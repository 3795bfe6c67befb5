/*
 * Builds the observer's form in code and checks its entries while they are edited. The table Rows
 * joins each entry to its box, mark, change handler and detail, and building, checking, filling
 * and reading the form all go through it. A change of text leads to runCheck, which cuts or judges
 * the text and sets the mark. The two hemisphere pairs are not in the table and have their own
 * handlers. InitializeForm fills the form from stored details, Entries reads it back, and closing
 * it emits ObserverFormClosed.
 */
#include "bulletin/ObserverForm.h"

#include "bulletin/ObserverChecks.h"
#include "platform/Fonts.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>

const QString TForm2::BulletinAddress = QStringLiteral("www.rmob.org");
// Carries its scheme because OpenWebPage passes it to QUrl unchanged; the bulletin's address is
// only shown inside texts here.
const QString TForm2::CoordinateLookupAddress = QStringLiteral("https://www.openstreetmap.org");

namespace {

constexpr int EditHeight = 23;

// One entry of the form: its check, its edit box and validity mark with their places, the change
// handler its box runs, and the detail it exchanges with the caller.
struct EntryRow {
    ObserverEntry entry;
    const char* editName;
    // Points to a member of the form, not to a widget, so the constant table can exist before any
    // form does. buildEntries fills the member through it.
    QLineEdit* TForm2::*edit;
    int left, top, width;
    // Shown as the tool tip only; the limits that count are those in ObserverChecks.
    const char* hint;
    const char* markName;
    QCheckBox* TForm2::*mark;
    int markLeft, markTop;
    void (TForm2::*onChange)();
    QString ObserverDetails::*value;
    bool ObserverDetails::*ok;
};

using E = ObserverEntry;
using F = TForm2;
using D = ObserverDetails;

// Segoe UI, 9 points at the design's 96 dpi.
QFont formFont()
{
    // 9 points are 9 / 72 inch, which at 96 dots per inch makes 12 pixels.
    return DesignFontPx(QStringLiteral("Segoe UI"), 12);
}

const char* const Hint24 = "24 characters maximum";
const char* const Hint3Digits = "3 digits maximum";

// In the order the boxes are created, which is also the order the Tab key visits them.
const EntryRow Rows[] = {
    {E::Name, "EditName", &F::EditName, 140, 34, 101, "15 characters maximum", "CheckBoxName",
     &F::CheckBoxName, 304, 37, &F::EditNameChange, &D::RMOB_Name, &D::RMOB_Name_OK},
    {E::FirstName, "EditFirstName", &F::EditFirstName, 440, 34, 72, "11 characters maximum",
     "CheckBoxFirstName", &F::CheckBoxFirstName, 604, 37, &F::EditFirstNameChange, &D::RMOB_First_Name,
     &D::RMOB_First_Name_OK},
    {E::Country, "EditCountry", &F::EditCountry, 140, 63, 157, Hint24, "CheckBoxCountry", &F::CheckBoxCountry,
     304, 66, &F::EditCountryChange, &D::RMOB_Country, &D::RMOB_Country_OK},
    {E::City, "EditCity", &F::EditCity, 440, 63, 157, Hint24, "CheckBoxCity", &F::CheckBoxCity, 604, 66,
     &F::EditCityChange, &D::RMOB_City, &D::RMOB_City_OK},
    {E::Antenna, "EditAntenna", &F::EditAntenna, 140, 92, 157, Hint24, "CheckBoxAntenna", &F::CheckBoxAntenna,
     304, 95, &F::EditAntennaChange, &D::RMOB_Antenna, &D::RMOB_Antenna_OK},
    {E::Elevation, "EditElevationDeg", &F::EditElevationDeg, 529, 92, 32, "Min. 0 /  Max. 90",
     "CheckBoxElevation", &F::CheckBoxElevation, 604, 95, &F::EditElevationDegChange, &D::RMOB_Elevation_Deg,
     &D::RMOB_Elevation_Deg_OK},
    {E::Frequency, "EditFrequency", &F::EditFrequency, 140, 121, 53, "< 500", "CheckBoxFrequency",
     &F::CheckBoxFrequency, 304, 123, &F::EditFrequencyChange, &D::RMOB_Frequency, &D::RMOB_Frequency_OK},
    {E::Azimuth, "EditAzimuthDeg", &F::EditAzimuthDeg, 529, 121, 32, "Min. 0 /  Max. 360", "CheckBoxAzimuth",
     &F::CheckBoxAzimuth, 604, 123, &F::EditAzimuthDegChange, &D::RMOB_Azimuth_Deg, &D::RMOB_Azimuth_Deg_OK},
    {E::Preamplifier, "EditPreamplifier", &F::EditPreamplifier, 140, 150, 157, Hint24, "CheckBoxPreamplifier",
     &F::CheckBoxPreamplifier, 304, 153, &F::EditPreamplifierChange, &D::RMOB_Preamplifier,
     &D::RMOB_Preamplifier_OK},
    {E::Receiver, "EditReceiver", &F::EditReceiver, 140, 179, 82, "12 characters maximum", "CheckBoxReceiver",
     &F::CheckBoxReceiver, 304, 182, &F::EditReceiverChange, &D::RMOB_Receiver, &D::RMOB_Receiver_OK},
    {E::ObservingMethod, "EditObservingMethod", &F::EditObservingMethod, 140, 208, 157, Hint24,
     "CheckBoxObservingMethod", &F::CheckBoxObservingMethod, 304, 211, &F::EditObservingMethodChange,
     &D::RMOB_Observing_Method, &D::RMOB_Observing_Method_OK},
    {E::Computer, "EditComputer", &F::EditComputer, 140, 237, 157, Hint24, "CheckBoxComputer",
     &F::CheckBoxComputer, 304, 240, &F::EditComputerChange, &D::RMOB_Computer, &D::RMOB_Computer_OK},
    {E::LongDeg, "EditLongDeg", &F::EditLongDeg, 480, 192, 28, Hint3Digits, "CheckBoxLongDeg",
     &F::CheckBoxLongDeg, 486, 215, &F::EditLongDegChange, &D::RMOB_Longitude_Deg, &D::RMOB_Longitude_Deg_OK},
    {E::LongMin, "EditLongMin", &F::EditLongMin, 516, 192, 28, Hint3Digits, "CheckBoxLongMin",
     &F::CheckBoxLongMin, 522, 215, &F::EditLongMinChange, &D::RMOB_Longitude_Min, &D::RMOB_Longitude_Min_OK},
    {E::LongSec, "EditLongSec", &F::EditLongSec, 550, 192, 28, Hint3Digits, "CheckBoxLongSec",
     &F::CheckBoxLongSec, 556, 215, &F::EditLongSecChange, &D::RMOB_Longitude_Sec, &D::RMOB_Longitude_Sec_OK},
    {E::LatDeg, "EditLatDeg", &F::EditLatDeg, 480, 236, 28, Hint3Digits, "CheckBoxLatdeg", &F::CheckBoxLatdeg,
     486, 260, &F::EditLatDegChange, &D::RMOB_Latitude_Deg, &D::RMOB_Latitude_Deg_OK},
    {E::LatMin, "EditlatMin", &F::EditlatMin, 516, 236, 28, Hint3Digits, "CheckBoxLatMin", &F::CheckBoxLatMin,
     522, 260, &F::EditLatMinChange, &D::RMOB_Latitude_Min, &D::RMOB_Latitude_Min_OK},
    {E::LatSec, "EditLatSec", &F::EditLatSec, 550, 236, 28, Hint3Digits, "CheckBoxLatSec", &F::CheckBoxLatSec,
     556, 260, &F::EditLatSecChange, &D::RMOB_Latitude_Sec, &D::RMOB_Latitude_Sec_OK},
    {E::LongDeci, "EditLongDeci", &F::EditLongDeci, 480, 280, 46, "-180..+180", "CheckBoxLongDeci",
     &F::CheckBoxLongDeci, 527, 283, &F::EditLongDeciChange, &D::RMOB_Longitude_GMAP,
     &D::RMOB_Longitude_GMAP_OK},
    {E::LatDeci, "EditLatDeci", &F::EditLatDeci, 667, 280, 46, "-90..+90", "CheckBoxLatdeci",
     &F::CheckBoxLatdeci, 714, 283, &F::EditLatDeciChange, &D::RMOB_Latitude_GMAP, &D::RMOB_Latitude_GMAP_OK},
    {E::Email, "Editemail", &F::Editemail, 105, 319, 318, Hint24, "CheckBoxemail", &F::CheckBoxemail, 429,
     321, &F::EditemailChange, &D::RMOB_email, &D::RMOB_email_OK},
};

// Looks the entry up by value, so Rows may be reordered for the Tab key without touching the
// checks.
const EntryRow& rowOf(ObserverEntry entry)
{
    for (const EntryRow& row : Rows)
        if (row.entry == entry)
            return row;
    // All 21 entries have a row, so this is not reached today. An entry added without a row would
    // end here and be read from, and marked at, the Name box.
    return Rows[0];
}

struct Caption {
    const char* text;
    int left, top;
};

const Caption Captions[] = {
    {"Name:", 32, 37},
    {"First Name:", 374, 37},
    {"Country:", 32, 66},
    {"City:", 374, 66},
    {"Antenna:", 32, 95},
    {"Antenna Elevation (\u00B0):", 374, 95},
    {"Frequency (MHz):", 32, 124},
    {"Antenna Azimuth (\u00B0):", 374, 124},
    {"Preamplifier:", 32, 153},
    {"Receiver:", 32, 182},
    {"Observing Method:", 32, 211},
    {"Computer Type:", 32, 240},
    {"Longitude (DMS):", 374, 195},
    {"Latitude (DMS):", 374, 239},
    {"Long. ( \u00B0) decimal:", 374, 283},
    {"Latitude (\u00B0)decimal):", 559, 283},
    {"Your email *:", 32, 322},
};

QCheckBox* validityMark(QWidget* parent, const char* name, int left, int top)
{
    auto* mark = new QCheckBox(parent);
    mark->setObjectName(QLatin1String(name));
    mark->setGeometry(left, top, 16, 17);
    // Only the form's own checks tick it.
    mark->setEnabled(false);
    return mark;
}

QCheckBox* hemisphereBox(QFrame* panel, const char* name, const char* caption, int left)
{
    // The position is relative to the panel, not to the form. The two boxes of a panel are not
    // exclusive by themselves; the click handlers keep them so.
    auto* box = new QCheckBox(QString::fromUtf8(caption), panel);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(left, 4, 54, 17);
    return box;
}

QPlainTextEdit* memo(QWidget* parent, const char* name, const QRect& geometry, const QColor& colour,
                     const QString& text)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setGeometry(geometry);
    m->setReadOnly(true);
    // Keeps the notice out of the Tab order, which would otherwise stop at a text nobody can edit.
    m->setFocusPolicy(Qt::NoFocus);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->document()->setDocumentMargin(1);
    QPalette p = m->palette();
    p.setColor(QPalette::Text, colour);
    m->setPalette(p);
    m->setPlainText(text);
    return m;
}

} // namespace

// Builds all widgets once, with the form as their owner. Texts come first, then the entries, then
// the save button, and as Tab follows the order of creation, the button is visited last.
TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    // A close button and nothing else in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("RMOB User Information"));
    // All places are fixed pixel positions, so the form cannot be resized.
    setFixedSize(738, 436);
    // Set before any child exists: the labels take their size from their text with adjustSize,
    // which has to measure in this font.
    setFont(formFont());
    // The main window owns the form; it stays above it and keeps it from input while shown, but
    // the main window's buffers and timers carry on.
    setWindowModality(Qt::WindowModal);

    buildTexts();
    buildEntries();

    Button_SaveExit = new QPushButton(QStringLiteral("Save and Exit "), this);
    Button_SaveExit->setObjectName(QStringLiteral("Button_SaveExit"));
    Button_SaveExit->setGeometry(631, 403, 99, 25);
    // Enter in an edit box must not close the form.
    Button_SaveExit->setAutoDefault(false);
    connect(Button_SaveExit, &QPushButton::clicked, this, &TForm2::Button_SaveExitClick);

    // finished comes for every way of closing: the save button gives true, the title bar's close
    // button or Esc gives false. The signal carries no details; Entries reads them from the boxes.
    connect(this, &QDialog::finished, this,
            [this](int result) { Q_EMIT ObserverFormClosed(result == Accepted); });
    // Possible only now, because buildEntries is what creates EditName.
    EditName->setFocus();
}

void TForm2::buildTexts()
{
    for (const Caption& c : Captions) {
        // The captions hold degree signs, so they are decoded as UTF-8.
        auto* label = new QLabel(QString::fromUtf8(c.text), this);
        label->adjustSize();
        label->move(c.left, c.top);
    }
    Memo2 = memo(this, "Memo2", QRect(24, 8, 654, 20), Qt::red,
                 QStringLiteral("Before submitting your observations on RMOB (") + BulletinAddress +
                     QStringLiteral("), please ensure that you complete ALL fields in this form."));
    // The sentence has to stay on one line, as the box is only 20 pixels high. Memo1 keeps the
    // default wrapping at its width.
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1 = memo(this, "Memo1", QRect(8, 352, 569, 76), Qt::blue,
                 QStringLiteral("* Please enter a valid email address. \n"
                                "This will enable RMOB to contact you in case of issue when publishing your "
                                "data on the RMOB website. \n"
                                "To ensure the confidentiality of your email address, it will not be "
                                "published on  ") +
                     BulletinAddress +
                     QStringLiteral(".  \n"
                                    "Furthermore, your email address will be encrypted before being "
                                    "transferred or stored on the RMOB server."));

    LabelOSML =
        new QLabel(QStringLiteral("Find your location on Open Street Map Location by clicking "), this);
    LabelOSML->setObjectName(QStringLiteral("LabelOSML"));
    LabelOSML->adjustSize();
    LabelOSML->move(374, 162);
}

// Creates the boxes row by row. The order of Rows decides the Tab order, so the map button and the
// hemisphere panels are created in the middle of the loop, where Tab should reach them.
void TForm2::buildEntries()
{
    for (const EntryRow& row : Rows) {
        // Created just before the longitude's degrees, so Tab reaches the button after the
        // computer's box.
        if (row.entry == ObserverEntry::LongDeg) {
            // The map button sits on the row above the position it helps to find.
            Button1 = new QPushButton(QStringLiteral("here"), this);
            Button1->setObjectName(QStringLiteral("Button1"));
            Button1->setGeometry(697, 158, 33, 25);
            // As with the save button, Enter in an edit box must not press it.
            Button1->setAutoDefault(false);
            QFont italic = Button1->font();
            italic.setItalic(true);
            Button1->setFont(italic);
            QPalette p = Button1->palette();
            // The palette's highlight colour and the italic font set the button's text apart like
            // a link.
            p.setColor(QPalette::ButtonText, p.color(QPalette::Highlight));
            Button1->setPalette(p);
            connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(row.editName));
        edit->setGeometry(row.left, row.top, row.width, EditHeight);
        edit->setToolTip(QLatin1String(row.hint));
        // Box and mark are both stored before the handler is connected, because the check reaches
        // them through these members.
        this->*row.edit = edit;
        this->*row.mark = validityMark(this, row.markName, row.markLeft, row.markTop);
        // textChanged, not textEdited: the program's own changes are checked too.
        connect(edit, &QLineEdit::textChanged, this, row.onChange);
        // Tab goes from the seconds box to the hemisphere beside it.
        if (row.entry == ObserverEntry::LongSec || row.entry == ObserverEntry::LatSec)
            buildHemisphere(row.entry);
    }
}

// Builds the panel with the two hemisphere boxes and the mark beside it, East and West after the
// longitude's seconds, North and South after the latitude's. Any value other than LongSec builds
// the latitude's pair, so the caller passes only the two seconds entries.
void TForm2::buildHemisphere(ObserverEntry secondsEntry)
{
    auto panel = [this](const char* name, int left, int top) {
        auto* p = new QFrame(this);
        p->setObjectName(QLatin1String(name));
        p->setFrameStyle(QFrame::Panel | QFrame::Raised);
        p->setGeometry(left, top, 130, 23);
        return p;
    };
    if (secondsEntry == ObserverEntry::LongSec) {
        PanelEastWest = panel("PanelEastWest", 580, 193);
        CheckBoxEast = hemisphereBox(PanelEastWest, "CheckBoxEast", "East", 13);
        CheckBoxWest = hemisphereBox(PanelEastWest, "CheckBoxWest", "West", 67);
        // Ticked before the handlers are connected: the mark does not exist yet, and a handler
        // running now would use it. The mark therefore stays clear until ValidateEastWest is
        // called.
        CheckBoxWest->setChecked(true);
        CheckBoxEasTWest = validityMark(this, "CheckBoxEasTWest", 714, 196);
        connect(CheckBoxEast, &QCheckBox::toggled, this, &TForm2::CheckBoxEastClick);
        connect(CheckBoxWest, &QCheckBox::toggled, this, &TForm2::CheckBoxWestClick);
    } else {
        PanelNorthSouth = panel("PanelNorthSouth", 580, 236);
        CheckBoxNorth = hemisphereBox(PanelNorthSouth, "CheckBoxNorth", "North", 13);
        CheckBoxSouth = hemisphereBox(PanelNorthSouth, "CheckBoxSouth", "South", 67);
        // The same order as for West: the default first, then the mark, then the handlers.
        CheckBoxNorth->setChecked(true);
        CheckBoxNorthsouth = validityMark(this, "CheckBoxNorthsouth", 714, 240);
        connect(CheckBoxNorth, &QCheckBox::toggled, this, &TForm2::CheckBoxNorthClick);
        connect(CheckBoxSouth, &QCheckBox::toggled, this, &TForm2::CheckBoxSouthClick);
    }
}

namespace {

// Judges one entry and sets its mark. An over-long text is cut back; setting the cut text runs the
// change handler again, which judges what is left.
void runCheck(TForm2& form, ObserverEntry entry)
{
    const EntryRow& row = rowOf(entry);
    QLineEdit* edit = form.*row.edit;
    QCheckBox* mark = form.*row.mark;
    const QString text = edit->text();
    // A text within its limit, or a number of any length, comes back unchanged, and the check goes
    // straight to judging it.
    const QString cut = CutToLimit(entry, text);
    if (cut != text) {
        // Must come before setText, which runs this function again for the cut text and sets the
        // mark; clearing it afterwards would wipe out that verdict. A name of 17 characters is cut
        // to 15, the inner run finds nothing more to cut and ticks the mark, and the outer run
        // returns without judging the old text.
        mark->setChecked(false);
        edit->setText(cut);
        edit->setCursorPosition(static_cast<int>(cut.size()));
        return;
    }
    mark->setChecked(EntryValid(entry, text));
}

// Gives the other box the opposite state, so unticking East ticks West. That runs the other box's
// handler, which sets this one to the state it already has; an unchanged box sends no signal, and
// the exchange ends there.
void keepPairExclusive(QCheckBox* clicked, QCheckBox* other)
{
    other->setChecked(!clicked->isChecked());
}

} // namespace

// This and the functions down to Validateemail differ only in the entry they name; box, mark and
// rule all follow from it. They can be called at any time after the constructor, as they judge
// what the box holds at that moment.
void TForm2::ValidateName()
{
    runCheck(*this, E::Name);
}
void TForm2::ValidateFirstName()
{
    runCheck(*this, E::FirstName);
}
void TForm2::ValidateCountry()
{
    runCheck(*this, E::Country);
}
void TForm2::ValidateCity()
{
    runCheck(*this, E::City);
}
// The sign belongs to the degrees: "-180" and "180" both pass, and the hemisphere boxes are not
// compared with it.
void TForm2::ValidateLongDeg()
{
    runCheck(*this, E::LongDeg);
}
void TForm2::ValidateLongMin()
{
    runCheck(*this, E::LongMin);
}
void TForm2::ValidateLongSec()
{
    runCheck(*this, E::LongSec);
}
void TForm2::ValidateLatDeg()
{
    runCheck(*this, E::LatDeg);
}
// Minutes take at most two digits from 0 to 59, so "60" clears the mark but stays in the box, as
// numbers are not cut.
void TForm2::ValidateLatMin()
{
    runCheck(*this, E::LatMin);
}
void TForm2::ValidateLatSec()
{
    runCheck(*this, E::LatSec);
}
// The decimal position is judged on its own; nothing here compares it with the degrees, minutes
// and seconds.
void TForm2::ValidateLongDeci()
{
    runCheck(*this, E::LongDeci);
}
void TForm2::ValidateLatDeci()
{
    runCheck(*this, E::LatDeci);
}
void TForm2::ValidateFrequency()
{
    runCheck(*this, E::Frequency);
}
void TForm2::ValidateAntenna()
{
    runCheck(*this, E::Antenna);
}
void TForm2::ValidateAzimuth()
{
    runCheck(*this, E::Azimuth);
}
void TForm2::ValidateElevation()
{
    runCheck(*this, E::Elevation);
}
void TForm2::ValidatePreamplifier()
{
    runCheck(*this, E::Preamplifier);
}
void TForm2::ValidateReceiver()
{
    runCheck(*this, E::Receiver);
}
void TForm2::ValidateObservingMethod()
{
    runCheck(*this, E::ObservingMethod);
}
void TForm2::ValidateComputer()
{
    runCheck(*this, E::Computer);
}
// The address needs a "." and an "@" and at most 50 characters. While it is being typed the mark
// stays clear until both have appeared.
void TForm2::Validateemail()
{
    runCheck(*this, E::Email);
}

// Connected to toggled, so it also runs when code changes the box, as InitializeForm does. The
// pair is put right first, so that the mark judges the final state of both boxes.
void TForm2::CheckBoxEastClick()
{
    keepPairExclusive(CheckBoxEast, CheckBoxWest);
    ValidateEastWest();
}

void TForm2::CheckBoxWestClick()
{
    keepPairExclusive(CheckBoxWest, CheckBoxEast);
    ValidateEastWest();
}

// Works on the latitude's pair as CheckBoxEastClick does on the longitude's.
void TForm2::CheckBoxNorthClick()
{
    keepPairExclusive(CheckBoxNorth, CheckBoxSouth);
    ValidateNorthSouth();
}

void TForm2::CheckBoxSouthClick()
{
    keepPairExclusive(CheckBoxSouth, CheckBoxNorth);
    ValidateNorthSouth();
}

void TForm2::ValidateEastWest()
{
    // The mark is ticked when exactly one box is. The handlers keep the pair that way, so after
    // the first call it stays ticked.
    CheckBoxEasTWest->setChecked(HemispherePairValid(CheckBoxEast->isChecked(), CheckBoxWest->isChecked()));
}

void TForm2::ValidateNorthSouth()
{
    CheckBoxNorthsouth->setChecked(
        HemispherePairValid(CheckBoxNorth->isChecked(), CheckBoxSouth->isChecked()));
}

// Puts the stored details into the boxes, checks every entry and returns what the form then holds.
// The flags in `stored` are not used, and a stored text over its limit comes back cut, so the
// result can differ from what was passed in.
ObserverDetails TForm2::InitializeForm(const ObserverDetails& stored)
{
    auto fill = [&](ObserverEntry entry) {
        const EntryRow& row = rowOf(entry);
        (this->*row.edit)->setText(stored.*row.value);
        // setText signals only a real change, so an empty stored text in an empty box would go
        // unchecked without this call.
        runCheck(*this, entry);
    };
    for (E e : {E::Name, E::FirstName, E::Country, E::City, E::LongDeg, E::LongMin, E::LongSec, E::LatDeg,
                E::LatMin, E::LatSec})
        fill(e);
    // Any other stored text leaves the design-time choice, West and North.
    if (stored.RMOB_Longitude_East_West == QLatin1String("East"))
        CheckBoxEast->setChecked(true);
    else if (stored.RMOB_Longitude_East_West == QLatin1String("West"))
        CheckBoxWest->setChecked(true);
    // Ticking a box that is already ticked does nothing; ticking the other one runs its handler,
    // which clears its partner.
    if (stored.RMOB_Latitude_North_South == QLatin1String("North"))
        CheckBoxNorth->setChecked(true);
    else if (stored.RMOB_Latitude_North_South == QLatin1String("South"))
        CheckBoxSouth->setChecked(true);
    // Needed even when a tick was set above: with West and North stored, no box changes, no
    // handler runs, and both marks would stay clear.
    ValidateEastWest();
    ValidateNorthSouth();
    for (E e : {E::Antenna, E::Frequency, E::Preamplifier, E::Receiver, E::Computer, E::ObservingMethod,
                E::Email, E::Azimuth, E::Elevation, E::LongDeci, E::LatDeci})
        fill(e);
    // Read only after both lists have been filled and checked, so each flag belongs to the text
    // returned with it.
    return Entries();
}

// Collects the 21 texts of the table and the two hemispheres, 23 details in all, with the marks as
// their flags. A text that failed its check is returned as it stands, and its flag is false.
ObserverDetails TForm2::Entries() const
{
    ObserverDetails d;
    for (const EntryRow& row : Rows) {
        d.*row.value = (this->*row.edit)->text();
        d.*row.ok = (this->*row.mark)->isChecked();
    }
    // Asks for East and treats everything else as West, while the latitude asks for South and
    // falls back to North. These are the same defaults that buildHemisphere ticks.
    d.RMOB_Longitude_East_West = CheckBoxEast->isChecked() ? QStringLiteral("East") : QStringLiteral("West");
    d.RMOB_Longitude_East_West_OK = CheckBoxEasTWest->isChecked();
    d.RMOB_Latitude_North_South =
        CheckBoxSouth->isChecked() ? QStringLiteral("South") : QStringLiteral("North");
    d.RMOB_Latitude_North_South_OK = CheckBoxNorthsouth->isChecked();
    return d;
}

void TForm2::OpenWebPage(const QString& address)
{
    // Hands the page to the desktop, which opens it in the user's browser. The address needs its
    // scheme, because this QUrl constructor does not add one.
    QDesktopServices::openUrl(QUrl(address));
}

void TForm2::Button1Click()
{
    OpenWebPage(CoordinateLookupAddress);
}

void TForm2::Button_SaveExitClick()
{
    // Closes the form as accepted, which leads through finished to ObserverFormClosed(true). The
    // marks are not consulted, so a form with failed entries can be saved too; the flags from
    // Entries tell the caller which they are.
    accept();
}
