// The coordinator's service side and its upgrade loader: exact service replies after the
// turnaround, the service requests it leaves unanswered, a write whose length byte is 0x01,
// the password kept out of the log, and the loader from its greeting to the flash.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "sim_test_support.h"

namespace {

using gkm724sim::Responder;
using gkm724sim::ResponderConfig;
using simtest::Exchange;

constexpr double kTurnaround = 0.05;
constexpr double kLater = std::numeric_limits<double>::infinity();
constexpr char kAddress = '\x28';

std::string Bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values)
        text += static_cast<char>(value);
    return text;
}

// FF FF 00, the address, the letter, the data, the length byte, 01: a service request.
std::string ServiceRequest(char letter, const std::string &data, char address = kAddress) {
    const std::string body = std::string(1, address) + letter + data;
    return Bytes({0xFF, 0xFF, 0x00}) + body + static_cast<char>((0x80 + body.size() + 1) & 0xFF) +
           '\x01';
}

ResponderConfig QuietCoordinator() {
    ResponderConfig config;
    config.coordinator.meterCount = 0;
    config.coordinator.recordsPerSecond = 0;
    config.serviceTurnaround = kTurnaround;
    return config;
}

class SimService : public ::testing::Test {
protected:
    // Everything the coordinator sends for `request`, held-back replies included.
    std::string Answer(const std::string &request) {
        now_ += 1.0;
        std::string out = sim_.Receive(request, now_);
        return out + sim_.TakeDelayed(kLater);
    }

    Responder sim_{QuietCoordinator()};
    double now_ = 0.0;
};

TEST_F(SimService, RepliesComeAfterTheTurnaroundWithTheirExactBytes) {
    EXPECT_EQ(sim_.Receive(ServiceRequest('E', ""), 1.0), "") << "not at once";
    EXPECT_EQ(sim_.TakeDelayed(1.0 + kTurnaround / 2), "");
    EXPECT_EQ(sim_.TakeDelayed(1.0 + kTurnaround), Bytes({0x00, 0x28, 0x82, 0x01}));

    EXPECT_EQ(Answer(ServiceRequest('H', "")), Bytes({0x00, 0x28, 0x82, 0x01}));
    // The table starts with each byte holding the low byte of its number.
    EXPECT_EQ(Answer(ServiceRequest('F', "01FE03")),
              Bytes({0x00, 0x28}) + "FEFF00" + Bytes({0x88, 0x01}));
    EXPECT_EQ(Answer(ServiceRequest('D', "MarqoLuvi")), Bytes({0x00, 0x28, 0x82, 0x01}));
    EXPECT_EQ(Answer(ServiceRequest('G', "0010022A2B")), Bytes({0x00, 0x28, 0x82, 0x01}));
    EXPECT_EQ(Answer(ServiceRequest('F', "001003")),
              Bytes({0x00, 0x28}) + "2A2B12" + Bytes({0x88, 0x01}));
}

TEST_F(SimService, WriteOfSixtyValuesIsGatheredByCountPastItsLengthByte) {
    ASSERT_EQ(Answer(ServiceRequest('D', "MarqoLuvi")), Bytes({0x00, 0x28, 0x82, 0x01}));
    std::string values;
    for (int i = 0; i < 60; ++i)
        values += "A5";
    const std::string request = ServiceRequest('G', "00203C" + values);
    ASSERT_EQ(request[request.size() - 2], '\x01') << "the length byte is 0x01";
    // Byte by byte, as a slow line delivers it: nothing before the real end byte.
    std::string out;
    for (std::size_t i = 0; i < request.size(); ++i)
        out += sim_.Receive(request.substr(i, 1), 1.0);
    out += sim_.TakeDelayed(kLater);
    EXPECT_EQ(out, Bytes({0x00, 0x28, 0x82, 0x01}));
    EXPECT_EQ(sim_.GetCoordinator().GetServiceArea().ByteAt(0x20), 0xA5);
    EXPECT_EQ(sim_.GetCoordinator().GetServiceArea().ByteAt(0x20 + 59), 0xA5);
    EXPECT_EQ(sim_.GetCoordinator().GetServiceArea().ByteAt(0x20 + 60), 0x20 + 60);
    // The line is in step: the next command frame is answered as usual.
    EXPECT_EQ(Exchange(sim_, "28713503", 2.0), "712835000179");
}

