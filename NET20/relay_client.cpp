// The PC's side of the TCP relay. One exchange sends one relay message ("b", four length
// digits, the frame content) and waits, sleeping in the TCP event dispatch, for the one relay
// reply; the connection's callback takes the reply in ("b" an instrument's reply, "c" the
// relay's error code) and the exchange rebuilds an instrument's reply in TCP_BuforOdb as it
// would come off a serial line.
//
// Every exchange starts from an empty reply buffer, so that nothing left from an earlier reply
// can be read as this one's; a reply that does not arrive whole within its time-out counts as
// no reply at all.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"
#include "NET20/wire.h"
#include "platform/platform.h"

namespace {

namespace wire = kvnet20::wire;

constexpr int kNoReply = wire::kTimeOutCode;
constexpr double kReplyWaitSeconds = 2.0;  // whatever TCPIP_TimeOut says
constexpr int kHeaderLength = wire::kRelayHeaderLength;
constexpr int kLongestReply = wire::kRelayLongestReply;  // kept; the rest is read and dropped
constexpr int kLongestMessage = wire::kRelayLongestMessage;
// TCPIP_TimeOut is a setting with no upper limit; a wait of a minute for one read or write
// is already far beyond any relay, and the bound keeps the conversion to int defined.
constexpr int kLongestTimeOutMs = 60000;
// A relay that keeps sending unasked cannot hold the exchange in its clean-up for ever.
constexpr int kMostStaleBytes = 64 * 1024;

// The reply the callback took last did not come whole (cut short, or a header that is not one).
bool gReplyBroken = false;
// The connection ended under the exchange: the relay closed or reset it, or refused a write.
// TCP_Polaczony stays as it is (the link set-up owns it); recovery above the library asks.
bool gConnectionLost = false;

// A read or write result that says the connection is over, as opposed to a slow relay.
bool MeansConnectionOver(int result) {
    return result == TCP_CONNECTION_CLOSED || result == TCP_SYSTEM_ERROR ||
           result == TCP_BAD_HANDLE;
}

KVNet20_TypStanuLacza &Link() {
    return KVNet20_StanLacza;
}

// TCPIP_TimeOut as the whole milliseconds that each TCP read and write may take.
int TimeOutMs() {
    const double milliseconds = Link().TCPIP_TimeOut;
    if (!(milliseconds > 0.0)) return 0;  // NaN included
    if (milliseconds >= kLongestTimeOutMs) return kLongestTimeOutMs;
    return static_cast<int>(milliseconds);
}

int MillisecondsUntil(double deadline) {
    const double left = (deadline - Timer()) * 1000.0;
    return left > 0.0 ? static_cast<int>(std::ceil(left)) : 0;
}

// The value of four hexadecimal digits of either case, or -1 when they are not that.
int HexValue(const char *digits) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = digits[i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

void ClearReply() {
    std::memset(Link().TCP_BuforOdb, 0, sizeof Link().TCP_BuforOdb);
    Link().TCP_IleOdb = 0;
    Link().TCP_TypOdpowiedzi = 0;
}

// Reads exactly `count` bytes, gathering the pieces as they come, within `timeOutMs`.
bool ReadWhole(unsigned handle, char *into, int count, int timeOutMs) {
    const double deadline = Timer() + timeOutMs / 1000.0;
    for (int got = 0; got < count;) {
        const int read =
            ClientTCPRead(handle, into + got, count - got, MillisecondsUntil(deadline));
        if (MeansConnectionOver(read)) gConnectionLost = true;
        if (read <= 0) return false;  // time-out, closed or failed
        got += read;
    }
    return true;
}

// Reads and drops `count` bytes within `timeOutMs`.
bool SkipWhole(unsigned handle, int count, int timeOutMs) {
    const double deadline = Timer() + timeOutMs / 1000.0;
    std::array<char, 1024> scratch;
    for (int skipped = 0; skipped < count;) {
        const int chunk = std::min(count - skipped, static_cast<int>(scratch.size()));
        const int read = ClientTCPRead(handle, scratch.data(), chunk, MillisecondsUntil(deadline));
        if (read <= 0) return false;
        skipped += read;
    }
    return true;
}

// One relay reply off the connection: type letter at index 0 of TCP_BuforOdb, the announced
// bytes (at most 1024) from index 1. False when it did not come whole.
bool ReceiveReply(unsigned handle) {
    const int timeOutMs = TimeOutMs();
    ClearReply();
    std::array<char, kHeaderLength> header{};
    if (!ReadWhole(handle, header.data(), kHeaderLength, timeOutMs)) return false;
    Link().TCP_TypOdpowiedzi = header[0];
    Link().TCP_BuforOdb[0] = header[0];
    const int announced = HexValue(header.data() + 1);
    if (announced < 0) return false;
    const int kept = std::min(announced, kLongestReply);
    Link().TCP_IleOdb = kept;
    if (!ReadWhole(handle, Link().TCP_BuforOdb + 1, kept, timeOutMs)) return false;
    // The rest of an over-long reply goes too, so that the next reply starts at its letter.
    return SkipWhole(handle, announced - kept, timeOutMs);
}

void WriteHeader(int frameLength) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    char *header = Link().TCP_BuforNad;
    header[0] = wire::kRelayFrameLetter;
    for (int i = 4; i >= 1; --i) {
        header[i] = kHexDigits[frameLength & 0xF];
        frameLength >>= 4;
    }
}

// Whatever waits on the connection before a message goes out answers an earlier message (a
// reply that came after its exchange gave up, or the rest of a broken one): dropped here, it
// cannot pass for the answer to this one. False when the connection is closed.
bool DropStaleInput(unsigned handle) {
    std::array<char, 1024> scratch;
    for (int dropped = 0; dropped < kMostStaleBytes;) {
        const int read = ClientTCPRead(handle, scratch.data(), static_cast<int>(scratch.size()), 0);
        if (read == TCP_TIMEOUT) return true;  // nothing (more) waiting
        if (read <= 0) {
            gConnectionLost = true;
            return false;
        }
        dropped += read;
    }
    return true;
}

// Sleeps in the TCP event dispatch until the callback has taken a reply or the wait is over.
void WaitForReply() {
    const double deadline = Timer() + kReplyWaitSeconds;
    while (Link().TCP_JestOdpowiedz == 0) {
        const int leftMs = MillisecondsUntil(deadline);
        if (leftMs <= 0) return;
        if (ProcessTCPEvents(leftMs) < 0) return;  // the program is ending
    }
}

// Turns the reply the callback took into the exchange's outcome.
void TakeReply() {
    KVNet20_TypStanuLacza &link = Link();
    if (link.TCP_JestOdpowiedz == 0 || gReplyBroken) {
        ClearReply();
        link.BladLacza = kNoReply;
        return;
    }
    switch (link.TCP_TypOdpowiedzi) {
    case wire::kRelayErrorLetter: {
        // The relay's own error. A code that cannot be read still says that there is no reply.
        const int code = link.TCP_IleOdb >= 4 ? HexValue(link.TCP_BuforOdb + 1) : -1;
        link.BladLacza = code >= 0 ? code : kNoReply;
        ClearReply();
        break;
    }
    case wire::kRelayFrameLetter:
        // As the reply would come off the line: start byte, reply text, end byte.
        link.TCP_BuforOdb[0] = static_cast<char>(wire::kStartByte);
        link.TCP_BuforOdb[link.TCP_IleOdb + 1] = static_cast<char>(wire::kEndByte);
        link.TCP_IleOdb += 2;
        link.BladLacza = 0;
        break;
    default:
        // Not a reply this library knows: left as it came, for the frame reader to refuse.
        break;
    }
}

}  // namespace

