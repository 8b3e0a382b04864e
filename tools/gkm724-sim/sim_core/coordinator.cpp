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
    std::size_t requestLength;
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

std::optional<std::size_t> RequestLengthOf(std::uint8_t code) {
    for (const CommandShape &shape : kCommandShapes)
        if (shape.code == code) return shape.requestLength;
    return std::nullopt;
}

std::optional<std::uint64_t> HexField(std::string_view digits) {
    std::uint64_t value = 0;
    if (!ParseHex(digits, value)) return std::nullopt;
    return value;
}

std::optional<std::size_t> LongIndex(std::string_view letterDigits) {
    const auto letter = HexField(letterDigits);
    if (letter == 'A') return 0;
    if (letter == 'B') return 1;
    return std::nullopt;
}

bool Printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

Coordinator::Coordinator(CoordinatorConfig config)
    : config_(std::move(config)), address_(config_.address), serialText_(config_.serialText),
      basicValueBits_(std::bit_cast<std::uint32_t>(config_.basicValue)),
      clockStart_(config_.startTime), service_(config_.servicePassword) {
    config_.queueCapacity = std::max<std::size_t>(config_.queueCapacity, 1);
    const std::vector<MeterIdentity> identities =
        config_.meters.empty() ? MakeMeterIdentities(config_.meterCount, config_.seed)
                               : config_.meters;
    const double period = config_.recordsPerSecond > 0 ? 1.0 / config_.recordsPerSecond : kNever;
    // A record's samples stand for the time until the meter's next record; a queue kept full
    // on demand has no such time, and all its samples take the value at the record's making.
    const double sampleSpacing = config_.alwaysFull || config_.recordsPerSecond <= 0
                                     ? 0.0
                                     : period / static_cast<double>(kSamplesPerRecord);
    for (std::size_t i = 0; i < identities.size(); ++i) {
        meters_.emplace_back(identities[i], config_.seed);
        if (const auto script = config_.valueScripts.find(identities[i].serialNumber);
            script != config_.valueScripts.end())
            meters_.back().FollowScript(script->second, sampleSpacing);
        // Spread the meters' first reports over the first period, so they do not all arrive
        // in one burst.
        nextDue_.push_back(config_.alwaysFull ? kNever
                                              : period * static_cast<double>(i + 1) /
                                                    static_cast<double>(identities.size()));
    }
}

bool Coordinator::Accepts(const Request &request) const {
    return request.destination == address_ ||
           (request.destination == 0 &&
            (request.command == command::kReadId || request.command == command::kWriteId));
}

std::optional<std::string> Coordinator::TextAnswer(const Request &request) {
    if (request.command != command::kStartLoader || !request.data.empty()) return std::nullopt;
    return std::string(loader_.Start());
}

std::string Coordinator::Answer(const Request &request, double now) {
    std::string text;
    Hex(text, request.source, 2);
    Hex(text, request.destination, 2);  // our address, or 0 for a read-ID to address 0
    Hex(text, request.tag, 2);
    std::string replyData;
    const std::uint8_t status = Execute(request, now, replyData);
    Hex(text, status, 2);
    if (status == reply_status::kDone) text += replyData;
    return text;
}

