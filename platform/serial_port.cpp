// The serial-line operations by port number: the table of open ports, the device each port
// number names, and the last error that every operation leaves behind.
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/serial.h"
#include "platform/serial_device.h"
#include "platform/serial_diagnosis.h"

namespace {

using platform::detail::LineSettings;
using platform::detail::OpenFailure;
using platform::detail::SerialDevice;
using platform::detail::SerialTransfer;

constexpr int kFirstPort = 1;
// The tables below have kLastPort + 1 entries so that a port number is its own index, 99 included;
// entry 0 stays unused. ValidPort must pass before any of them is indexed.
constexpr int kLastPort = 99;

// A null entry means the port is closed. The table owns the devices, so pointers handed out by
// OpenPort last only until CloseCom resets the entry.
std::array<std::unique_ptr<SerialDevice>, kLastPort + 1> openPorts;
// One value for all ports: an operation on port 2 overwrites what port 1 left, so it has to be
// read before the next operation.
int lastError = RS232_OK;

// Devices that ports stand for in this process, ahead of $KVNET_COM<n>: nothing when the port
// has none of its own, "" when it stands for no device at all.
std::array<std::optional<std::string>, kLastPort + 1> deviceOverrides;

// The device and the reason of each port's last failed open.
struct OpenAttempt {
    // Kept with the failure because the device a port stands for can be changed after the attempt.
    std::string path;
    OpenFailure failure;
};
std::array<OpenAttempt, kLastPort + 1> lastOpens;

// An unset variable and an empty one both give "", so neither counts as naming a device.
std::string EnvironmentDevice(int port) {
    const std::string variable = "KVNET_COM" + std::to_string(port);
    const char *configured = std::getenv(variable.c_str());
    return configured != nullptr ? std::string(configured) : std::string();
}

bool ValidPort(int port) {
    return port >= kFirstPort && port <= kLastPort;
}

// Also called with RS232_OK, which clears the error of an earlier operation. Returning the
// argument lets callers record and return in one statement.
int Fail(int error) {
    lastError = error;
    return error;
}

// The open device of `port`, or null with the reason in the last error.
SerialDevice *OpenPort(int port) {
    if (!ValidPort(port)) {
        lastError = RS232_BAD_PORT_NUMBER;
        return nullptr;
    }
    if (!openPorts[port]) {
        lastError = RS232_PORT_NOT_OPEN;
        return nullptr;
    }
    // The last error is left as it was on success; the caller sets it when its own work is done.
    return openPorts[port].get();
}

// The count is returned even when the transfer fell short: a read of 10 bytes that times out after
// 3 returns 3, and only the last error tells that it was not whole.
int Finish(const SerialTransfer &transfer) {
    lastError = transfer.error;
    return transfer.count;
}

// Queue lengths and flushes report errors both ways: as their result and as the last error.
int FinishStatus(int result) {
    // A result above zero is a queue length, not an error: 12 waiting bytes return 12 and leave
    // RS232_OK.
    lastError = result < 0 ? result : RS232_OK;
    return result;
}

}  // namespace

// Looks in order at the override, $KVNET_COM<n> and the numbered default, where port 1 is
// /dev/ttyS0.
std::string ComPortDevice(int port) {
    if (!ValidPort(port)) {
        return {};
    }
    // Tests whether an override is present, not whether it has text: an override of "" is returned
    // as it is and keeps the environment and the default from being used.
    if (deviceOverrides[port]) {
        return *deviceOverrides[port];
    }
    if (std::string configured = EnvironmentDevice(port); !configured.empty()) {
        return configured;
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}

// Null removes the override, while "" is stored as one. A port that is already open keeps its
// line, since the name is only looked up when opening. The last error is not touched.
int SetComPortDevice(int port, const char *device) {
    if (!ValidPort(port)) {
        return -1;
    }
    deviceOverrides[port] = device != nullptr ? std::optional<std::string>(device) : std::nullopt;
    return 0;
}

// Returns the port that stands for `device`, giving it one if needed, or 0 when it has no name or
// no port is free; 0 can't be mistaken for a port because they start at 1.
int MapDeviceToComPort(const char *device) {
    if (device == nullptr || *device == '\0') {
        return 0;
    }
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        // Looking for an existing mapping first makes a repeated call return the same port. Names
        // are compared as text, so a link and the device it leads to get separate ports.
        if (deviceOverrides[port] == std::string(device)) {
            return port;
        }
    }
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        // A port is free only with neither an override, even an empty one, nor a variable set.
        // With no overrides and only KVNET_COM1 set, the first device mapped gets port 2.
        if (!deviceOverrides[port] && EnvironmentDevice(port).empty()) {
            deviceOverrides[port] = device;
            return port;
        }
    }
    return 0;
}

std::string GetComOpenProblem(int port) {
    if (!ValidPort(port) || lastOpens[port].failure.kind == OpenFailure::Kind::None) {
        return {};
    }
    return platform::detail::DescribeOpenFailure(lastOpens[port].path, lastOpens[port].failure);
}

bool ComPortDeviceExists(int port) {
    return SerialDevice::Exists(ComPortDevice(port));
}

bool SerialDeviceExists(const char *device) {
    return device != nullptr && SerialDevice::Exists(device);
}

