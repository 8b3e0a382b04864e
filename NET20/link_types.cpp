// The table of link types: which backend serves each TypLacza. The library's own are there from
// the start, at the numbers KVNet20.h gives them; every number no backend serves is served by
// the link that reaches nobody, so that a stray setting can never reach a transport.
#include <array>
#include <cstddef>

#include "NET20/KVNet20.h"
#include "NET20/config_words.h"
#include "NET20/link_backend.h"

namespace kvnet20 {
namespace {

constexpr std::size_t kLinkTypeNumbers = 256;  // every value of TypLacza
constexpr std::size_t kLibraryLinkTypes = 3;

// Indexed by link type; null: no backend.
std::array<const LinkBackend *, kLinkTypeNumbers> backends = {
    &kSerialBackend,  // PolaczenieBezposrednieRS
    &kModemBackend,   // PolaczeniePrzezModem
    &kRelayBackend,   // PolaczeniePrzezKVNetTCP
};

// Whether the backend has every operation: one left out would be called all the same.
bool Whole(const LinkBackend &b) {
    return b.open != nullptr && b.reopen != nullptr && b.close != nullptr &&
           b.setTimeOut != nullptr && b.comWrt != nullptr && b.comRd != nullptr &&
           b.comWrtByte != nullptr && b.comRdByte != nullptr && b.flushInQ != nullptr &&
           b.flushOutQ != nullptr && b.comRdTerm != nullptr && b.getInQLen != nullptr &&
           b.getOutQLen != nullptr && b.lost != nullptr && b.lostForGood != nullptr &&
           b.deviceMissing != nullptr && b.name != nullptr && b.lossReason != nullptr;
}

}  // namespace

const LinkBackend &BackendFor(unsigned char linkType) {
    const LinkBackend *backend = backends[linkType];
    return backend != nullptr ? *backend : kUnconnectedBackend;
}

const LinkBackend &CurrentBackend() {
    return BackendFor(KVNet20_StanLacza.TypLacza);
}

bool AddLinkType(unsigned char linkType, const LinkBackend &backend) {
    if (backends[linkType] != nullptr || !Whole(backend)) return false;
    backends[linkType] = &backend;
    return true;
}

void RemoveLinkType(unsigned char linkType) {
    if (linkType >= kLibraryLinkTypes) backends[linkType] = nullptr;
}

std::optional<unsigned char> LinkTypeOfWord(std::string_view word) {
    for (std::size_t type = 0; type < backends.size(); ++type) {
        const LinkBackend *backend = backends[type];
        if (backend != nullptr && backend->configWord != nullptr &&
            EqualsIgnoringCase(word, backend->configWord)) {
            return static_cast<unsigned char>(type);
        }
    }
    return std::nullopt;
}

}  // namespace kvnet20
