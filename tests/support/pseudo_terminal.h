// A pseudo-terminal pair held by a test: the program or library under test opens the slave side
// by its name as a serial device, the test holds the master side as the far end of the cable.
// The pair is raw, 38400 8N1 as the program sets its port, and both sides are closed on exec, so
// that a child started meanwhile never holds the line open behind the test's back.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "tests/support/child_process.h"

namespace testsupport {

class PseudoTerminal {
public:
    // Opens a new pair; Ok() says whether there was one to be had.
    PseudoTerminal();

    bool Ok() const { return static_cast<bool>(master_); }
    // The slave side's device name ("/dev/pts/N").
    const std::string &Name() const { return name_; }
    int MasterFd() const { return master_.get(); }
    // The slave side as the pair was opened (blocking), -1 once released or closed.
    int SlaveFd() const { return slave_.get(); }

    // Lets go of the slave side: from now on it is open only where the device was opened by its
    // name, and the master sees a hang-up when the last of those closes it.
    void ReleaseSlave() { slave_.reset(); }
    // Closes both sides: the line is gone, and whoever has the device open sees a hang-up.
    void Close();

    // Writes all of `bytes` on the master side; false when the line took less.
    bool Send(std::string_view bytes) const;
    // Reads on the master side until `count` bytes came, `timeout` passed or the line hung up.
    std::string Receive(std::size_t count, std::chrono::milliseconds timeout = kPatience) const;
    // What the master side has to read now, without waiting.
    std::string ReceiveWaiting() const;

private:
    platform::detail::UniqueFd master_;
    platform::detail::UniqueFd slave_;
    std::string name_;
};

// Makes the library's serial port `port` open `device`: $KVNET_COM<port> in our environment.
void MapSerialPort(int port, const std::string &device);
// Takes the mapping away again.
void UnmapSerialPort(int port);

}  // namespace testsupport
