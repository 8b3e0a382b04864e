// The event for a file the program could not write.
#pragma once

// "<consequence>: cannot <action> <the file's path on this machine>: <the reason>", the reason
// being that of the last failed file operation.
void Fun_ReportFileFailure(const char *consequence, const char *action, const char *path);
