// The sender's window and cursor on a port of the test's own, where the acknowledgements come in
// whatever order the test says (a real broker hardly ever sends them out of order): at most a
// window's worth waits for acknowledgement, the spool's cursor moves only over what is
// acknowledged in order from the oldest, everything past the cursor is sent again after a
// reconnect, a message the client refuses is passed over only in its place, and one that meets
// a passing fault of the client is sent first at the next call.
#include "publish/publish.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char *kTopic = "gkm72/GK724001/00000001/record";

// A client whose connection and acknowledgements are the test's: it takes every message,
// numbering them as a client does, and remembers what it was given.
class ScriptedPort final : public publish::SenderPort {
public:
    int Publish(const std::string &, const std::string &payload, bool, int *messageId,
                std::string *why) override {
        if (refused.count(payload) != 0) {
            if (why != nullptr) *why = "refused by the test";
            return MQTT_BAD_MESSAGE;
        }
        if (payload == failsOnce) {
            failsOnce.clear();
            return MQTT_SYSTEM_ERROR;
        }
        *messageId = ++lastId_;
        idOf_[payload] = *messageId;
        sent.push_back(payload);
        return MQTT_OK;
    }
    std::vector<MqttEvent> TakeEvents() override { return std::exchange(events_, {}); }

    void Connect() { events_.push_back({MqttEventKind::Connected, 0, {}}); }
    void Disconnect() {
        events_.push_back({MqttEventKind::Disconnected, 0, "the connection was lost"});
    }
    // The acknowledgement of the last copy of `payload` sent.
    void Acknowledge(const std::string &payload) {
        events_.push_back({MqttEventKind::Acknowledged, idOf_.at(payload), {}});
    }
    // What came on a subscription: a message, or one dropped (too large).
    void Receive(const std::string &payload) {
        events_.push_back({MqttEventKind::Message, 0, {}, "gkm72/GK724001/1/alarm/ack", payload});
    }
    void DropOne() {
        events_.push_back({MqttEventKind::MessagesDropped,
                           0,
                           "too large",
                           "gkm72/GK724001/1/alarm/ack",
                           {},
                           false,
                           1});
    }

    std::set<std::string> refused;  // MQTT_BAD_MESSAGE, every time
    std::string failsOnce;          // MQTT_SYSTEM_ERROR, the first time
    std::vector<std::string> sent;  // payloads published, in order

private:
    int lastId_ = 0;
    std::map<std::string, int> idOf_;
    std::vector<MqttEvent> events_;
};

struct Step {
    enum What {
        Connect,
        Disconnect,
        Acknowledge
    } what;
    std::vector<std::string> acknowledged;  // Acknowledge: whose acknowledgements come, in order
    // What the pump that follows leads to:
    std::vector<std::string> sent;  // published, in order
    long pending;                   // messages the spool's cursor has not passed
};

struct Case {
    const char *name;
    std::vector<Step> steps;
    std::set<std::string> refused = {};
    std::string failsOnce = {};
};

void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

