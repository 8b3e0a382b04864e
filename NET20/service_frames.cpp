// The service frames: raw-byte requests with a length byte in place of a checksum, each with
// its own ending (end byte, output wait, input flush) in the order its instruments expect.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "NET20/KVNet20.h"
#include "NET20/frame.h"
#include "NET20/service_frames.h"
#include "NET20/wire.h"
#include "platform/platform.h"

namespace kvnet20::service {
namespace {

// The library's results, as the service functions return them.
constexpr signed char kDone = KVNet20_CmdDone;
constexpr signed char kBadArgument = KVNet20_CmdBadArgument;
constexpr signed char kFlushFailed = KVNet20_CmdSendFailed;
constexpr signed char kBadReply = KVNet20_CmdBadReply;

using wire::kEndByte;
using wire::kPreambleByte;
using wire::kStartByte;

// Function letters.
using wire::kServiceCancelPassword;
using wire::kServiceNoOperation;
using wire::kServicePassword;
using wire::kServiceRead;
using wire::kServiceWrite;

constexpr int kLastInputOutput = 0xFFFF;
constexpr int kMostValues = 255;  // what two hex digits of count can say

// The output-queue wait: asked this often, given up after this long. The longest service frame
// (a write of 255 values, 523 bytes) takes 0.14 s at 38400 bit/s, a full output queue 0.27 s.
constexpr double kOutputPollSeconds = 0.001;
constexpr double kOutputWaitLimitSeconds = 1.0;

bool LinkFailed() {
    return KVNet20_StanLacza.BladLacza != 0;
}

// The base plus the bytes from the address byte to the length byte itself, modulo 256.
constexpr unsigned char LengthByte(std::size_t frameBytes) {
    return static_cast<unsigned char>((wire::kServiceLengthBase + frameBytes) & 0xFF);
}

// The length byte of a reply that carries `dataCharacters` after its address byte.
constexpr unsigned char ReplyLengthByte(std::size_t dataCharacters) {
    return LengthByte(1 + dataCharacters + 1);
}

// Both queues emptied, as every frame starts. False when either flush failed.
bool FlushBoth() {
    KVNet20_FlushOutQ();
    if (LinkFailed()) return false;
    KVNet20_FlushInQ();
    return !LinkFailed();
}

// The request goes out in pieces: preamble, start byte, address and letter one byte at a time,
// the data characters in blocks, the length byte. The outcome of these writes is not examined:
// a request that did not leave shows as a reply that does not come.
void WriteStart(unsigned char address, char letter) {
    for (const int byte : {kPreambleByte, kPreambleByte, kStartByte})
        KVNet20_ComWrtByte(byte);
    KVNet20_ComWrtByte(address);
    KVNet20_ComWrtByte(static_cast<unsigned char>(letter));
}

void WriteData(std::string_view characters) {
    if (!characters.empty()) KVNet20_ComWrt(characters.data(), static_cast<int>(characters.size()));
}

// After `dataCharacters` characters of data: address, letter and the length byte count too.
void WriteLength(std::size_t dataCharacters) {
    KVNet20_ComWrtByte(LengthByte(2 + dataCharacters + 1));
}

// Until everything written has left the port. Sleeps between the questions; a link error ends
// the wait as an empty queue does, and so does the time limit: the reply's read then tells.
void WaitForOutputToLeave() {
    const double giveUpAt = Timer() + kOutputWaitLimitSeconds;
    while (KVNet20_GetOutQLen() > 0 && Timer() < giveUpAt)
        Delay(kOutputPollSeconds);
}

// The reply: skip to the start byte, the address byte, `count` values of two hex digits each
// (into `values`), the length byte, the end byte.
signed char ReadReply(unsigned char address, int count, unsigned char *values) {
    if (!frame::SkipPastFrameStart()) return kBadReply;
    // A read byte and a time-out (-99) can hold the same value: only BladLacza tells them apart.
    const signed char echoedAddress = KVNet20_ComRdByte();
    if (LinkFailed() || static_cast<unsigned char>(echoedAddress) != address) return kBadReply;
    for (int i = 0; i < count; ++i) {
        std::array<char, 3> digits{};
        std::uint8_t value = 0;
        if (!frame::ReadHexByte(digits, value)) return kBadReply;
        values[i] = value;
    }
    const signed char length = KVNet20_ComRdByte();
    if (LinkFailed() || static_cast<unsigned char>(length) !=
                            ReplyLengthByte(2 * static_cast<std::size_t>(count))) {
        return kBadReply;
    }
    const signed char end = KVNet20_ComRdByte();
    if (LinkFailed() || end != kEndByte) return kBadReply;
    return kDone;
}

// Password, cancel and no-operation: the end byte goes out, and once the request has left,
// whatever the line sent back of it is dropped before the reply is read.
signed char ShortFrame(unsigned char address, char letter, std::string_view data) {
    if (address < wire::kServiceLowestAddress) return kBadArgument;
    if (!FlushBoth()) return kFlushFailed;
    WriteStart(address, letter);
    WriteData(data);
    WriteLength(data.size());
    KVNet20_ComWrtByte(kEndByte);
    WaitForOutputToLeave();
    KVNet20_FlushInQ();
    if (LinkFailed()) return kFlushFailed;
    return ReadReply(address, 0, nullptr);
}

bool BlockValid(unsigned char address, int first, int count, const unsigned char *bytes) {
    return address >= wire::kServiceLowestAddress && count >= 1 && count <= kMostValues &&
           first >= 0 && first <= kLastInputOutput && bytes != nullptr;
}

// The first number (4 digits) and the count (2 digits) that open a read or write request.
std::array<char, 6> BlockHead(int first, int count) {
    std::array<char, 6> head{};
    KVNet20_FormatHex(static_cast<unsigned>(first), 4, head.data());
    KVNet20_FormatHex(static_cast<unsigned>(count), 2, head.data() + 4);
    return head;
}

}  // namespace
}  // namespace kvnet20::service

