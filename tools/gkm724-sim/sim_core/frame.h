#pragma once
// The instrument's side of the command frame. A request on the line is
//   FF FF 00 <dest:2><source:2><tag:2><command:2><data...><checksum:2> 01
// in hexadecimal text between the 0x00 and 0x01 bytes; the checksum is the XOR of the text's
// characters as received. A reply has the same shape with the addresses swapped and a status
// after the tag:  FF FF 00 <dest:2><source:2><tag:2><status:2><data...><checksum:2> 01.
// Byte buffers are std::string: the line carries bytes, and most of them are text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim_core/hex_text.h"

namespace gkm724sim {

inline constexpr char kPreambleByte = '\xFF';
inline constexpr char kFrameStartByte = '\x00';
inline constexpr char kFrameEndByte = '\x01';

// The longest request the instruments take (a 255-byte flash block) is 526 characters; anything
// much longer is line noise, and is dropped rather than buffered without end.
inline constexpr std::size_t kMaxFrameText = 1100;

struct Request {
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
    std::uint8_t tag = 0;
    std::uint8_t command = 0;
    std::string data; // the request data, as received (checksum excluded)
};

// Gathers requests from the bytes of the line, one byte at a time.
class FrameAssembler {
public:
    enum class Outcome {
        Pending,     // the byte did not end a frame
        Request,     // a frame ended and holds a valid request: see request()
        BadChecksum, // a frame ended but its checksum does not match its text
        Malformed,   // a frame ended too short, too long or with non-hexadecimal fixed fields
    };

    Outcome push(char byte);
    const Request &request() const { return request_; }

private:
    Outcome finish();

    bool in_frame_ = false;
    bool overlong_ = false;
    std::string text_;
    Request request_;
};

// The whole reply as it goes on the line: preamble, start byte, text, checksum, end byte.
std::string build_reply_frame(std::string_view reply_text, HexCase letters = HexCase::Upper);

} // namespace gkm724sim
