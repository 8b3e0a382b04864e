#pragma once
// What a read-only relay lets through to the line: command frames whose command only reads
// (identification, the queue's size, values, the clock); not the record fetch, which takes the
// record off the coordinator's queue. The list names what may pass rather than what may not, so
// a command nobody thought of, a service frame or anything that is not a well-formed command
// frame is refused.
#include <optional>
#include <string_view>

namespace kvnetrelay {

// The command code of a well-formed command frame's content (four two-digit hexadecimal
// fields, the data, a checksum that is the XOR of the text before it); nothing otherwise.
std::optional<int> CommandOf(std::string_view content);

// True when the frame content may reach the instruments on a read-only relay.
bool ReadsOnly(std::string_view content);

}  // namespace kvnetrelay
