// The relay client's reception: whatever bytes the relay server sends back on the TCP
// connection, as they come (type letter, length digits that may lie, content, anything after
// it). The input's first byte chooses between one bare exchange, whose outcome is checked
// against the rules of the relay link, and a whole command read through it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "NET20/KVNet20.h"
#include "coordinator/GKM724.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/relay_peer.h"

namespace {

// The type-code request of the worked example, as the link layer assembles it.
void AssembleMessage() {
    KVNet20_FlushOutQ();
    const std::string text = "2871350309";
    KVNet20_ComWrt(text.data(), static_cast<int>(text.size()));
}

void CheckBareExchange() {
    AssembleMessage();
    const int result = KVNet20_TCP_Client_WyslijDane();
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(link.TCP_PozycjaOdb == 0);
    FUZZ_CHECK(link.TCP_IleOdb >= 0 && link.TCP_IleOdb <= 1026);
    if (link.BladLacza == 0 && link.TCP_TypOdpowiedzi == 'b') {
        // Rebuilt as it would come off the line: start byte, the reply, end byte.
        FUZZ_CHECK(link.TCP_IleOdb >= 2);
        FUZZ_CHECK(link.TCP_BuforOdb[0] == 0x00);
        FUZZ_CHECK(link.TCP_BuforOdb[link.TCP_IleOdb - 1] == 0x01);
    }
    if (link.BladLacza != 0) {
        // A relay error or no whole reply leaves nothing to read as a reply.
        FUZZ_CHECK(link.TCP_IleOdb == 0);
    }
}

}  // namespace

GKM72_FUZZ_TARGET(relay_reply) {
    gkm72fuzz::FuzzInput input(data, size);
    const std::uint8_t mode = input.Byte();
    const std::string reply(input.Rest());
    // A relay that sends nothing at all is a two-second wait of the exchange, covered by the
    // relay client's own tests; here every message gets some bytes back.
    if (reply.empty()) return 0;
    gkm72fuzz::AnswerRelayMessagesWith([reply](std::string_view) { return reply; });
    std::srand(1);
    switch (mode % 3) {
    case 0: CheckBareExchange(); break;
    case 1: {
        int typeCode = 0;
        const int result = KVNet20_PrzedstawSie(0x28, &typeCode);
        FUZZ_CHECK(result >= 0 && result <= 0xFF);  // a status may be 1 too
        break;
    }
    default: {
        std::vector<char> record(GKM724_DlRekordu + 1, 'x');
        const int result = GKM724_GetRecord(0x28, record.data());
        if (result == KVNet20_CmdDone) FUZZ_CHECK(record[GKM724_DlRekordu] == '\0');
        break;
    }
    }
    return 0;
}
