#include "fuzz/support/relay_peer.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "NET20/KVNet20.h"
#include "platform/platform.h"
#include "tests/support/relay_peer.h"

namespace gkm72fuzz {
namespace {

// The answer of the current target, which the peer's thread asks for each message.
struct CurrentAnswer {
    std::mutex mutex;
    RelayAnswer answer;
};

CurrentAnswer &Current() {
    static CurrentAnswer current;
    return current;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Every message of the library is "b", four hexadecimal length digits and the frame content;
// anything else is a fault of the library, which the run reports.
std::vector<testsupport::RelayPeer::Piece> Answer(int, const std::string &message) {
    const bool wellFormed = message.size() >= 5 && message[0] == 'b' && IsHexDigit(message[1]) &&
                            IsHexDigit(message[2]) && IsHexDigit(message[3]) &&
                            IsHexDigit(message[4]);
    if (!wellFormed) {
        std::fprintf(stderr, "relay peer: the library sent a message it should not\n");
        std::abort();
    }
    std::string reply;
    {
        const std::lock_guard lock(Current().mutex);
        if (Current().answer) reply = Current().answer(std::string_view(message).substr(5));
    }
    return {{std::move(reply)}};
}

void ConnectLink(int port) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    link.TypLacza = PolaczeniePrzezKVNetTCP;
    link.NrIdProg = 0x71;
    link.CzyJestEcho = 0;
    link.TCPIP_TimeOut = 5.0;
    link.NrPortuTCP = port;
    unsigned handle = 0;
    if (ConnectToTCPServer(&handle, port, "127.0.0.1", KVNet20_TCP_Client_Message, nullptr, 0) !=
        0) {
        std::fprintf(stderr, "relay peer: the library cannot connect\n");
        std::abort();
    }
    link.TCP_Uchwyt = handle;
    link.TCP_Polaczony = 1;
    link.TCP_IleNad = 5;
}

// One server and one connection for the life of the process; the messages are only counted.
testsupport::RelayPeer &Peer() {
    static testsupport::RelayPeer peer(Answer, false);
    return peer;
}

}  // namespace

void AnswerRelayMessagesWith(RelayAnswer answer) {
    static const bool connected = [] {
        if (Peer().Port() == 0) {
            std::perror("relay peer: listen");
            std::abort();
        }
        ConnectLink(Peer().Port());
        return true;
    }();
    (void)connected;
    const std::lock_guard lock(Current().mutex);
    Current().answer = std::move(answer);
}

long RelayMessagesReceived() {
    return Peer().MessageCount();
}

std::string RelayReply(char type, std::string_view content) {
    return testsupport::RelayPacket(type, std::string(content));
}

}  // namespace gkm72fuzz
