// A handle of the run-time's file table (CVI_OpenFile, OpenSettingsFile) that closes itself: the
// one owner of an open file above the run-time layer, as UniqueFd is of a descriptor within it,
// so that no early return or error path leaves a file open.
#pragma once

#include <utility>

#include "platform/files.h"

namespace platform {

class UniqueFile {
public:
    UniqueFile() = default;
    // Takes over a handle; a negative one (a failed open) is not open.
    explicit UniqueFile(int handle) : handle_(handle) {}
    // Opens `path` as CVI_OpenFile does.
    UniqueFile(const char *path, int access, int action, int type)
        : handle_(CVI_OpenFile(path, access, action, type)) {}
    UniqueFile(UniqueFile &&other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    UniqueFile &operator=(UniqueFile &&other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    UniqueFile(const UniqueFile &) = delete;
    UniqueFile &operator=(const UniqueFile &) = delete;
    ~UniqueFile() { Close(); }

    bool IsOpen() const { return handle_ >= 0; }
    int Handle() const { return handle_; }
    // Gives the handle up without closing it (to a holder that closes it itself).
    int Release() { return std::exchange(handle_, -1); }
    // Closes it now: CVI_CloseFile's result (0, or -1 when the system reports an error on close),
    // -1 when it was not open.
    int Close() {
        if (handle_ < 0) return -1;
        return CVI_CloseFile(std::exchange(handle_, -1));
    }

private:
    int handle_ = -1;
};

}  // namespace platform
