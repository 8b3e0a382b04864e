// The MQTT client's subscriptions against a real mosquitto broker: messages another client
// publishes come as events on the program's thread, the subscriptions outlive a broker that
// forgets them, and what is held of received messages stays bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_files.h"

namespace {

using testsupport::MosquittoBroker;
using testsupport::MqttSubscriber;
using testsupport::ScratchFolder;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(30);
const std::string kAckFilter = "gkm72/GK724001/+/alarm/ack";
const std::string kAckTopic = "gkm72/GK724001/44556677/alarm/ack";

class MqttSubscribeTest : public testing::Test {
protected:
    void TearDown() override { MqttStop(); }

    void StartBroker(const testsupport::BrokerOptions &options = {}) {
        ASSERT_TRUE(folder_.Ok());
        ASSERT_TRUE(broker_.Start(folder_.Path("broker"), options)) << broker_.Problem();
    }
    void StartClient(MqttSettings settings = {}) {
        settings.url = broker_.Url();
        std::string why;
        ASSERT_EQ(MqttStart(settings, &why), MQTT_OK) << why;
    }
    // Takes events as the program does, every few milliseconds, until `enough` says so or the
    // patience ends; every event taken so far.
    std::vector<MqttEvent>
    TakeUntil(const std::function<bool(const std::vector<MqttEvent> &)> &enough) {
        const auto deadline = Clock::now() + kPatience;
        while (!enough(taken_) && Clock::now() < deadline) {
            for (MqttEvent &event : MqttTakeEvents())
                taken_.push_back(std::move(event));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return taken_;
    }
    bool AwaitConnected() {
        const std::size_t from = taken_.size();
        const auto events = TakeUntil([&](const std::vector<MqttEvent> &seen) {
            for (std::size_t i = from; i < seen.size(); ++i) {
                if (seen[i].kind == MqttEventKind::Connected) return true;
            }
            return false;
        });
        return std::any_of(events.begin() + static_cast<long>(from), events.end(),
                           [](const MqttEvent &e) { return e.kind == MqttEventKind::Connected; });
    }
    // Another client publishes `payload` on `topic` again and again until the station has it
    // (its subscription may still be on its way to the broker); the station's message.
    std::optional<MqttEvent> PublishUntilReceived(MqttSubscriber &other, const std::string &topic,
                                                  const std::string &payload) {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            EXPECT_TRUE(other.Publish(topic, payload));
            const auto until = Clock::now() + std::chrono::milliseconds(300);
            while (Clock::now() < until) {
                for (MqttEvent &event : MqttTakeEvents()) {
                    taken_.push_back(event);
                    if (event.kind == MqttEventKind::Message && event.payload == payload) {
                        return event;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return std::nullopt;
    }
    long Count(MqttEventKind kind) const {
        return std::count_if(taken_.begin(), taken_.end(),
                             [&](const MqttEvent &e) { return e.kind == kind; });
    }

    ScratchFolder folder_{"gkm72-mqtt-subscribe"};
    MosquittoBroker broker_;
    std::vector<MqttEvent> taken_;
};

// One subscription made before the connection is up, one while it is; then the broker dies and
// comes back knowing nothing of either (its sessions are not kept), and both still deliver.
TEST_F(MqttSubscribeTest, WhatAnotherClientPublishesComesAsAnEventAlsoAfterTheBrokerForgot) {
    StartBroker();
    StartClient();
    ASSERT_EQ(MqttSubscribe(kAckFilter, 1), MQTT_OK);
    ASSERT_TRUE(AwaitConnected());
    ASSERT_EQ(MqttSubscribe("gkm72/GK724001/command", 0), MQTT_OK);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first connection" : "after the broker came back");
        MqttSubscriber other;
        ASSERT_TRUE(other.Subscribe(broker_.Port(), "elsewhere/#")) << other.Problem();
        const std::string ack = R"({"by":"jn","comment":"run )" + std::to_string(run) + "\"}";
        const std::optional<MqttEvent> got = PublishUntilReceived(other, kAckTopic, ack);
        ASSERT_TRUE(got) << "no message on the subscription made before connecting";
        EXPECT_EQ(got->topic, kAckTopic);
        EXPECT_FALSE(got->retained);
        ASSERT_TRUE(
            PublishUntilReceived(other, "gkm72/GK724001/command", "go " + std::to_string(run)))
            << "no message on the subscription made while connected";
        if (run == 0) {
            broker_.Kill();
            ASSERT_TRUE(broker_.Restart()) << broker_.Problem();
            ASSERT_TRUE(AwaitConnected());
        }
    }
    // A topic outside every subscription never comes.
    MqttSubscriber other;
    ASSERT_TRUE(other.Subscribe(broker_.Port(), "elsewhere/#")) << other.Problem();
    ASSERT_TRUE(other.Publish("gkm72/GK724001/44556677/record", "not for the station"));
    ASSERT_TRUE(PublishUntilReceived(other, kAckTopic, "last"));
    for (const MqttEvent &event : taken_) {
        EXPECT_NE(event.payload, "not for the station");
    }
}

// A retained message comes with every subscription, so it may be old news: the event says so.
TEST_F(MqttSubscribeTest, ARetainedMessageIsSaidToBeRetained) {
    StartBroker();
    MqttSubscriber other;
    ASSERT_TRUE(other.Subscribe(broker_.Port(), kAckTopic)) << other.Problem();
    ASSERT_TRUE(other.Publish(kAckTopic, "kept", true));
    ASSERT_EQ(other.WaitFor(1).size(), 1U);  // the broker has it
    StartClient();
    ASSERT_EQ(MqttSubscribe(kAckFilter, 1), MQTT_OK);
    const auto events = TakeUntil([](const std::vector<MqttEvent> &seen) {
        return std::any_of(seen.begin(), seen.end(),
                           [](const MqttEvent &e) { return e.kind == MqttEventKind::Message; });
    });
    const auto message = std::find_if(events.begin(), events.end(), [](const MqttEvent &e) {
        return e.kind == MqttEventKind::Message;
    });
    ASSERT_NE(message, events.end());
    EXPECT_EQ(message->payload, "kept");
    EXPECT_TRUE(message->retained);
}

// Nobody who may publish on the topic makes the station hold more than it bounds: a message
// over the size taken is dropped and said with its topic; one of just that size comes whole; a
// flood not yet taken is capped and the rest counted.
TEST_F(MqttSubscribeTest, AnOversizedMessageIsDroppedAndSaidAndAFloodIsCappedAndCounted) {
    StartBroker();
    StartClient();
    ASSERT_EQ(MqttSubscribe(kAckFilter, 1), MQTT_OK);
    ASSERT_TRUE(AwaitConnected());
    MqttSubscriber other;
    ASSERT_TRUE(other.Subscribe(broker_.Port(), kAckFilter)) << other.Problem();
    ASSERT_TRUE(PublishUntilReceived(other, kAckTopic, "ready"));  // the subscription is made

    const std::string largest(kMqttLargestReceived, 'x');
    ASSERT_TRUE(other.Publish(kAckTopic, std::string(kMqttLargestReceived + 1, 'y')));
    ASSERT_TRUE(other.Publish(kAckTopic, largest));
    const auto events = TakeUntil([&](const std::vector<MqttEvent> &seen) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const MqttEvent &e) { return e.payload == largest; });
    });
    std::vector<MqttEvent> dropped;
    for (const MqttEvent &event : events) {
        if (event.kind == MqttEventKind::MessagesDropped) dropped.push_back(event);
        EXPECT_NE(event.payload.size(), kMqttLargestReceived + 1) << "an oversized message kept";
    }
    ASSERT_EQ(dropped.size(), 1U);
    EXPECT_EQ(dropped[0].topic, kAckTopic);
    EXPECT_EQ(dropped[0].dropped, 1);
    EXPECT_EQ(dropped[0].reason, "the message of 4097 bytes is larger than the 4096 taken");
    EXPECT_EQ(Count(MqttEventKind::Message), 2);  // "ready" and the largest

