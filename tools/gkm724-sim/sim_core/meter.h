#pragma once
// A simulated VIR721 gas meter: it reports a record each time the coordinator's clock says one
// is due. While measuring, the eight samples follow a concentration that drifts around a slowly
// wandering level; while switched off, it still reports its state, with zero samples, so the
// program can see that it stopped.
#include <cstdint>
#include <optional>
#include <vector>

#include "sim_core/random.h"
#include "sim_core/record.h"
#include "sim_core/value_script.h"

namespace gkm724sim {

struct MeterIdentity {
    std::uint64_t serialNumber = 0;
    std::uint16_t shortAddress = 0;
    Gas gas = Gas::CO2;
    std::uint8_t level = 80;
    bool measuring = true;
};

// `count` meters with distinct serial numbers (distinct in their first eight digits, which the
// program shows as the short serial number) and distinct short addresses, all measuring.
std::vector<MeterIdentity> MakeMeterIdentities(int count, std::uint64_t seed);

class Meter {
public:
    Meter(const MeterIdentity &identity, std::uint64_t seed);

    const MeterIdentity &Identity() const { return identity_; }
    bool Measuring() const { return identity_.measuring; }
    void SetMeasuring(bool on) { identity_.measuring = on; }

    // From now on its samples follow `script`. `sampleSpacing` is the seconds between a
    // record's samples: they stand for the time until the meter's next record, so sample k of
    // a record made at T takes the script's value at T + k * sampleSpacing.
    void FollowScript(ValueScript script, double sampleSpacing);
    bool Scripted() const { return script_.has_value(); }

    // The meter's next record, stamped with `clockCode` (the coordinator's time code now).
    // Within a month the meter's code never repeats or goes back, so every record reads as a
    // new one; when the month turns it follows the clock back to day 1. `madeAt` (seconds since
    // the start) matters only to a script.
    Record NextRecord(std::uint32_t clockCode, double madeAt = 0.0);
    // Records the meter sent that were lost before anyone saw them: only their sequence
    // numbers are used up.
    void SkipRecords(std::uint64_t count) { recordsMade_ += static_cast<std::uint32_t>(count); }

private:
    float NextSample();
    void DriftLevel();

    MeterIdentity identity_;
    Random random_;
    double targetPpm_;
    double concentrationPpm_;
    std::uint32_t lastTimeCode_ = 0;
    std::uint32_t lastClockCode_ = 0;
    std::uint32_t recordsMade_ = 0;
    std::uint16_t batteryMv_;
    std::uint8_t temperature_;
    std::optional<ValueScript> script_;
    double sampleSpacing_ = 0.0;
};

}  // namespace gkm724sim
