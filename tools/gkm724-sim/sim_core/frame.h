#pragma once
// The instrument's side of the command frame. A request on the line is
//   FF FF 00 <dest:2><source:2><tag:2><command:2><data...><checksum:2> 01
// in hexadecimal text between the 0x00 and 0x01 bytes; the checksum is the XOR of the text's
// characters as received. A reply has the same shape with the addresses swapped and a status
// after the tag:  FF FF 00 <dest:2><source:2><tag:2><status:2><data...><checksum:2> 01.
//
// The same line also carries the shorter service frame:
//   FF FF 00 <address byte><letter><data...><length byte> 01
// with the address as one raw byte, a letter "D" to "H" for the function and, in place of a
// checksum, 0x80 plus the number of bytes from the address to the length byte itself, modulo
// 256. That byte can be 0x01 (a write of 60 values): the frames whose length is known from their
// first bytes are therefore gathered by count, not cut at the first 0x01.
//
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
    std::string data;  // the request data, as received (checksum excluded)
};

// Function letters of the service frame.
namespace service_letter {
inline constexpr char kPassword = 'D';
inline constexpr char kCancelPassword = 'E';
inline constexpr char kReadInputsOutputs = 'F';
inline constexpr char kWriteInputsOutputs = 'G';
inline constexpr char kNoOperation = 'H';
}  // namespace service_letter

struct ServiceRequest {
    std::uint8_t address = 0;
    char letter = 0;
    std::string data;  // between the letter and the length byte, as received
};

// The length byte of a service frame whose address, letter, data and length byte are
// `frameBytes` bytes: 0x80 plus that count, modulo 256.
inline constexpr char ServiceLengthByte(std::size_t frameBytes) {
    return static_cast<char>((0x80 + frameBytes) & 0xFF);
}

// Gathers requests from the bytes of the line, one byte at a time.
class FrameAssembler {
public:
    enum class Outcome {
        Pending,      // the byte did not end a frame
        Request,      // a frame ended and holds a valid request: see request()
        Service,      // a frame ended and holds a valid service request: see ServiceRequest()
        BadChecksum,  // a frame ended but its checksum does not match its text
        Malformed,    // a frame ended too short, too long or with non-hexadecimal fixed fields
    };

    Outcome Push(char byte);
    bool InFrame() const { return inFrame_; }
    const Request &GetRequest() const { return request_; }
    const ServiceRequest &GetServiceRequest() const { return serviceRequest_; }

private:
    Outcome Finish();
    bool StillCounting() const;
    bool TakeServiceRequest();

    bool inFrame_ = false;
    bool overlong_ = false;
    std::string text_;
    Request request_;
    ServiceRequest serviceRequest_;
};

// The whole reply as it goes on the line: preamble, start byte, text, checksum, end byte.
std::string BuildReplyFrame(std::string_view replyText, HexCase letters = HexCase::Upper);

}  // namespace gkm724sim
