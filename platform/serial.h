// The serial line of the run-time layer: ports 1..99, the devices they stand for, and the
// serial devices present on the machine.
//
// Port n opens $KVNET_COM<n> when set, else /dev/ttyS<n-1>: raw mode, exclusive. Every operation
// leaves its outcome in the port's last error (GetRs232Err): 0, or one of the codes below.
#pragma once

#include <string>
#include <vector>

enum Rs232Error {
    RS232_OK = 0,
    RS232_SYSTEM_ERROR = -1,  // the operating system refused an operation on an open port
    RS232_PORT_NOT_OPEN = -3,
    RS232_LINE_GONE = -4,    // the device went away or the other side hung up: nothing more
                             // passes until the port is closed and opened again
    RS232_CANNOT_OPEN = -6,  // missing device, or not a serial line
    RS232_BAD_PORT_NUMBER = -7,
    RS232_BAD_ARGUMENT = -8,  // baud rate, parity, data or stop bits, count
    RS232_PORT_BUSY = -10,    // held by another program or another open here
    RS232_WRITE_TIMEOUT = -98,
    RS232_TIMEOUT = -99,  // a read ended with fewer bytes than asked
};

enum Rs232Parity {
    PARITY_NONE = 0,
    PARITY_ODD = 1,
    PARITY_EVEN = 2
};

// Opens and configures a port. `deviceName` empty or null: the default device of the port.
// Returns 0 or a negative Rs232Error.
int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
// Time-out of reads and writes, seconds, measured from the start of each call; 0 takes only what
// can be done at once. A port whose time-out was never set waits 5 s. 0 or a negative Rs232Error.
int SetComTime(int port, double seconds);
// Writes `count` bytes; returns the number written (fewer, with RS232_WRITE_TIMEOUT as the last
// error, when the time-out passed first), or a negative Rs232Error.
int ComWrt(int port, const void *buffer, int count);
// 1 when written, 0 on a write time-out, or a negative Rs232Error.
int ComWrtByte(int port, int byte);
// Reads until `count` bytes arrived or the time-out passed; returns the number read. A short
// read sets the last error to RS232_TIMEOUT (-99). A peer that is gone (the other side of a
// pseudo-terminal closed, a device unplugged) ends the read at once with RS232_LINE_GONE:
// nothing more will arrive, and a caller that waits for a line to come back must tell that
// from a quiet one. Writes to such a line fail with RS232_LINE_GONE as well.
int ComRd(int port, void *buffer, int count);
// One byte (0..255), or a negative Rs232Error (RS232_TIMEOUT when nothing arrived in time).
int ComRdByte(int port);
// Reads until `terminator` (consumed, not stored), `count` bytes or the time-out; returns bytes
// stored. Only the time-out leaves RS232_TIMEOUT as the last error (a peer gone: RS232_LINE_GONE).
int ComRdTerm(int port, void *buffer, int count, int terminator);
int FlushInQ(int port);
int FlushOutQ(int port);
// Bytes received and not yet read (including any held by this layer), or a negative error.
int GetInQLen(int port);
// Bytes written and not yet on the line, or a negative error.
int GetOutQLen(int port);
// Outcome of the last operation on any port.
int GetRs232Err();
// Whether the open line of `port` is still there, without waiting and without moving a byte:
// 0, RS232_LINE_GONE (unplugged, hung up), or RS232_PORT_NOT_OPEN / RS232_BAD_PORT_NUMBER.
// Sets the last error.
int CheckComLine(int port);

// The device that port `port` opens: the one SetComPortDevice gave it, else $KVNET_COM<port>
// when set, else /dev/ttyS<port-1> (port 1 is the machine's first serial line); "" for a number
// outside 1..99 or a port that stands for no device.
std::string ComPortDevice(int port);
// Whether that device is there. Nothing is opened: a line held by another program is not
// disturbed, and a device that is there may still refuse to open.
bool ComPortDeviceExists(int port);
// The same for a device named by its path, before any port stands for it.
bool SerialDeviceExists(const char *device);

// Makes port `port` stand for `device` in this process, before $KVNET_COM<port>; "" makes it
// stand for no device (it cannot be opened), null gives it back to $KVNET_COM<port> or its
// line. 0, or -1 for a number outside 1..99.
int SetComPortDevice(int port, const char *device);
// The port that stands for `device` (a path): one that already does, else the lowest port whose
// $KVNET_COM<n> is not set, now made to stand for it. 0 when no port is left.
int MapDeviceToComPort(const char *device);
// Why the last OpenComConfig of `port` failed, in one line for the user: the device, what is
// wrong and what helps ("/dev/ttyUSB0: permission denied: join the group dialout ..."). "" when
// the last open succeeded or none was tried.
std::string GetComOpenProblem(int port);

struct SerialDeviceInfo {
    std::string path;    // as found: "/dev/serial/by-id/usb-...", "/dev/ttyUSB0", a mapping's
    std::string target;  // the device a link points to ("/dev/ttyUSB0"); "" when no link
    int port = 0;        // n of the $KVNET_COM<n> that names it; 0 for a device found by name
};
// The serial devices present, without opening any that might be in use: the $KVNET_COM<n>
// mappings that are set (by n), the stable names in <dev>/serial/by-id, then <dev>/ttyUSB*,
// <dev>/ttyACM* and the <dev>/ttyS* that have a serial port behind them. <dev> is
// $KVNET_DEVICE_DIR, default /dev.
std::vector<SerialDeviceInfo> ListSerialDevices();

enum PortAvailability {
    PORT_UNAVAILABLE = 0,
    PORT_BUSY = 1,
    PORT_FREE = 2
};
// Whether port `port` (1..4; any port number works) exists, is held by another program or by an
// open here, or is free to open. Leaves the last error as it was.
int GetPortAvailability(int port);
