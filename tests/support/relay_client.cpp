/*
 * Talks to a relay over one loopback connection: bytes go out exactly as given, and a reply comes
 * back as one string, its five header characters included, or as "" if it does not arrive whole.
 */
#include "tests/support/relay_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "tests/support/loopback.h"

namespace testsupport {

RawRelayClient::RawRelayClient(int port, const char *from)
    : connection_(ConnectToLoopback(port, from)) {}

void RawRelayClient::Send(const std::string &bytes) const {
    SendAll(connection_.get(), bytes);
}

std::string RawRelayClient::Reply(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 5> header{};
    if (!ReceiveExactly(connection_.get(), header.data(), header.size(), timeout)) return "";
    // The digits are hexadecimal: "b001A" announces 26 bytes, so Reply returns 31. The content
    // gets only what the header left of the timeout.
    const unsigned long length =
        std::strtoul(std::string(header.data() + 1, 4).c_str(), nullptr, 16);
    std::string content(length, '\0');
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!ReceiveExactly(connection_.get(), content.data(), length, left)) return "";
    return std::string(header.data(), header.size()) + content;
}

bool RawRelayClient::ClosedByRelay(std::chrono::milliseconds timeout) const {
    pollfd readable{connection_.get(), POLLIN, 0};
    // Unread reply bytes wake this poll too; recv then takes one of them and the result is false,
    // so pending replies have to be read first.
    if (::poll(&readable, 1, static_cast<int>(timeout.count())) != 1) return false;
    char byte = 0;
    // A relay that closes with unread bytes of ours resets the connection instead.
    const ssize_t got = ::recv(connection_.get(), &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

}  // namespace testsupport
