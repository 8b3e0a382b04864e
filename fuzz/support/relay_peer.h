// A relay server on loopback, inside the fuzzing process: a thread that takes each relay message
// the library sends and answers it with whatever the current target makes of it. The library's
// relay link is connected to it once; every exchange then goes over a real TCP connection.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace gkm72fuzz {

// Gets the frame content of one relay message (the bytes after "b" and the length digits) and
// returns the bytes that go back on the connection, exactly as they are sent.
using RelayAnswer = std::function<std::string(std::string_view frameContent)>;

// Starts the server and connects the library's relay link to it (first call only), then makes
// `answer` the answer to every message until the next call. TCPIP_TimeOut is set short, so
// that a reply that announces more than it brings costs little.
void AnswerRelayMessagesWith(RelayAnswer answer);

// How many relay messages the peer has received since the process started.
long RelayMessagesReceived();

// A relay reply "b" with correct length digits around `content` (at most 0xFFFF bytes).
std::string RelayReply(char type, std::string_view content);

}  // namespace gkm72fuzz
