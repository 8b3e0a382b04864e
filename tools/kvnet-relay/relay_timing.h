#pragma once
// How long the relay waits for a client, at each point where a client could hold a place or the
// loop without doing anything.
#include <chrono>

namespace relaytiming {

// A TLS handshake not done by then is given up; until then it costs the others nothing, since
// it only moves when its socket is ready.
inline constexpr std::chrono::milliseconds kHandshakeTimeout{5000};
// The rest of a message begun: the library writes a message whole, so anything slower is a
// client that holds a place without using it.
inline constexpr std::chrono::milliseconds kMessageTimeout{2000};
// A client that does not take its reply within this time is not reading any more.
inline constexpr std::chrono::milliseconds kReplyTakeTimeout{2000};

}  // namespace relaytiming
