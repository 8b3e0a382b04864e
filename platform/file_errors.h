// Internal to the run-time layer: the reason of the last failed file operation, which the
// file functions note and GetLastFileErrorText hands out.
#pragma once

namespace platform::detail {

// Notes the system's error number of a failed file operation (errno).
void NoteFileError(int systemError);
// Notes a reason the system has no number for.
void NoteFileError(const char *reason);

}  // namespace platform::detail
