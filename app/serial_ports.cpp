// The serial devices present, for the user: --list-ports prints them, and a start whose port
// has no device behind it offers them in the library's port choice. A stable name under
// serial/by-id is offered in place of the ttyUSB<n> it points to, which may change at the next
// plug-in.
#include "app/serial_ports.h"
#include "NET20/KVNet20.h"
#include "app/event_log.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kChoicePorts = 4;  // the dialog's four choice buttons, ports 1 to 4
constexpr signed char kChosen = 0;
constexpr signed char kCancelled = 4;

// The devices worth offering: each device once, by its stable name when it has one.
std::vector<std::string> DevicesToOffer() {
    const std::vector<SerialDeviceInfo> present = ListSerialDevices();
    std::vector<std::string> offered;
    std::vector<std::string> covered;  // devices a stable name or a mapping stands for
    for (const SerialDeviceInfo &device : present) {
        if (!device.target.empty()) {
            covered.push_back(device.target);
        }
    }
    for (const SerialDeviceInfo &device : present) {
        const bool linked = !device.target.empty();
        if (!linked && std::find(covered.begin(), covered.end(), device.path) != covered.end()) {
            continue;
        }
        if (std::find(offered.begin(), offered.end(), device.path) == offered.end()) {
            offered.push_back(device.path);
        }
    }
    return offered;
}

}  // namespace

int Fun_ListSerialPorts(void) {
    const std::vector<SerialDeviceInfo> present = ListSerialDevices();
    for (const SerialDeviceInfo &device : present) {
        std::string line = device.path;
        if (!device.target.empty()) {
            line += " -> " + device.target;
        }
        if (device.port != 0) {
            const std::string n = std::to_string(device.port);
            line += "  (KVNET_COM" + n + ", port:" + n + ")";
        }
        std::printf("%s\n", line.c_str());
    }
    if (present.empty()) {
        std::fprintf(stderr, "gkm72: no serial device is present\n");
    }
    std::fflush(stdout);
    return 0;
}

int Fun_ChooseSerialDevice(void) {
    std::vector<std::string> offered = DevicesToOffer();
    if (offered.empty()) {
        return -1;
    }
    // Nobody is there to choose: the start goes on as if the choice was cancelled.
    if (IsHeadlessRun()) {
        Fun_LogEvent("%s is not there, and a headless run cannot ask for another port: give "
                     "port:N or --port DEVICE",
                     ComPortDevice(KVNet20_StanLacza.NrZlaczaRS).c_str());
        return kCancelled;
    }
    offered.resize(std::min<std::size_t>(offered.size(), kChoicePorts));
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    const int configuredPort = link.NrZlaczaRS;
    // Ports 1 to 4 stand for the devices offered while the dialog runs, and for nothing beyond
    // them; with one device there is nothing to choose between, so it comes chosen.
    for (int port = 1; port <= kChoicePorts; ++port) {
        const auto index = static_cast<std::size_t>(port - 1);
        SetComPortDevice(port, index < offered.size() ? offered[index].c_str() : "");
    }
    link.NrZlaczaRS = offered.size() == 1 ? 1 : 0;
    const signed char result = KVNet20_WybNrZl();
    const int chosen = result == kChosen ? link.NrZlaczaRS : 0;
    for (int port = 1; port <= kChoicePorts; ++port) {
        if (port != chosen) {
            SetComPortDevice(port, nullptr);
        }
    }
    if (chosen == 0) {
        link.NrZlaczaRS = configuredPort;
        return kCancelled;
    }
    return kChosen;
}
