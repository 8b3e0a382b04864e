#pragma once
// The GKM724 coordinator as its PC sees it: an instrument on the network that answers the
// standard commands and its own five, keeps the meters' records in a bounded queue, answers the
// service frames (its service area) and carries the firmware upgrade loader's commands.
//
// Time is the simulation's: seconds since start, handed in by the caller, so tests can run the
// model without waiting. Not thread-safe; one owner drives it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim_core/civil_time.h"
#include "sim_core/frame.h"
#include "sim_core/meter.h"
#include "sim_core/record.h"
#include "sim_core/service_area.h"
#include "sim_core/upgrade_loader.h"

namespace gkm724sim {

namespace command {
inline constexpr std::uint8_t kReadId = 1;
inline constexpr std::uint8_t kWriteId = 2;
inline constexpr std::uint8_t kTypeCode = 3;
inline constexpr std::uint8_t kReadBasicValue = 4;
inline constexpr std::uint8_t kWriteBasicValue = 5;
inline constexpr std::uint8_t kReadSerialNumber = 6;
inline constexpr std::uint8_t kWriteSerialNumber = 7;
inline constexpr std::uint8_t kReadDateTime = 9;
inline constexpr std::uint8_t kWriteDateTime = 10;
inline constexpr std::uint8_t kFirmwareVersion = 11;
inline constexpr std::uint8_t kStartLoader = 12;
inline constexpr std::uint8_t kSubordinateCount = 13;
inline constexpr std::uint8_t kSubordinateInfo = 14;
inline constexpr std::uint8_t kRestartCode = 15;
inline constexpr std::uint8_t kOpenLoaderL2 = 16;
inline constexpr std::uint8_t kCloseLoaderL2 = 17;
inline constexpr std::uint8_t kFillFlashBuffer = 18;
inline constexpr std::uint8_t kWriteFlashBuffer = 19;
inline constexpr std::uint8_t kGetSizeOfFifo = 0x81;
inline constexpr std::uint8_t kGetRecord = 0x82;
inline constexpr std::uint8_t kSetPowerOnOff = 0x83;
inline constexpr std::uint8_t kReadLong = 0x84;
inline constexpr std::uint8_t kWriteLong = 0x85;
}  // namespace command

// Reply statuses. Kept clear of 1..3, which the PC's library uses for its own failures.
namespace reply_status {
inline constexpr std::uint8_t kDone = 0x00;
inline constexpr std::uint8_t kUnknownCommand = 0x10;
inline constexpr std::uint8_t kBadRequestData = 0x11;  // wrong length, bad digits, bad value,
                                                       // no such subordinate device
inline constexpr std::uint8_t kUnknownMeter = 0x12;    // power command for an address not known
inline constexpr std::uint8_t kQueueEmpty = 0x13;      // record requested, none waiting
inline constexpr std::uint8_t kOutOfOrder = 0x14;      // a loader command the loader's state
                                                       // does not take now
}  // namespace reply_status

inline constexpr std::uint16_t kCoordinatorTypeCode = 0x0179;
inline constexpr std::uint16_t kFirmwareVersion = 0x0102;
inline constexpr std::uint8_t kRestartCausePowerOn = 0x01;
inline constexpr std::size_t kSerialTextLength = 8;
inline constexpr std::size_t kSubordinateTextLength = 8;

struct CoordinatorConfig {
    std::uint8_t address = 40;
    std::string serial_text = "GK724001";  // exactly kSerialTextLength printable characters
    std::uint16_t type_code = kCoordinatorTypeCode;
    std::uint16_t firmware_version = kFirmwareVersion;
    std::uint8_t restart_code = kRestartCausePowerOn;
    float basic_value = 0.0f;
    // How many subordinate devices it reports; -1: one per meter (at most 255). Devices beyond
    // the meters report zeros.
    int subordinates = -1;
    HexCase letters = HexCase::Upper;  // of every hexadecimal field it sends
    int meter_count = 3;
    std::vector<MeterIdentity> meters;  // when not empty, these meters instead of generated ones
    double records_per_second = 0.5;    // per meter; 0: meters report nothing on their own
    bool always_full = false;           // the queue is topped up on demand, never runs dry
    std::size_t queue_capacity = 256;   // at least 1
    std::uint64_t seed = 1;
    CivilTime start_time{2024, 12, 14, 8, 5, 9};
    std::string service_password = kDefaultServicePassword;
};

struct QueueCounters {
    std::uint64_t produced = 0;
    std::uint64_t delivered = 0;
    std::uint64_t overflowed = 0;  // oldest records dropped because the queue was full
};

class Coordinator {
public:
    explicit Coordinator(CoordinatorConfig config);

    // True when the request is for this coordinator: sent to its address, or a read-ID or
    // write-ID request sent to address 0 (whichever instrument is on the line). Anything else
    // is another instrument's business and gets no reply.
    bool accepts(const Request &request) const;

    // Carries out an accepted request and returns the reply text (no checksum).
    std::string answer(const Request &request, double now);

    // An accepted request that is answered in plain text rather than a frame: the start of the
    // upgrade loader (code 12, no data) starts it and gives its greeting. Nothing for the rest.
    std::optional<std::string> text_answer(const Request &request);

    // Service frames: for this coordinator when sent to its address.
    bool accepts_service(const ServiceRequest &request) const {
        return request.address == address_;
    }
    ServiceAnswer answer_service(const ServiceRequest &request) {
        return service_.answer(request, config_.letters);
    }

    // Lets the meters report every record that fell due up to `now`.
    void advance_to(double now);
    // When the next record falls due (infinity when none ever will).
    double next_record_due() const;

    std::uint8_t address() const { return address_; }
    HexCase letters() const { return config_.letters; }
    std::size_t queue_size() const { return queue_.size(); }
    const QueueCounters &counters() const { return counters_; }
    const std::vector<Meter> &meters() const { return meters_; }
    const ServiceArea &service_area() const { return service_; }
    const UpgradeLoader &loader() const { return loader_; }

private:
    std::uint8_t execute(const Request &request, double now, std::string &reply_data);
    std::uint8_t set_power(std::string_view data);
    std::uint8_t read_long(std::string_view data, std::string &reply_data) const;
    std::uint8_t write_long(std::string_view data);
    std::uint8_t take_record(double now, std::string &reply_data);
    std::uint8_t set_clock(std::string_view data, double now);
    std::uint8_t subordinate_info(std::string_view data, std::string &reply_data) const;
    std::uint8_t loader_command(const Request &request);
    int subordinate_count() const;
    void hex(std::string &text, std::uint64_t value, int digits) const;

    void enqueue(const Record &record);
    void top_up(double now);
    CivilTime clock_at(double now) const;

    CoordinatorConfig config_;
    std::uint8_t address_;
    std::string serial_text_;
    std::uint32_t basic_value_bits_ = 0;
    CivilTime clock_start_;                       // the clock's reading at time 0
    std::array<std::uint64_t, 2> long_values_{};  // A and B
    std::vector<Meter> meters_;
    std::vector<double> next_due_;    // per meter, seconds since start
    std::size_t next_on_demand_ = 0;  // round robin for the always-full queue
    std::deque<Record> queue_;
    QueueCounters counters_;
    ServiceArea service_;
    UpgradeLoader loader_;
};

}  // namespace gkm724sim