int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize) {
    if (!ValidPort(port)) {
        return Fail(RS232_BAD_PORT_NUMBER);
    }
    // The queues are the kernel's; their sizes are only checked.
    if (inputQueueSize < 0 || outputQueueSize < 0) {
        return Fail(RS232_BAD_ARGUMENT);
    }
    const LineSettings settings{baudRate, parity, dataBits, stopBits};
    if (const int check = SerialDevice::CheckSettings(settings); check != RS232_OK) {
        return Fail(check);
    }
    if (openPorts[port]) {
        // The 0 tells DescribeOpenFailure that the port is held by this program, not by another.
        lastOpens[port] = {ComPortDevice(port), {OpenFailure::Kind::Busy, 0}};
        return Fail(RS232_PORT_BUSY);
    }
    // A name given by the caller wins over the port's own device for this open only; null or ""
    // falls back to the mapping.
    const std::string path =
        deviceName && *deviceName ? std::string(deviceName) : ComPortDevice(port);
    lastOpens[port].path = path;
    return Fail(SerialDevice::Open(path, settings, openPorts[port], lastOpens[port].failure));
}

int CloseCom(int port) {
    if (OpenPort(port) == nullptr) {
        return lastError;
    }
    // Destroys the device and leaves the entry null, so the port can be opened again. Its override
    // stays.
    openPorts[port].reset();
    return Fail(RS232_OK);
}

int SetComTime(int port, double seconds) {
    SerialDevice *device = OpenPort(port);
    if (device == nullptr) {
        return lastError;
    }
    // Written as a negation so that NaN is refused too: it fails every comparison, and `seconds <
    // 0.0` would let it through. Zero is accepted.
    if (!(seconds >= 0.0) || std::isinf(seconds)) {
        return Fail(RS232_BAD_ARGUMENT);
    }
    device->SetTimeout(seconds);
    return Fail(RS232_OK);
}

int ComWrt(int port, const void *buffer, int count) {
    SerialDevice *device = OpenPort(port);
    if (device == nullptr) {
        return lastError;
    }
    // A negative count has to be stopped before the cast to size_t below, which would turn it into
    // a huge length. Null is accepted only with a count of 0.
    if (count < 0 || (count > 0 && buffer == nullptr)) {
        return Fail(RS232_BAD_ARGUMENT);
    }
    return Finish(
        device->Write({static_cast<const std::byte *>(buffer), static_cast<std::size_t>(count)}));
}

int ComWrtByte(int port, int byte) {
    // Only the low eight bits are sent: 0x141 goes out as 0x41.
    const auto value = static_cast<unsigned char>(byte);
    return ComWrt(port, &value, 1);
}

int ComRd(int port, void *buffer, int count) {
    SerialDevice *device = OpenPort(port);
    if (device == nullptr) {
        return lastError;
    }
    if (count < 0 || (count > 0 && buffer == nullptr)) {
        return Fail(RS232_BAD_ARGUMENT);
    }
    return Finish(
        device->Read({static_cast<std::byte *>(buffer), static_cast<std::size_t>(count)}));
}

int ComRdByte(int port) {
    unsigned char value = 0;
    const int count = ComRd(port, &value, 1);
    if (count < 0) {
        return count;
    }
    // A byte comes back as 0 to 255, so 0xFF is 255 and not a negative error. With no byte read,
    // ComRd returned 0 and the reason is in the last error, which is returned in its place.
    return count == 1 ? value : lastError;
}

int ComRdTerm(int port, void *buffer, int count, int terminator) {
    SerialDevice *device = OpenPort(port);
    if (device == nullptr) {
        return lastError;
    }
    if (count < 0 || (count > 0 && buffer == nullptr)) {
        return Fail(RS232_BAD_ARGUMENT);
    }
    // The cast keeps the low eight bits of `terminator`, so 0x10A stops at 0x0A.
    return Finish(
        device->ReadUntil({static_cast<std::byte *>(buffer), static_cast<std::size_t>(count)},
                          static_cast<std::byte>(terminator)));
}

int FlushInQ(int port) {
    SerialDevice *device = OpenPort(port);
    return device == nullptr ? lastError : FinishStatus(device->FlushInput());
}

int FlushOutQ(int port) {
    SerialDevice *device = OpenPort(port);
    return device == nullptr ? lastError : FinishStatus(device->FlushOutput());
}

int GetInQLen(int port) {
    SerialDevice *device = OpenPort(port);
    return device == nullptr ? lastError : FinishStatus(device->InputQueueLength());
}

int GetOutQLen(int port) {
    SerialDevice *device = OpenPort(port);
    return device == nullptr ? lastError : FinishStatus(device->OutputQueueLength());
}

int GetRs232Err() {
    return lastError;
}

int CheckComLine(int port) {
    SerialDevice *device = OpenPort(port);
    return device == nullptr ? lastError : FinishStatus(device->CheckLine());
}

int GetPortAvailability(int port) {
    if (!ValidPort(port)) {
        return PORT_UNAVAILABLE;
    }
    // A port open here is answered from the table, without probing its line. Unlike the operations
    // above, this leaves the last error alone.
    if (openPorts[port]) {
        return PORT_BUSY;
    }
    return SerialDevice::Probe(ComPortDevice(port));
}
