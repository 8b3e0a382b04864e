// The serial devices present: what a user may point a port at. Nothing that might be in use is
// opened (opening a line raises its modem lines, which some devices take as a reset): only the
// legacy ttyS<n> names, which exist whether or not there is a port behind them, are checked.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "platform/unique_fd.h"

namespace {

namespace fs = std::filesystem;
using platform::detail::UniqueFd;

constexpr int kLastPort = 99;

fs::path DeviceFolder() {
    const char *configured = std::getenv("KVNET_DEVICE_DIR");
    return configured != nullptr && *configured != '\0' ? fs::path(configured) : fs::path("/dev");
}

// "ttyUSB2" before "ttyUSB10".
bool NaturalLess(const std::string &a, const std::string &b) {
    const auto digits = [](const std::string &name) { return name.find_first_of("0123456789"); };
    const std::size_t da = digits(a);
    const std::size_t db = digits(b);
    if (da != db || da == std::string::npos || a.compare(0, da, b, 0, db) != 0) {
        return a < b;
    }
    return std::make_pair(a.size(), a) < std::make_pair(b.size(), b);
}

std::vector<std::string> NamesIn(const fs::path &folder, const std::string &prefix) {
    std::vector<std::string> names;
    std::error_code failed;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, failed)) {
        const std::string name = entry.path().filename().string();
        if (prefix.empty() || name.rfind(prefix, 0) == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

std::string LinkTarget(const fs::path &path) {
    std::error_code failed;
    if (!fs::is_symlink(path, failed)) {
        return {};
    }
    const fs::path target = fs::canonical(path, failed);
    return failed ? std::string() : target.string();
}

// Whether a ttyS<n> name has a UART behind it: the kernel says so in sysfs for the real /dev;
// otherwise (or when sysfs does not say) the line is asked itself.
bool HasSerialPort(const fs::path &path) {
    if (path.parent_path() == "/dev") {
        std::ifstream type("/sys/class/tty/" + path.filename().string() + "/type");
        int code = -1;
        if (type >> code) {
            return code != PORT_UNKNOWN;
        }
    }
    const UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd || !::isatty(fd.get())) {
        return false;
    }
    serial_struct info{};
    return ::ioctl(fd.get(), TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices() {
    std::vector<SerialDeviceInfo> found;
    for (int port = 1; port <= kLastPort; ++port) {
        const std::string variable = "KVNET_COM" + std::to_string(port);
        const char *mapped = std::getenv(variable.c_str());
        std::error_code missing;
        if (mapped != nullptr && *mapped != '\0' && fs::exists(mapped, missing)) {
            found.push_back({mapped, LinkTarget(mapped), port});
        }
    }
    const fs::path folder = DeviceFolder();
    const fs::path byId = folder / "serial" / "by-id";
    for (const std::string &name : NamesIn(byId, "")) {
        std::error_code missing;
        if (fs::exists(byId / name, missing)) {
            found.push_back({(byId / name).string(), LinkTarget(byId / name), 0});
        }
    }
    for (const char *prefix : {"ttyUSB", "ttyACM"}) {
        for (const std::string &name : NamesIn(folder, prefix)) {
            found.push_back({(folder / name).string(), LinkTarget(folder / name), 0});
        }
    }
    for (const std::string &name : NamesIn(folder, "ttyS")) {
        if (HasSerialPort(folder / name)) {
            found.push_back({(folder / name).string(), LinkTarget(folder / name), 0});
        }
    }
    return found;
}
