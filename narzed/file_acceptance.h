// What every data-file reader checks before it opens a window. Internal to the tool library.
#pragma once

namespace narzed {

// `path` is not empty, names an existing file longer than 0 bytes, and its file name ends with
// `extension` regardless of letter case ("dan" for "x.DAN"; empty or null accepts every name).
bool IsAcceptedFile(const char *path, const char *extension);

// The file's checks plus the data readers' own: 1 to 100 columns, and the count and every
// column array there to be written (a null one would only fault later).
bool IsAcceptedDataRequest(const char *path, const char *extension, int columns,
                           double *const *columnArrays, const int *pointsRead);

}  // namespace narzed
