/*
 * Keeps a bounded list of the latest detections, later completed in place with their final class,
 * and a separate tally by class.
 */
#include "station/StationRecords.h"

void DetectionRing::Detection(const DetectionRecord& record)
{
    records_.push_back(record);
    while (records_.size() > capacity_)
        records_.pop_front();
}

void DetectionRing::Classified(const DetectionRecord& record)
{
    // Counted before the search, so a detection already dropped from the list still counts.
    ++classCounts_[static_cast<std::size_t>(record.echoClass)];
    // The latest first: the detection classified is nearly always the last one listed.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (it->start == record.start && it->line == record.line) {
            it->profile = record.profile;
            it->echoClass = record.echoClass;
            return;
        }
}

void DetectionRing::Restore(const std::vector<DetectionRecord>& records)
{
    // Replaces the list but leaves the class counts; with capacity 20, 23 records lose their first
    // 3.
    records_.assign(records.begin(), records.end());
    while (records_.size() > capacity_)
        records_.pop_front();
}
