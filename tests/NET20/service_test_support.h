// Test support for the service frames: an instrument on a pseudo-terminal that answers the one
// request of a test, and a clean link with the service password at its default around each test.
#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <thread>

#include "link_test_support.h"
#include "tests/support/pty_peer.h"

namespace servicetest {

using testsupport::PtyPeer;

constexpr unsigned char kInstrument = 0x28;
// Generous: a busy machine must not turn a slow reply into a missing one.
constexpr double kTimeOut = 1.0;
// The no-operation frame takes only ports 1 to 4: the tests' line is port 3.
constexpr int kServicePort = 3;
// The instrument answers this long after the request's last byte, as a real one takes its time:
// the password, cancel and no-operation frames empty the input once the request has left, and
// a reply back before that would be emptied with it.
constexpr auto kTurnaround = std::chrono::milliseconds(100);

// Bytes given by their values.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

// An instrument that waits for `requestLength` bytes (0: for a piece that ends in the end byte
// 0x01), then after the turnaround sends `reply`. On an echoing line it also sends back every
// byte it hears, at once.
class OneRequestLine {
public:
    OneRequestLine(std::size_t requestLength, std::string reply, bool echo = false)
        : requestLength_(requestLength), reply_(std::move(reply)), echo_(echo),
          peer_([this](std::string_view bytes) { return Answer(bytes); }) {}

    PtyPeer &Peer() { return peer_; }

private:
    std::string Answer(std::string_view bytes) {
        std::string out = echo_ ? std::string(bytes) : std::string();
        heard_ += bytes.size();
        const bool whole = requestLength_ == 0 ? !bytes.empty() && bytes.back() == '\x01'
                                               : heard_ >= requestLength_;
        if (!answered_ && whole) {
            answered_ = true;
            std::this_thread::sleep_for(kTurnaround);
            out += reply_;
        }
        return out;
    }

    std::size_t requestLength_;
    std::string reply_;
    bool echo_;
    std::size_t heard_ = 0;
    bool answered_ = false;
    PtyPeer peer_;  // last: its thread starts once everything above is ready
};

// A direct link on a peer's port, without the echo probe; the service password at its default
// before and after each test.
class ServiceFrameTest : public CleanLinkState {
protected:
    void SetUp() override {
        CleanLinkState::SetUp();
        ASSERT_EQ(KVNet20_UstawHasloSerwisowe("MarqoLuvi"), 0);
    }
    void TearDown() override {
        CloseCom(kServicePort);
        KVNet20_UstawHasloSerwisowe("MarqoLuvi");
        CleanLinkState::TearDown();
    }

    static void OpenLinkTo(PtyPeer &peer) {
        peer.BecomePort(kServicePort);
        KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
        KVNet20_StanLacza.NrZlaczaRS = kServicePort;
        KVNet20_StanLacza.CzasOczekiwaniaRS = kTimeOut;
        ASSERT_EQ(OpenComConfig(kServicePort, "", 38400, PARITY_NONE, 8, 1, 1024, 1024), 0);
        ASSERT_EQ(SetComTime(kServicePort, kTimeOut), 0);
    }

    // Whether nothing went on the line before now: a marker byte written now must be the
    // first byte the peer gets.
    static bool NothingSentBefore(PtyPeer &peer) {
        constexpr char kMarker = 'Z';
        KVNet20_ComWrtByte(kMarker);
        return peer.Received(1) == std::string(1, kMarker);
    }
};

}  // namespace servicetest
