// The command frame's reply reader, fed through the relay link: every command of the network
// and of the coordinator is sent to the loopback relay peer, which answers with a reply built
// from the input. The input chooses the command, the instrument's address and how much of a
// proper reply the peer puts around the fuzzed bytes (our address, the instrument's address and
// the request's tag in front, the right checksum behind, the echo of the request before it), so
// that the fuzzer reaches every field of the reader and not only its first check.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NET20/KVNet20.h"
#include "coordinator/GKM724.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/relay_peer.h"

namespace {

enum Shape : std::uint8_t {
    kFixedFields = 1,  // "71", the instrument's address and the request's tag before the bytes
    kChecksum = 2,     // the XOR of the reply text after it, as two digits
    kEcho = 4,         // the line's echo of the request before the reply frame
};

std::string Hex2(unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    return digits;
}

// The frame content of the reply to `request` (the request's own frame content).
std::string BuildReply(std::uint8_t shape, std::string_view request, std::string_view payload) {
    std::string text;
    if ((shape & kFixedFields) != 0 && request.size() >= 6) {
        text = Hex2(KVNet20_StanLacza.NrIdProg);
        text.append(request.substr(0, 2));  // the instrument we sent to
        text.append(request.substr(4, 2));  // the tag
    }
    text.append(payload);
    if ((shape & kChecksum) != 0) {
        unsigned sum = 0;
        for (const char c : text)
            sum ^= static_cast<unsigned char>(c);
        text += Hex2(sum);
    }
    if ((shape & kEcho) != 0) {
        // As the line hands it back: the request, its end byte, then the reply's start byte.
        return std::string(request) + '\x01' + '\x00' + text;
    }
    return text;
}

// Whether a text read by a successful command ends where its field ends.
bool TerminatedAt(const std::vector<char> &text, std::size_t width) {
    return text.size() > width && text[width] == '\0';
}

int RunCommand(std::uint8_t which, unsigned char address) {
    switch (which % 14) {
    case 0: {
        int typeCode = 0;
        return KVNet20_PrzedstawSie(address, &typeCode);
    }
    case 1: {
        std::vector<char> serial(KVNet20_DlNumeruSeryjnego + 1, 'x');
        const int result = KVNet20_PodNumerSeryjny(address, serial.data());
        if (result == KVNet20_CmdDone) FUZZ_CHECK(TerminatedAt(serial, KVNet20_DlNumeruSeryjnego));
        return result;
    }
    case 2: {
        double value = 0.0;
        return KVNet20_PodWartPodstawowa(address, &value);
    }
    case 3: {
        std::vector<char> dateTime(KVNet20_DlCzasuDaty + 1, 'x');
        const int result = KVNet20_PodCzasDate(address, dateTime.data());
        if (result == KVNet20_CmdDone) FUZZ_CHECK(TerminatedAt(dateTime, KVNet20_DlCzasuDaty));
        return result;
    }
    case 4: {
        unsigned char byte1 = 0;
        unsigned char byte2 = 0;
        int word1 = 0;
        int word2 = 0;
        std::vector<char> info(KVNet20_DlInfoTekstu + 1, 'x');
        const int result =
            KVNet20_PodIlnfoOUrzadPodrzed(address, 7, &byte1, &byte2, &word1, &word2, info.data());
        if (result == KVNet20_CmdDone) FUZZ_CHECK(TerminatedAt(info, KVNet20_DlInfoTekstu));
        return result;
    }
    case 5: {
        unsigned char id = 0;
        return KVNet20_PodNrId(&id);
    }
    case 6: {
        int count = -1;
        const int result = GKM724_GetSizeOfFIFO(address, &count);
        if (result == KVNet20_CmdDone) FUZZ_CHECK(count >= 0 && count <= 0xFFFF);
        return result;
    }
    case 7: {
        std::vector<char> record(GKM724_DlRekordu + 1, 'x');
        const int result = GKM724_GetRecord(address, record.data());
        if (result == KVNet20_CmdDone) FUZZ_CHECK(TerminatedAt(record, GKM724_DlRekordu));
        return result;
    }
    case 8: {
        long long value = 0;
        return GKM724_RdLLong(address, 'A', &value);
    }
    case 9: return GKM724_SendVIR721SetPowerOnOff(address, 0x1234, '1');
    case 10: return KVNet20_ZapNumerSeryjny(address, "2D1C0F8A");
    case 11: {
        int version = 0;
        return KVNet20_PodWerOprogWewn(address, &version);
    }
    case 12: {
        int count = 0;
        return KVNet20_PodIleUrzadPodrzed(address, &count);
    }
    default: {
        unsigned char code = 0;
        return KVNet20_PodKodRestartu(address, &code);
    }
    }
}

}  // namespace

GKM72_FUZZ_TARGET(frame_reply) {
    gkm72fuzz::FuzzInput input(data, size);
    const std::uint8_t command = input.Byte();
    const std::uint8_t shape = input.Byte();
    const unsigned char address = input.Byte();
    const std::string payload(input.Rest());
    gkm72fuzz::AnswerRelayMessagesWith([shape, payload](std::string_view request) {
        return gkm72fuzz::RelayReply('b', BuildReply(shape, request, payload));
    });
    std::srand(1);  // the same tags for the same input
    const int result = RunCommand(command, address);
    // Every argument was valid and the relay always answers: what is left is the reply's verdict
    // (2 only for a relay reply that did not come whole) or the instrument's one-byte status
    // (which may be 1, 2 or 3 too).
    FUZZ_CHECK(result >= 0 && result <= 0xFF);
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    // A block read can leave the read position at the unread end byte of the longest reply
    // (index 1025); byte reads stop at 1024. Nothing ever moves it beyond.
    FUZZ_CHECK(link.TCP_PozycjaOdb >= 0 && link.TCP_PozycjaOdb <= 1025);
    FUZZ_CHECK(link.TCP_IleOdb >= 0 && link.TCP_IleOdb <= 1026);
    FUZZ_CHECK(link.TCP_IleNad >= 5 && link.TCP_IleNad <= 1023);
    return 0;
}
