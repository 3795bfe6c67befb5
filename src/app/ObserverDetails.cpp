// The observer's details on the main window: editing them in the observer form, storing what was
// saved, and letting their completeness decide whether the hourly upload may be switched on.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "bulletin/EmailScramble.h"
#include "bulletin/ObserverForm.h"

#include <QAction>

void TForm1::RMOB2Click()
{
    OpenRMOBFormular(this, [this] {
        CheckRMOBForm(RMOBFormComplete);
        if (IsOn(RMOBFormComplete))
            Uploaddatahourly1->setEnabled(true);
        // After any editing the observer switches the upload on again himself.
        SwitchUploadOff();
    });
}

void TForm1::OpenRMOBFormular(QObject* /*Sender*/, std::function<void()> whenClosed)
{
    if (Form2) {
        // Only one editing at a time; the open form stays as the observer left it.
        Form2->raise();
        Form2->activateWindow();
        return;
    }
    ReadIniFile();
    Form2 = new TForm2(this);
    ObserverDetails stored = observer;
    stored.RMOB_email = Decrypt(observer.RMOB_email);
    // The flags describe the stored values as the form shows them; the values stay as stored
    // until the form is saved.
    const ObserverDetails shown = Form2->InitializeForm(stored);
    for (const ObserverField& field : ObserverFields())
        observer.*field.ok = shown.*field.ok;

    connect(Form2, &TForm2::ObserverFormClosed, this, [this, whenClosed](bool saved) {
        TForm2* form = Form2;
        Form2 = nullptr;
        form->deleteLater();
        if (saved) {
            observer = form->Entries();
            std::vector<std::pair<QString, QString>> values;
            for (const ObserverField& field : ObserverFields()) {
                const QString& value = observer.*field.value;
                const bool email = field.value == &ObserverDetails::RMOB_email;
                values.emplace_back(QLatin1String(field.settingsKey), email ? Crypt(value) : value);
            }
            // A refused write has been shown and logged; the editing ends there, as a failure
            // to write the settings always ends it.
            if (!WriteSettings(QStringLiteral("RMOB"), values))
                return;
        }
        if (whenClosed)
            whenClosed();
    });
    // Not exec(): buffers, timers and the hourly rollover carry on while the observer types.
    Form2->open();
}

void TForm1::CheckRMOBForm(QString& result)
{
    const QString rmob = QStringLiteral("RMOB");
    if (ObserverDetailsComplete(observer)) {
        result = SwitchOn;
        WriteSetting(rmob, QStringLiteral("RMOBFormComplete"), SwitchOn);
        Uploaddatahourly1->setEnabled(true);
    } else {
        result = SwitchOff;
        Uploaddatahourly1->setEnabled(false);
        SwitchUploadOff();
        WriteSetting(rmob, QStringLiteral("RMOBFormComplete"), SwitchOff);
    }
}
