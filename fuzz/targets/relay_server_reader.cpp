// The relay server's reader: whatever a client sends, split into messages the way the relay
// splits it. The input's first byte chooses how the bytes arrive: in pieces on a plain socket, or
// through a TLS session (the relay's own client stream, its server end) written by the run-time's
// TLS client in pieces of the input's choosing, so that TLS records cut the messages anywhere.
// Either way the messages and the point where the input turns malformed are those of the whole
// input read at once, and nothing read is longer than a message may be.
#include <fcntl.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client_stream.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"
#include "platform/tcp_tls.h"
#include "relay_packets.h"
#include "tests/support/test_certificates.h"

namespace {

using kvnetrelay::MessageReader;
using platform::detail::TlsStep;

// The messages read, and "!" with the reason at the first malformed one.
std::vector<std::string> ReadMessages(const std::vector<std::string> &pieces) {
    MessageReader reader;
    std::vector<std::string> read;
    for (const std::string &piece : pieces) {
        reader.Append(piece);
        std::string content;
        std::string why;
        for (;;) {
            const MessageReader::Outcome outcome = reader.Next(content, why);
            if (outcome == MessageReader::Outcome::NeedMore) break;
            if (outcome == MessageReader::Outcome::Malformed) {
                FUZZ_CHECK(!why.empty());
                read.push_back("!" + why);
                return read;
            }
            FUZZ_CHECK(content.size() <= kvnetrelay::kLongestFrame);
            read.push_back(content);
        }
    }
    return read;
}

// `bytes` in pieces whose sizes the input's next bytes give (1..256 each).
std::vector<std::string> Pieces(gkm72fuzz::FuzzInput &input, std::string_view bytes) {
    std::vector<std::string> pieces;
    while (!bytes.empty()) {
        const std::size_t size = std::min<std::size_t>(bytes.size(), 1 + input.Byte());
        pieces.emplace_back(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    return pieces;
}

// A TLS session of the relay's stream (server) and the run-time's client over a socket pair,
// made once: certificates and a handshake for every input would leave no time for the inputs.
class TlsPair {
public:
    TlsPair() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return;
        clientFd_ = platform::detail::UniqueFd(ends[1]);
        testsupport::TestCertificates certificates;
        if (!certificates.Make(gkm72fuzz::ScratchFolder() + "/certificates")) return;
        std::string why;
        if (!context_.Load(certificates.server.certificate.string(),
                           certificates.server.key.string(),
                           certificates.authority.certificate.string(), why)) {
            return;
        }
        server_ = std::make_unique<ClientStream>(platform::detail::UniqueFd(ends[0]), &context_);
        ca_ = certificates.authority.certificate.string();
        certificate_ = certificates.client.certificate.string();
        key_ = certificates.client.key.string();
        const TcpTlsSettings settings{ca_.c_str(), certificate_.c_str(), key_.c_str()};
        client_ = platform::detail::NewTlsSession(clientFd_.get(), "localhost", settings, why);
        if (!client_) return;
        bool clientDone = false;
        bool serverDone = false;
        for (int round = 0; round < 100 && !(clientDone && serverDone); ++round) {
            if (!clientDone) {
                const TlsStep step = platform::detail::TlsHandshake(*client_);
                if (step == TlsStep::Failed || step == TlsStep::Closed) return;
                clientDone = step == TlsStep::Done;
            }
            if (!serverDone) {
                const ClientStream::Status status = server_->Handshake();
                if (status == ClientStream::Status::Failed ||
                    status == ClientStream::Status::Closed) {
                    return;
                }
                serverDone = status == ClientStream::Status::Done;
            }
        }
        ready_ = clientDone && serverDone;
    }

    bool Ready() const { return ready_; }

    // Writes each piece through TLS and returns what the relay's end read, as it read it.
    std::vector<std::string> Carry(const std::vector<std::string> &pieces) {
        std::vector<std::string> arrived;
        std::size_t expected = 0;
        std::size_t received = 0;
        char chunk[4096];
        for (const std::string &piece : pieces) {
            std::size_t written = 0;
            FUZZ_CHECK(platform::detail::TlsWrite(*client_, piece.data(), piece.size(), written) ==
                           TlsStep::Done &&
                       written == piece.size());
            expected += piece.size();
            // Drained as it goes, so that the socket pair's buffer never fills.
            for (;;) {
                std::size_t got = 0;
                const ClientStream::Status status = server_->Read(chunk, sizeof chunk, got);
                if (status != ClientStream::Status::Done) {
                    FUZZ_CHECK(status == ClientStream::Status::WantRead);
                    break;
                }
                arrived.emplace_back(chunk, got);
                received += got;
            }
        }
        FUZZ_CHECK(received == expected);
        return arrived;
    }

private:
    TlsServerContext context_;
    platform::detail::UniqueFd clientFd_;
    std::unique_ptr<ClientStream> server_;
    platform::detail::TlsSessionPtr client_;
    std::string ca_, certificate_, key_;
    bool ready_ = false;
};

}  // namespace

GKM72_FUZZ_TARGET(relay_server_reader) {
    gkm72fuzz::FuzzInput input(data, size);
    const bool behindTls = (input.Byte() & 1) != 0;
    // The pieces' sizes come from the input's tail, the bytes sent from its head.
    const std::string_view rest = input.Rest();
    const std::string_view bytes = rest.substr(0, rest.size() - rest.size() / 4);
    gkm72fuzz::FuzzInput sizes(reinterpret_cast<const std::uint8_t *>(rest.data()) + bytes.size(),
                               rest.size() - bytes.size());
    const std::vector<std::string> whole = ReadMessages({std::string(bytes)});
    std::vector<std::string> pieces = Pieces(sizes, bytes);
    if (behindTls) {
        static TlsPair pair;
        FUZZ_CHECK(pair.Ready());
        pieces = pair.Carry(pieces);
    }
    FUZZ_CHECK(ReadMessages(pieces) == whole);
    return 0;
}
