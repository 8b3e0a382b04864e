// What several fuzz targets share: reading the input piece by piece, a scratch folder of the
// process for the files the readers are given, and the user interface for the readers that
// show a window while they work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gkm72fuzz {

// The input as a sequence of choices followed by the payload.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    // The next byte, 0 when the input is spent.
    std::uint8_t Byte() {
        if (position_ >= size_) return 0;
        return data_[position_++];
    }
    // Everything not taken yet.
    std::string_view Rest() const {
        return {reinterpret_cast<const char *>(data_) + position_, size_ - position_};
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A folder of this process, made on first use in /dev/shm (else $TMPDIR or /tmp) and removed
// when the process ends.
const std::string &ScratchFolder();
// Writes `bytes` to `path`, replacing what it held.
void WriteWholeFile(const std::string &path, std::string_view bytes);

// Starts the user interface once (offscreen unless a platform is chosen) with every popup
// answered at once by the neutral answer, so that no reader waits for a user.
void StartUserInterfaceOnce();

}  // namespace gkm72fuzz
