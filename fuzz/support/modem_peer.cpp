#include "fuzz/support/modem_peer.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "NET20/KVNet20.h"
#include "platform/platform.h"
#include "tests/support/pty_peer.h"

namespace gkm72fuzz {
namespace {

// The answer of the current target, which the peer's thread asks for each command line.
struct CurrentAnswer {
    std::mutex mutex;
    ModemAnswer answer;
};

CurrentAnswer &Current() {
    static CurrentAnswer current;
    return current;
}

// Gathers the bytes of each command line up to its carriage return and answers the whole line.
testsupport::PtyPeer::Responder PerCommandLine() {
    return [line = std::string()](std::string_view bytes) mutable {
        std::string reply;
        for (const char byte : bytes) {
            line.push_back(byte);
            if (byte != '\r') continue;
            {
                const std::lock_guard lock(Current().mutex);
                if (Current().answer) reply += Current().answer(line);
            }
            line.clear();
        }
        return reply;
    };
}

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
    // One modem for the life of the process; what it hears is not kept.
    static const bool opened = [port] {
        static testsupport::PtyPeer modem(PerCommandLine(), {.keepReceived = false});
        if (!modem.Ok()) {
            std::perror("modem peer: openpty");
            std::abort();
        }
        modem.BecomePort(port);
        OpenLink(port);
        return true;
    }();
    (void)opened;
    const std::lock_guard lock(Current().mutex);
    Current().answer = std::move(answer);
}

}  // namespace gkm72fuzz
