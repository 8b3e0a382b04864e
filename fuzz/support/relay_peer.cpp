#include "fuzz/support/relay_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "NET20/KVNet20.h"
#include "platform/platform.h"

namespace gkm72fuzz {
namespace {

std::atomic<long> g_messages{0};

[[noreturn]] void Fail(const char *what) {
    std::perror(what);
    std::abort();
}

bool ReadExactly(int fd, char *into, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::read(fd, into, count);
        if (got <= 0) return false;
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

int HexDigits(const char *digits) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = digits[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

class RelayPeer {
public:
    RelayPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) Fail("relay peer: socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0) {
            Fail("relay peer: listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread(&RelayPeer::Serve, this).detach();
    }

    int Port() const { return port_; }

    void SetAnswer(RelayAnswer answer) {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }

private:
    // One connection, one message at a time, for the life of the process.
    void Serve() {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) Fail("relay peer: accept");
        const int on = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string content;
        for (;;) {
            char header[5];
            if (!ReadExactly(connection, header, sizeof header)) return;
            const int length = HexDigits(header + 1);
            if (header[0] != 'b' || length < 0) {
                std::fprintf(stderr, "relay peer: the library sent a message it should not\n");
                std::abort();
            }
            content.resize(static_cast<std::size_t>(length));
            if (!ReadExactly(connection, content.data(), content.size())) return;
            ++g_messages;
            std::string reply;
            {
                const std::lock_guard lock(mutex_);
                if (answer_) reply = answer_(content);
            }
            WriteAll(connection, reply);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    RelayAnswer answer_;
};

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

}  // namespace

void AnswerRelayMessagesWith(RelayAnswer answer) {
    static RelayPeer *const peer = [] {
        static RelayPeer instance;
        ConnectLink(instance.Port());
        return &instance;
    }();
    peer->SetAnswer(std::move(answer));
}

long RelayMessagesReceived() {
    return g_messages.load();
}

std::string RelayReply(char type, std::string_view content) {
    char header[6];
    std::snprintf(header, sizeof header, "%c%04X", type,
                  static_cast<unsigned>(content.size() & 0xFFFF));
    return std::string(header, 5) + std::string(content);
}

}  // namespace gkm72fuzz
