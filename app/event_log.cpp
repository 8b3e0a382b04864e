// The station's event log: every fault, recovery and change of state that the user should be
// able to find afterwards, one time-stamped line each, in "GKM72 events.log" beside the program
// configuration, and the same text on stderr. The file is opened for each line and closed again,
// so that nothing waits in a buffer and a crash loses no line; at 1 MiB it becomes
// "GKM72 events.log.1" (the one before that goes) and a new file begins.
#include "app/event_log.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/unique_file.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kEventLogName = "GKM72 events.log";
constexpr long kRotateAtBytes = 1L << 20;

// The log's path once the run has one; "" before (stderr only).
std::string logPath;

std::string FolderOf(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? std::string()
                                               : std::string(path.substr(0, separator + 1));
}

// "YYYY-MM-DD HH:MM:SS" from the run-time's "MM-DD-YYYY" and "HH:MM:SS".
std::string TimeStamp() {
    const std::string date = DateStr();
    const std::string time = TimeStr();
    return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) + " " + time;
}

void RotateWhenFull() {
    long size = 0;
    if (GetFileInfo(logPath.c_str(), &size) == 1 && size >= kRotateAtBytes) {
        RenameFile(logPath.c_str(), (logPath + ".1").c_str());
    }
}

void AppendToFile(const std::string &text) {
    RotateWhenFull();
    platform::UniqueFile file(logPath.c_str(), FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
    if (file.IsOpen()) {
        WriteFile(file.Handle(), TimeStamp() + " " + text + "\n");
    }
}

}  // namespace

void Fun_OpenEventLog(void) {
    KVNarzed_CheckIfDirectoryExist(KatalogDanych, 1);
    logPath = FolderOf(SciezkaZbioruKonfig) + std::string(kEventLogName);
}

std::string Fun_EventLogPath(void) {
    return logPath;
}

void Fun_LogEvent(const char *format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "gkm72: %s\n", text.data());
    std::fflush(stderr);
    if (!logPath.empty()) {
        AppendToFile(text.data());
    }
}
