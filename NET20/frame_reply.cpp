// Receiving the fixed part of a reply, and recognising the echo of our own request. A reply
// always begins with our own address; a frame that begins with the address we sent to is the
// line handing our request back, and is checked against it before the real reply is read.
#include <array>
#include <cstring>
#include <string_view>

#include "NET20/KVNet20.h"
#include "NET20/frame.h"

using namespace kvnet20::frame;

int KVNet20_OdbierzStalaCzescOdpowiedzi(unsigned char address, int tag, const char *requestText,
                                        int *status, unsigned char *checksum) {
    if (!SkipPastFrameStart()) return KVNet20_CmdBadReply;
    std::array<char, 3> field{};
    std::uint8_t value = 0;
    if (!ReadHexByte(field, value)) return KVNet20_CmdBadReply;
    if (value == address) {
        if (const int echo = KVNet20_OdbierzEcho(requestText); echo != KVNet20_CmdDone) return echo;
        if (!SkipPastFrameStart() || !ReadHexByte(field, value)) return KVNet20_CmdBadReply;
    }
    if (value != KVNet20_StanLacza.NrIdProg) return KVNet20_CmdBadReply;
    std::uint8_t sum = XorOf(std::string_view(field.data(), 2));

    if (!ReadHexByte(field, value) || value != address) return KVNet20_CmdBadReply;
    sum ^= XorOf(std::string_view(field.data(), 2));
    if (!ReadHexByte(field, value) || value != (static_cast<unsigned>(tag) & 0xFF)) {
        return KVNet20_CmdBadReply;
    }
    sum ^= XorOf(std::string_view(field.data(), 2));
    if (!ReadHexByte(field, value)) return KVNet20_CmdBadReply;
    sum ^= XorOf(std::string_view(field.data(), 2));

    if (status != nullptr) *status = value;
    if (checksum != nullptr) *checksum = sum;
    return KVNet20_CmdDone;
}

int KVNet20_OdbierzEcho(const char *requestText) {
    // The echo of everything after the first field: the rest of the fixed fields, the request
    // data and the checksum.
    const std::size_t length = std::strlen(requestText);
    if (length <= 2 || length - 2 > KVNet20_MaxRequestText + kChecksumLength) {
        return KVNet20_CmdBadReply;
    }
    const int count = static_cast<int>(length - 2);
    std::array<char, KVNet20_MaxRequestText + kChecksumLength + 1> echoed{};
    if (!ReadChars(echoed.data(), count)) return KVNet20_CmdBadReply;
    if (std::memcmp(echoed.data(), requestText + 2, length - 2) != 0) return KVNet20_CmdBadReply;
    return KVNet20_CmdDone;
}
