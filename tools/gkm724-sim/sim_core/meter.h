#pragma once
// A simulated VIR721 gas meter: it reports a record each time the coordinator's clock says one
// is due. While measuring, the eight samples follow a concentration that drifts around a slowly
// wandering level; while switched off, it still reports its state, with zero samples, so the
// program can see that it stopped.
#include <cstdint>
#include <vector>

#include "sim_core/random.h"
#include "sim_core/record.h"

namespace gkm724sim {

struct MeterIdentity {
    std::uint64_t serial_number = 0;
    std::uint16_t short_address = 0;
    Gas gas = Gas::CO2;
    std::uint8_t level = 80;
    bool measuring = true;
};

// `count` meters with distinct serial numbers (distinct in their first eight digits, which the
// program shows as the short serial number) and distinct short addresses, all measuring.
std::vector<MeterIdentity> make_meter_identities(int count, std::uint64_t seed);

class Meter {
public:
    Meter(const MeterIdentity &identity, std::uint64_t seed);

    const MeterIdentity &identity() const { return identity_; }
    bool measuring() const { return identity_.measuring; }
    void set_measuring(bool on) { identity_.measuring = on; }

    // The meter's next record, stamped with `clock_code` (the coordinator's time code now).
    // Within a month the meter's code never repeats or goes back, so every record reads as a
    // new one; when the month turns it follows the clock back to day 1.
    Record next_record(std::uint32_t clock_code);
    // Records the meter sent that were lost before anyone saw them: only their sequence
    // numbers are used up.
    void skip_records(std::uint64_t count) { records_made_ += static_cast<std::uint32_t>(count); }

private:
    float next_sample();
    void drift_level();

    MeterIdentity identity_;
    Random random_;
    double target_ppm_;
    double concentration_ppm_;
    std::uint32_t last_time_code_ = 0;
    std::uint32_t last_clock_code_ = 0;
    std::uint32_t records_made_ = 0;
    std::uint16_t battery_mv_;
    std::uint8_t temperature_;
};

}  // namespace gkm724sim
