// The hourly upload on the window: the switch in the "RMOB" menu with its lamp, and the account
// window. The station keeps the switch, the account and the password, and sends the files.
#include "app/Unit1.h"
#include "app/UploadLamp.h"
#include "base/Numbers.h"
#include "bulletin/UploadAccountDialog.h"
#include "platform/Fonts.h"
#include "platform/ShapeControl.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>

void TForm1::buildUploadControls()
{
    Shape1 = new ShapeControl(Panel1, QStringLiteral("Shape1"), QRect(985, 683, 14, 14));
    Label9 = new QLabel(Panel1);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setFont(DesignFontPx(QStringLiteral("Segoe UI"), 11)); // 8 points
    Label9->move(778, 683);
    // A caption that has grown to the left covers the status bar's text instead of mixing with it.
    Label9->setAutoFillBackground(true);
    // Both sit over the status bar's top edge, beside it.
    Label9->raise();
    Shape1->raise();
    uploadLamp_ = std::make_unique<UploadLamp>(Shape1, Label9);
    // The lamp hears of every transfer that comes back, and says when they fail.
    station_->Subscribe(uploadLamp_.get());

    UploadAccount1 = RMOB1->addAction(QStringLiteral("Upload &account..."));
    connect(UploadAccount1, &QAction::triggered, this, [this] { UploadAccount1Click(); });
    connect(Uploaddatahourly1, &QAction::triggered, this, [this] { Uploaddatahourly1Click(); });
    // Whoever ticks or unticks the item, the lamp shows it.
    connect(Uploaddatahourly1, &QAction::toggled, this, [this](bool on) { PaintUploadLamp(on); });
}

void TForm1::PaintUploadLamp(bool on)
{
    uploadLamp_->ShowSwitch(on);
}

void TForm1::ShowUploadSwitch()
{
    Uploaddatahourly1->setEnabled(station_->UploadSwitchEnabled());
    Uploaddatahourly1->setChecked(station_->RMOBUploadOn());
    PaintUploadLamp(station_->RMOBUploadOn());
}

void TForm1::Uploaddatahourly1Click()
{
    // Qt has ticked or unticked the item when this runs; the setting follows at once.
    station_->Uploaddatahourly1Click(Uploaddatahourly1->isChecked());
}

void TForm1::UploadAccount1Click()
{
    if (!accountDialog_) {
        auto* dialog = new UploadAccountDialog(station_->credentials(), this);
        dialog->saveAccount = [this](const QString& host, const QString& user, bool tlsRequired) {
            return station_->StoreUploadAccount(host, user, tlsRequired);
        };
        dialog->passwordSaved = [this](const QString& password) { station_->SetUploadPassword(password); };
        dialog->passwordNotSaved = [this](const QString& why) {
            station_->LogFailure(QStringLiteral("ftp-password-save"),
                                 QStringLiteral("saving the upload password"), why);
        };
        accountDialog_ = dialog;
    }
    const FtpUpload& upload = station_->upload();
    accountDialog_->setAccount(upload.Host(), upload.UserName(), upload.tlsRequired(), upload.hasPassword());
    // Shown, never run: detection and the hourly upload carry on while it is open.
    accountDialog_->show();
    accountDialog_->raise();
    accountDialog_->activateWindow();
}
