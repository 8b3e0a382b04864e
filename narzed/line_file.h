// A text file read line by line, closed when it goes out of scope. Internal to the tool library.
#pragma once

#include "narzed/type1_lines.h"
#include "platform/unique_file.h"

#include <array>
#include <string_view>

namespace narzed {

class LineFile {
public:
    explicit LineFile(const char *path);
    // A settings-like file (the associations): read only when it is a regular file of a few kB,
    // as the run-time's OpenSettingsFile allows.
    enum class Settings {
        kOnly
    };
    LineFile(const char *path, Settings);

    bool IsOpen() const { return file_.IsOpen(); }
    // Reads the next line, cut at kMaxLineLength characters; false at the end of the file or on
    // a read error. The view lives until the next call.
    bool Next(std::string_view &line);
    // Back to the first line.
    void Rewind();

private:
    platform::UniqueFile file_;
    std::array<char, kMaxLineLength + 1> buffer_{};
};

}  // namespace narzed
