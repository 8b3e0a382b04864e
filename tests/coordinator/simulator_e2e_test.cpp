// The library against the simulated coordinator, in-process on a pseudo-terminal, on a plain
// line, an echoing one and one whose coordinator writes lower-case hex: identify it, read its
// serial number, fetch every queued record, switch a meter off and see it stop measuring.
#include <cstdint>
#include <set>
#include <string>

#include "coordinator/GKM724.h"
#include "frame_test_support.h"
#include "sim_core/responder.h"
#include "tests/support/simulated_coordinator.h"

namespace {

using gkm724sim::Gas;
using gkm724sim::MeterIdentity;
using testsupport::SimulatedCoordinator;

constexpr unsigned char kCoordinator = 40;

struct LineKind {
    const char *name;
    bool echo;
    bool lowercase;
};

void PrintTo(const LineKind &line, std::ostream *out) {
    *out << line.name;
}

std::uint64_t HexValue(const std::string &digits) {
    return std::stoull(digits, nullptr, 16);
}

// The coordinator model answers on the peer's thread; the test moves its clock.
const testsupport::CoordinatorOptions kClockSetByTest{.clockSetByTest = true};

gkm724sim::ResponderConfig ThreeMeters(const LineKind &line) {
    gkm724sim::ResponderConfig config;
    config.echo = line.echo;
    config.coordinator.letters =
        line.lowercase ? gkm724sim::HexCase::Lower : gkm724sim::HexCase::Upper;
    config.coordinator.recordsPerSecond = 0.5;
    config.coordinator.meters = {
        MeterIdentity{0x8A0F1C2D3E4F5A6Bull, 0xBEEF, Gas::CO2, 80, true},
        MeterIdentity{0x1122334455667788ull, 0xABCD, Gas::N2O, 70, true},
        MeterIdentity{0x00000000000000FFull, 0x0001, Gas::CO2, 90, true},
    };
    return config;
}

class AgainstTheSimulator : public CleanLinkState, public ::testing::WithParamInterface<LineKind> {
protected:
    // Fetches every record the queue holds now; each must be fetched whole.
    std::vector<std::string> FetchAll() {
        std::vector<std::string> records;
        int count = -1;
        EXPECT_EQ(GKM724_GetSizeOfFIFO(kCoordinator, &count), KVNet20_CmdDone);
        for (int i = 0; i < count; ++i) {
            char record[GKM724_DlRekordu + 1] = "";
            EXPECT_EQ(GKM724_GetRecord(kCoordinator, record), KVNet20_CmdDone) << "record " << i;
            records.emplace_back(record);
        }
        EXPECT_EQ(GKM724_GetSizeOfFIFO(kCoordinator, &count), KVNet20_CmdDone);
        EXPECT_EQ(count, 0) << "the clock stood still: nothing new";
        return records;
    }
};

TEST_P(AgainstTheSimulator, IdentifiesFetchesRecordsAndSwitchesAMeterOff) {
    SimulatedCoordinator coordinator(ThreeMeters(GetParam()), kClockSetByTest);
    coordinator.Peer().BecomePort(kPeerPort);
    ConfigureDirectLink(0.2);
    KVNet20_StanLacza.NrIdProg = 113;
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    EXPECT_EQ(KVNet20_StanLacza.CzyJestEcho, GetParam().echo ? 1 : 0);

    int typeCode = 0;
    ASSERT_EQ(KVNet20_PrzedstawSie(kCoordinator, &typeCode), KVNet20_CmdDone);
    EXPECT_EQ(typeCode & ~7, 0x178) << "a coordinator";
    char serial[KVNet20_DlNumeruSeryjnego + 1] = "";
    ASSERT_EQ(KVNet20_PodNumerSeryjny(kCoordinator, serial), KVNet20_CmdDone);
    EXPECT_STREQ(serial, "GK724001");

    // Twenty seconds of three meters at one record every two seconds.
    coordinator.SetClock(20.0);
    const std::vector<std::string> first = FetchAll();
    EXPECT_GE(first.size(), 27u) << "about ten records a meter";
    std::set<std::uint64_t> serials;
    for (const std::string &record : first) {
        ASSERT_EQ(record.size(), 148u);
        serials.insert(HexValue(record.substr(4, 16)));
        EXPECT_EQ(HexValue(record.substr(58, 2)) & 1, 1u) << "all measuring";
        if (GetParam().lowercase) {
            EXPECT_EQ(record.find_first_of("ABCDEF"), std::string::npos) << record;
        }
    }
    EXPECT_EQ(serials,
              (std::set<std::uint64_t>{0x8A0F1C2D3E4F5A6Bull, 0x1122334455667788ull, 0xFF}));

    // Switch off the meter whose address the records carry, then let time pass.
    const std::string &some = first.front();
    const std::uint64_t offSerial = HexValue(some.substr(4, 16));
    const int offAddress = static_cast<int>(HexValue(some.substr(20, 4)));
    ASSERT_EQ(GKM724_SendVIR721SetPowerOnOff(kCoordinator, offAddress, '0'), KVNet20_CmdDone);
    coordinator.SetClock(30.0);
    int switchedOff = 0;
    for (const std::string &record : FetchAll()) {
        const bool measuring = (HexValue(record.substr(58, 2)) & 1) != 0;
        const bool isOff = HexValue(record.substr(4, 16)) == offSerial;
        EXPECT_EQ(measuring, !isOff) << record;
        switchedOff += isOff;
    }
    EXPECT_GE(switchedOff, 4) << "about five records of the meter switched off";
}

INSTANTIATE_TEST_SUITE_P(Lines, AgainstTheSimulator,
                         ::testing::Values(LineKind{"plain", false, false},
                                           LineKind{"echoing", true, false},
                                           LineKind{"lowercase", false, true},
                                           LineKind{"echoingLowercase", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A coordinator that garbles every reply: no command succeeds, none hangs, and the library
// reports each as a bad reply or as the status the garbling made up.
using GarblingCoordinator = CleanLinkState;

TEST_F(GarblingCoordinator, RepliesNeverPassForGoodOnes) {
    gkm724sim::ResponderConfig config = ThreeMeters({"plain", false, false});
    config.faults.garble = 1.0;
    config.coordinator.alwaysFull = true;
    SimulatedCoordinator coordinator(config, kClockSetByTest);
    coordinator.Peer().BecomePort(kPeerPort);
    ConfigureDirectLink(0.2);
    KVNet20_StanLacza.NrIdProg = 113;
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    for (int i = 0; i < 20; ++i) {
        char record[GKM724_DlRekordu + 1] = "";
        EXPECT_NE(GKM724_GetRecord(kCoordinator, record), KVNet20_CmdDone);
    }
}

}  // namespace
