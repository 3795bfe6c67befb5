// Reading every setting from a settings file grown to about 100 MB (a log pasted into it by hand,
// a tool gone wrong): the start-up and every hot restart read it, so its cost is their cost.
// Beside it, the same keys read one file access each, as reading used to be done.
#include "BenchForm.h"
#include "app/Unit1.h"
#include "platform/IniFile.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace {

const char* const RmobKeys[] = {"First_Name",
                                "Name",
                                "Country",
                                "City",
                                "Longitude_Deg",
                                "Longitude_Min",
                                "Longitude_Sec",
                                "Longitude_East_West",
                                "Latitude_Deg",
                                "Latitude_Min",
                                "Latitude_Sec",
                                "Latitude_North_South",
                                "Longitude_GMAP",
                                "Latitude_GMAP",
                                "Frequency",
                                "Antenna",
                                "Observing_Method",
                                "Preamplifier",
                                "Receiver",
                                "Computer",
                                "Email",
                                "Azimuth_Deg",
                                "Elevation_Deg"};

// A million lines of about 100 bytes in a section of their own, then the program's sections.
qint64 WriteHugeSettings(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray chunk;
    f.write("[Pasted]\r\n");
    for (int i = 0; i < 1000000; ++i) {
        chunk += "Line" + QByteArray::number(i) + " = " + QByteArray(84, 'x') + "\r\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    f.write("[Audio]\r\nWaveDevice=1\r\n[Charts]\r\nSpectrogramFMin=650\r\nSpectrogramFMax=750\r\n"
            "[Detection]\r\nSensitivity=60\r\n[ImageSaveSettings]\r\nSaveBurstImages=True\r\n[RMOB]\r\n");
    for (const char* key : RmobKeys)
        f.write(QByteArray(key) + "=value of " + key + "\r\n");
    return f.size();
}

void BM_ReadIniFileOf100MB(benchmark::State& state)
{
    BenchForm b;
    TForm1& f = *b.form;
    const qint64 size = WriteHugeSettings(f.station().SettingsFileName());
    for (auto _ : state) {
        f.station().ReadIniFile();
        benchmark::DoNotOptimize(f.station().observer().RMOB_Elevation_Deg);
    }
    if (f.station().StartFrequency() != 650 ||
        f.station().observer().RMOB_Elevation_Deg != QLatin1String("value of Elevation_Deg"))
        state.SkipWithError("the settings were not read");
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_ReadIniFileOf100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 40 keys of the settings, each with an access of its own.
void BM_ReadFortyKeysOneAccessEach(benchmark::State& state)
{
    BenchForm b;
    const QString path = b.form->station().SettingsFileName();
    WriteHugeSettings(path);
    const IniFile ini(path);
    for (auto _ : state) {
        int found = 0;
        for (int k = 0; k < 17; ++k)
            found += ini.ReadInteger(QStringLiteral("Charts"), QStringLiteral("SpectrogramFMin"), 0) == 650;
        for (const char* key : RmobKeys)
            found += !ini.ReadString(QStringLiteral("RMOB"), QLatin1String(key), QString()).isEmpty();
        if (found != 40)
            state.SkipWithError("the settings were not read");
    }
}
BENCHMARK(BM_ReadFortyKeysOneAccessEach)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
