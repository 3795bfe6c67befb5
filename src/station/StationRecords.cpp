#include "station/StationRecords.h"

void DetectionRing::Detection(const DetectionRecord& record)
{
    records_.push_back(record);
    while (records_.size() > capacity_)
        records_.pop_front();
}

void DetectionRing::Restore(const std::vector<DetectionRecord>& records)
{
    records_.assign(records.begin(), records.end());
    while (records_.size() > capacity_)
        records_.pop_front();
}