std::uint8_t Coordinator::Execute(const Request &request, double now, std::string &replyData) {
    // The loader's block of data is as long as its byte count says: the loader checks it.
    if (request.command >= command::kOpenLoaderL2 && request.command <= command::kWriteFlashBuffer)
        return LoaderCommand(request);
    const auto expectedLength = RequestLengthOf(request.command);
    if (!expectedLength) return reply_status::kUnknownCommand;
    if (request.data.size() != *expectedLength) return reply_status::kBadRequestData;
    const std::string_view data(request.data);

    switch (request.command) {
    case command::kReadId: Hex(replyData, address_, 2); return reply_status::kDone;
    case command::kWriteId: {
        const auto newAddress = HexField(data);
        if (!newAddress || *newAddress == 0) return reply_status::kBadRequestData;
        // The reply text already carries the old address as its source.
        address_ = static_cast<std::uint8_t>(*newAddress);
        return reply_status::kDone;
    }
    case command::kTypeCode: Hex(replyData, config_.typeCode, 4); return reply_status::kDone;
    case command::kReadBasicValue: Hex(replyData, basicValueBits_, 8); return reply_status::kDone;
    case command::kWriteBasicValue: {
        const auto bits = HexField(data);
        if (!bits) return reply_status::kBadRequestData;
        basicValueBits_ = static_cast<std::uint32_t>(*bits);
        return reply_status::kDone;
    }
    case command::kReadSerialNumber: replyData += serialText_; return reply_status::kDone;
    case command::kWriteSerialNumber:
        if (!Printable(data)) return reply_status::kBadRequestData;
        serialText_ = data;
        return reply_status::kDone;
    case command::kReadDateTime:
        replyData += FormatDateTime(ClockAt(now));
        return reply_status::kDone;
    case command::kWriteDateTime: return SetClock(data, now);
    case command::kFirmwareVersion:
        Hex(replyData, config_.firmwareVersion, 4);
        return reply_status::kDone;
    case command::kSubordinateCount:
        Hex(replyData, static_cast<std::uint64_t>(SubordinateCount()), 2);
        return reply_status::kDone;
    case command::kSubordinateInfo: return SubordinateInfo(data, replyData);
    case command::kRestartCode: Hex(replyData, config_.restartCode, 2); return reply_status::kDone;
    case command::kStartLoader:
        // Its answer on the line is the loader's greeting (TextAnswer); as a frame, done.
        loader_.Start();
        return reply_status::kDone;
    case command::kGetSizeOfFifo:
        TopUp(now);
        Hex(replyData, std::min<std::size_t>(queue_.size(), 0xFFFF), 4);
        return reply_status::kDone;
    case command::kGetRecord: return TakeRecord(now, replyData);
    case command::kSetPowerOnOff: return SetPower(data);
    case command::kReadLong: return ReadLong(data, replyData);
    case command::kWriteLong: return WriteLong(data);
    default: return reply_status::kUnknownCommand;
    }
}

std::uint8_t Coordinator::LoaderCommand(const Request &request) {
    switch (loader_.Execute(request.command, request.data)) {
    case UpgradeLoader::Outcome::Done: return reply_status::kDone;
    case UpgradeLoader::Outcome::OutOfOrder: return reply_status::kOutOfOrder;
    case UpgradeLoader::Outcome::BadData: break;
    }
    return reply_status::kBadRequestData;
}

std::uint8_t Coordinator::SetPower(std::string_view data) {
    const auto meterAddress = HexField(data.substr(0, 4));
    const char state = data[4];
    if (!meterAddress || (state != '0' && state != '1')) return reply_status::kBadRequestData;
    const auto meter = std::find_if(meters_.begin(), meters_.end(), [meterAddress](const Meter &m) {
        return m.Identity().shortAddress == *meterAddress;
    });
    if (meter == meters_.end()) return reply_status::kUnknownMeter;
    meter->SetMeasuring(state == '1');
    return reply_status::kDone;
}

std::uint8_t Coordinator::ReadLong(std::string_view data, std::string &replyData) const {
    const auto index = LongIndex(data);
    if (!index) return reply_status::kBadRequestData;
    Hex(replyData, longValues_[*index], 16);
    return reply_status::kDone;
}

std::uint8_t Coordinator::WriteLong(std::string_view data) {
    const auto index = LongIndex(data.substr(0, 2));
    const auto value = HexField(data.substr(2));
    if (!index || !value) return reply_status::kBadRequestData;
    longValues_[*index] = *value;
    return reply_status::kDone;
}

// A record leaves the queue as it is sent: the next request gets the next record, whether or
// not this reply reached the PC intact.
std::uint8_t Coordinator::TakeRecord(double now, std::string &replyData) {
    TopUp(now);
    if (queue_.empty()) return reply_status::kQueueEmpty;
    replyData += EncodeRecord(queue_.front(), config_.letters);
    queue_.pop_front();
    ++counters_.delivered;
    return reply_status::kDone;
}

