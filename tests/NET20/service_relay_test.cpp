// The service frames through a relay server: each goes out as one relay message of the bytes
// after its start byte, and its reply, rebuilt, is read as from the line. The two counts whose
// length byte is a frame byte cannot pass a relay.
#include <array>
#include <cstring>
#include <string>

#include "service_test_support.h"
#include "tests/support/relay_peer.h"

namespace {

using testsupport::RelayPacket;
using testsupport::RelayPeer;

using servicetest::Bytes;
using servicetest::kInstrument;

class ServiceOverRelay : public servicetest::ServiceFrameTest {
protected:
    void SetUp() override {
        ServiceFrameTest::SetUp();
        ScriptPopups(true);
        ClearPopupLog();
    }
    void TearDown() override {
        KVNet20_ZamZlacze();
        ClearPopupLog();
        ServiceFrameTest::TearDown();
    }

    static void Connect(const RelayPeer &stub) {
        KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
        link.TypLacza = PolaczeniePrzezKVNetTCP;
        link.NrZlaczaRS = 3;
        std::strcpy(link.NazwaServeraKVNetTCP, "127.0.0.1");
        link.NrPortuTCP = stub.Port();
        link.TCPIP_TimeOut = 500.0;
        ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    }
};

TEST_F(ServiceOverRelay, CancelAndReadGoOutAsOneMessageEachAndReadTheirReplies) {
    RelayPeer stub([](int index, const std::string &) {
        const std::string reply =
            index == 0 ? Bytes({0x05, 0x82}) : Bytes({kInstrument}) + "0A0B0C" + Bytes({0x88});
        return std::vector<RelayPeer::Piece>{{RelayPacket('b', reply)}};
    });
    Connect(stub);
    EXPECT_EQ(KVNet20_KasujHaslo(5), 0);
    std::array<unsigned char, 3> values{};
    EXPECT_EQ(KVNet20_PodWeWy(kInstrument, 0x1234, 3, values.data()), 0);
    EXPECT_EQ(values, (std::array<unsigned char, 3>{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(stub.Messages(2),
              (std::vector<std::string>{
                  RelayPacket('b', Bytes({0x05, 'E', 0x83})),
                  RelayPacket('b', Bytes({kInstrument, 'F'}) + "123403" + Bytes({0x89}))}));
}

// Sixty values make the length byte 0x01, the relay link's "send": the message leaves without
// it, and the instrument, missing its length byte, does not answer. The write fails; it never
// passes for done.
TEST_F(ServiceOverRelay, WriteOfSixtyValuesIsCutAtItsLengthByteAndFails) {
    RelayPeer stub(RelayPeer::Always(RelayPacket('c', "0003")));  // the relay: no reply came
    Connect(stub);
    std::array<unsigned char, 60> values{};
    values.fill(0x5A);
    EXPECT_EQ(KVNet20_ZapWeWy(kInstrument, 0x10, 60, values.data()), 3);
    const std::vector<std::string> messages = stub.Messages(1);
    ASSERT_FALSE(messages.empty());
    std::string cut = Bytes({kInstrument, 'G'}) + "00103C";
    for (int i = 0; i < 60; ++i)
        cut += "5A";
    EXPECT_EQ(messages[0], RelayPacket('b', cut));
}

}  // namespace
