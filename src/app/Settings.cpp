// The settings file: its name, reading every setting into the window, and the writes of the
// controls that change one.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "views/SetupRules.h"

#include <algorithm>
#include <cstdio>

namespace {

// Creates the settings file object for one access and releases it when the access ends, also
// when it fails.
class SettingsAccess {
public:
    explicit SettingsAccess(TForm1& form) : form_(form)
    {
        form_.appINI = std::make_unique<IniFile>(form_.SettingsFileName());
    }
    ~SettingsAccess() { form_.appINI.reset(); }
    SettingsAccess(const SettingsAccess&) = delete;
    SettingsAccess& operator=(const SettingsAccess&) = delete;
    IniFile& ini() { return *form_.appINI; }

private:
    TForm1& form_;
};

} // namespace

QString TForm1::SettingsFileName() const
{
    return rootdir + env.settingsFileName;
}

void TForm1::ReadIniFile()
{
    SettingsAccess access(*this);
    // One reading of the file for all the keys.
    const IniFile::Snapshot ini = access.ini().Load();
    const QString audio = QStringLiteral("Audio"), charts = QStringLiteral("Charts"),
                  detection = QStringLiteral("Detection"), images = QStringLiteral("ImageSaveSettings"),
                  rmob = QStringLiteral("RMOB");
    auto sw = [&](const QString& section, const char* key) {
        return ini.ReadString(section, QLatin1String(key), SwitchOff);
    };

    WD = env.waveDevice ? static_cast<qint32>(*env.waveDevice)
                        : ini.ReadInteger(audio, QStringLiteral("WaveDevice"), 0);
    SpectrogramAmplitudeSpan = ini.ReadInteger(charts, QStringLiteral("SpectrogramAmplitudeSpan"), 20);
    AmplitudeMin = ini.ReadInteger(charts, QStringLiteral("SpectrogramYMin"), 0);
    AmplitudeMax = ini.ReadInteger(charts, QStringLiteral("SpectrogramYMax"), 40);
    StartFrequency = ini.ReadInteger(charts, QStringLiteral("SpectrogramFMin"), 600);
    StopFrequency = ini.ReadInteger(charts, QStringLiteral("SpectrogramFMax"), 800);
    // A band outside the spectrum, or turned round, would detect nothing without a word.
    const BandToAnalyse band = BandFromSettings(StartFrequency, StopFrequency);
    UnusableBandText =
        band.replaced ? QStringLiteral("The band SpectrogramFMin=%1 to SpectrogramFMax=%2 Hz in %3 cannot be "
                                       "analysed: it must lie within %4 to %5 Hz, its lower edge below its "
                                       "upper edge. Detection runs on %6 to %7 Hz; the settings file is "
                                       "left as it is.")
                            .arg(StartFrequency)
                            .arg(StopFrequency)
                            .arg(SettingsFileName())
                            .arg(LowestBandEdge)
                            .arg(HighestBandEdge)
                            .arg(band.start)
                            .arg(band.stop)
                      : QString();
    StartFrequency = band.start;
    StopFrequency = band.stop;
    // Held to the track bar's range, as the track bar would hold it.
    Sensitivity = std::clamp(ini.ReadInteger(detection, QStringLiteral("Sensitivity"), 50), 0, 100);
    SaveBurstImages = sw(images, "SaveBurstImages");
    SaveDailyRatesCharts = sw(images, "SaveDailyRatesCharts");
    SaveFMaxCharts = sw(images, "SaveFmaxCharts");
    SaveSpectrograms = sw(images, "SaveSpectrograms");
    SaveColorgrams = sw(images, "SaveColorgrams");
    SavepingImages = sw(images, "SavePingImages");
    RMOBFormComplete = sw(rmob, "RMOBFormComplete");
    SendDataToRMOB = sw(rmob, "SendDataToRMOB");
    // Keys are matched without regard to case: "email" is read from the stored "Email" too.
    for (const ObserverField& field : ObserverFields())
        observer.*field.value = ini.ReadString(rmob, QLatin1String(field.settingsKey), QString());
    WebStatus = ini.ReadString(QStringLiteral("Web"), QStringLiteral("Status"), QString());
    // The upload account; its password is kept apart (app/Upload.cpp).
    upload.setAccount(ini.ReadString(QStringLiteral("FTP"), QStringLiteral("Host"), QString()),
                      ini.ReadString(QStringLiteral("FTP"), QStringLiteral("User"), QString()));
}

void TForm1::ReportUnusableBand()
{
    if (UnusableBandText.isEmpty())
        return;
    LogFailure(QStringLiteral("band"), QStringLiteral("reading the band"), UnusableBandText);
    if (env.headless) {
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(UnusableBandText));
    } else if (UnusableBandMessage) {
        UnusableBandMessage->setText(UnusableBandText);
    } else {
        // Not modal: detection runs on the default band while the observer reads it.
        auto* box =
            new QMessageBox(QMessageBox::Warning, windowTitle(), UnusableBandText, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        UnusableBandMessage = box;
    }
}

QString TForm1::ReadSetting(const QString& Section, const QString& Key, const QString& Default)
{
    SettingsAccess access(*this);
    return access.ini().ReadString(Section, Key, Default);
}

bool TForm1::WriteSetting(const QString& Section, const QString& Key, const QString& Value)
{
    return WriteSettings(Section, {{Key, Value}});
}

bool TForm1::WriteSetting(const QString& Section, const QString& Key, qint32 Value)
{
    return WriteSettings(Section, {{Key, QString::number(Value)}});
}

bool TForm1::WriteSettings(const QString& Section, const std::vector<std::pair<QString, QString>>& Values)
{
    try {
        SettingsAccess access(*this);
        access.ini().WriteStrings(Section, Values);
        return true;
    } catch (const std::exception& ex) {
        // The control has already changed its field; detection goes on with that value, and the
        // observer learns that it will not survive a restart.
        const QString why = QString::fromLocal8Bit(ex.what());
        QStringList keys;
        for (const auto& kv : Values)
            keys << kv.first;
        LogFailure(QStringLiteral("settings-write"),
                   QStringLiteral("writing [%1] %2").arg(Section, keys.join(QStringLiteral(", "))), why);
        if (env.headless) {
            std::fprintf(stderr, "pelorus: %s\n", qPrintable(why));
        } else if (SettingsWriteMessage) {
            // One box at a time: a control that writes on every step (the track bar) would
            // otherwise pile up a box per step.
            SettingsWriteMessage->setText(why);
        } else {
            auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), why, QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
            SettingsWriteMessage = box;
        }
        return false;
    }
}
