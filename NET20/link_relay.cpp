// TCP relay link: the frame being written is gathered in TCP_BuforNad and, at its end byte,
// handed whole to the relay client; the reply comes back rebuilt in TCP_BuforOdb exactly as it
// would come off a serial line (0x00, reply text, 0x01) and the reads take it from there. So
// the frame code runs unchanged over both transports. Opening the link connects to the relay
// server, in TLS when the library was given its files.
#include <algorithm>
#include <cstring>
#include <string>

#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"
#include "NET20/wire.h"
#include "platform/platform.h"

namespace kvnet20 {
namespace {

constexpr int kNoReply = wire::kTimeOutCode;
constexpr int kHeaderLength = wire::kRelayHeaderLength;
constexpr int kMessageLimit = wire::kRelayLongestMessage;  // TCP_IleNad never passes this
constexpr int kReadLimit = 1024;                           // byte reads stop at this position
constexpr int kEndByteSearch = 1023;                       // bytes searched for the reply's end
using wire::kEndByte;
using wire::kStartByte;

KVNet20_TypStanuLacza &Link() {
    return KVNet20_StanLacza;
}

// The message length as a usable index: the state record starts all zero, and a program may
// write on the relay link before anything emptied the message.
int MessageEnd() {
    return std::clamp(Link().TCP_IleNad, kHeaderLength, kMessageLimit);
}

// The read position and the reply length kept inside the reply buffer, whatever they hold.
int ReadPosition() {
    return std::clamp(Link().TCP_PozycjaOdb, 0, kReadLimit);
}
int ReplyLength() {
    return std::clamp(Link().TCP_IleOdb, 0, KVNet20_RozmBuforaOdb);
}

int RelayComWrt(const char *buffer, int count) {
    const int end = MessageEnd();
    const int taken = std::clamp(count, 0, kMessageLimit - end);
    if (buffer == nullptr || taken == 0) {
        Link().TCP_IleNad = end;
        return 0;
    }
    std::memcpy(Link().TCP_BuforNad + end, buffer, static_cast<std::size_t>(taken));
    Link().TCP_IleNad = end + taken;
    return taken;
}

// The reply's last valid byte (its end byte) is left for the byte read.
int RelayComRd(char *buffer, int count) {
    if (Link().BladLacza != 0 || buffer == nullptr) return 0;
    const int position = ReadPosition();
    const int copied = std::clamp(std::min(count, ReplyLength() - 1 - position), 0,
                                  KVNet20_RozmBuforaOdb - position);
    std::memcpy(buffer, Link().TCP_BuforOdb + position, static_cast<std::size_t>(copied));
    Link().TCP_PozycjaOdb = position + copied;
    return copied;
}

// Length of the rebuilt reply: 1 + the index of its first end byte, 0 when there is none.
int ReplyFrameLength() {
    const char *reply = Link().TCP_BuforOdb;
    const void *end = std::memchr(reply + 1, kEndByte, kEndByteSearch);
    return end == nullptr ? 0 : static_cast<int>(static_cast<const char *>(end) - reply) + 1;
}

// 0x00 and 0x01 are the message controls: they start a message and send it. Frame content
// never holds them, so every other byte is content.
int RelayComWrtByte(int byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == kStartByte) {
        // Whatever came before the start byte (the frame's preamble) is not the relay's.
        Link().TCP_IleNad = kHeaderLength;
        return 1;
    }
    if (value == kEndByte) {
        Link().TCP_IleNad = MessageEnd();
        KVNet20_TCP_Client_WyslijDane();
        return ReplyFrameLength();
    }
    const int end = MessageEnd();
    if (end >= kMessageLimit) {
        Link().TCP_IleNad = end;
        return 0;
    }
    Link().TCP_BuforNad[end] = static_cast<char>(value);
    Link().TCP_IleNad = end + 1;
    return 1;
}

// Reads on past the reply as the buffer holds it, up to the end of the readable part, where
// it times out as a serial read would.
signed char RelayComRdByte() {
    if (Link().BladLacza != 0) return 0;
    const int position = ReadPosition();
    if (position >= kReadLimit) {
        Link().TCP_PozycjaOdb = position;
        Link().BladLacza = kNoReply;
        return 0;
    }
    Link().TCP_PozycjaOdb = position + 1;
    return static_cast<signed char>(Link().TCP_BuforOdb[position]);
}

// The reply stays readable: some frames flush the input after their end byte and then read.
int RelayFlushInQ() {
    Link().BladLacza = 0;
    return 0;
}

int RelayFlushOutQ() {
    Link().TCP_IleNad = kHeaderLength;
    Link().BladLacza = 0;
    return 0;
}

// Bytes up to the terminator, which is passed over. Without a terminator among the bytes left
// before the end of the readable part, the read takes what it searched, as a serial read takes
// `count` bytes; when the end of the readable part cut it short, it also times out.
int RelayComRdTerm(char *buffer, int count, int terminator) {
    if (Link().BladLacza != 0 || buffer == nullptr || count <= 0) return 0;
    const int position = ReadPosition();
    const int searched = std::min(count, kReadLimit - position);
    const char *from = Link().TCP_BuforOdb + position;
    const void *found = std::memchr(from, static_cast<unsigned char>(terminator),
                                    static_cast<std::size_t>(searched));
    if (found != nullptr) {
        const int copied = static_cast<int>(static_cast<const char *>(found) - from);
        std::memcpy(buffer, from, static_cast<std::size_t>(copied));
        Link().TCP_PozycjaOdb = position + copied + 1;
        return copied;
    }
    std::memcpy(buffer, from, static_cast<std::size_t>(searched));
    Link().TCP_PozycjaOdb = position + searched;
    if (searched < count) Link().BladLacza = kNoReply;
    return searched;
}

// Nothing waits in a queue: a message goes out whole and its reply comes in whole.
int RelayQueueLength() {
    return 0;
}

// Lost when no connection is open or when the relay client saw the connection end.
bool RelayLost() {
    return Link().TCP_Polaczony == 0 || RelayConnectionLost();
}

// A relay server that does not answer a connection within this time is taken for absent:
// the program's start waits no longer than that for it.
constexpr int kRelayConnectTimeOutMs = 3000;

int RelayOpen(bool tellUser) {
    KVNet20_TypStanuLacza &link = Link();
    // Opening the relay link again does not leave the earlier connection open behind it.
    if (link.TCP_Polaczony != 0) DisconnectFromTCPServer(link.TCP_Uchwyt);
    link.TCP_Polaczony = 0;
    link.TCP_IleNad = kHeaderLength;  // an empty relay message: its header alone
    unsigned handle = 0;
    const TcpTlsSettings *tls = RelayTls();
    if (ConnectToTCPServerTls(&handle, link.NrPortuTCP, link.NazwaServeraKVNetTCP, tls,
                              KVNet20_TCP_Client_Message, nullptr,
                              kRelayConnectTimeOutMs) != TCP_OK) {
        if (tellUser) {
            // Over TLS the reason (a certificate refused, and why) is the user's to fix.
            const std::string message =
                tls == nullptr ? std::string("Brak połączenia ze serverem KVNet20.")
                               : std::string("Brak połączenia ze serverem KVNet20.\n") +
                                     GetTCPSystemErrorString();
            MessagePopup("Wystapił błąd.", message.c_str());
        }
        return -1;
    }
    link.TCP_Uchwyt = handle;
    link.TCP_Polaczony = 1;
    ForgetRelayConnectionLoss();
    return 0;
}

int RelayReopen() {
    return RelayOpen(false);
}

int RelayClose() {
    Link().TCP_Polaczony = 0;
    DisconnectFromTCPServer(Link().TCP_Uchwyt);  // an unknown handle is refused harmlessly
    return 0;
}

// Every read and write has its own time-out (TCPIP_TimeOut): no port of ours to time.
int RelaySetTimeOut(double) {
    return 0;
}

const char *RelayNeverLostForGood() {
    return nullptr;
}
bool RelayNoDevice() {
    return false;
}

std::string RelayName() {
    return "the relay " + std::string(Link().NazwaServeraKVNetTCP) + ":" +
           std::to_string(Link().NrPortuTCP);
}

}  // namespace

const LinkBackend kRelayBackend = {
    .configWord = "PolaczeniePrzezKVNetTCP",
    .open = RelayOpen,
    .reopen = RelayReopen,
    .close = RelayClose,
    .setTimeOut = RelaySetTimeOut,
    .comWrt = RelayComWrt,
    .comRd = RelayComRd,
    .comWrtByte = RelayComWrtByte,
    .comRdByte = RelayComRdByte,
    .flushInQ = RelayFlushInQ,
    .flushOutQ = RelayFlushOutQ,
    .comRdTerm = RelayComRdTerm,
    .getInQLen = RelayQueueLength,
    .getOutQLen = RelayQueueLength,
    .lost = RelayLost,
    .lostForGood = RelayNeverLostForGood,
    .deviceMissing = RelayNoDevice,
    .name = RelayName,
    .lossReason = "the relay closed the connection or refused to take a request",
};

}  // namespace kvnet20
