// Echo probe: some serial lines return every byte the PC sends. Five bytes go out; if the same
// five come back within the time-out the line echoes, if nothing comes it does not, and any
// other answer proves nothing either way, so the flag keeps its value.
#include <array>
#include <cstring>

#include "NET20/KVNet20.h"
#include "NET20/wire.h"

namespace {

constexpr std::array<char, 5> kProbe = {'\xFF', '\x55', '\x33', '\x0F', '\xFF'};
constexpr int kTimeOut = kvnet20::wire::kTimeOutCode;

}  // namespace

int KVNet20_SprawCzyJestEcho(void) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    KVNet20_FlushOutQ();
    if (link.BladLacza != 0) return KVNet20_CmdSendFailed;
    KVNet20_FlushInQ();
    if (link.BladLacza != 0) return KVNet20_CmdSendFailed;
    KVNet20_ComWrt(kProbe.data(), static_cast<int>(kProbe.size()));
    // The serial link holds what follows an output flush until a frame's end byte, so the write
    // alone may not have reached the port. Asking for the output queue sends what is held: a
    // port whose writes fail is refused here, not taken for a good one with a silent peer.
    if (link.BladLacza == 0) KVNet20_GetOutQLen();
    if (link.BladLacza != 0) return KVNet20_CmdSendFailed;

    std::array<char, kProbe.size() + 1> answer{};  // the read adds a NUL
    KVNet20_ComRd(answer.data(), static_cast<int>(kProbe.size()));
    if (link.BladLacza == kTimeOut) {
        link.CzyJestEcho = 0;
    } else if (std::memcmp(answer.data(), kProbe.data(), kProbe.size()) == 0) {
        link.CzyJestEcho = 1;
    }
    return KVNet20_CmdDone;
}
