#include "sim_core/coordinator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "sim_core/hex_text.h"

namespace gkm724sim {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// Length of each command's request data; a request of another length is refused.
struct CommandShape {
    std::uint8_t code;
    std::size_t request_length;
};

constexpr std::array kCommandShapes = {
    CommandShape{command::kReadId, 0},
    CommandShape{command::kWriteId, 2},
    CommandShape{command::kTypeCode, 0},
    CommandShape{command::kReadBasicValue, 0},
    CommandShape{command::kWriteBasicValue, 8},
    CommandShape{command::kReadSerialNumber, 0},
    CommandShape{command::kWriteSerialNumber, kSerialTextLength},
    CommandShape{command::kReadDateTime, 0},
    CommandShape{command::kWriteDateTime, 17},
    CommandShape{command::kFirmwareVersion, 0},
    CommandShape{command::kStartLoader, 0},
    CommandShape{command::kSubordinateCount, 0},
    CommandShape{command::kSubordinateInfo, 2},
    CommandShape{command::kRestartCode, 0},
    CommandShape{command::kGetSizeOfFifo, 0},
    CommandShape{command::kGetRecord, 0},
    CommandShape{command::kSetPowerOnOff, 5},
    CommandShape{command::kReadLong, 2},
    CommandShape{command::kWriteLong, 18},
};

std::optional<std::size_t> request_length_of(std::uint8_t code) {
    for (const CommandShape &shape : kCommandShapes)
        if (shape.code == code) return shape.request_length;
    return std::nullopt;
}

std::optional<std::uint64_t> hex_field(std::string_view digits) {
    std::uint64_t value = 0;
    if (!parse_hex(digits, value)) return std::nullopt;
    return value;
}

std::optional<std::size_t> long_index(std::string_view letter_digits) {
    const auto letter = hex_field(letter_digits);
    if (letter == 'A') return 0;
    if (letter == 'B') return 1;
    return std::nullopt;
}

bool printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

Coordinator::Coordinator(CoordinatorConfig config)
    : config_(std::move(config)), address_(config_.address), serial_text_(config_.serial_text),
      basic_value_bits_(std::bit_cast<std::uint32_t>(config_.basic_value)),
      clock_start_(config_.start_time), service_(config_.service_password) {
    config_.queue_capacity = std::max<std::size_t>(config_.queue_capacity, 1);
    const std::vector<MeterIdentity> identities =
        config_.meters.empty() ? make_meter_identities(config_.meter_count, config_.seed)
                               : config_.meters;
    const double period =
        config_.records_per_second > 0 ? 1.0 / config_.records_per_second : kNever;
    for (std::size_t i = 0; i < identities.size(); ++i) {
        meters_.emplace_back(identities[i], config_.seed);
        // Spread the meters' first reports over the first period, so they do not all arrive
        // in one burst.
        next_due_.push_back(config_.always_full ? kNever
                                                : period * static_cast<double>(i + 1) /
                                                      static_cast<double>(identities.size()));
    }
}

bool Coordinator::accepts(const Request &request) const {
    return request.destination == address_ ||
           (request.destination == 0 &&
            (request.command == command::kReadId || request.command == command::kWriteId));
}

std::optional<std::string> Coordinator::text_answer(const Request &request) {
    if (request.command != command::kStartLoader || !request.data.empty()) return std::nullopt;
    return std::string(loader_.start());
}

std::string Coordinator::answer(const Request &request, double now) {
    std::string text;
    hex(text, request.source, 2);
    hex(text, request.destination, 2);  // our address, or 0 for a read-ID to address 0
    hex(text, request.tag, 2);
    std::string reply_data;
    const std::uint8_t status = execute(request, now, reply_data);
    hex(text, status, 2);
    if (status == reply_status::kDone) text += reply_data;
    return text;
}

std::uint8_t Coordinator::execute(const Request &request, double now, std::string &reply_data) {
    // The loader's block of data is as long as its byte count says: the loader checks it.
    if (request.command >= command::kOpenLoaderL2 && request.command <= command::kWriteFlashBuffer)
        return loader_command(request);
    const auto expected_length = request_length_of(request.command);
    if (!expected_length) return reply_status::kUnknownCommand;
    if (request.data.size() != *expected_length) return reply_status::kBadRequestData;
    const std::string_view data(request.data);

    switch (request.command) {
    case command::kReadId: hex(reply_data, address_, 2); return reply_status::kDone;
    case command::kWriteId: {
        const auto new_address = hex_field(data);
        if (!new_address || *new_address == 0) return reply_status::kBadRequestData;
        // The reply text already carries the old address as its source.
        address_ = static_cast<std::uint8_t>(*new_address);
        return reply_status::kDone;
    }
    case command::kTypeCode: hex(reply_data, config_.type_code, 4); return reply_status::kDone;
    case command::kReadBasicValue:
        hex(reply_data, basic_value_bits_, 8);
        return reply_status::kDone;
    case command::kWriteBasicValue: {
        const auto bits = hex_field(data);
        if (!bits) return reply_status::kBadRequestData;
        basic_value_bits_ = static_cast<std::uint32_t>(*bits);
        return reply_status::kDone;
    }
    case command::kReadSerialNumber: reply_data += serial_text_; return reply_status::kDone;
    case command::kWriteSerialNumber:
        if (!printable(data)) return reply_status::kBadRequestData;
        serial_text_ = data;
        return reply_status::kDone;
    case command::kReadDateTime:
        reply_data += format_date_time(clock_at(now));
        return reply_status::kDone;
    case command::kWriteDateTime: return set_clock(data, now);
    case command::kFirmwareVersion:
        hex(reply_data, config_.firmware_version, 4);
        return reply_status::kDone;
    case command::kSubordinateCount:
        hex(reply_data, static_cast<std::uint64_t>(subordinate_count()), 2);
        return reply_status::kDone;
    case command::kSubordinateInfo: return subordinate_info(data, reply_data);
    case command::kRestartCode:
        hex(reply_data, config_.restart_code, 2);
        return reply_status::kDone;
    case command::kStartLoader:
        // Its answer on the line is the loader's greeting (text_answer); as a frame, done.
        loader_.start();
        return reply_status::kDone;
    case command::kGetSizeOfFifo:
        top_up(now);
        hex(reply_data, std::min<std::size_t>(queue_.size(), 0xFFFF), 4);
        return reply_status::kDone;
    case command::kGetRecord: return take_record(now, reply_data);
    case command::kSetPowerOnOff: return set_power(data);
    case command::kReadLong: return read_long(data, reply_data);
    case command::kWriteLong: return write_long(data);
    default: return reply_status::kUnknownCommand;
    }
}

std::uint8_t Coordinator::loader_command(const Request &request) {
    switch (loader_.execute(request.command, request.data)) {
    case UpgradeLoader::Outcome::Done: return reply_status::kDone;
    case UpgradeLoader::Outcome::OutOfOrder: return reply_status::kOutOfOrder;
    case UpgradeLoader::Outcome::BadData: break;
    }
    return reply_status::kBadRequestData;
}

std::uint8_t Coordinator::set_power(std::string_view data) {
    const auto meter_address = hex_field(data.substr(0, 4));
    const char state = data[4];
    if (!meter_address || (state != '0' && state != '1')) return reply_status::kBadRequestData;
    const auto meter = std::find_if(meters_.begin(), meters_.end(), [&](const Meter &m) {
        return m.identity().short_address == *meter_address;
    });
    if (meter == meters_.end()) return reply_status::kUnknownMeter;
    meter->set_measuring(state == '1');
    return reply_status::kDone;
}

std::uint8_t Coordinator::read_long(std::string_view data, std::string &reply_data) const {
    const auto index = long_index(data);
    if (!index) return reply_status::kBadRequestData;
    hex(reply_data, long_values_[*index], 16);
    return reply_status::kDone;
}

std::uint8_t Coordinator::write_long(std::string_view data) {
    const auto index = long_index(data.substr(0, 2));
    const auto value = hex_field(data.substr(2));
    if (!index || !value) return reply_status::kBadRequestData;
    long_values_[*index] = *value;
    return reply_status::kDone;
}

// A record leaves the queue as it is sent: the next request gets the next record, whether or
// not this reply reached the PC intact.
std::uint8_t Coordinator::take_record(double now, std::string &reply_data) {
    top_up(now);
    if (queue_.empty()) return reply_status::kQueueEmpty;
    reply_data += encode_record(queue_.front(), config_.letters);
    queue_.pop_front();
    ++counters_.delivered;
    return reply_status::kDone;
}

void Coordinator::advance_to(double now) {
    if (meters_.empty()) return;
    const double period =
        config_.records_per_second > 0 ? 1.0 / config_.records_per_second : kNever;
    // After a long pause a backlog longer than the queue would only push its own records out
    // again: those records are counted as made and lost without building them.
    const double longest_backlog = period * static_cast<double>(config_.queue_capacity);
    for (std::size_t i = 0; i < next_due_.size(); ++i) {
        if (now - next_due_[i] <= longest_backlog) continue;
        const double skipped = std::floor((now - next_due_[i] - longest_backlog) / period);
        next_due_[i] += skipped * period;
        meters_[i].skip_records(static_cast<std::uint64_t>(skipped));
        counters_.produced += static_cast<std::uint64_t>(skipped);
        counters_.overflowed += static_cast<std::uint64_t>(skipped);
    }

    // Take the records in the order they fell due, across meters.
    for (;;) {
        const auto earliest = std::min_element(next_due_.begin(), next_due_.end());
        if (*earliest > now) return;
        const auto index = static_cast<std::size_t>(earliest - next_due_.begin());
        enqueue(meters_[index].next_record(time_data_code(clock_at(*earliest))));
        *earliest += period;
    }
}

double Coordinator::next_record_due() const {
    if (next_due_.empty()) return kNever;
    return *std::min_element(next_due_.begin(), next_due_.end());
}

void Coordinator::enqueue(const Record &record) {
    if (queue_.size() >= config_.queue_capacity) {
        queue_.pop_front();
        ++counters_.overflowed;
    }
    queue_.push_back(record);
    ++counters_.produced;
}

void Coordinator::top_up(double now) {
    if (!config_.always_full || meters_.empty()) return;
    const std::uint32_t code = time_data_code(clock_at(now));
    while (queue_.size() < config_.queue_capacity) {
        enqueue(meters_[next_on_demand_].next_record(code));
        next_on_demand_ = (next_on_demand_ + 1) % meters_.size();
    }
}

CivilTime Coordinator::clock_at(double now) const {
    return add_seconds(clock_start_, static_cast<std::int64_t>(std::floor(now)));
}

// The clock is set to the text given and runs on from there.
std::uint8_t Coordinator::set_clock(std::string_view data, double now) {
    CivilTime set_to;
    if (!parse_date_time(data, set_to)) return reply_status::kBadRequestData;
    clock_start_ = add_seconds(set_to, -static_cast<std::int64_t>(std::floor(now)));
    return reply_status::kDone;
}

int Coordinator::subordinate_count() const {
    if (config_.subordinates >= 0) return std::min(config_.subordinates, 255);
    return static_cast<int>(std::min<std::size_t>(meters_.size(), 255));
}

// A meter as a subordinate device: its level, its status flags, its short address, the low 16
// bits of its serial number and the serial number's first 8 digits as text.
std::uint8_t Coordinator::subordinate_info(std::string_view data, std::string &reply_data) const {
    const auto index = hex_field(data);
    if (!index || *index >= static_cast<std::uint64_t>(subordinate_count()))
        return reply_status::kBadRequestData;
    if (*index >= meters_.size()) {
        hex(reply_data, 0, 12);
        reply_data.append(kSubordinateTextLength, '-');
        return reply_status::kDone;
    }
    const MeterIdentity &meter = meters_[*index].identity();
    hex(reply_data, meter.level, 2);
    hex(reply_data, status_flags_for(meter.measuring, meter.gas), 2);
    hex(reply_data, meter.short_address, 4);
    hex(reply_data, meter.serial_number & 0xFFFF, 4);
    hex(reply_data, meter.serial_number >> 32, 8);
    return reply_status::kDone;
}

void Coordinator::hex(std::string &text, std::uint64_t value, int digits) const {
    append_hex(text, value, digits, config_.letters);
}

}  // namespace gkm724sim