void Coordinator::AdvanceTo(double now) {
    if (meters_.empty()) return;
    const double period = config_.recordsPerSecond > 0 ? 1.0 / config_.recordsPerSecond : kNever;
    // After a long pause a backlog longer than the queue would only push its own records out
    // again: those records are counted as made and lost without building them.
    const double longestBacklog = period * static_cast<double>(config_.queueCapacity);
    for (std::size_t i = 0; i < nextDue_.size(); ++i) {
        if (now - nextDue_[i] <= longestBacklog) continue;
        const double skipped = std::floor((now - nextDue_[i] - longestBacklog) / period);
        nextDue_[i] += skipped * period;
        meters_[i].SkipRecords(static_cast<std::uint64_t>(skipped));
        counters_.produced += static_cast<std::uint64_t>(skipped);
        counters_.overflowed += static_cast<std::uint64_t>(skipped);
    }

    // Take the records in the order they fell due, across meters.
    for (;;) {
        const auto earliest = std::min_element(nextDue_.begin(), nextDue_.end());
        if (*earliest > now) return;
        const auto index = static_cast<std::size_t>(earliest - nextDue_.begin());
        Enqueue(meters_[index].NextRecord(TimeDataCode(ClockAt(*earliest)), *earliest));
        *earliest += period;
    }
}

double Coordinator::NextRecordDue() const {
    if (nextDue_.empty()) return kNever;
    return *std::min_element(nextDue_.begin(), nextDue_.end());
}

void Coordinator::Enqueue(const Record &record) {
    if (queue_.size() >= config_.queueCapacity) {
        queue_.pop_front();
        ++counters_.overflowed;
    }
    queue_.push_back(record);
    ++counters_.produced;
}

void Coordinator::TopUp(double now) {
    if (!config_.alwaysFull || meters_.empty()) return;
    const std::uint32_t code = TimeDataCode(ClockAt(now));
    while (queue_.size() < config_.queueCapacity) {
        Enqueue(meters_[nextOnDemand_].NextRecord(code, now));
        nextOnDemand_ = (nextOnDemand_ + 1) % meters_.size();
    }
}

CivilTime Coordinator::ClockAt(double now) const {
    return AddSeconds(clockStart_, static_cast<std::int64_t>(std::floor(now)));
}

// The clock is set to the text given and runs on from there.
std::uint8_t Coordinator::SetClock(std::string_view data, double now) {
    CivilTime setTo;
    if (!ParseDateTime(data, setTo)) return reply_status::kBadRequestData;
    clockStart_ = AddSeconds(setTo, -static_cast<std::int64_t>(std::floor(now)));
    return reply_status::kDone;
}

int Coordinator::SubordinateCount() const {
    if (config_.subordinates >= 0) return std::min(config_.subordinates, 255);
    return static_cast<int>(std::min<std::size_t>(meters_.size(), 255));
}

// A meter as a subordinate device: its level, its status flags, its short address, the low 16
// bits of its serial number and the serial number's first 8 digits as text.
std::uint8_t Coordinator::SubordinateInfo(std::string_view data, std::string &replyData) const {
    const auto index = HexField(data);
    if (!index || *index >= static_cast<std::uint64_t>(SubordinateCount()))
        return reply_status::kBadRequestData;
    if (*index >= meters_.size()) {
        Hex(replyData, 0, 12);
        replyData.append(kSubordinateTextLength, '-');
        return reply_status::kDone;
    }
    const MeterIdentity &meter = meters_[*index].Identity();
    Hex(replyData, meter.level, 2);
    Hex(replyData, StatusFlagsFor(meter.measuring, meter.gas), 2);
    Hex(replyData, meter.shortAddress, 4);
    Hex(replyData, meter.serialNumber & 0xFFFF, 4);
    Hex(replyData, meter.serialNumber >> 32, 8);
    return reply_status::kDone;
}

void Coordinator::Hex(std::string &text, std::uint64_t value, int digits) const {
    AppendHex(text, value, digits, config_.letters);
}

}  // namespace gkm724sim
