// The settings file: its name, reading every setting into the station, and the writes of the
// controls that change one.
#include "base/Numbers.h"
#include "station/Station.h"
#include "views/SetupRules.h"

#include <algorithm>
#include <cstdio>

QString Station::SettingsFileName() const
{
    return rootdir_ + env_.settingsFileName;
}

void Station::ReadIniFile()
{
    // One reading of the file for all the keys; the file object lives for this access only.
    const IniFile::Snapshot ini = IniFile(SettingsFileName()).Load();
    const QString audio = QStringLiteral("Audio"), charts = QStringLiteral("Charts"),
                  detection = QStringLiteral("Detection"), images = QStringLiteral("ImageSaveSettings"),
                  rmob = QStringLiteral("RMOB");
    // A switch missing from the file reads as SwitchOff. The text is kept as read; PictureSwitchOn
    // passes it through IsOn when asked.
    auto sw = [&](const QString& section, const char* key) {
        return ini.ReadString(section, QLatin1String(key), SwitchOff);
    };

    // A device given by the environment wins, and the file's WaveDevice is then not read at all;
    // without either the number is 0.
    WD_ = env_.waveDevice ? static_cast<qint32>(*env_.waveDevice)
                          : ini.ReadInteger(audio, QStringLiteral("WaveDevice"), 0);
    SpectrogramAmplitudeSpan_ = ini.ReadInteger(charts, QStringLiteral("SpectrogramAmplitudeSpan"), 20);
    AmplitudeMin_ = ini.ReadInteger(charts, QStringLiteral("SpectrogramYMin"), 0);
    AmplitudeMax_ = ini.ReadInteger(charts, QStringLiteral("SpectrogramYMax"), 40);
    StartFrequency_ = ini.ReadInteger(charts, QStringLiteral("SpectrogramFMin"), 600);
    StopFrequency_ = ini.ReadInteger(charts, QStringLiteral("SpectrogramFMax"), 800);
    // A band outside the spectrum, or turned round, would detect nothing without a word.
    const BandToAnalyse band = BandFromSettings(StartFrequency_, StopFrequency_);
    // Must be built before the two fields are overwritten below, since it quotes the edges as the
    // file gives them. It is empty for a usable band, which tells ReportUnusableBand that there is
    // nothing to say.
    UnusableBandText_ =
        band.replaced ? QStringLiteral("The band SpectrogramFMin=%1 to SpectrogramFMax=%2 Hz in %3 cannot be "
                                       "analysed: it must lie within %4 to %5 Hz, its lower edge below its "
                                       "upper edge. Detection runs on %6 to %7 Hz; the settings file is "
                                       "left as it is.")
                            .arg(StartFrequency_)
                            .arg(StopFrequency_)
                            .arg(SettingsFileName())
                            .arg(LowestBandEdge)
                            .arg(HighestBandEdge)
                            .arg(band.start)
                            .arg(band.stop)
                      : QString();
    // From here on the fields hold the band that is analysed. Nothing is written back here, so an
    // unusable band left in the file is replaced again at the next reading.
    StartFrequency_ = band.start;
    StopFrequency_ = band.stop;
    classThresholds_ = ClassThresholdsFrom(
        [&](const QString& key) { return ini.ReadString(QStringLiteral("Classes"), key, QString()); });
    // Held to the track bar's range, as the track bar would hold it.
    Sensitivity_ = std::clamp(ini.ReadInteger(detection, QStringLiteral("Sensitivity"), 50), 0, 100);
    SaveBurstImages_ = sw(images, "SaveBurstImages");
    SaveDailyRatesCharts_ = sw(images, "SaveDailyRatesCharts");
    SaveFMaxCharts_ = sw(images, "SaveFmaxCharts");
    SaveSpectrograms_ = sw(images, "SaveSpectrograms");
    SaveColorgrams_ = sw(images, "SaveColorgrams");
    SavepingImages_ = sw(images, "SavePingImages");
    RMOBFormComplete_ = sw(rmob, "RMOBFormComplete");
    SendDataToRMOB_ = sw(rmob, "SendDataToRMOB");
    // Keys are matched without regard to case: "email" is read from the stored "Email" too.
    for (const ObserverField& field : ObserverFields())
        observer_.*field.value = ini.ReadString(rmob, QLatin1String(field.settingsKey), QString());
    WebStatus_ = ini.ReadString(QStringLiteral("Web"), QStringLiteral("Status"), QString());
    // The upload account; its password is kept apart.
    upload_.setAccount(ini.ReadString(QStringLiteral("FTP"), QStringLiteral("Host"), QString()),
                       ini.ReadString(QStringLiteral("FTP"), QStringLiteral("User"), QString()));
    upload_.setTlsRequired(
        TlsRequiredSetting(ini.ReadString(QStringLiteral("FTP"), QStringLiteral("TLS"), QString())));
}

