#include "audit_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

AuditLog::~AuditLog() {
    if (file_ != nullptr) std::fclose(file_);
}

bool AuditLog::Open(const std::string &path, std::string &error) {
    if (path.empty()) return true;
    // Readable by its owner alone: it names the stations and their addresses.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the log " + path + ": " + std::strerror(errno);
        return false;
    }
    file_ = ::fdopen(fd, "a");
    if (file_ == nullptr) {
        error = "cannot open the log " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

void AuditLog::Write(const std::string &text) {
    std::FILE *to = file_ != nullptr ? file_ : stderr;
    std::fprintf(to, "%s kvnet-relay: %s\n", UtcTimestamp().c_str(), text.c_str());
    std::fflush(to);
}

std::string UtcTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

std::string CertificateNote(const std::string &subject) {
    return subject.empty() ? "" : ", certificate \"" + subject + "\"";
}
