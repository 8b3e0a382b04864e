// The modem driver's reading of answers: queries of registers and stored numbers, the settings
// functions' search for "OK", the product type and identification, and the interpretation of a
// dial answer. A modem on a pseudo-terminal answers every command line with the fuzzed bytes
// (after the echo of the line when the input says the modem echoes).
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NET20/KVNet20.h"
#include "NET20/modem/KVNet20Modem.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/modem_peer.h"
#include "platform/platform.h"

namespace {

constexpr int kPort = 4;
// Short transactions: the driver reads until 100 bytes came or the time-out ran out, so each
// answer costs one time-out.
constexpr double kTimeOutSeconds = 0.002;

bool IsResult(char result) {
    return result == 0 || result == 2 || result == 3;
}

// A text buffer of exactly the driver's size; whatever it holds must end inside it.
bool EndsInside(const std::vector<char> &text) {
    return std::memchr(text.data(), '\0', text.size()) != nullptr;
}

int WaitPanel() {
    static const int panel = [] {
        gkm72fuzz::StartUserInterfaceOnce();
        std::array<char, kMaxPathLen> file{};
        GetFullPathFromProject("KVNet20G.Uir", file.data());
        return LoadPanel(0, file.data(), EkrWybNr);
    }();
    return panel;
}

void Dial() {
    const int panel = WaitPanel();
    FUZZ_CHECK(panel > 0);
    gkm72fuzz::StartUserInterfaceOnce();  // clears the popup log
    const char result = KVNet20_WybierzNumer(kPort, "123", 0, panel);
    FUZZ_CHECK(IsResult(result));
}

void RunQuery(std::uint8_t which) {
    switch (which % 12) {
    case 0: {
        int rings = -1000;
        const char result = KVNet20_Modem_PodOdbierzPolaczeniePoSygnalach(kPort, &rings);
        FUZZ_CHECK(IsResult(result));
        // At most three characters are read: "-99" to "999", or nothing stored.
        if (result == 0) FUZZ_CHECK(rings == -1000 || (rings >= -99 && rings <= 999));
        break;
    }
    case 1: {
        char character = 0;
        FUZZ_CHECK(IsResult(KVNet20_Modem_PodZnakKoncaTransmisjiDanych(kPort, &character)));
        break;
    }
    case 2: {
        int seconds = 0;
        FUZZ_CHECK(IsResult(KVNet20_Modem_PodCzasOczekiwaniaNaPolaczenie(kPort, &seconds)));
        break;
    }
    case 3: {
        double seconds = -1.0;
        const char result = KVNet20_Modem_PodMaxCzasZaklocenNaLaczu(kPort, &seconds);
        FUZZ_CHECK(IsResult(result));
        if (result == 0) FUZZ_CHECK(seconds == -1.0 || (seconds >= -9.9 && seconds <= 99.9));
        break;
    }
    case 4: {
        std::vector<char> number(KVNet20_Modem_DlTekstu, 'x');
        const char result = KVNet20_Modem_PodNrTelZPamieci(kPort, 2, number.data());
        FUZZ_CHECK(IsResult(result));
        if (result == 0) FUZZ_CHECK(EndsInside(number));
        break;
    }
    case 5: {
        std::vector<char> productType(KVNet20_Modem_DlTekstu, 'x');
        const char result = KVNet20_Modem_PodProductType(kPort, productType.data());
        FUZZ_CHECK(IsResult(result));
        if (result == 0) FUZZ_CHECK(EndsInside(productType));
        break;
    }
    case 6: {
        std::vector<char> productType(KVNet20_Modem_DlTekstu, 'x');
        const int result = KVNet20_IdentyfikujModem(kPort, productType.data());
        FUZZ_CHECK(result == 0 || result == 2 || result == 3);
        if (result == 0) FUZZ_CHECK(EndsInside(productType));
        break;
    }
    case 7: FUZZ_CHECK(IsResult(KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(kPort))); break;
    case 8: FUZZ_CHECK(IsResult(KVNet20_Modem_ZapNrTelDoPamieci(kPort, 1, "0221234567"))); break;
    case 9: FUZZ_CHECK(IsResult(KVNet20_Modem_LocalEcho(kPort, 1))); break;
    case 10: {
        int seconds = 0;
        FUZZ_CHECK(IsResult(KVNet20_Modem_PodCzasTrwaniaPauzy(kPort, &seconds)));
        break;
    }
    default: Dial(); break;
    }
}

}  // namespace

GKM72_FUZZ_TARGET(modem_answer) {
    gkm72fuzz::FuzzInput input(data, size);
    const std::uint8_t which = input.Byte();
    const bool echoes = (input.Byte() & 1) != 0;
    const std::string answer(input.Rest());
    // A dial waits without limit until the modem says something (the user breaks off a silent
    // one): every dial here gets an answer.
    if (which % 12 == 11 && answer.empty()) return 0;
    gkm72fuzz::AnswerModemCommandsWith(kPort, [echoes, answer](std::string_view line) {
        return echoes ? std::string(line) + answer : answer;
    });
    ModemCzasOczekiwania = kTimeOutSeconds;
    ModemEchoLokalne = echoes ? 1 : 0;
    SetComTime(kPort, kTimeOutSeconds);  // identification runs on the port's own time-out
    RunQuery(which);
    return 0;
}
