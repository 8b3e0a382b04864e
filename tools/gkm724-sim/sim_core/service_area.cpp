#include "sim_core/service_area.h"

#include <array>
#include <optional>

namespace gkm724sim {
namespace {

constexpr std::size_t kBlockHead = 6;  // first (4 digits) and count (2)

struct Block {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The first number and the count of a read or write; nothing when they are not hexadecimal, the
// count is 0 or the block runs past the end of the table.
std::optional<Block> BlockOf(std::string_view data) {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    if (data.size() < kBlockHead || !ParseHex(data.substr(0, 4), first) ||
        !ParseHex(data.substr(4, 2), count) || count == 0 || first + count > kInputOutputCount)
        return std::nullopt;
    return Block{static_cast<std::size_t>(first), static_cast<std::size_t>(count)};
}

ServiceAnswer NoReply(std::string note) {
    return ServiceAnswer{false, {}, std::move(note)};
}

ServiceAnswer Done(std::string note, std::string data = {}) {
    return ServiceAnswer{true, std::move(data), std::move(note)};
}

}  // namespace

ServiceArea::ServiceArea(std::string password)
    : password_(std::move(password)), table_(kInputOutputCount) {
    for (std::size_t i = 0; i < table_.size(); ++i)
        table_[i] = static_cast<std::uint8_t>(i & 0xFF);
}

ServiceAnswer ServiceArea::Answer(const ServiceRequest &request, HexCase letters) {
    const std::string_view data(request.data);
    switch (request.letter) {
    case service_letter::kPassword:
        // The note never holds the password, right or wrong.
        unlocked_ = data == password_;
        return unlocked_ ? Done("password accepted, writes unlocked")
                         : NoReply("wrong password, writes locked, no reply");
    case service_letter::kCancelPassword:
        if (!data.empty()) return NoReply("data where none belongs, no reply");
        unlocked_ = false;
        return Done("password cancelled, writes locked");
    case service_letter::kNoOperation:
        if (!data.empty()) return NoReply("data where none belongs, no reply");
        return Done("no operation");
    case service_letter::kReadInputsOutputs: return ReadBlock(data, letters);
    case service_letter::kWriteInputsOutputs: return WriteBlock(data);
    default: return NoReply("unknown function, no reply");
    }
}

ServiceAnswer ServiceArea::ReadBlock(std::string_view data, HexCase letters) const {
    const auto block = BlockOf(data);
    if (!block || data.size() != kBlockHead) return NoReply("bad read request, no reply");
    std::string values;
    for (std::size_t i = 0; i < block->count; ++i)
        AppendHex(values, table_[block->first + i], 2, letters);
    return Done("read " + std::to_string(block->count) + " from " + std::to_string(block->first),
                std::move(values));
}

ServiceAnswer ServiceArea::WriteBlock(std::string_view data) {
    const auto block = BlockOf(data);
    if (!block || data.size() != kBlockHead + 2 * block->count)
        return NoReply("bad write request, no reply");
    if (!unlocked_) return NoReply("write while locked, no reply");
    std::array<std::uint8_t, 255> values{};
    for (std::size_t i = 0; i < block->count; ++i) {
        std::uint64_t value = 0;
        if (!ParseHex(data.substr(kBlockHead + 2 * i, 2), value))
            return NoReply("bad write request, no reply");
        values[i] = static_cast<std::uint8_t>(value);
    }
    for (std::size_t i = 0; i < block->count; ++i)
        table_[block->first + i] = values[i];
    return Done("wrote " + std::to_string(block->count) + " from " + std::to_string(block->first));
}

std::string BuildServiceReply(std::uint8_t address, std::string_view data) {
    std::string frame;
    frame.reserve(data.size() + 4);
    frame += kFrameStartByte;
    frame += static_cast<char>(address);
    frame += data;
    frame += ServiceLengthByte(data.size() + 2);
    frame += kFrameEndByte;
    return frame;
}

}  // namespace gkm724sim
