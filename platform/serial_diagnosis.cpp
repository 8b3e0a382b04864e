// Why a serial line would not open, said so that the user knows what to do: a missing device
// comes with the devices that are there, a refused one with the group that may open it, a busy
// one with the program that holds it.
#include "platform/serial_diagnosis.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/serial.h"

namespace platform::detail {
namespace {

// The name is copied into the returned string while `storage`, which `gr_name` points into, is
// still alive. A lookup that fails, a group with no entry, or an entry too large for the 4096
// bytes all end in the bare number, so the message always has something to show.
std::string GroupName(gid_t gid) {
    group entry{};
    group *found = nullptr;
    std::array<char, 4096> storage{};
    if (::getgrgid_r(gid, &entry, storage.data(), storage.size(), &found) == 0 &&
        found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

std::string UserName(uid_t uid) {
    passwd entry{};
    passwd *found = nullptr;
    std::array<char, 4096> storage{};
    if (::getpwuid_r(uid, &entry, storage.data(), storage.size(), &found) == 0 &&
        found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// stat() follows links, so for a link the owner, group and mode reported are those of the device
// it leads to.
std::string NoPermission(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return "permission denied";
    }
    const std::string group = GroupName(info.st_gid);
    // Joining the group helps only when the group may both read and write: mode 0660 masks to 060
    // and passes, while 0620 masks to 020 and goes on to the message that shows the mode.
    if ((info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        return "permission denied: join the group " + group + " (sudo usermod -aG " + group +
               " $USER, then log in again)";
    }
    std::array<char, 8> mode{};
    // The mask drops the file-type bits, so a character device's 020600 prints as "0600". Twelve
    // bits make at most four octal digits, which fit the buffer with their terminator.
    std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "permission denied: it belongs to " + UserName(info.st_uid) + ":" + group +
           " with mode " + mode.data() + ", which lets no group open it";
}

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// The process that has `device` open, as "name (pid N)", where /proc lets us see it.
std::optional<std::string> Holder(const std::string &device) {
    std::error_code failed;
    // The links under /proc/<pid>/fd name the resolved device, so a path such as a by-id link has
    // to be resolved first or it would never compare equal.
    const std::filesystem::path wanted = std::filesystem::canonical(device, failed);
    if (failed) {
        return std::nullopt;
    }
    const std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
    if (!proc) {
        return std::nullopt;
    }
    while (const dirent *entry = ::readdir(proc.get())) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Keeps only the names that are a number throughout: "self" stops at its first letter and
        // is skipped, "1234" is taken as a process.
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        const std::string fdFolder = std::string("/proc/") + entry->d_name + "/fd";
        const std::unique_ptr<DIR, DirCloser> fds(::opendir(fdFolder.c_str()));
        if (!fds) {
            continue;  // another user's process: not ours to look into
        }
        while (const dirent *fd = ::readdir(fds.get())) {
            std::array<char, 4096> target{};
            const std::string link = fdFolder + "/" + fd->d_name;
            // readlink() writes no terminator. The zero-filled array and the byte held back from
            // its size supply one. "." and ".." are not links, so they fail here and are skipped.
            const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
            if (length <= 0 || wanted != std::filesystem::path(target.data())) {
                continue;
            }
            std::string name;
            // The name is empty if the process has ended since its link was read; the text below
            // then says "a process".
            std::getline(std::ifstream(std::string("/proc/") + entry->d_name + "/comm"), name);
            if (pid == ::getpid()) {
                return "this program itself";
            }
            return (name.empty() ? std::string("a process") : name) + " (pid " +
                   std::to_string(pid) + ")";
        }
    }
    return std::nullopt;
}

// A `systemError` of 0 is how OpenComConfig marks a port number that is already open here, so
// /proc is not searched for it. For other refusals Holder may find nothing, since processes whose
// descriptors cannot be listed are skipped; the general text covers that.
std::string Busy(const std::string &path, const OpenFailure &failure) {
    if (failure.systemError == 0) {
        return "busy: the port is already open in this program";
    }
    if (const std::optional<std::string> holder = Holder(path)) {
        return "busy: held by " + *holder + "; end it, or choose another device";
    }
    return "busy: another program holds it; end it, or choose another device";
}

std::string Missing() {
    std::string text = "no such device";
    const std::vector<SerialDeviceInfo> present = ListSerialDevices();
    if (present.empty()) {
        return text + ", and no serial device is present: is the adapter plugged in?";
    }
    text += "; serial devices present:";
    for (const SerialDeviceInfo &device : present) {
        // Comparing addresses finds the last element, which gets no comma: " /dev/ttyUSB0,
        // /dev/ttyACM0".
        text += " " + device.path + (&device != &present.back() ? "," : "");
    }
    return text;
}

}  // namespace

std::string DescribeOpenFailure(const std::string &path, const OpenFailure &failure) {
    std::string what;
    // None returns an empty string without the path, so callers can take an empty result as
    // "nothing to report". There is no default case: a new Kind needs its own text here, or the
    // message ends after the colon.
    switch (failure.kind) {
    case OpenFailure::Kind::None: return {};
    case OpenFailure::Kind::Missing: what = Missing(); break;
    case OpenFailure::Kind::NoPermission: what = NoPermission(path); break;
    case OpenFailure::Kind::Busy: what = Busy(path, failure); break;
    case OpenFailure::Kind::NotSerial:
        what = "not a serial device (a file, or a serial driver's name with no port behind it)";
        break;
    case OpenFailure::Kind::Other: what = std::strerror(failure.systemError); break;
    }
    return path + ": " + what;
}

}  // namespace platform::detail