    // The flood: nothing taken until the other subscriber has it all (the broker sends to both
    // as it takes each message).
    taken_.clear();
    const std::size_t flood = kMqttMostWaiting + 44;
    const std::size_t seenBefore = other.WaitFor(0).size();
    for (std::size_t i = 0; i < flood; ++i) {
        ASSERT_TRUE(other.Publish(kAckTopic, "m" + std::to_string(i)));
    }
    ASSERT_EQ(other.WaitFor(seenBefore + flood).size(), seenBefore + flood);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<MqttEvent> first = MqttTakeEvents();
    const auto messagesIn = [](const std::vector<MqttEvent> &events) {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(),
                          [](const MqttEvent &e) { return e.kind == MqttEventKind::Message; }));
    };
    EXPECT_EQ(messagesIn(first), kMqttMostWaiting) << "the waiting messages were not capped";
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().payload, "m0");
    EXPECT_EQ(first.back().kind, MqttEventKind::MessagesDropped);
    EXPECT_EQ(first.back().dropped, 44);
    EXPECT_EQ(first.back().topic, kAckTopic);
    EXPECT_EQ(first.back().reason, "more than 256 received messages waited to be taken");
    // Taking makes room again: the next message is kept.
    ASSERT_TRUE(PublishUntilReceived(other, kAckTopic, "after the flood"));
}