int KVNet20_TCP_Client_WyslijDane(void) {
    KVNet20_TypStanuLacza &link = Link();
    if (link.TCP_Polaczony == 0) {
        // The reply of an earlier exchange must not be read after a flush as if it were new.
        ClearReply();
        link.TCP_PozycjaOdb = 0;
        link.BladLacza = kNoReply;
        return -1;
    }
    const int messageLength = std::clamp(link.TCP_IleNad, kHeaderLength, kLongestMessage);
    WriteHeader(messageLength - kHeaderLength);

    const bool open = DropStaleInput(link.TCP_Uchwyt);
    ClearReply();
    link.TCP_JestOdpowiedz = 0;
    gReplyBroken = false;
    if (open) {
        const int written =
            ClientTCPWrite(link.TCP_Uchwyt, link.TCP_BuforNad, messageLength, TimeOutMs());
        // A slow write may still have got through; a refused one means the relay is gone and
        // there is no reply to wait for.
        if (written >= 0 || written == TCP_TIMEOUT) {
            WaitForReply();
        } else {
            gConnectionLost = true;
        }
    }
    TakeReply();
    link.TCP_PozycjaOdb = 0;
    return 0;
}

namespace kvnet20 {

bool RelayConnectionLost() {
    return gConnectionLost;
}

void ForgetRelayConnectionLoss() {
    gConnectionLost = false;
}

}  // namespace kvnet20

int KVNet20_TCP_Client_Message(unsigned int conversationHandle, int event, int, void *) {
    // A lost relay shows to the commands as replies that do not come; the disconnection is only
    // noted, for the recovery above the library to find.
    if (event == TCP_DISCONNECT) {
        if (conversationHandle == Link().TCP_Uchwyt) gConnectionLost = true;
        return 1;
    }
    if (event != TCP_DATAREADY) return 1;
    Link().TCP_JestOdpowiedz = 1;
    Link().TCP_Uchwyt = conversationHandle;
    gReplyBroken = !ReceiveReply(conversationHandle);
    return 1;
}
