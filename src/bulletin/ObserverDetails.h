#pragma once
// The observer's and the station's details: the 23 texts of section "RMOB" of the settings file,
// each with the flag that says whether it passed the observer form's check. The window keeps one
// as its settings (the e-mail scrambled, as stored) and the observer form exchanges one (the
// e-mail plain). The flags are never stored; they describe the texts as the form last checked
// them, and all start false.
//
// The rule its callers rely on: ObserverFields() lists the 23 details in the one order in which
// they are exchanged with the form and written to the settings, with their settings keys.

#include <QString>
#include <array>

struct ObserverDetails {
    QString RMOB_Name, RMOB_First_Name, RMOB_Country, RMOB_City;
    QString RMOB_Longitude_Deg, RMOB_Longitude_Min, RMOB_Longitude_Sec;
    QString RMOB_Longitude_East_West; // "East" or "West"
    QString RMOB_Latitude_Deg, RMOB_Latitude_Min, RMOB_Latitude_Sec;
    QString RMOB_Latitude_North_South;               // "North" or "South"
    QString RMOB_Longitude_GMAP, RMOB_Latitude_GMAP; // decimal degrees
    QString RMOB_Frequency, RMOB_Antenna, RMOB_Azimuth_Deg, RMOB_Elevation_Deg;
    QString RMOB_Preamplifier, RMOB_Receiver, RMOB_Computer, RMOB_Observing_Method;
    QString RMOB_email;

    bool RMOB_Name_OK = false, RMOB_First_Name_OK = false, RMOB_Country_OK = false, RMOB_City_OK = false;
    bool RMOB_Longitude_Deg_OK = false, RMOB_Longitude_Min_OK = false, RMOB_Longitude_Sec_OK = false;
    bool RMOB_Longitude_East_West_OK = false;
    bool RMOB_Latitude_Deg_OK = false, RMOB_Latitude_Min_OK = false, RMOB_Latitude_Sec_OK = false;
    bool RMOB_Latitude_North_South_OK = false;
    bool RMOB_Longitude_GMAP_OK = false, RMOB_Latitude_GMAP_OK = false;
    bool RMOB_Frequency_OK = false, RMOB_Antenna_OK = false, RMOB_Azimuth_Deg_OK = false,
         RMOB_Elevation_Deg_OK = false;
    bool RMOB_Preamplifier_OK = false, RMOB_Receiver_OK = false, RMOB_Computer_OK = false,
         RMOB_Observing_Method_OK = false;
    bool RMOB_email_OK = false;
};

// One detail: its settings key in section "RMOB" and where its text and its flag live.
struct ObserverField {
    const char* settingsKey;
    QString ObserverDetails::*value;
    bool ObserverDetails::*ok;
};

inline constexpr int ObserverFieldCount = 23;

// The 23 details in exchange and writing order; the e-mail is written under "email".
const std::array<ObserverField, ObserverFieldCount>& ObserverFields();

// True when every one of the 23 flags is set: only then may the details go to the bulletin.
bool ObserverDetailsComplete(const ObserverDetails& details);
