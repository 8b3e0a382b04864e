// Line-by-line reading of the data files through the run-time's file functions.
#include "narzed/line_file.h"
#include "platform/files.h"

namespace narzed {

LineFile::LineFile(const char *path) : file_(path, FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII) {}

LineFile::LineFile(const char *path, Settings) : file_(OpenSettingsFile(path)) {}

bool LineFile::Next(std::string_view &line) {
    if (!IsOpen()) return false;
    const int length = ReadLine(file_.Handle(), buffer_.data(), kMaxLineLength);
    if (length < 0) return false;
    line = std::string_view(buffer_.data(), static_cast<std::size_t>(length));
    return true;
}

void LineFile::Rewind() {
    if (IsOpen()) SetFilePtr(file_.Handle(), 0, 0);
}

}  // namespace narzed
