// Mapping of the Windows paths that the code base writes ("C:\KVNet20.Kfg", "\GKM72.kfg") onto
// the Linux file system. Every drive letter is a folder under one drives root, so the maker's
// fixed paths land in a tree of the user's own instead of the system root.

#include "platform/drive_folders.h"
#include "platform/files.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace {

std::string_view EnvText(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

std::string HomeDir() {
    if (const std::string_view home = EnvText("HOME"); !home.empty()) {
        return std::string(home);
    }
    // No $HOME (started by a service manager, say): ask the password database.
    passwd entry{};
    passwd *found = nullptr;
    std::array<char, 4096> storage{};
    if (getpwuid_r(getuid(), &entry, storage.data(), storage.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

// The folder that holds one sub-folder per drive letter, without a trailing slash. Read anew
// on every call so that a test (or a user) can move it with the environment.
std::string DrivesRoot() {
    std::string root;
    if (const std::string_view drives = EnvText("KVNET_DRIVES"); !drives.empty()) {
        root = drives;
    } else {
        // XDG says a relative $XDG_DATA_HOME is invalid and must be ignored.
        const std::string_view dataHome = EnvText("XDG_DATA_HOME");
        root = (!dataHome.empty() && dataHome.front() == '/') ? std::string(dataHome)
                                                              : HomeDir() + "/.local/share";
        root += "/kvnet20/drives";
    }
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string WithSlashes(std::string_view text) {
    std::string result(text);
    for (char &c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

// "<root>/<drive>/<rest>" where `rest` is the path after its drive, with or without its root.
// Drive c is there on every Windows machine, with its standard folders: its first use makes
// them.
std::string OnDrive(char driveLetter, std::string_view rest) {
    std::string mapped = DrivesRoot();
    mapped += '/';
    mapped += AsciiLower(driveLetter);
    if (AsciiLower(driveLetter) == 'c') {
        platform::detail::ProvideStandardFolders(mapped);
    }
    mapped += '/';
    std::string tail = WithSlashes(rest);
    std::size_t skip = 0;
    while (skip < tail.size() && tail[skip] == '/') {
        ++skip;
    }
    mapped.append(tail, skip, std::string::npos);
    return mapped;
}

}  // namespace

std::string MapPath(std::string_view path) {
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
        return OnDrive(path[0], path.substr(2));
    }
    if (!path.empty() && path.front() == '\\') {
        // Rooted without a drive: the root of the current drive, which for this program is c.
        return OnDrive('c', path);
    }
    // POSIX absolute or relative. Their backslashes still become slashes: the code joins its
    // own pieces with "\" (the program folder + "\" + a file name), and the folder may well be
    // a POSIX path such as "/opt/gkm72/bin".
    return WithSlashes(path);
}
