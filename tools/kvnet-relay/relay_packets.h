#pragma once
// The relay's packets on TCP. A message from the PC is "b", four hexadecimal digits giving the
// number of bytes that follow (at most 1018), and that many bytes of frame content. The relay
// answers each message with one reply: "b", four digits and the instrument's reply content, or
// "c", four digits ("0004") and the relay's own error code as four hexadecimal digits.
#include <cstddef>
#include <string>
#include <string_view>

#include "NET20/wire.h"

namespace kvnetrelay {

// The same wire as the library's relay link speaks.
namespace wire = kvnet20::wire;

inline constexpr std::size_t kHeaderLength = wire::kRelayHeaderLength;
inline constexpr std::size_t kLongestFrame = wire::kRelayLongestContent;  // content of a message
inline constexpr std::size_t kLongestReply = wire::kRelayLongestReply;    // of an instrument reply

// The relay's error codes, sent in a "c" reply; NET20/wire.h says what each means.
enum class RelayError : unsigned {
    LineUnavailable = wire::kRelayLineUnavailable,
    WriteFailed = wire::kRelayWriteFailed,
    NoReply = wire::kRelayNoReply,
    IncompleteReply = wire::kRelayIncompleteReply,
    ReplyTooLong = wire::kRelayReplyTooLong,
    Refused = wire::kRelayRefused,
    NoRoom = wire::kRelayNoRoom,
};

// A short name of the error for the log.
const char *Describe(RelayError error);

// Splits what a client sends into messages, and tells a malformed one as early as it shows.
class MessageReader {
public:
    enum class Outcome {
        NeedMore,   // no whole message yet
        Message,    // `content` holds the next message's frame content
        Malformed,  // the client does not speak the protocol: `why` says how
    };

    void Append(std::string_view bytes) { pending_.append(bytes); }
    Outcome Next(std::string &content, std::string &why);
    // True while bytes not yet taken as a message are held: after NeedMore, a message begun.
    bool Partial() const { return !pending_.empty(); }

private:
    std::string pending_;
};

// "b" and the instrument's reply content (at most 1024 bytes).
std::string InstrumentReply(std::string_view content);
// "c0004" and the error code.
std::string ErrorReply(RelayError error);

}  // namespace kvnetrelay