// Tells the log, the view and, in a headless run, stderr of a band that ReadIniFile had to
// replace. ReadIniFile sets the text, so it has to run first.
void Station::ReportUnusableBand()
{
    if (UnusableBandText_.isEmpty())
        return;
    LogFailure(QStringLiteral("band"), QStringLiteral("reading the band"), UnusableBandText_);
    if (env_.headless)
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(UnusableBandText_));
    views_.Warn(StationWarning::UnusableBand, UnusableBandText_);
}

// Loads from the file at each call, so it sees what WriteSettings has stored since ReadIniFile
// ran.
QString Station::ReadSetting(const QString& Section, const QString& Key, const QString& Default)
{
    return IniFile(SettingsFileName()).ReadString(Section, Key, Default);
}

bool Station::WriteSetting(const QString& Section, const QString& Key, const QString& Value)
{
    return WriteSettings(Section, {{Key, Value}});
}

bool Station::WriteSetting(const QString& Section, const QString& Key, qint32 Value)
{
    return WriteSettings(Section, {{Key, QString::number(Value)}});
}

// Hands all pairs of one section to a single WriteStrings call. A std::exception from it is
// logged, shown and turned into false, so the controls that call this need no handler of their
// own.
bool Station::WriteSettings(const QString& Section, const std::vector<std::pair<QString, QString>>& Values)
{
    try {
        IniFile(SettingsFileName()).WriteStrings(Section, Values);
        return true;
    } catch (const std::exception& ex) {
        // The control has already changed its value; detection goes on with it, and the
        // observer learns that it will not survive a restart.
        const QString why = QString::fromLocal8Bit(ex.what());
        QStringList keys;
        for (const auto& kv : Values)
            keys << kv.first;
        LogFailure(QStringLiteral("settings-write"),
                   QStringLiteral("writing [%1] %2").arg(Section, keys.join(QStringLiteral(", "))), why);
        if (env_.headless)
            std::fprintf(stderr, "pelorus: %s\n", qPrintable(why));
        views_.Warn(StationWarning::SettingsWrite, why);
        return false;
    }
}

// The one mapping from a switch to its field, returned by reference so that PictureSwitchOn can
// read through it and SetPictureSwitch write. PingImages leaves by break and takes the last
// return.
QString& Station::SwitchField(PictureSwitch which)
{
    switch (which) {
    case PictureSwitch::Spectrograms:
        return SaveSpectrograms_;
    case PictureSwitch::Colorgrams:
        return SaveColorgrams_;
    case PictureSwitch::DailyRatesCharts:
        return SaveDailyRatesCharts_;
    case PictureSwitch::BurstImages:
        return SaveBurstImages_;
    case PictureSwitch::FMaxCharts:
        return SaveFMaxCharts_;
    case PictureSwitch::PingImages:
        break;
    }
    return SavepingImages_;
}

// The cast lets a const method use the mapping above; the field is only handed to IsOn and must
// not be changed through it.
bool Station::PictureSwitchOn(PictureSwitch which) const
{
    return IsOn(const_cast<Station*>(this)->SwitchField(which));
}