TEST_F(SimService, RefusedRequestsGetNoReplyAtAll) {
    const std::vector<std::pair<const char *, std::string>> refused = {
        {"write while locked", ServiceRequest('G', "00100101")},
        {"wrong password", ServiceRequest('D', "marqoluvi")},
        {"write after a wrong password", ServiceRequest('G', "00100101")},
        {"read of 0 values", ServiceRequest('F', "001000")},
        {"read past the end of the table", ServiceRequest('F', "FFFF02")},
        {"read with other characters than hex digits", ServiceRequest('F', "00X001")},
        {"another address", ServiceRequest('H', "", '\x29')},
        {"no operation with data", ServiceRequest('H', "00")},
        {"unknown letter", ServiceRequest('I', "")},
        {"wrong length byte", Bytes({0xFF, 0xFF, 0x00, 0x28, 'H', 0x84, 0x01})},
    };
    for (const auto &[what, request] : refused)
        EXPECT_EQ(Answer(request), "") << what;
    EXPECT_EQ(sim_.Counters().serviceAnswered, 0u);
    EXPECT_FALSE(sim_.GetCoordinator().GetServiceArea().Unlocked());
}

TEST_F(SimService, WriteIdThroughAddressZeroIsAnsweredFromAddressZero) {
    EXPECT_EQ(Exchange(sim_, "007135022A"), "71003500");
    EXPECT_EQ(Exchange(sim_, "00713501"), "710035002A");
    EXPECT_EQ(Exchange(sim_, "0071350200"), "71003511") << "0 is no address to take";
}

TEST(SimServiceLog, ThePasswordNeverReachesTheLog) {
    ResponderConfig config = QuietCoordinator();
    config.coordinator.servicePassword = "Sekret-42";
    Responder sim(config);
    std::vector<std::string> log;
    sim.SetLog([&](const std::string &line) { log.push_back(line); });
    sim.Receive(ServiceRequest('D', "Sekret-42"), 1.0);
    sim.Receive(ServiceRequest('D', "Wrong-777"), 2.0);
    // A frame cut short and one whose length byte is wrong are logged as well.
    sim.Receive(Bytes({0xFF, 0xFF, 0x00, 0x28, 'D'}) + "Partial-1" + Bytes({0xFF, 0xFF}), 3.0);
    sim.Receive(Bytes({0xFF, 0xFF, 0x00, 0x28, 'D'}) + "BadLen-22" + Bytes({0x80, 0x01}), 4.0);
    // A command frame whose second character happens to be "D" is shown whole.
    sim.Receive(simtest::LineFrame("4D713503"), 5.0);

    std::string all;
    for (const std::string &line : log)
        all += line + "\n";
    for (const char *secret :
         {"Sekret", "Wrong-7", "Partial", "BadLen", "53 65 6B", "57 72 6F", "50 61 72", "42 61 64"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
    EXPECT_NE(all.find("service password withheld"), std::string::npos) << all;
    EXPECT_NE(all.find("\"4D713503"), std::string::npos) << all;
}

TEST_F(SimService, LoaderGreetsInTextAndCarriesABlockIntoFlash) {
    EXPECT_EQ(Exchange(sim_, "28713510"), "71283514") << "second level before the loader";
    const std::string greeting = sim_.Receive(simtest::LineFrame("2871350C"), 1.0);
    EXPECT_EQ(greeting, "\r\nKVNet20 upgrade loader\r\nOK\r\n");
    EXPECT_EQ(Exchange(sim_, "28713512000001AA"), "71283514") << "buffer before the second level";
    EXPECT_EQ(Exchange(sim_, "28713510"), "71283500");
    EXPECT_EQ(Exchange(sim_, "2871351200100301020304"), "71283511") << "count says 3, 4 came";
    EXPECT_EQ(Exchange(sim_, "287135120010030102FF"), "71283500");
    EXPECT_EQ(Exchange(sim_, "2871351200000105"), "71283500");
    EXPECT_EQ(Exchange(sim_, "28713513FFFF"), "71283511") << "the filled part runs past the flash";
    EXPECT_EQ(Exchange(sim_, "28713513F000"), "71283500");
    EXPECT_EQ(Exchange(sim_, "28713511"), "71283500");
    EXPECT_EQ(Exchange(sim_, "28713513F000"), "71283514") << "closed";

    const gkm724sim::UpgradeLoader &loader = sim_.GetCoordinator().Loader();
    EXPECT_EQ(loader.GetState(), gkm724sim::UpgradeLoader::State::Firmware);
    EXPECT_EQ(loader.FlashAt(0xF000), 0x05);
    EXPECT_EQ(loader.FlashAt(0xF001), 0xFF) << "never filled: erased";
    EXPECT_EQ(loader.FlashAt(0xF010), 0x01);
    EXPECT_EQ(loader.FlashAt(0xF012), 0xFF);
    EXPECT_EQ(loader.FlashAt(0xF013), 0xFF) << "beyond the filled part";
}

}  // namespace
