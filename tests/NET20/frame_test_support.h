// Test support for the command frame: frames built by hand, independently of the library, and
// a scripted instrument on a pseudo-terminal that answers each request frame as a test says.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "link_test_support.h"
#include "tests/support/pty_peer.h"

namespace frametest {

using testsupport::PtyPeer;

constexpr unsigned char kOurAddress = 0x71;  // NrIdProg of the tests
constexpr unsigned char kInstrumentAddress = 0x28;

inline std::string HexByte(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

inline std::string Checksum(std::string_view text) {
    unsigned sum = 0;
    for (const char c : text)
        sum ^= static_cast<unsigned char>(c);
    return HexByte(sum);
}

// FF FF 00, the text, its checksum, 01: a frame as it goes on the line.
inline std::string Frame(std::string_view text) {
    return std::string("\xFF\xFF\x00", 3) + std::string(text) + Checksum(text) + '\x01';
}

// The tag of a request text (its third field), as the two characters that were sent.
inline std::string TagOf(std::string_view requestText) {
    return std::string(requestText.substr(4, 2));
}

// The reply text to a request: addresses swapped, the same tag, then `body` (status and data).
inline std::string ReplyText(std::string_view requestText, std::string_view body) {
    return std::string(requestText.substr(2, 2)) + std::string(requestText.substr(0, 2)) +
           TagOf(requestText) + std::string(body);
}

// The library draws each tag from rand(), which it never seeds. A test that needs a known tag
// on the line seeds rand() so that the next draw gives it.
inline void MakeNextTag(unsigned tag) {
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        if ((static_cast<unsigned>(std::rand()) & 0xFF) == tag) {
            std::srand(seed);
            return;
        }
    }
}

// An instrument on the other side of a pseudo-terminal. It gathers each request frame (from
// its 00 to its 01) and sends back what the script makes of the frame's text (checksum
// included). With an echo it first returns every byte it hears, through `echoFilter` when one
// is given (a line that damages the echo).
class ScriptedInstrument {
public:
    using Script = std::function<std::string(const std::string &frameText)>;
    using EchoFilter = std::function<std::string(std::string_view bytes)>;

    explicit ScriptedInstrument(Script script, bool echo = false, EchoFilter echoFilter = {})
        : script_(std::move(script)), echo_(echo), echoFilter_(std::move(echoFilter)),
          peer_([this](std::string_view bytes) { return Answer(bytes); }) {}

    PtyPeer &Peer() { return peer_; }
    // Every request text seen so far, in order.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::string Answer(std::string_view bytes) {
        std::string out;
        if (echo_) out = echoFilter_ ? echoFilter_(bytes) : std::string(bytes);
        for (const char byte : bytes) {
            if (byte == '\0') {
                inFrame_ = true;
                text_.clear();
            } else if (inFrame_ && byte == '\x01') {
                inFrame_ = false;
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(text_);
                }
                out += script_(text_);
            } else if (inFrame_) {
                text_ += byte;
            }
        }
        return out;
    }

    Script script_;
    bool echo_;
    EchoFilter echoFilter_;
    bool inFrame_ = false;
    std::string text_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    PtyPeer peer_;  // last: its thread starts once everything above is ready
};

// A clean link state and a direct link opened on a scripted instrument's port, with our
// address and a short time-out, without the echo probe (the tests set CzyJestEcho themselves).
class FrameTest : public CleanLinkState {
protected:
    static constexpr double kTimeOut = 0.2;

    void OpenLinkTo(ScriptedInstrument &instrument, unsigned char echoFlag = 0) {
        instrument.Peer().BecomePort(kPeerPort);
        ConfigureDirectLink(kTimeOut);
        KVNet20_StanLacza.NrIdProg = kOurAddress;
        ASSERT_EQ(OpenComConfig(kPeerPort, "", 38400, PARITY_NONE, 8, 1, 1024, 1024), 0);
        ASSERT_EQ(SetComTime(kPeerPort, kTimeOut), 0);
        KVNet20_StanLacza.CzyJestEcho = echoFlag;
    }
};

}  // namespace frametest