void Station::SetPictureSwitch(PictureSwitch which, bool on)
{
    // These keys have to match the ones ReadIniFile reads, or a changed switch would be lost at
    // the next start. A new PictureSwitch without a line here would be stored as SavePingImages.
    const char* key = which == PictureSwitch::Spectrograms       ? "SaveSpectrograms"
                      : which == PictureSwitch::Colorgrams       ? "SaveColorgrams"
                      : which == PictureSwitch::DailyRatesCharts ? "SaveDailyRatesCharts"
                      : which == PictureSwitch::BurstImages      ? "SaveBurstImages"
                      : which == PictureSwitch::FMaxCharts       ? "SaveFmaxCharts"
                                                                 : "SavePingImages";
    switchShown_[static_cast<size_t>(which)] = on;
    SwitchField(which) = on ? QStringLiteral("True") : QStringLiteral("False");
    WriteSetting(QStringLiteral("ImageSaveSettings"), QLatin1String(key), SwitchField(which));
}

// Works from sliderPosition_, not from Sensitivity_, and ReadIniFile sets only the latter. The
// leading :: picks the free function; without it the name would find this method, which takes no
// argument.
qint32 Station::SensitivitySpan() const
{
    return ::SensitivitySpan(sliderPosition_);
}

void Station::TrackBar1Change(int position)
{
    // A repeated position stops here, with no new peak spacing and no write to the file.
    if (position == sliderPosition_)
        return;
    // Has to be set before SetPeakSpacing, because SensitivitySpan() reads it; otherwise the
    // detector would get the spacing of the previous position.
    sliderPosition_ = position;
    Sensitivity_ = position;
    detector_.SetPeakSpacing(SensitivitySpan());
    WriteSetting(QStringLiteral("Detection"), QStringLiteral("Sensitivity"), Sensitivity_);
}

// Derives the colour limits from the detector's average power at this moment, so the same span can
// give other limits later. Span and limits go into one write, as they belong together.
void Station::ApplyColourSpan(qint32 span)
{
    const ColourRange range = ColourRangeAt(detector_.AveragePower(), span);
    AmplitudeMin_ = range.min;
    AmplitudeMax_ = range.max;
    spanShown_ = span;
    WriteSettings(QStringLiteral("Charts"),
                  {{QStringLiteral("SpectrogramAmplitudeSpan"), QString::number(span)},
                   {QStringLiteral("SpectrogramYMin"), QString::number(AmplitudeMin_)},
                   {QStringLiteral("SpectrogramYMax"), QString::number(AmplitudeMax_)}});
}

void Station::Timer3Timer()
{
    SpectrogramAmplitudeSpan_ = RestoredSpan(SpectrogramAmplitudeSpan_);
    // Taken before ApplyColourSpan, which sets spanShown_ to the span and would make this true
    // every time.
    const bool shown = spanShown_ == SpectrogramAmplitudeSpan_;
    ApplyColourSpan(SpectrogramAmplitudeSpan_);
    // Checking a button that was not checked clicks it once more, with the same result.
    if (!shown) {
        views_.Step(WindowStep::ColourSpan);
        ApplyColourSpan(SpectrogramAmplitudeSpan_);
    }
    Timer3_->setEnabled(false);
}

// Returns the value to show, whether or not it was saved. Field and file are changed only when
// d.save is set; otherwise StartFrequency_ stays. The typed value is judged against the upper edge
// shown and the lower edge in force.
qint32 Station::SaveLowerEdge(qint32 typed, qint32 upperShown)
{
    const EdgeDecision d = DecideLowerEdge(typed, upperShown, StartFrequency_);
    if (d.save) {
        StartFrequency_ = d.shown;
        WriteSetting(QStringLiteral("Charts"), QStringLiteral("SpectrogramFMin"), StartFrequency_);
    }
    return d.shown;
}

// Works like SaveLowerEdge, with one more limit, `highest`, that the caller supplies.
qint32 Station::SaveUpperEdge(qint32 typed, qint32 lowerShown, qint32 highest)
{
    const EdgeDecision d = DecideUpperEdge(typed, lowerShown, StopFrequency_, highest);
    if (d.save) {
        StopFrequency_ = d.shown;
        WriteSetting(QStringLiteral("Charts"), QStringLiteral("SpectrogramFMax"), StopFrequency_);
    }
    return d.shown;
}
