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
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim_core/civil_time.h"
#include "sim_core/frame.h"
#include "sim_core/meter.h"
#include "sim_core/record.h"
#include "sim_core/service_area.h"
#include "sim_core/upgrade_loader.h"
#include "sim_core/value_script.h"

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
    std::string serialText = "GK724001";  // exactly kSerialTextLength printable characters
    std::uint16_t typeCode = kCoordinatorTypeCode;
    std::uint16_t firmwareVersion = kFirmwareVersion;
    std::uint8_t restartCode = kRestartCausePowerOn;
    float basicValue = 0.0f;
    // How many subordinate devices it reports; -1: one per meter (at most 255). Devices beyond
    // the meters report zeros.
    int subordinates = -1;
    HexCase letters = HexCase::Upper;  // of every hexadecimal field it sends
    int meterCount = 3;
    std::vector<MeterIdentity> meters;  // when not empty, these meters instead of generated ones
    double recordsPerSecond = 0.5;      // per meter; 0: meters report nothing on their own
    bool alwaysFull = false;            // the queue is topped up on demand, never runs dry
    std::size_t queueCapacity = 256;    // at least 1
    std::uint64_t seed = 1;
    // Meters whose samples follow a script instead of drifting, by serial number; a serial
    // number of no meter is ignored.
    std::map<std::uint64_t, ValueScript> valueScripts;
    CivilTime startTime{2024, 12, 14, 8, 5, 9};
    std::string servicePassword = kDefaultServicePassword;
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
    bool Accepts(const Request &request) const;

    // Carries out an accepted request and returns the reply text (no checksum).
    std::string Answer(const Request &request, double now);

    // An accepted request that is answered in plain text rather than a frame: the start of the
    // upgrade loader (code 12, no data) starts it and gives its greeting. Nothing for the rest.
    std::optional<std::string> TextAnswer(const Request &request);

    // Service frames: for this coordinator when sent to its address.
    bool AcceptsService(const ServiceRequest &request) const { return request.address == address_; }
    ServiceAnswer AnswerService(const ServiceRequest &request) {
        return service_.Answer(request, config_.letters);
    }

    // Lets the meters report every record that fell due up to `now`.
    void AdvanceTo(double now);
    // When the next record falls due (infinity when none ever will).
    double NextRecordDue() const;

    std::uint8_t Address() const { return address_; }
    HexCase Letters() const { return config_.letters; }
    std::size_t QueueSize() const { return queue_.size(); }
    const QueueCounters &Counters() const { return counters_; }
    const std::vector<Meter> &Meters() const { return meters_; }
    const ServiceArea &GetServiceArea() const { return service_; }
    const UpgradeLoader &Loader() const { return loader_; }

private:
    std::uint8_t Execute(const Request &request, double now, std::string &replyData);
    std::uint8_t SetPower(std::string_view data);
    std::uint8_t ReadLong(std::string_view data, std::string &replyData) const;
    std::uint8_t WriteLong(std::string_view data);
    std::uint8_t TakeRecord(double now, std::string &replyData);
    std::uint8_t SetClock(std::string_view data, double now);
    std::uint8_t SubordinateInfo(std::string_view data, std::string &replyData) const;
    std::uint8_t LoaderCommand(const Request &request);
    int SubordinateCount() const;
    void Hex(std::string &text, std::uint64_t value, int digits) const;

    void Enqueue(const Record &record);
    void TopUp(double now);
    CivilTime ClockAt(double now) const;

    CoordinatorConfig config_;
    std::uint8_t address_;
    std::string serialText_;
    std::uint32_t basicValueBits_ = 0;
    CivilTime clockStart_;                       // the clock's reading at time 0
    std::array<std::uint64_t, 2> longValues_{};  // A and B
    std::vector<Meter> meters_;
    std::vector<double> nextDue_;   // per meter, seconds since start
    std::size_t nextOnDemand_ = 0;  // round robin for the always-full queue
    std::deque<Record> queue_;
    QueueCounters counters_;
    ServiceArea service_;
    UpgradeLoader loader_;
};

}  // namespace gkm724sim
