#pragma once
// The instrument's firmware upgrade loader, as far as the PC can see it. Command 12 starts the
// loader, which greets in plain text (not in a frame) with a line ending in "OK"; command 16
// starts its second level, 18 fills its flash buffer, 19 writes the filled part of the buffer
// into flash memory at an address, and 17 closes the loader so the firmware runs again.
//
// The buffer and the flash memory hold 65536 bytes each and start erased (0xFF). Writing the
// buffer into flash copies the bytes from buffer offset 0 up to the highest byte filled since
// the last such write, then erases the buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gkm724sim {

inline constexpr std::size_t kFlashSize = 0x10000;
// The loader's greeting. The "K" of its first word comes before any "O": a PC that waits for
// "O" and then "K" passes over it.
inline constexpr std::string_view kLoaderGreeting = "\r\nKVNet20 upgrade loader\r\nOK\r\n";

class UpgradeLoader {
public:
    enum class State {
        Firmware,
        Loader,
        SecondLevel
    };
    enum class Outcome {
        Done,
        BadData,
        OutOfOrder
    };

    UpgradeLoader();

    // Command 12: the loader starts (again) and greets.
    std::string_view Start();
    // Commands 16 to 19 with their request data.
    Outcome Execute(std::uint8_t command, std::string_view data);

    State GetState() const { return state_; }
    std::uint8_t FlashAt(std::size_t address) const { return flash_[address % kFlashSize]; }
    std::size_t BufferFilled() const { return filled_; }

private:
    Outcome FillBuffer(std::string_view data);
    Outcome WriteFlash(std::string_view data);

    State state_ = State::Firmware;
    std::vector<std::uint8_t> buffer_;  // kFlashSize bytes each, on the heap
    std::vector<std::uint8_t> flash_;
    std::size_t filled_ = 0;  // bytes of the buffer from offset 0 that a flash write copies
};

}  // namespace gkm724sim
