#pragma once
// The relay's packets on TCP. A message from the PC is "b", four hexadecimal digits giving the
// number of bytes that follow (at most 1018), and that many bytes of frame content. The relay
// answers each message with one reply: "b", four digits and the instrument's reply content, or
// "c", four digits ("0004") and the relay's own error code as four hexadecimal digits.
#include <cstddef>
#include <string>
#include <string_view>

namespace kvnetrelay {

inline constexpr std::size_t kHeaderLength = 5;
inline constexpr std::size_t kLongestFrame = 1018;  // content of one message
inline constexpr std::size_t kLongestReply = 1024;  // content of one instrument reply

// The relay's error codes, sent in a "c" reply.
enum class RelayError : unsigned {
    LineUnavailable = 0x0001,  // the serial device cannot be opened, or failed
    WriteFailed = 0x0002,      // the frame could not be written to the line in time
    NoReply = 0x0003,          // no start byte came back within the time-out
    IncompleteReply = 0x0004,  // a start byte came, but no end byte within the time-out
    ReplyTooLong = 0x0005,     // more than 1024 bytes between start and end byte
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

private:
    std::string pending_;
};

// "b" and the instrument's reply content (at most 1024 bytes).
std::string InstrumentReply(std::string_view content);
// "c0004" and the error code.
std::string ErrorReply(RelayError error);

}  // namespace kvnetrelay
