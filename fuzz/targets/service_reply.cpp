// The service frames' reply reader, fed through the relay link like the command frame's: the
// loopback relay peer answers every service request with a reply built from the input. The
// input chooses the frame, the instrument's address, the count of a block read or write, and
// whether the peer puts the instrument's address byte before the fuzzed bytes and the right
// length byte after them.
#include <cstdint>
#include <memory>
#include <string>

#include "NET20/KVNet20.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/relay_peer.h"

namespace {

enum Shape : std::uint8_t {
    kAddressByte = 1,  // the request's address byte before the bytes
    kLengthByte = 2,   // the length byte that fits what goes before it, after them
};

std::string BuildReply(std::uint8_t shape, std::string_view request, std::string_view payload) {
    std::string content;
    if ((shape & kAddressByte) != 0 && !request.empty()) content.push_back(request.front());
    content.append(payload);
    if ((shape & kLengthByte) != 0) {
        content.push_back(static_cast<char>((0x80 + content.size() + 1) & 0xFF));
    }
    return content;
}

signed char RunFrame(std::uint8_t which, unsigned char address, int count) {
    switch (which % 5) {
    case 0: return KVNet20_PodajeHaslo(address);
    case 1: return KVNet20_KasujHaslo(address);
    case 2: return KVNet20_NOP(address);
    case 3: {
        // Exactly `count` bytes: a value stored beyond them is a fault the sanitizer sees.
        const auto bytes = std::make_unique<unsigned char[]>(static_cast<std::size_t>(count));
        return KVNet20_PodWeWy(address, 0x0100, count, bytes.get());
    }
    default: {
        const auto bytes = std::make_unique<unsigned char[]>(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
        return KVNet20_ZapWeWy(address, 0x0100, count, bytes.get());
    }
    }
}

}  // namespace

GKM72_FUZZ_TARGET(service_reply) {
    gkm72fuzz::FuzzInput input(data, size);
    const std::uint8_t which = input.Byte();
    const std::uint8_t shape = input.Byte();
    const unsigned char address = input.Byte();
    const int count = 1 + input.Byte() % 255;
    const std::string payload(input.Rest());
    gkm72fuzz::AnswerRelayMessagesWith([shape, payload](std::string_view request) {
        return gkm72fuzz::RelayReply('b', BuildReply(shape, request, payload));
    });
    KVNet20_StanLacza.NrZlaczaRS = 1;  // the no-operation probe asks for a port 1 to 4
    const long messagesBefore = gkm72fuzz::RelayMessagesReceived();
    const signed char result = RunFrame(which, address, count);
    FUZZ_CHECK(result >= 0 && result <= 3);
    if (address < 2) {
        // The addresses that are the frame's own bytes: refused, and nothing goes out.
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(gkm72fuzz::RelayMessagesReceived() == messagesBefore);
    } else {
        FUZZ_CHECK(result != 1);
    }
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    FUZZ_CHECK(link.TCP_PozycjaOdb >= 0 && link.TCP_PozycjaOdb <= 1025);
    FUZZ_CHECK(link.TCP_IleNad >= 5 && link.TCP_IleNad <= 1023);
    return 0;
}