// The spool holds m1 to m6 and the window is 4.
const Case kCases[] = {
    {"InOrder",
     {
         {Step::Connect, {}, {"m1", "m2", "m3", "m4"}, 6},
         {Step::Acknowledge, {"m1", "m2"}, {"m5", "m6"}, 4},
         {Step::Acknowledge, {"m3", "m4", "m5", "m6"}, {}, 0},
     }},
    {"Reversed",
     {
         {Step::Connect, {}, {"m1", "m2", "m3", "m4"}, 6},
         {Step::Acknowledge, {"m4", "m3", "m2"}, {}, 6},  // all wait for m1, the window full
         {Step::Acknowledge, {"m1"}, {"m5", "m6"}, 2},
         {Step::Acknowledge, {"m6", "m5"}, {}, 0},
     }},
    {"GapFilledLater",
     {
         {Step::Connect, {}, {"m1", "m2", "m3", "m4"}, 6},
         {Step::Acknowledge, {"m1", "m3", "m4"}, {"m5"}, 5},
         {Step::Acknowledge, {"m2"}, {"m6"}, 2},
         {Step::Acknowledge, {"m5", "m6"}, {}, 0},
     }},
    {"DisconnectMidWindow",
     {
         {Step::Connect, {}, {"m1", "m2", "m3", "m4"}, 6},
         {Step::Acknowledge, {"m1", "m3"}, {"m5"}, 5},
         {Step::Disconnect, {}, {}, 5},
         // From the cursor: m3 again too, whose acknowledgement came out of order.
         {Step::Connect, {}, {"m2", "m3", "m4", "m5"}, 5},
         {Step::Acknowledge, {"m2", "m3", "m4", "m5"}, {"m6"}, 1},
         {Step::Acknowledge, {"m6"}, {}, 0},
     }},
    {"RefusedInTheWindow",
     {
         // m2 is set aside in its place, where it holds a place of the window.
         {Step::Connect, {}, {"m1", "m3", "m4"}, 6},
         {Step::Acknowledge, {"m1"}, {"m5", "m6"}, 4},
         {Step::Acknowledge, {"m3", "m4", "m5", "m6"}, {}, 0},
     },
     {"m2"}},
    {"PassingFaultHeldForTheNextCall",
     {
         {Step::Connect, {}, {"m1"}, 6},
         {Step::Acknowledge, {"m1"}, {"m2", "m3", "m4", "m5"}, 5},
         {Step::Acknowledge, {"m2", "m3", "m4", "m5"}, {"m6"}, 1},
         {Step::Acknowledge, {"m6"}, {}, 0},
     },
     {},
     "m2"},
};

// A spool on a scratch folder of the test's own.
class SenderOnScratchSpool : public ::testing::Test {
protected:
    std::unique_ptr<publish::Spool> OpenSpool() {
        std::string why;
        auto spool = publish::Spool::Open(folder_.Path("spool").string(), 1L << 20, &why);
        EXPECT_NE(spool, nullptr) << why;
        return spool;
    }
    // A spool holding `count` messages, m1 onwards.
    std::unique_ptr<publish::Spool> SpoolWith(int count) {
        std::unique_ptr<publish::Spool> spool = OpenSpool();
        for (int i = 1; spool && i <= count; ++i) {
            EXPECT_TRUE(spool->Append(kTopic, "m" + std::to_string(i))) << spool->LastError();
        }
        return spool;
    }

    testsupport::ScratchFolder folder_{"gkm72-sender-window"};
};

class SenderWindow : public SenderOnScratchSpool, public ::testing::WithParamInterface<Case> {};

TEST_P(SenderWindow, CursorAndResendsFollowTheAcknowledgements) {
    const Case &c = GetParam();
    ScriptedPort port;
    port.refused = c.refused;
    port.failsOnce = c.failsOnce;
    std::unique_ptr<publish::Spool> spool = SpoolWith(6);
    ASSERT_TRUE(spool);
    long pending = 6;
    {
        publish::Sender sender(std::move(spool), port, 4);
        for (std::size_t at = 0; at < c.steps.size(); ++at) {
            const Step &step = c.steps[at];
            SCOPED_TRACE("step " + std::to_string(at + 1));
            switch (step.what) {
            case Step::Connect: port.Connect(); break;
            case Step::Disconnect: port.Disconnect(); break;
            case Step::Acknowledge:
                for (const std::string &payload : step.acknowledged)
                    port.Acknowledge(payload);
                break;
            }
            port.sent.clear();
            sender.Pump();
            EXPECT_EQ(port.sent, step.sent);
            EXPECT_EQ(sender.Pending(), step.pending);
            EXPECT_LE(sender.InFlight(), 4);
            pending = step.pending;
        }
        EXPECT_EQ(sender.SetAside(), static_cast<long>(c.refused.size()));
    }
    // The cursor as the spool kept it: a new run starts where this one was acknowledged.
    std::unique_ptr<publish::Spool> reopened = OpenSpool();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->PendingEntries(), pending);
}

