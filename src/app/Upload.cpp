// The hourly upload of the bulletin's files: the switch in the "RMOB" menu with its lamp, the
// account window with the password's keeping, the sending of one file, and the capture's stop
// and start around the hour's bulletin.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "bulletin/UploadAccountDialog.h"
#include "platform/CredentialStore.h"
#include "platform/Fonts.h"
#include "platform/ShapeControl.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

namespace {
// Without the scheme: the caption then ends before the lamp beside it.
const QString BulletinAddress = QStringLiteral("www.rmob.org");
const QString SecretFileName = QStringLiteral("pelorus.secret");
} // namespace

void TForm1::buildUploadControls()
{
    Shape1 = new ShapeControl(Panel1, QStringLiteral("Shape1"), QRect(985, 683, 14, 14));
    Label9 = new QLabel(QStringLiteral("Detections uploaded to ") + BulletinAddress, Panel1);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setFont(DesignFontPx(QStringLiteral("Segoe UI"), 11)); // 8 points
    Label9->move(778, 683);
    Label9->adjustSize();
    // Both sit over the status bar's top edge, beside it.
    Label9->raise();
    Shape1->raise();
    PaintUploadLamp(false);

    UploadAccount1 = RMOB1->addAction(QStringLiteral("Upload account..."));
    connect(UploadAccount1, &QAction::triggered, this, [this] { UploadAccount1Click(); });
    connect(Uploaddatahourly1, &QAction::triggered, this, [this] { Uploaddatahourly1Click(); });
    // Whoever ticks or unticks the item, the lamp shows it.
    connect(Uploaddatahourly1, &QAction::toggled, this, [this](bool on) { PaintUploadLamp(on); });
    upload.onFailure = [this](const QString& file, const QString& why) {
        LogFailure(QStringLiteral("ftp-upload ") + file, QStringLiteral("uploading ") + file, why);
    };
    upload.onNotice = [this](const QString& cause, const QString& what, const QString& why) {
        LogFailure(cause, what, why);
    };
}

void TForm1::PaintUploadLamp(bool on)
{
    Shape1->setBrushColor(on ? QColor(0, 255, 0) : QColor(255, 0, 0));
}

void TForm1::InitUploadSwitch()
{
    Uploaddatahourly1->setEnabled(IsOn(RMOBFormComplete));
    const bool on = IsOn(SendDataToRMOB);
    if (on)
        Uploaddatahourly1->setEnabled(true);
    Uploaddatahourly1->setChecked(on);
    PaintUploadLamp(on);
}

void TForm1::SwitchUploadOff()
{
    Uploaddatahourly1->setChecked(false);
    PaintUploadLamp(false);
    SendDataToRMOB = SwitchOff;
    WriteSetting(QStringLiteral("RMOB"), QStringLiteral("SendDataToRMOB"), SwitchOff);
}

void TForm1::Uploaddatahourly1Click()
{
    const bool on = Uploaddatahourly1->isChecked();
    SendDataToRMOB = on ? SwitchOn : SwitchOff;
    WriteSetting(QStringLiteral("RMOB"), QStringLiteral("SendDataToRMOB"), SendDataToRMOB);
}

CredentialStore& TForm1::credentials()
{
    if (!credentials_) {
        const QString root = rootdir.isEmpty() ? env.rootDir + QLatin1Char('/') : rootdir;
        credentials_ = std::make_unique<CredentialStore>(
            env.credentialService, QStringLiteral("FTP password"), root + SecretFileName, this);
    }
    return *credentials_;
}

void TForm1::ReadUploadPassword()
{
    credentials().read([this](const CredentialStore::ReadResult& r) {
        if (r.from != SecretPlace::None) {
            upload.setPassword(r.secret);
        } else if (!upload.Host().isEmpty()) {
            LogFailure(QStringLiteral("ftp-password"), QStringLiteral("reading the upload password"),
                       r.error);
        }
    });
}

void TForm1::UploadAccount1Click()
{
    if (!AccountDialog) {
        auto* dialog = new UploadAccountDialog(credentials(), this);
        dialog->saveAccount = [this](const QString& host, const QString& user, bool tlsRequired) {
            if (!WriteSettings(QStringLiteral("FTP"), {{QStringLiteral("Host"), host},
                                                       {QStringLiteral("User"), user},
                                                       {QStringLiteral("TLS"), TlsSettingText(tlsRequired)}}))
                return QStringLiteral("the settings file could not be written");
            upload.setAccount(host, user);
            upload.setTlsRequired(tlsRequired);
            return QString();
        };
        dialog->passwordSaved = [this](const QString& password) { upload.setPassword(password); };
        dialog->passwordNotSaved = [this](const QString& why) {
            LogFailure(QStringLiteral("ftp-password-save"), QStringLiteral("saving the upload password"),
                       why);
        };
        AccountDialog = dialog;
    }
    AccountDialog->setAccount(upload.Host(), upload.UserName(), upload.tlsRequired(), upload.hasPassword());
    // Shown, never run: detection and the hourly upload carry on while it is open.
    AccountDialog->show();
    AccountDialog->raise();
    AccountDialog->activateWindow();
}

void TForm1::SendFileViaFTP(const QString& LocalFile)
{
    upload.SendFileViaFTP(LocalFile);
}

void TForm1::StopCaptureForBulletin()
{
    // Nothing is left armed against a capture that is stopped on purpose.
    Timer5->setEnabled(false);
    if (AudioIn1)
        AudioIn1->StopAtOnce();
}

void TForm1::StartCaptureAfterBulletin()
{
    // The transfers need nothing of the capture, so it starts again as soon as both files are
    // built, whatever became of the switch: a slow or stalled server never holds detection up.
    // Only "Stop" or "Exit" leave it stopped.
    if (!DetectionWanted || !AudioIn1)
        return;
    if (!AudioIn1->DeviceOpen() && !AudioIn1->Start())
        LogFailure(QStringLiteral("capture-start"), QStringLiteral("starting the capture after the bulletin"),
                   AudioIn1->ErrorMessage);
    ArmWatchdog();
}
