#pragma once
// The observer information form: the observer types the details the bulletin needs, and a
// read-only mark beside every entry shows at once whether it is acceptable.
//
// The rules its callers rely on:
// - the form neither reads nor writes the settings: the caller fills it with InitializeForm,
//   shows it with open() (never exec(), so detection goes on while it is up) and, when
//   ObserverFormClosed(true) arrives, takes the entries back with Entries();
// - saving is allowed whatever the marks say; the marks tell the caller what is incomplete;
// - closing by the title bar (or Escape) reports ObserverFormClosed(false).

#include "bulletin/ObserverChecks.h"
#include "bulletin/ObserverDetails.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    static const QString BulletinAddress;         // the bulletin's web site, quoted in the memos
    static const QString CoordinateLookupAddress; // the map on which a station finds its position

    explicit TForm2(QWidget* parent = nullptr);

    // Puts the given details into the form, checking each as it goes in, and returns them as the
    // form now shows them (an over-long text cut) with the state of every mark.
    ObserverDetails InitializeForm(const ObserverDetails& stored);
    // What the form shows now: every edit box's text, every mark, and the ticked hemispheres.
    ObserverDetails Entries() const;

    // Asks the desktop to open an address in its browser; a failure is not reported.
    void OpenWebPage(const QString& address);

    void Button_SaveExitClick();
    void Button1Click();

    void EditNameChange() { ValidateName(); }
    void EditFirstNameChange() { ValidateFirstName(); }
    void EditCountryChange() { ValidateCountry(); }
    void EditCityChange() { ValidateCity(); }
    void EditLongDegChange() { ValidateLongDeg(); }
    void EditLongMinChange() { ValidateLongMin(); }
    void EditLongSecChange() { ValidateLongSec(); }
    void EditLatDegChange() { ValidateLatDeg(); }
    void EditLatMinChange() { ValidateLatMin(); }
    void EditLatSecChange() { ValidateLatSec(); }
    void EditLongDeciChange() { ValidateLongDeci(); }
    void EditLatDeciChange() { ValidateLatDeci(); }
    void EditFrequencyChange() { ValidateFrequency(); }
    void EditAntennaChange() { ValidateAntenna(); }
    void EditAzimuthDegChange() { ValidateAzimuth(); }
    void EditElevationDegChange() { ValidateElevation(); }
    void EditPreamplifierChange() { ValidatePreamplifier(); }
    void EditReceiverChange() { ValidateReceiver(); }
    void EditObservingMethodChange() { ValidateObservingMethod(); }
    void EditComputerChange() { ValidateComputer(); }
    void EditemailChange() { Validateemail(); }

    void ValidateName();
    void ValidateFirstName();
    void ValidateCountry();
    void ValidateCity();
    void ValidateLongDeg();
    void ValidateLongMin();
    void ValidateLongSec();
    void ValidateLatDeg();
    void ValidateLatMin();
    void ValidateLatSec();
    void ValidateLongDeci();
    void ValidateLatDeci();
    void ValidateFrequency();
    void ValidateAntenna();
    void ValidateAzimuth();
    void ValidateElevation();
    void ValidatePreamplifier();
    void ValidateReceiver();
    void ValidateObservingMethod();
    void ValidateComputer();
    void Validateemail();

    // Each hemisphere pair always has exactly one box ticked.
    void CheckBoxEastClick();
    void CheckBoxWestClick();
    void CheckBoxNorthClick();
    void CheckBoxSouthClick();
    void ValidateEastWest();
    void ValidateNorthSouth();

    QLineEdit *EditName = nullptr, *EditFirstName = nullptr, *EditCountry = nullptr, *EditCity = nullptr;
    QLineEdit *EditAntenna = nullptr, *EditElevationDeg = nullptr, *EditFrequency = nullptr,
              *EditAzimuthDeg = nullptr;
    QLineEdit *EditPreamplifier = nullptr, *EditReceiver = nullptr, *EditObservingMethod = nullptr,
              *EditComputer = nullptr;
    QLineEdit *EditLongDeg = nullptr, *EditLongMin = nullptr, *EditLongSec = nullptr;
    QLineEdit *EditLatDeg = nullptr, *EditlatMin = nullptr, *EditLatSec = nullptr;
    QLineEdit *EditLongDeci = nullptr, *EditLatDeci = nullptr, *Editemail = nullptr;

    QCheckBox *CheckBoxName = nullptr, *CheckBoxFirstName = nullptr, *CheckBoxCountry = nullptr,
              *CheckBoxCity = nullptr;
    QCheckBox *CheckBoxAntenna = nullptr, *CheckBoxElevation = nullptr, *CheckBoxFrequency = nullptr,
              *CheckBoxAzimuth = nullptr;
    QCheckBox *CheckBoxPreamplifier = nullptr, *CheckBoxReceiver = nullptr,
              *CheckBoxObservingMethod = nullptr, *CheckBoxComputer = nullptr;
    QCheckBox *CheckBoxLongDeg = nullptr, *CheckBoxLongMin = nullptr, *CheckBoxLongSec = nullptr;
    QCheckBox *CheckBoxLatdeg = nullptr, *CheckBoxLatMin = nullptr, *CheckBoxLatSec = nullptr;
    QCheckBox *CheckBoxLongDeci = nullptr, *CheckBoxLatdeci = nullptr, *CheckBoxemail = nullptr;
    QCheckBox *CheckBoxEasTWest = nullptr, *CheckBoxNorthsouth = nullptr;

    QFrame *PanelEastWest = nullptr, *PanelNorthSouth = nullptr;
    QCheckBox *CheckBoxEast = nullptr, *CheckBoxWest = nullptr;
    QCheckBox *CheckBoxNorth = nullptr, *CheckBoxSouth = nullptr;

    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    QLabel* LabelOSML = nullptr;
    QPushButton* Button1 = nullptr; // "here"
    QPushButton* Button_SaveExit = nullptr;

Q_SIGNALS:
    // The form has closed: saved by "Save and Exit ", or not.
    void ObserverFormClosed(bool saved);

private:
    void buildEntries();
    void buildHemisphere(ObserverEntry secondsEntry);
    void buildTexts();
};
