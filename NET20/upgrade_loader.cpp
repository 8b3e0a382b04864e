// The firmware upgrade loader's commands. Four are ordinary commands; the one that starts the
// loader has no reply frame, since the loader speaks plain text: it waits for the letters of
// its "OK" instead.
#include <array>
#include <initializer_list>

#include "NET20/KVNet20.h"
#include "NET20/frame.h"

namespace {

namespace code {
constexpr int kStartLoader = 12;
constexpr int kStartSecondLevel = 16;
constexpr int kCloseSecondLevel = 17;
constexpr int kFillFlashBuffer = 18;
constexpr int kWriteFlashBuffer = 19;
}  // namespace code

constexpr int kLastOffset = 0xFFFF;
constexpr int kMostFlashBytes = 255;
// Bytes passed over while waiting for each letter: a loader's greeting fits many times over,
// and a line that keeps talking cannot hold the caller for as long as it talks.
constexpr int kMostBytesBeforeLetter = 4096;

int Command(unsigned char address, int command,
            std::initializer_list<KVNet20_RequestField> request) {
    return KVNet20_RunCommand(address, command, request.begin(), static_cast<int>(request.size()),
                              nullptr, 0, 0.0);
}

// Reads byte by byte until `letter`. False on a time-out or link error, or when too many other
// bytes came first.
bool WaitForLetter(char letter) {
    for (int passed = 0; passed <= kMostBytesBeforeLetter; ++passed) {
        const signed char byte = KVNet20_ComRdByte();
        if (KVNet20_StanLacza.BladLacza != 0) return false;
        if (byte == letter) return true;
    }
    return false;
}

}  // namespace

int KVNet20_UruchomUpgradeLoader(unsigned char address) {
    kvnet20::frame::Exchange exchange;
    if (const int sent =
            kvnet20::frame::SendRequest(exchange, address, code::kStartLoader, nullptr, 0);
        sent != KVNet20_CmdDone) {
        return sent;
    }
    // Whatever comes between and after the letters is the loader's; the next command's flush
    // drops it.
    if (!WaitForLetter('O') || !WaitForLetter('K')) return KVNet20_CmdBadReply;
    return KVNet20_CmdDone;
}

int KVNet20_UruchomUpgradeLoaderL2(unsigned char address) {
    return Command(address, code::kStartSecondLevel, {});
}

int KVNet20_ZamknijUpgradeLoaderL2(unsigned char address) {
    return Command(address, code::kCloseSecondLevel, {});
}

int KVNet20_ZapiszDoBuforaPamieciFLASHUL2(unsigned char address, int bufferOffset, int byteCount,
                                          const unsigned char *flashBytes) {
    if (bufferOffset < 0 || bufferOffset > kLastOffset || byteCount < 0 ||
        byteCount > kMostFlashBytes || (byteCount > 0 && flashBytes == nullptr)) {
        return KVNet20_CmdBadArgument;
    }
    std::array<char, 4> offset{};
    std::array<char, 2> count{};
    std::array<char, 2 * kMostFlashBytes> data{};
    KVNet20_FormatHex(static_cast<unsigned>(bufferOffset), 4, offset.data());
    KVNet20_FormatHex(static_cast<unsigned>(byteCount), 2, count.data());
    for (int i = 0; i < byteCount; ++i)
        KVNet20_FormatHex(flashBytes[i], 2, data.data() + 2 * i);
    return Command(address, code::kFillFlashBuffer,
                   {{offset.data(), 4}, {count.data(), 2}, {data.data(), 2 * byteCount}});
}

int KVNet20_ZapiszBuforDoPamieciFLASHUL2(unsigned char address, int flashAddress) {
    if (flashAddress < 0 || flashAddress > kLastOffset) return KVNet20_CmdBadArgument;
    std::array<char, 4> digits{};
    KVNet20_FormatHex(static_cast<unsigned>(flashAddress), 4, digits.data());
    return Command(address, code::kWriteFlashBuffer, {{digits.data(), 4}});
}
