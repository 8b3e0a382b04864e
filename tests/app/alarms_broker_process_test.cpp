// The real gkm72, headless, publishing to a real mosquitto broker while the real gkm724-sim's
// first meter rises over its high limit and falls back: each transition comes on the
// alarm-events topic, the meter's alarm state is kept retained for a subscriber that comes
// later, and an acknowledgement published on the meter's ack topic acknowledges its alarm only
// where the station setting MqttAcceptAcknowledgements is 1.
#include "app_test_support.h"

#include "app/device_list.h"
#include "sim_core/meter.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::kPatience;
using testsupport::ProgramUnderTest;
using testsupport::ReceivedMessage;
using testsupport::SimulatorProcess;
using namespace std::chrono_literals;

bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first message whose topic ends with `end` and whose payload holds `part`.
std::optional<ReceivedMessage> Find(const std::vector<ReceivedMessage> &messages,
                                    const std::string &end, const std::string &part) {
    for (const ReceivedMessage &message : messages) {
        if (EndsWith(message.topic, end) && message.payload.find(part) != std::string::npos) {
            return message;
        }
    }
    return std::nullopt;
}

struct AckCase {
    bool accept;
    // Where the high alarm ends once the value falls back: acknowledged while active it clears
    // to normal; never acknowledged it stays latched.
    const char *endState;
};
void PrintTo(const AckCase &ack, std::ostream *out) {
    *out << (ack.accept ? "accepted" : "not accepted");
}

constexpr std::uint64_t kSeed = 5;

class AlarmsOnTheBroker : public apptest::ProgramProcessTest,
                          public ::testing::WithParamInterface<AckCase> {
protected:
    static std::string MeterSerial() {
        const auto meters = gkm724sim::MakeMeterIdentities(1, kSeed);
        std::array<char, kShortSerialSize> text{};
        Fun_MakeShortSerialNumber(meters.at(0).serialNumber, text.data());
        return text.data();
    }
};

