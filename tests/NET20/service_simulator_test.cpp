// The service frames and the upgrade loader against the coordinator simulator: the password
// that unlocks writing, the input/output table read and written, the two counts whose length
// byte is a frame byte, and a firmware block carried into the loader's flash.
#include <algorithm>
#include <array>
#include <string>

#include "service_test_support.h"
#include "tests/support/simulated_coordinator.h"

namespace {

using testsupport::QuietCoordinator;
using testsupport::SimulatedCoordinator;

constexpr unsigned char kCoordinator = 40;

class AgainstTheSimulator : public servicetest::ServiceFrameTest {};

TEST_F(AgainstTheSimulator, PasswordUnlocksWritesAndCancellingLocksThemAgain) {
    SimulatedCoordinator sim(QuietCoordinator(kCoordinator));
    OpenLinkTo(sim.Peer());
    const std::array<unsigned char, 2> written = {0xC1, 0xC2};
    auto table = [&](std::size_t number) {
        return sim.With([&](gkm724sim::Responder &r) {
            return r.GetCoordinator().GetServiceArea().ByteAt(number);
        });
    };

    EXPECT_EQ(KVNet20_ZapWeWy(kCoordinator, 100, 2, written.data()), 3) << "locked: no reply";
    EXPECT_EQ(table(100), 100);
    EXPECT_EQ(KVNet20_NOP(kCoordinator), 0);
    EXPECT_EQ(KVNet20_PodajeHaslo(kCoordinator), 0);
    EXPECT_EQ(KVNet20_ZapWeWy(kCoordinator, 100, 2, written.data()), 0);
    EXPECT_EQ(table(100), 0xC1);
    EXPECT_EQ(table(101), 0xC2);

    std::array<unsigned char, 4> read{};
    EXPECT_EQ(KVNet20_PodWeWy(kCoordinator, 99, 4, read.data()), 0);
    EXPECT_EQ(read, (std::array<unsigned char, 4>{99, 0xC1, 0xC2, 102}));

    EXPECT_EQ(KVNet20_KasujHaslo(kCoordinator), 0);
    EXPECT_EQ(KVNet20_ZapWeWy(kCoordinator, 100, 2, read.data()), 3);
    EXPECT_EQ(table(100), 0xC1);
    EXPECT_EQ(KVNet20_PodWeWy(kCoordinator + 1, 0, 1, read.data()), 3) << "another address";
}

TEST_F(AgainstTheSimulator, WrongPasswordGetsNoReplyAndNoPasswordReachesTheLog) {
    SimulatedCoordinator sim(QuietCoordinator(kCoordinator), {.keepLog = true});
    OpenLinkTo(sim.Peer());
    EXPECT_EQ(KVNet20_PodajeHaslo(kCoordinator), 0);
    ASSERT_EQ(KVNet20_UstawHasloSerwisowe("Zle-Haslo-1"), 0);
    EXPECT_EQ(KVNet20_PodajeHaslo(kCoordinator), 3);
    const std::array<unsigned char, 1> value = {7};
    EXPECT_EQ(KVNet20_ZapWeWy(kCoordinator, 5, 1, value.data()), 3) << "the wrong one locked it";

    const std::vector<std::string> log = sim.Log();
    EXPECT_FALSE(log.empty());
    for (const std::string &line : log) {
        EXPECT_EQ(line.find("MarqoLuvi"), std::string::npos) << line;
        EXPECT_EQ(line.find("Zle-Haslo"), std::string::npos) << line;
        // Nor as the bytes of the log's hexadecimal dump ("M" "a" "r" ...).
        EXPECT_EQ(line.find("4D 61 72 71"), std::string::npos) << line;
    }
}

// A write of 60 values ends its request in two 0x01 bytes; a read of 63 gets the reply length
// byte 0x00. On a serial line both go through.
TEST_F(AgainstTheSimulator, CountsWhoseLengthByteIsAFrameByteGoThrough) {
    SimulatedCoordinator sim(QuietCoordinator(kCoordinator));
    OpenLinkTo(sim.Peer());
    std::array<unsigned char, 60> written{};
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<unsigned char>(0x80 + i);
    ASSERT_EQ(KVNet20_PodajeHaslo(kCoordinator), 0);
    EXPECT_EQ(KVNet20_ZapWeWy(kCoordinator, 0x0200, 60, written.data()), 0);

    std::array<unsigned char, 63> read{};
    EXPECT_EQ(KVNet20_PodWeWy(kCoordinator, 0x0200, 63, read.data()), 0);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), read.begin()));
    EXPECT_EQ(read[60], 60);  // the table's own values behind the block
    EXPECT_EQ(read[62], 62);
}

TEST_F(AgainstTheSimulator, FirmwareBlockGoesThroughTheLoaderIntoFlash) {
    SimulatedCoordinator sim(QuietCoordinator(kCoordinator));
    OpenLinkTo(sim.Peer());
    std::array<unsigned char, 265> image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(i * 7 + 1);

    EXPECT_EQ(KVNet20_UruchomUpgradeLoaderL2(kCoordinator), 0x14) << "the loader is not running";
    EXPECT_EQ(KVNet20_UruchomUpgradeLoader(kCoordinator), 0);
    EXPECT_EQ(KVNet20_UruchomUpgradeLoaderL2(kCoordinator), 0);
    EXPECT_EQ(KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kCoordinator, 0, 255, image.data()), 0);
    EXPECT_EQ(KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kCoordinator, 255, 10, image.data() + 255), 0);
    EXPECT_EQ(KVNet20_ZapiszBuforDoPamieciFLASHUL2(kCoordinator, 0x1000), 0);
    EXPECT_EQ(KVNet20_ZamknijUpgradeLoaderL2(kCoordinator), 0);
    EXPECT_EQ(KVNet20_ZapiszBuforDoPamieciFLASHUL2(kCoordinator, 0x1000), 0x14) << "closed";

    sim.With([&](gkm724sim::Responder &r) {
        const gkm724sim::UpgradeLoader &loader = r.GetCoordinator().Loader();
        for (std::size_t i = 0; i < image.size(); ++i)
            EXPECT_EQ(loader.FlashAt(0x1000 + i), image[i]) << i;
        EXPECT_EQ(loader.FlashAt(0x1000 + image.size()), 0xFF);
        return 0;
    });
}

}  // namespace
