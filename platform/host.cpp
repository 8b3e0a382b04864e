// The host as the program sees it: the bell, the host's Windows version and the I/O-port read
// that has no counterpart here.

#include "platform/host.h"

#include "platform/test_seams.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

std::atomic<int> beeps{0};

}  // namespace

void CVI_Beep() {
    beeps.fetch_add(1, std::memory_order_relaxed);
    // The terminal's bell; nobody listens to the result.
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, "\a", 1);
}

int BeepCount() {
    return beeps.load(std::memory_order_relaxed);
}

std::string CurrentUserName() {
    // The user database first: $USER is whatever the environment says, and stays the login's
    // own under su or sudo, whereas the effective user is who the program acts as.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    const char *user = std::getenv("USER");
    return user != nullptr ? user : "";
}

namespace {

// One number of a "major.minor" text: digits only, at most four of them.
bool ParseVersionNumber(std::string_view text, int *number) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;  // from_chars would take a sign
        }
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int GetWinOSVersion(int *major, int *minor) {
    // Windows 7, the version the program was last delivered for, unless the user says otherwise.
    int foundMajor = 6;
    int foundMinor = 1;
    if (const char *setting = std::getenv("KVNET_WINVER"); setting != nullptr) {
        const std::string_view text = setting;
        const std::size_t dot = text.find('.');
        int parsedMajor = 0;
        int parsedMinor = 0;
        if (dot != std::string_view::npos &&
            ParseVersionNumber(text.substr(0, dot), &parsedMajor) &&
            ParseVersionNumber(text.substr(dot + 1), &parsedMinor)) {
            foundMajor = parsedMajor;
            foundMinor = parsedMinor;
        }
    }
    if (major != nullptr) {
        *major = foundMajor;
    }
    if (minor != nullptr) {
        *minor = foundMinor;
    }
    return 0;
}

int CVI_inp(int /*address*/) {
    // No port I/O from user space here; 0 is what an idle UART register reads.
    return 0;
}