TEST_P(AlarmsOnTheBroker, TransitionsAndStateArriveAndAnAckIsTakenOnlyWhenAccepted) {
    const AckCase &ack = GetParam();
    WriteBytes(ConfigFile(), "# PollingInterval 0.2\n");
    WriteBytes(DataFolder() / "GKM72 station.kfg",
               std::string("# MqttAcceptAcknowledgements ") + (ack.accept ? "1" : "0") + "\n");
    // High is the gas's default (5000 ppm); the meter stays over it long enough to be
    // acknowledged while active.
    WriteBytes(Scratch("values"), "0 400\n"
                                  "3 6000\n"
                                  "25 400\n");
    testsupport::MosquittoBroker broker;
    ASSERT_TRUE(broker.Start(Scratch("broker"))) << broker.Problem();
    testsupport::MqttSubscriber watcher;
    ASSERT_TRUE(watcher.Subscribe(broker.Port(), "gkm72/#")) << watcher.Problem();
    // An ack the broker keeps from before is old news: the station's subscription is given it
    // (retained) at once, and must not take it.
    const std::string meter = MeterSerial();
    const std::string stateTopic =
        "gkm72/" + std::string(apptest::kSimulatorSerial) + "/" + meter + "/alarm";
    ASSERT_TRUE(watcher.Publish(stateTopic + "/ack", R"({"by":"Old","comment":"stale"})", true));

    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, {"--serial", apptest::kSimulatorSerial, "--meters", "1",
                                           "--rate", "1", "--seed", std::to_string(kSeed),
                                           "--values", "1=" + Scratch("values").string()}));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {"--headless", "port:3", "--mqtt", broker.Url()}, 3,
                             Scratch("coordinator").string()));
    ASSERT_TRUE(WaitForEvent("high active-unacknowledged", kPatience)) << EventLog();

    // The transition on the alarm-events topic, with the coordinator in its topic and payload.
    // (and the meter's state, so that the broker holds it before a late subscriber comes).
    std::optional<ReceivedMessage> raised;
    std::optional<ReceivedMessage> stateNow;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!(raised && stateNow) && std::chrono::steady_clock::now() < deadline) {
        const std::vector<ReceivedMessage> messages = watcher.WaitFor(1, 1s);
        raised = Find(messages, "/alarm-events", "\"active-unacknowledged\"");
        stateNow = Find(messages, "/alarm", "\"active-unacknowledged\"");
    }
    ASSERT_TRUE(raised && stateNow) << EventLog();
    const nlohmann::json event = nlohmann::json::parse(raised->payload);
    EXPECT_EQ(event.at("condition"), "high");
    EXPECT_EQ(event.at("value"), 6000.0);
    EXPECT_EQ(event.at("limit"), 5000.0);
    EXPECT_EQ(event.at("coordinator"), apptest::kSimulatorSerial);
    EXPECT_EQ(event.at("meter"), meter);
    EXPECT_EQ(raised->topic, "gkm72/" + std::string(apptest::kSimulatorSerial) + "/alarm-events");

    // A subscriber that comes now is given the meter's state at once, retained.
    testsupport::MqttSubscriber late;
    ASSERT_TRUE(late.Subscribe(broker.Port(), stateTopic)) << late.Problem();
    const std::vector<ReceivedMessage> kept = late.WaitFor(1);
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(kept[0].retained);
    const nlohmann::json state = nlohmann::json::parse(kept[0].payload);
    EXPECT_EQ(state.at("meter"), meter);
    EXPECT_EQ(state.at("gas"), "CO2");
    EXPECT_EQ(state.at("state"), "active-unacknowledged");
    EXPECT_EQ(state.at("conditions").at("high"), "active-unacknowledged");

    // One that is not an acknowledgement is refused with its reason; a good one is taken.
    ASSERT_TRUE(late.Publish(stateTopic + "/ack", R"({"who":"Bob"})"));
    ASSERT_TRUE(late.Publish(stateTopic + "/ack", R"({"by":"Ann","comment":"vent opened"})"));
    ASSERT_TRUE(WaitForEvent("high " + std::string(ack.endState), kPatience)) << EventLog();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Log();

    std::vector<nlohmann::json> acknowledged;
    for (const std::string &line : SplitLines(ReadBytes(DataFolder() / "GKM72 alarms.log"))) {
        const nlohmann::json json = nlohmann::json::parse(line);
        if (json.at("state") == "active-acknowledged") acknowledged.push_back(json);
    }
    if (ack.accept) {
        ASSERT_EQ(acknowledged.size(), 1u) << EventLog();
        EXPECT_EQ(acknowledged[0].at("condition"), "high");
        EXPECT_EQ(acknowledged[0].at("by"), "Ann");
        EXPECT_EQ(acknowledged[0].at("comment"), "vent opened");
        // The state follows on the broker.
        EXPECT_TRUE(Find(watcher.WaitFor(0, 0ms), "/alarm", "\"active-acknowledged\""));
    } else {
        EXPECT_TRUE(acknowledged.empty()) << EventLog();
    }
    // Only the bad one was refused where acks are taken, nothing was looked at where not: the
    // retained one (refused as a meter without alarms yet, had it been taken) never was.
    const std::string events = EventLog();
    const std::string refused = "alarms: acknowledgement on " + stateTopic + "/ack refused: ";
    const std::size_t first = events.find(refused);
    if (ack.accept) {
        ASSERT_NE(first, std::string::npos) << events;
        EXPECT_EQ(events.find(refused, first + 1), std::string::npos) << events;
    } else {
        EXPECT_EQ(first, std::string::npos) << events;
    }
}

INSTANTIATE_TEST_SUITE_P(Setting, AlarmsOnTheBroker,
                         ::testing::Values(AckCase{true, "normal"},
                                           AckCase{false, "cleared-unacknowledged"}),
                         [](const ::testing::TestParamInfo<AckCase> &info) {
                             return info.param.accept ? "Accepted" : "NotAccepted";
                         });

}  // namespace
