// The relay's rules without I/O: which networks --allow names, and which frames a read-only
// relay lets through to the instruments.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client_networks.h"
#include "read_only_frames.h"
#include "relay_test_frames.h"

namespace {

using relaytest::CommandFrame;

using kvnetrelay::AddressBytes;
using kvnetrelay::Network;

struct MatchCase {
    const char *network;
    const char *address;
    bool inside;
};

TEST(AllowedNetworks, MatchByPrefixInEitherFamily) {
    const MatchCase cases[] = {
        {"192.168.1.0/24", "192.168.1.77", true},
        {"192.168.1.0/24", "192.168.2.1", false},
        {"192.168.1.0/23", "192.168.0.9", true},  // host bits in the base are ignored
        {"10.1.2.3", "10.1.2.3", true},           // an address alone: that host
        {"10.1.2.3", "10.1.2.4", false},
        {"0.0.0.0/0", "203.0.113.5", true},
        {"0.0.0.0/0", "2001:db8::1", false},         // an IPv4 network holds no IPv6 host
        {"127.0.0.1/32", "::ffff:127.0.0.1", true},  // IPv4 through an IPv6 socket
        {"fd00::/8", "fd12:3456::1", true},
        {"fd00::/8", "fe80::1", false},
        {"2001:db8::/33", "2001:db8:7fff::1", true},
        {"2001:db8::/33", "2001:db8:8000::1", false},  // prefix not on a byte boundary
        {"::1", "::1", true},
        {"::1", "127.0.0.1", false},
    };
    for (const MatchCase &c : cases) {
        Network network;
        AddressBytes address{};
        ASSERT_TRUE(kvnetrelay::ParseNetwork(c.network, network)) << c.network;
        ASSERT_TRUE(kvnetrelay::ParseAddress(c.address, address)) << c.address;
        EXPECT_EQ(kvnetrelay::Contains(network, address), c.inside)
            << c.network << " " << c.address;
    }
}

TEST(AllowedNetworks, RefuseWhatIsNotANetwork) {
    for (const char *bad : {"", "/24", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/-1", "10.0.0/8",
                            "fd00::/129", "localhost", "10.0.0.0/8x", "10.0.0.0/8/8"}) {
        Network network;
        EXPECT_FALSE(kvnetrelay::ParseNetwork(bad, network)) << bad;
    }
}

TEST(AllowedNetworks, NoListLetsEveryoneInAnyListedNetworkSuffices) {
    AddressBytes address{};
    ASSERT_TRUE(kvnetrelay::ParseAddress("192.168.5.5", address));
    EXPECT_TRUE(kvnetrelay::Allowed({}, address));
    Network far;
    Network near;
    ASSERT_TRUE(kvnetrelay::ParseNetwork("10.0.0.0/8", far));
    ASSERT_TRUE(kvnetrelay::ParseNetwork("192.168.5.0/24", near));
    EXPECT_FALSE(kvnetrelay::Allowed({far}, address));
    EXPECT_TRUE(kvnetrelay::Allowed({far, near}, address));
}

TEST(ReadOnlyFrames, OnlyCommandsThatReadPass) {
    for (const int reading : {0x01, 0x03, 0x04, 0x06, 0x09, 0x0B, 0x0D, 0x0E, 0x0F, 0x81, 0x84}) {
        EXPECT_TRUE(kvnetrelay::ReadsOnly(CommandFrame(reading, "01"))) << reading;
    }
    // Writes, the record fetch (it takes the record off the queue), the power command, the long
    // write, the upgrade loader, and codes nobody listed.
    for (const int changing : {0x02, 0x05, 0x07, 0x0A, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x82, 0x83,
                               0x85, 0x00, 0x08, 0x86, 0xFF}) {
        EXPECT_FALSE(kvnetrelay::ReadsOnly(CommandFrame(changing, "0101"))) << changing;
    }
}

TEST(ReadOnlyFrames, AnythingButAWellFormedCommandFrameIsRefused) {
    const std::string queueRead = CommandFrame(0x81);
    ASSERT_TRUE(kvnetrelay::ReadsOnly(queueRead));
    std::string badChecksum = queueRead;
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    std::string lowerCase = CommandFrame(0x0B);
    lowerCase[6] = 'b';  // "0b": the instrument might take it, the list does not
    const std::string cases[] = {
        "",
        queueRead.substr(0, 9),  // shorter than fields and checksum
        badChecksum,
        lowerCase,
        CommandFrame(0x81, std::string("\x7F", 1)),  // not printable text
        // Service frames: address byte, function letter, data, length byte.
        std::string("\x31G00FF\x87", 7),
        std::string("\x31"
                    "F0000\x87",
                    7),
        std::string("\x31"
                    "D1234\x87",
                    7),
    };
    for (const std::string &content : cases) {
        EXPECT_FALSE(kvnetrelay::ReadsOnly(content)) << content;
    }
}

}  // namespace