using namespace kvnet20::service;

signed char KVNet20_PodajeHaslo(unsigned char address) {
    return ShortFrame(address, kServicePassword, Password());
}

signed char KVNet20_KasujHaslo(unsigned char address) {
    return ShortFrame(address, kServiceCancelPassword, {});
}

signed char KVNet20_NOP(unsigned char address) {
    const int port = KVNet20_StanLacza.NrZlaczaRS;
    if (port < 1 || port > 4) return kBadArgument;
    return ShortFrame(address, kServiceNoOperation, {});
}

signed char KVNet20_PodWeWy(unsigned char address, int first, int count, unsigned char *bytes) {
    if (!BlockValid(address, first, count, bytes)) return kBadArgument;
    if (!FlushBoth()) return kFlushFailed;
    const std::array<char, 6> head = BlockHead(first, count);
    WriteStart(address, kServiceRead);
    WriteData(std::string_view(head.data(), head.size()));
    WriteLength(head.size());
    // No flush: the instrument answers right after the end byte.
    WaitForOutputToLeave();
    KVNet20_ComWrtByte(kEndByte);
    return ReadReply(address, count, bytes);
}

signed char KVNet20_ZapWeWy(unsigned char address, int first, int count,
                            const unsigned char *bytes) {
    if (!BlockValid(address, first, count, bytes)) return kBadArgument;
    if (!FlushBoth()) return kFlushFailed;
    const std::array<char, 6> head = BlockHead(first, count);
    WriteStart(address, kServiceWrite);
    WriteData(std::string_view(head.data(), head.size()));
    // The values follow the head one write each, two digits a value.
    for (int i = 0; i < count; ++i) {
        std::array<char, 2> digits{};
        KVNet20_FormatHex(bytes[i], 2, digits.data());
        WriteData(std::string_view(digits.data(), digits.size()));
    }
    WriteLength(head.size() + 2 * static_cast<std::size_t>(count));
    // The echo of the request is dropped just before the end byte that makes the instrument
    // answer.
    WaitForOutputToLeave();
    KVNet20_FlushInQ();
    if (LinkFailed()) return kFlushFailed;
    KVNet20_ComWrtByte(kEndByte);
    return ReadReply(address, 0, nullptr);
}
