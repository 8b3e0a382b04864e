// Operations on files by name: renaming and deleting.

#include "platform/file_errors.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using platform::detail::NoteFileError;

// Both operations refuse null or empty paths with EINVAL before MapPath sees them, and leave the
// reason for any -1 to GetLastFileErrorText.
int RenameFile(const char *existingPath, const char *newPath) {
    if (existingPath == nullptr || newPath == nullptr || existingPath[0] == '\0' ||
        newPath[0] == '\0') {
        NoteFileError(EINVAL);
        return -1;
    }
    // An existing file at the new path is replaced without asking; another file system fails with
    // EXDEV.
    if (std::rename(MapPath(existingPath).c_str(), MapPath(newPath).c_str()) != 0) {
        NoteFileError(errno);
        return -1;
    }
    return 0;
}

int DeleteFile(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        NoteFileError(EINVAL);
        return -1;
    }
    // Removes the name only: handles still open on the file keep working.
    if (::unlink(MapPath(path).c_str()) != 0) {
        NoteFileError(errno);
        return -1;
    }
    return 0;
}
