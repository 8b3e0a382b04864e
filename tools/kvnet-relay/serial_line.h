#pragma once
// The relay's serial line to the instruments and the exchange of one frame over it. A line that
// fails is closed and opened again before the next exchange, so the relay survives a device
// that goes away and comes back (a USB adapter plugged again, a simulator restarted behind the
// same link name).
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "relay_packets.h"

struct LineOutcome {
    bool replied = false;
    std::string reply;  // the reply's content, when replied
    kvnetrelay::RelayError error = kvnetrelay::RelayError::NoReply;  // when not replied
};

class SerialLine {
public:
    explicit SerialLine(std::string path) : path_(std::move(path)) {}

    // Opens the device raw at 38400 8N1, held exclusively. False with `error` when it cannot.
    bool Open(std::string &error);

    // Writes the frame (preamble, start byte, `content`, end byte) and collects the reply
    // within `timeoutMs` from the end of the write. Input left from earlier exchanges is dropped
    // first. Blocks; signals wait until it returns.
    LineOutcome Exchange(std::string_view content, int timeoutMs);

private:
    bool WriteAll(std::string_view bytes, int timeoutMs);
    LineOutcome Collect(std::string_view content, int timeoutMs);

    std::string path_;
    platform::detail::UniqueFd fd_;
};
