// Editing the observer's details: the observer form, opened without blocking detection; the
// station stores what was saved and lets their completeness decide whether the hourly upload
// may be switched on.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "bulletin/EmailScramble.h"
#include "bulletin/ObserverForm.h"

#include <QAction>

void TForm1::RMOB2Click()
{
    // Whatever the result of the check, the hourly upload is off afterwards until the observer
    // switches it on again.
    OpenRMOBFormular(this, [this] { station_->ObserverDetailsEdited(); });
}

void TForm1::OpenRMOBFormular(QObject* /*Sender*/, std::function<void()> whenClosed)
{
    if (Form2) {
        // Only one editing at a time; the open form stays as the observer left it.
        Form2->raise();
        Form2->activateWindow();
        return;
    }
    station_->ReadIniFile();
    Form2 = new TForm2(this);
    ObserverDetails stored = station_->observer();
    stored.RMOB_email = Decrypt(stored.RMOB_email);
    station_->ShowObserverFlags(Form2->InitializeForm(stored));

    connect(Form2, &TForm2::ObserverFormClosed, this, [this, whenClosed](bool saved) {
        TForm2* form = Form2;
        Form2 = nullptr;
        form->deleteLater();
        // A refused write has been shown and logged; the editing ends there, as a failure to
        // write the settings always ends it.
        if (saved && !station_->StoreObserverDetails(form->Entries()))
            return;
        if (whenClosed)
            whenClosed();
    });
    // Not exec(): buffers, timers and the hourly rollover carry on while the observer types.
    Form2->open();
}
