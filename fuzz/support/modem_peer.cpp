#include "fuzz/support/modem_peer.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "NET20/KVNet20.h"
#include "platform/platform.h"

namespace gkm72fuzz {
namespace {

class ModemPeer {
public:
    explicit ModemPeer(int port) {
        termios raw{};
        cfmakeraw(&raw);
        std::array<char, 256> name{};
        if (openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0) {
            std::perror("modem peer: openpty");
            std::abort();
        }
        setenv(("KVNET_COM" + std::to_string(port)).c_str(), name.data(), 1);
        std::thread(&ModemPeer::Serve, this).detach();
    }

    void SetAnswer(ModemAnswer answer) {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }

private:
    void Serve() {
        std::string line;
        std::array<char, 512> chunk{};
        for (;;) {
            const ssize_t got = ::read(master_, chunk.data(), chunk.size());
            if (got <= 0) {
                // Between opens of the slave the master may report a hang-up; wait a little.
                ::usleep(1000);
                continue;
            }
            for (ssize_t i = 0; i < got; ++i) {
                line.push_back(chunk[static_cast<std::size_t>(i)]);
                if (chunk[static_cast<std::size_t>(i)] != '\r') continue;
                std::string reply;
                {
                    const std::lock_guard lock(mutex_);
                    if (answer_) reply = answer_(line);
                }
                line.clear();
                for (std::string_view rest = reply; !rest.empty();) {
                    const ssize_t put = ::write(master_, rest.data(), rest.size());
                    if (put <= 0) break;
                    rest.remove_prefix(static_cast<std::size_t>(put));
                }
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;  // kept open so the master never sees a hang-up between opens
    std::mutex mutex_;
    ModemAnswer answer_;
};

void OpenLink(int port) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    link.TypLacza = PolaczenieBezposrednieRS;
    link.NrZlaczaRS = port;
    if (OpenComConfig(port, "", 38400, PARITY_NONE, 8, 1, 1024, 1024) != 0) {
        std::fprintf(stderr, "modem peer: the port does not open (%d)\n", GetRs232Err());
        std::abort();
    }
}

}  // namespace

void AnswerModemCommandsWith(int port, ModemAnswer answer) {
    static ModemPeer *const peer = [port] {
        static ModemPeer instance(port);
        OpenLink(port);
        return &instance;
    }();
    peer->SetAnswer(std::move(answer));
}

}  // namespace gkm72fuzz