TEST_F(MqttSubscribeTest, AFilterOrQosMqttCannotTakeIsRefusedInWords) {
    EXPECT_EQ(MqttSubscribe(kAckFilter, 1), MQTT_NOT_STARTED);
    StartBroker();
    StartClient();
    const struct {
        const char *name;
        std::string filter;
        int qos;
        const char *reason;
    } cases[] = {
        {"empty", "", 1, "the topic filter is empty"},
        {"# not last", "gkm72/#/ack", 1,
         "the topic filter has a wildcard (+ or #) that is not a whole level, or # before the "
         "last level"},
        {"+ in a level", "gkm72/a+/ack", 1,
         "the topic filter has a wildcard (+ or #) that is not a whole level, or # before the "
         "last level"},
        {"not UTF-8", "gkm72/\xC3(/ack", 1, "the topic filter is not valid UTF-8"},
        {"NUL", std::string("gkm72/a\0b", 9), 1, "the topic filter holds a NUL byte"},
        {"QoS 2", kAckFilter, 2, "QoS 2 is not 0 or 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(MqttSubscribe(c.filter, c.qos, &why), MQTT_BAD_MESSAGE);
        EXPECT_EQ(why, c.reason);
    }
}

// The access list README gives for Mosquitto: only the operators' acknowledgement reaches the
// station's subscription; another user's publication there is dropped by the broker.
TEST_F(MqttSubscribeTest, TheBrokersAccessListLetsOnlyTheOperatorsAcknowledge) {
    ASSERT_TRUE(folder_.Ok());
    const std::filesystem::path acl = folder_.Path("acl");
    testsupport::WriteBytes(acl, "user station7\n"
                                 "topic write gkm72/GK724001/#\n"
                                 "topic read gkm72/GK724001/+/alarm/ack\n"
                                 "\n"
                                 "user operators\n"
                                 "topic write gkm72/+/+/alarm/ack\n"
                                 "topic read gkm72/#\n"
                                 "\n"
                                 "user reader\n"
                                 "topic read gkm72/#\n");
    StartBroker({.users = {{"station7", "s-pass"}, {"operators", "o-pass"}, {"reader", "r-pass"}},
                 .moreConfiguration = "acl_file " + acl.string() + "\n"});
    StartClient({.user = "station7", .password = "s-pass"});
    ASSERT_EQ(MqttSubscribe(kAckFilter, 1), MQTT_OK);
    ASSERT_TRUE(AwaitConnected());

    MqttSubscriber reader;
    ASSERT_TRUE(reader.Subscribe(broker_.Port(), "gkm72/GK724001/#",
                                 {.user = "reader", .password = "r-pass"}))
        << reader.Problem();
    MqttSubscriber operators;
    ASSERT_TRUE(operators.Subscribe(broker_.Port(), "gkm72/GK724001/status",
                                    {.user = "operators", .password = "o-pass"}))
        << operators.Problem();
    // The reader's tries first, then the operators' until it comes: any of the reader's that
    // got through would be there by then.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(reader.Publish(kAckTopic, R"({"by":"reader"})"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(PublishUntilReceived(operators, kAckTopic, R"({"by":"operators"})"));
    ASSERT_TRUE(reader.Publish(kAckTopic, R"({"by":"reader"})"));
    ASSERT_TRUE(PublishUntilReceived(operators, kAckTopic, R"({"by":"operators","comment":"2"})"));
    for (const MqttEvent &event : taken_) {
        EXPECT_NE(event.payload, R"({"by":"reader"})") << "the reader acknowledged";
    }
}

}  // namespace
