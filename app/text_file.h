// A file of the run-time's file layer that closes itself when it goes out of scope.
#pragma once

#include "platform/platform.h"

class TextFile {
public:
    TextFile(const char *path, int access, int action)
        : handle_(CVI_OpenFile(path, access, action, FILE_ASCII)) {}
    // Takes over a handle opened otherwise (OpenSettingsFile); a negative one is not open.
    explicit TextFile(int handle) : handle_(handle) {}
    ~TextFile() { Close(); }
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    bool IsOpen() const { return handle_ >= 0; }
    int Handle() const { return handle_; }
    // The result of closing (0 or -1); -1 when it was not open.
    int Close() {
        if (handle_ < 0) {
            return -1;
        }
        const int result = CVI_CloseFile(handle_);
        handle_ = -1;
        return result;
    }

private:
    int handle_;
};
