// The sender between a spool on a scratch folder and a real mosquitto broker: a message the MQTT
// client refuses is set aside, said once with its reason and passed over in the cursor, while
// the messages around it reach a subscriber in order; a connection lost under the sender sets
// nothing aside, and everything is acknowledged once the broker is back.
#include "publish/publish.h"

#include "platform/platform.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/scratch_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::HasSubstr;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(30);

class SenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker_.Start(folder_.Path("broker"))) << broker_.Problem();
    }
    void TearDown() override { MqttStop(); }

    std::unique_ptr<publish::Spool> OpenSpool() {
        std::string why;
        auto spool = publish::Spool::Open(folder_.Path("spool").string(), 1L << 20, &why);
        EXPECT_NE(spool, nullptr) << why;
        return spool;
    }

    // Pumps (sleeping in between) until `done` or the patience runs out; the changes summed.
    template <typename Done>
    publish::Sender::Changes PumpUntil(publish::Sender &sender, Done done) {
        publish::Sender::Changes sum;
        const auto deadline = Clock::now() + kPatience;
        while (!done() && Clock::now() < deadline) {
            const publish::Sender::Changes changes = sender.Pump();
            sum.connected = sum.connected || changes.connected;
            sum.disconnected = sum.disconnected || changes.disconnected;
            sum.acknowledged += changes.acknowledged;
            sum.setAside += changes.setAside;
            if (sum.setAsideReason.empty()) sum.setAsideReason = changes.setAsideReason;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return sum;
    }

    testsupport::ScratchFolder folder_{"gkm72-sender"};
    testsupport::MosquittoBroker broker_;
};

TEST_F(SenderTest, AMessageTheClientRefusesIsSetAsideOnceAndTheRestFlowsInOrder) {
    testsupport::MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.Subscribe(broker_.Port(), "gkm72/#")) << subscriber.Problem();
    {
        std::unique_ptr<publish::Spool> spool = OpenSpool();
        ASSERT_TRUE(spool);
        // What an older program or a hand at the spool may have left: topics that MQTT cannot
        // carry, among good ones.
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"gkm72/GK724001/00000001/record", "first"},
            {"gkm72/+/00000001/record", "wildcard"},
            {"gkm72/GK724001/00000001/record", "second"},
            {"gkm72/" + std::string(70000, 'x'), "too long"},
            {"gkm72/\xC3(/record", "not UTF-8"},
            {"gkm72/GK724001/00000001/record", "third"},
        };
        for (const auto &[topic, payload] : entries) {
            ASSERT_TRUE(spool->Append(topic, payload)) << spool->LastError();
        }
        publish::Sender sender(std::move(spool));
        std::string why;
        ASSERT_EQ(MqttStart({.url = broker_.Url()}, &why), MQTT_OK) << why;

        const publish::Sender::Changes changes =
            PumpUntil(sender, [&] { return sender.Pending() == 0; });
        EXPECT_EQ(sender.Pending(), 0) << "the spool stalled behind a refused message";
        EXPECT_EQ(changes.setAside, 3);
        EXPECT_EQ(sender.SetAside(), 3);
        EXPECT_THAT(changes.setAsideReason,
                    testing::AllOf(HasSubstr("wildcard"), HasSubstr("gkm72/+/00000001/record")));
    }
    std::vector<std::string> payloads;
    for (const testsupport::ReceivedMessage &message : subscriber.WaitFor(3)) {
        payloads.push_back(message.payload);
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{"first", "second", "third"}));
    // The cursor passed over them: a new run sends nothing again.
    std::unique_ptr<publish::Spool> reopened = OpenSpool();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->PendingEntries(), 0);
}

TEST_F(SenderTest, AConnectionLostUnderTheSenderSetsNothingAside) {
    std::unique_ptr<publish::Spool> spool = OpenSpool();
    ASSERT_TRUE(spool);
    publish::Sender sender(std::move(spool));
    std::string why;
    ASSERT_EQ(MqttStart({.url = broker_.Url()}, &why), MQTT_OK) << why;
    PumpUntil(sender, [&] { return sender.Connected(); });
    ASSERT_TRUE(sender.Connected());

    // Taken while the sender still believes in the connection: the client finds it gone.
    broker_.Kill();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(sender.Take("gkm72/GK724001/00000001/record", "record " + std::to_string(i)));
    }
    PumpUntil(sender, [&] { return !sender.Connected(); });
    EXPECT_EQ(sender.Pending(), 5);

    ASSERT_TRUE(broker_.Restart()) << broker_.Problem();
    const publish::Sender::Changes changes =
        PumpUntil(sender, [&] { return sender.Connected() && sender.Pending() == 0; });
    EXPECT_EQ(sender.Pending(), 0);
    EXPECT_EQ(changes.setAside, 0);
    EXPECT_EQ(sender.SetAside(), 0);
}

}  // namespace
