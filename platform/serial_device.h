// One open serial line: the device, its settings, its time-out and the bytes read ahead from it.
// serial_port.cpp keeps one of these per open port and maps the run-time's port operations
// onto it; everything that touches termios lives here.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "platform/deadline.h"
#include "platform/serial.h"
#include "platform/unique_fd.h"

namespace platform::detail {

struct LineSettings {
    long baudRate = 38400;
    int parity = PARITY_NONE;
    int dataBits = 8;
    int stopBits = 1;
};

// Why a line could not be opened, for telling the user; the Rs232Error alone does not say.
struct OpenFailure {
    enum class Kind {
        None,
        Missing,       // no such device
        NoPermission,  // the user may not open it
        Busy,          // another program (or another open here) holds it
        NotSerial,     // a file, or a serial driver's node with no port behind it
        Other,         // any other refusal; systemError says which
    };
    Kind kind = Kind::None;
    int systemError = 0;  // errno of the refusal, 0 when there was none
};

// Outcome of a read or write: the bytes moved and the Rs232Error it ended with (0 when whole).
struct SerialTransfer {
    int count = 0;
    int error = RS232_OK;
};

class SerialDevice {
public:
    // Time-out of a port whose time-out has not been set.
    static constexpr double kDefaultTimeoutSeconds = 5.0;

    // RS232_OK when the settings can be put on a line, else RS232_BAD_ARGUMENT.
    static int CheckSettings(const LineSettings &settings);

    // Opens `path` exclusively and puts `settings` on it. RS232_OK and the device in `device`, or
    // RS232_CANNOT_OPEN (missing, not a serial line), RS232_PORT_BUSY (held) or
    // RS232_BAD_ARGUMENT, with the reason in `failure`.
    static int Open(const std::string &path, const LineSettings &settings,
                    std::unique_ptr<SerialDevice> &device, OpenFailure &failure);

    // Whether the line at `path` could be opened now, without keeping it open.
    static PortAvailability Probe(const std::string &path);

    // Whether anything is at `path` (a device, or a link that leads to one). Nothing is opened,
    // so a line that another program holds is not disturbed.
    static bool Exists(const std::string &path);

    // Takes over a line that Open has locked and configured.
    explicit SerialDevice(UniqueFd fd) : fd_(std::move(fd)) {}
    SerialDevice(const SerialDevice &) = delete;
    SerialDevice &operator=(const SerialDevice &) = delete;
    ~SerialDevice();

    // 0 makes every read and write take only what can be done at once.
    void SetTimeout(double seconds) { timeoutSeconds_ = seconds; }

    // Reads until `destination` is full or the time-out passes.
    SerialTransfer Read(std::span<std::byte> destination);
    // Reads until `terminator` (consumed, not stored), a full `destination` or the time-out.
    SerialTransfer ReadUntil(std::span<std::byte> destination, std::byte terminator);
    // Writes every byte of `source` unless the time-out passes first.
    SerialTransfer Write(std::span<const std::byte> source);

    // Bytes received and not yet read, these read ahead included; or a negative Rs232Error.
    int InputQueueLength() const;
    // Bytes written and not yet sent on the line; or a negative Rs232Error.
    int OutputQueueLength() const;
    int FlushInput();
    int FlushOutput();
    // RS232_OK while the line is there, RS232_LINE_GONE once it hung up or went away. No wait.
    int CheckLine() const;

private:
    enum class Wait {
        Ready,
        TimedOut,
        LineGone
    };

    // The error a read ends with when its wait ended other than with bytes.
    static int ErrorOf(Wait waited);
    // Fills the empty read-ahead buffer with whatever arrives first, waiting until `deadline`.
    Wait FillReadAhead(const Deadline &deadline);
    // Sleeps in poll() until `events` or the deadline; notes a hang-up or error on the line.
    Wait WaitFor(short events, const Deadline &deadline, bool &hangupSeen) const;

    UniqueFd fd_;
    double timeoutSeconds_ = kDefaultTimeoutSeconds;
    // Bytes read from the device and not yet delivered. Every read fills this with all that has
    // arrived in one read() and serves from it, so a byte-by-byte reader costs no system call
    // per byte.
    std::array<std::byte, 4096> readAhead_{};
    std::size_t readAheadBegin_ = 0;
    std::size_t readAheadEnd_ = 0;
};

}  // namespace platform::detail
