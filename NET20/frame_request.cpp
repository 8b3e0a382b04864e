// Sending a request: its fixed part (preamble, start byte, the four fixed fields) and its
// closing part (checksum). On a line that echoes, the echo is consumed as the request goes out,
// except for the tail that the reply reader skips on its way to the reply's start byte.
#include <cstring>
#include <string_view>

#include "NET20/KVNet20.h"
#include "NET20/frame.h"

using namespace kvnet20::frame;

namespace {

bool LinkFailed() {
    return KVNet20_StanLacza.BladLacza != 0;
}

}  // namespace

int KVNet20_UtworzIWyslijStalaCzesc1Rozkazu(unsigned char address, int tag, int command,
                                            char *requestText) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    // The two preamble bytes go in one write; the start byte on its own, since on the relay
    // link it is the byte that opens the message.
    static constexpr char kPreamble[2] = {static_cast<char>(kPreambleByte),
                                          static_cast<char>(kPreambleByte)};
    KVNet20_ComWrt(kPreamble, 2);
    if (LinkFailed()) return KVNet20_CmdSendFailed;
    KVNet20_ComWrtByte(kStartByte);
    if (LinkFailed()) return KVNet20_CmdSendFailed;

    KVNet20_FormatHex(address, 2, requestText);
    KVNet20_FormatHex(link.NrIdProg, 2, requestText + 2);
    KVNet20_FormatHex(static_cast<unsigned>(tag) & 0xFF, 2, requestText + 4);
    KVNet20_FormatHex(static_cast<unsigned>(command) & 0xFF, 2, requestText + 6);
    requestText[kFixedFieldsLength] = '\0';
    KVNet20_ComWrt(requestText, kFixedFieldsLength);
    if (LinkFailed()) return KVNet20_CmdSendFailed;

    if (link.CzyJestEcho == 1 && !SkipPastFrameStart()) return KVNet20_CmdBadReply;
    return KVNet20_CmdDone;
}

int KVNet20_UtworzIWyslijStalaCzesc2Rozkazu(char *requestText) {
    const std::size_t length = std::strlen(requestText);
    if (KVNet20_StanLacza.CzyJestEcho == 1) {
        // All but the last character: its echo may still be on its way, and the reply reader
        // skips it anyway.
        for (std::size_t i = 0; i + 1 < length; ++i) {
            const signed char echoed = KVNet20_ComRdByte();
            if (LinkFailed() || echoed != static_cast<signed char>(requestText[i])) {
                return KVNet20_CmdBadReply;
            }
        }
    }
    char *checksum = requestText + length;
    KVNet20_FormatHex(XorOf(std::string_view(requestText, length)), kChecksumLength, checksum);
    checksum[kChecksumLength] = '\0';
    KVNet20_ComWrt(checksum, kChecksumLength);
    if (LinkFailed()) return KVNet20_CmdSendFailed;
    return KVNet20_CmdDone;
}
