#include "sim_core/upgrade_loader.h"

#include <algorithm>
#include <array>

#include "sim_core/hex_text.h"

namespace gkm724sim {
namespace {

constexpr std::uint8_t kOpenSecondLevel = 16;
constexpr std::uint8_t kCloseLoader = 17;
constexpr std::uint8_t kFillBuffer = 18;
constexpr std::uint8_t kWriteFlash = 19;
constexpr std::uint8_t kErased = 0xFF;

}  // namespace

UpgradeLoader::UpgradeLoader() : buffer_(kFlashSize, kErased), flash_(kFlashSize, kErased) {}

std::string_view UpgradeLoader::Start() {
    state_ = State::Loader;
    return kLoaderGreeting;
}

UpgradeLoader::Outcome UpgradeLoader::Execute(std::uint8_t command, std::string_view data) {
    switch (command) {
    case kOpenSecondLevel:
        if (!data.empty()) return Outcome::BadData;
        if (state_ == State::Firmware) return Outcome::OutOfOrder;
        state_ = State::SecondLevel;
        return Outcome::Done;
    case kCloseLoader:
        if (!data.empty()) return Outcome::BadData;
        if (state_ != State::SecondLevel) return Outcome::OutOfOrder;
        state_ = State::Firmware;
        return Outcome::Done;
    case kFillBuffer: return state_ == State::SecondLevel ? FillBuffer(data) : Outcome::OutOfOrder;
    case kWriteFlash: return state_ == State::SecondLevel ? WriteFlash(data) : Outcome::OutOfOrder;
    default: return Outcome::BadData;
    }
}

// Offset (4 digits), count (2), then count bytes of 2 digits each.
UpgradeLoader::Outcome UpgradeLoader::FillBuffer(std::string_view data) {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    if (data.size() < 6 || !ParseHex(data.substr(0, 4), offset) ||
        !ParseHex(data.substr(4, 2), count) || data.size() != 6 + 2 * count ||
        offset + count > kFlashSize)
        return Outcome::BadData;
    std::array<std::uint8_t, 255> bytes{};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t value = 0;
        if (!ParseHex(data.substr(6 + 2 * i, 2), value)) return Outcome::BadData;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    std::copy_n(bytes.begin(), count, buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    filled_ = std::max<std::size_t>(filled_, offset + count);
    return Outcome::Done;
}

// The flash address (4 digits).
UpgradeLoader::Outcome UpgradeLoader::WriteFlash(std::string_view data) {
    std::uint64_t address = 0;
    if (data.size() != 4 || !ParseHex(data, address) || address + filled_ > kFlashSize)
        return Outcome::BadData;
    std::copy_n(buffer_.begin(), filled_, flash_.begin() + static_cast<std::ptrdiff_t>(address));
    std::fill(buffer_.begin(), buffer_.end(), kErased);
    filled_ = 0;
    return Outcome::Done;
}

}  // namespace gkm724sim
