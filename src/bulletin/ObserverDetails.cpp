/*
 * Ties each of the observer's details to its settings key, its text and its check flag through
 * pointers to members. Code that handles all details can then walk one table instead of naming
 * them, as ObserverDetailsComplete does.
 */
#include "bulletin/ObserverDetails.h"

#include <algorithm>

const std::array<ObserverField, ObserverFieldCount>& ObserverFields()
{
    using D = ObserverDetails;
    // Built at the first call and shared by all later ones. The order of the rows is the exchange
    // and writing order, so moving a row changes both. A row too many does not compile, but a
    // missing one does: it would leave an entry of null pointers at the end.
    static const std::array<ObserverField, ObserverFieldCount> fields{{
        {"Name", &D::RMOB_Name, &D::RMOB_Name_OK},
        {"First_Name", &D::RMOB_First_Name, &D::RMOB_First_Name_OK},
        {"Country", &D::RMOB_Country, &D::RMOB_Country_OK},
        {"City", &D::RMOB_City, &D::RMOB_City_OK},
        {"Longitude_Deg", &D::RMOB_Longitude_Deg, &D::RMOB_Longitude_Deg_OK},
        {"Longitude_Min", &D::RMOB_Longitude_Min, &D::RMOB_Longitude_Min_OK},
        {"Longitude_Sec", &D::RMOB_Longitude_Sec, &D::RMOB_Longitude_Sec_OK},
        {"Longitude_East_West", &D::RMOB_Longitude_East_West, &D::RMOB_Longitude_East_West_OK},
        {"Latitude_Deg", &D::RMOB_Latitude_Deg, &D::RMOB_Latitude_Deg_OK},
        {"Latitude_Min", &D::RMOB_Latitude_Min, &D::RMOB_Latitude_Min_OK},
        {"Latitude_Sec", &D::RMOB_Latitude_Sec, &D::RMOB_Latitude_Sec_OK},
        {"Latitude_North_South", &D::RMOB_Latitude_North_South, &D::RMOB_Latitude_North_South_OK},
        {"Longitude_GMAP", &D::RMOB_Longitude_GMAP, &D::RMOB_Longitude_GMAP_OK},
        {"Latitude_GMAP", &D::RMOB_Latitude_GMAP, &D::RMOB_Latitude_GMAP_OK},
        {"Frequency", &D::RMOB_Frequency, &D::RMOB_Frequency_OK},
        {"Antenna", &D::RMOB_Antenna, &D::RMOB_Antenna_OK},
        {"Azimuth_Deg", &D::RMOB_Azimuth_Deg, &D::RMOB_Azimuth_Deg_OK},
        {"Elevation_Deg", &D::RMOB_Elevation_Deg, &D::RMOB_Elevation_Deg_OK},
        {"Preamplifier", &D::RMOB_Preamplifier, &D::RMOB_Preamplifier_OK},
        {"Receiver", &D::RMOB_Receiver, &D::RMOB_Receiver_OK},
        {"Computer", &D::RMOB_Computer, &D::RMOB_Computer_OK},
        {"Observing_Method", &D::RMOB_Observing_Method, &D::RMOB_Observing_Method_OK},
        {"email", &D::RMOB_email, &D::RMOB_email_OK},
    }};
    return fields;
}

bool ObserverDetailsComplete(const ObserverDetails& details)
{
    const auto& fields = ObserverFields();
    // Only the flags are consulted, not the texts, so a detail changed without a new check keeps
    // its old verdict.
    return std::all_of(fields.begin(), fields.end(), [&](const ObserverField& f) { return details.*f.ok; });
}