INSTANTIATE_TEST_SUITE_P(Acknowledgements, SenderWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// Without a window of its own the sender keeps a hundred messages waiting, not one more.
TEST_F(SenderOnScratchSpool, TheWindowIsAHundredUnlessSaidOtherwise) {
    ScriptedPort port;
    std::unique_ptr<publish::Spool> spool = SpoolWith(102);
    ASSERT_TRUE(spool);
    publish::Sender sender(std::move(spool), port);
    port.Connect();
    sender.Pump();
    ASSERT_EQ(port.sent.size(), 100u);
    EXPECT_EQ(port.sent.back(), "m100");
    port.sent.clear();
    port.Acknowledge("m1");
    sender.Pump();
    EXPECT_EQ(port.sent, std::vector<std::string>{"m101"});
    EXPECT_EQ(sender.Pending(), 101);
}

// The sender is who takes the port's events, so what came on the client's subscriptions reaches
// the caller through Pump, in order, and the acknowledgements among it still move the cursor.
TEST_F(SenderOnScratchSpool, WhatCameOnASubscriptionIsPassedOnInOrder) {
    ScriptedPort port;
    std::unique_ptr<publish::Spool> spool = SpoolWith(2);
    ASSERT_TRUE(spool);
    publish::Sender sender(std::move(spool), port, 4);
    port.Connect();
    EXPECT_TRUE(sender.Pump().received.empty());
    port.Receive("one");
    port.Acknowledge("m1");
    port.DropOne();
    port.Receive("two");
    const publish::Sender::Changes changes = sender.Pump();
    ASSERT_EQ(changes.received.size(), 3u);
    EXPECT_EQ(changes.received[0].kind, MqttEventKind::Message);
    EXPECT_EQ(changes.received[0].payload, "one");
    EXPECT_EQ(changes.received[1].kind, MqttEventKind::MessagesDropped);
    EXPECT_EQ(changes.received[1].dropped, 1);
    EXPECT_EQ(changes.received[2].payload, "two");
    EXPECT_EQ(changes.received[2].topic, "gkm72/GK724001/1/alarm/ack");
    EXPECT_EQ(changes.acknowledged, 1);
    EXPECT_EQ(sender.Pending(), 1);
    EXPECT_TRUE(sender.Pump().received.empty());
}

// A meter's retained alarm state goes out at every connection, the latest of each topic only,
// and in between only when it changes.
enum class Link {
    Same,
    Connect,
    Reconnect
};

TEST_F(SenderOnScratchSpool, RetainedMessagesGoAtEveryConnectionAndWhenTheyChange) {
    ScriptedPort port;
    std::unique_ptr<publish::Spool> spool = SpoolWith(0);
    ASSERT_TRUE(spool);
    publish::Sender sender(std::move(spool), port, 4);
    sender.SetRetained("gkm72/GK724001/a/alarm", "a1");
    sender.SetRetained("gkm72/GK724001/a/alarm", "a2");
    sender.SetRetained("gkm72/GK724001/b/alarm", "b1");
    sender.Pump();
    EXPECT_TRUE(port.sent.empty()) << "sent while not connected";

    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> set;  // topic's letter, payload
        Link link;
        std::vector<std::string> sent;
    } steps[] = {
        {"connected: the latest of each", {}, Link::Connect, {"a2", "b1"}},
        {"one changed, one the same", {{"a", "a2"}, {"b", "b2"}}, Link::Same, {"b2"}},
        {"nothing changed", {{"a", "a2"}}, Link::Same, {}},
        {"changed while away, then every one again", {{"a", "a3"}}, Link::Reconnect, {"a3", "b2"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        port.sent.clear();
        if (step.link == Link::Reconnect) {
            port.Disconnect();
            sender.Pump();
        }
        for (const auto &[meter, payload] : step.set) {
            sender.SetRetained("gkm72/GK724001/" + meter + "/alarm", payload);
        }
        if (step.link != Link::Same) port.Connect();
        sender.Pump();
        EXPECT_EQ(port.sent, step.sent);
    }
}

}  // namespace
