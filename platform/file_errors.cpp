// The reason of the last failed file operation, per thread, so that a caller that gets -1 can
// tell the user why ("Permission denied") without touching the system's error number itself.

#include "platform/file_errors.h"

#include "platform/files.h"

#include <cstring>
#include <string>

namespace {

thread_local std::string lastFileError;

}  // namespace

namespace platform::detail {

void NoteFileError(int systemError) {
    lastFileError = std::strerror(systemError);
}

void NoteFileError(const char *reason) {
    lastFileError = reason;
}

}  // namespace platform::detail

const char *GetLastFileErrorText() {
    return lastFileError.c_str();
}
