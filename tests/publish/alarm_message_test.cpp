// The alarms on the broker: their topics, the retained state and a transition's message read
// back as JSON, and acknowledgements from outside taken strictly.
#include "publish/publish.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using exposure::AlarmState;
using exposure::Condition;

struct AlarmTopicCase {
    const char *prefix;
    const char *coordinator;
    const char *meter;
    const char *alarm;  // "" where refused
    const char *ack;
    const char *events;
};

const AlarmTopicCase kAlarmTopics[] = {
    {"gkm72", "GK724001", "44556677", "gkm72/GK724001/44556677/alarm",
     "gkm72/GK724001/44556677/alarm/ack", "gkm72/GK724001/alarm-events"},
    {"site/hall", "GK724001", "44556677", "site/hall/GK724001/44556677/alarm",
     "site/hall/GK724001/44556677/alarm/ack", "site/hall/GK724001/alarm-events"},
    // A meter that would reach every meter's acknowledgements, or none's.
    {"gkm72", "GK724001", "+", "", "", "gkm72/GK724001/alarm-events"},
    {"gkm72", "GK724001", "#", "", "", "gkm72/GK724001/alarm-events"},
    {"gkm72", "GK724001", "", "", "", "gkm72/GK724001/alarm-events"},
    {"gkm72", "GK724001", "a/b", "", "", "gkm72/GK724001/alarm-events"},
    {"gkm72", "GK+", "44556677", "", "", ""},
    {"gkm72//x", "GK724001", "44556677", "", "", ""},
    {"$SYS", "GK724001", "44556677", "", "", ""},
};

TEST(AlarmTopics, AreTheMetersTreeAndRefuseWildcardsAndEmptyLevels) {
    for (const AlarmTopicCase &c : kAlarmTopics) {
        SCOPED_TRACE(std::string(c.prefix) + " " + c.coordinator + " " + c.meter);
        EXPECT_EQ(publish::AlarmTopic(c.prefix, c.coordinator, c.meter), c.alarm);
        EXPECT_EQ(publish::AlarmAckTopic(c.prefix, c.coordinator, c.meter), c.ack);
        EXPECT_EQ(publish::AlarmEventsTopic(c.prefix, c.coordinator), c.events);
    }
}

publish::MeterAlarmFacts SomeMeter() {
    publish::MeterAlarmFacts facts;
    facts.coordinatorSerial = "GK724001";
    facts.meterShortSerial = "44556677";
    facts.label = "\xAF\xF3\xB3w";  // Windows-1250, as the maker's files hold labels
    facts.gas = "CO2";
    facts.time = 1797407412.25;
    return facts;
}

TEST(MeterAlarmMessage, SaysTheWorstStateAndEachConditionThatIsNotNormal) {
    const struct {
        const char *what;
        std::vector<publish::ConditionState> conditions;
        const char *state;
        nlohmann::json conditionsJson;
    } cases[] = {
        {"all normal", {{Condition::High, AlarmState::Normal}}, "normal", nlohmann::json::object()},
        {"nothing evaluated yet", {}, "normal", nlohmann::json::object()},
        {"unacknowledged outranks acknowledged, wherever it stands",
         {{Condition::Stale, AlarmState::ActiveUnacknowledged},
          {Condition::High, AlarmState::ActiveAcknowledged},
          {Condition::Low, AlarmState::Normal}},
         "active-unacknowledged",
         {{"stale", "active-unacknowledged"}, {"high", "active-acknowledged"}}},
        {"active outranks latched",
         {{Condition::HighHigh, AlarmState::ClearedUnacknowledged},
          {Condition::High, AlarmState::ActiveAcknowledged}},
         "active-acknowledged",
         {{"high-high", "cleared-unacknowledged"}, {"high", "active-acknowledged"}}},
        {"latched outranks shelved and out of service",
         {{Condition::Off, AlarmState::OutOfService},
          {Condition::Stel, AlarmState::Shelved},
          {Condition::Twa, AlarmState::ClearedUnacknowledged}},
         "cleared-unacknowledged",
         {{"off", "out-of-service"}, {"stel", "shelved"}, {"twa", "cleared-unacknowledged"}}},
        {"a silenced condition is not quiet",
         {{Condition::TwaProjected, AlarmState::OutOfService},
          {Condition::High, AlarmState::Normal}},
         "out-of-service",
         {{"twa-projected", "out-of-service"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        publish::MeterAlarmFacts facts = SomeMeter();
        facts.conditions = c.conditions;
        const std::string line = publish::MeterAlarmMessage(facts);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const nlohmann::json message = nlohmann::json::parse(line);
        EXPECT_EQ(message, (nlohmann::json{{"coordinator", "GK724001"},
                                           {"meter", "44556677"},
                                           {"label", "\xC5\xBB\xC3\xB3\xC5\x82w"},
                                           {"gas", "CO2"},
                                           {"state", c.state},
                                           {"conditions", c.conditionsJson},
                                           {"time", "2026-12-16T07:50:12.250Z"}}));
    }
}

TEST(AlarmEventMessage, IsTheJournalsLineWithTheCoordinatorInFront) {
    exposure::Transition transition;
    transition.time = 1797407412;
    transition.meter = "44556677";
    transition.label = "\xAF\xF3\xB3w";
    transition.condition = Condition::HighHigh;
    transition.state = AlarmState::ActiveAcknowledged;
    transition.value = 31250.5;
    transition.limit = 30000;
    transition.by = "J. Nowak";
    transition.comment = "ventilation on \"full\"";

    const std::string line = publish::AlarmEventMessage("GK724001", transition);
    const nlohmann::ordered_json message = nlohmann::ordered_json::parse(line);
    ASSERT_TRUE(message.is_object());
    EXPECT_EQ(message.begin().key(), "coordinator");
    EXPECT_EQ(message["coordinator"], "GK724001");
    // Every other field is the journal's, in the journal's order.
    exposure::Transition inUtf8 = transition;
    inUtf8.label = "\xC5\xBB\xC3\xB3\xC5\x82w";
    nlohmann::ordered_json rest = message;
    rest.erase("coordinator");
    EXPECT_EQ(rest.dump(), nlohmann::ordered_json::parse(exposure::JournalLine(inUtf8)).dump());
    EXPECT_EQ(rest["condition"], "high-high");
    EXPECT_EQ(rest["state"], "active-acknowledged");
    EXPECT_EQ(rest["comment"], "ventilation on \"full\"");
}

TEST(ParseAlarmAck, TakesByAndCommentAndRefusesAnythingElseSayingWhy) {
    const std::string by64(64, 'b');
    const std::string comment500(500, 'c');
    const struct {
        const char *what;
        std::string payload;
        bool taken;
        const char *by;       // taken: what it gives
        const char *comment;  // taken: what it gives; refused: a part of the reason
        std::string givenBy = {};
        std::string givenComment = {};
    } cases[] = {
        {"by and comment", R"({"by":"J. Nowak","comment":"fan fixed"})", true, "J. Nowak",
         "fan fixed"},
        {"by alone", R"({"by":"jn"})", true, "jn", ""},
        {"UTF-8 and escapes", R"({"by":"\u017C\u00F3\u0142w","comment":"\"ok\" \\ 100%"})", true,
         "\xC5\xBC\xC3\xB3\xC5\x82w", "\"ok\" \\ 100%"},
        {"longest by and comment", R"({"by":")" + by64 + R"(","comment":")" + comment500 + "\"}",
         true, nullptr, nullptr, by64, comment500},
        {"empty comment", R"({"by":"jn","comment":""})", true, "jn", ""},

        {"not JSON", "ack", false, nullptr, "not JSON"},
        {"empty payload", "", false, nullptr, "not JSON"},
        {"truncated", R"({"by":"jn")", false, nullptr, "not JSON"},
        {"not UTF-8", "{\"by\":\"\xFF\"}", false, nullptr, "not JSON"},
        {"an array", R"(["jn"])", false, nullptr, "not a JSON object"},
        {"a text", R"("jn")", false, nullptr, "not a JSON object"},
        {"no by", R"({"comment":"x"})", false, nullptr, "nobody"},
        {"empty by", R"({"by":""})", false, nullptr, "\"by\" is empty"},
        {"by a number", R"({"by":7})", false, nullptr, "\"by\" is not text"},
        {"by null", R"({"by":null})", false, nullptr, "\"by\" is not text"},
        {"by nested", R"({"by":{"name":"jn"}})", false, nullptr, "\"by\" is not text"},
        {"by too long", R"({"by":")" + by64 + "b\"}", false, nullptr, "65 bytes long"},
        {"by with a line feed", R"({"by":"j\nn"})", false, nullptr, "control character"},
        {"by with DEL", "{\"by\":\"j\x7Fn\"}", false, nullptr, "control character"},
        {"by with C1 control", R"({"by":"j\u0085n"})", false, nullptr, "control character"},
        {"comment a number", R"({"by":"jn","comment":1})", false, nullptr,
         "\"comment\" is not text"},
        {"comment nested", R"({"by":"jn","comment":["a"]})", false, nullptr,
         "\"comment\" is not text"},
        {"comment too long", R"({"by":"jn","comment":")" + comment500 + "c\"}", false, nullptr,
         "501 bytes long"},
        {"comment with an escape", R"({"by":"jn","comment":"a\u001b[2Jb"})", false, nullptr,
         "control character"},
        {"another key", R"({"by":"jn","state":"normal"})", false, nullptr, "\"state\""},
        {"too large", R"({"by":"jn","comment":")" + std::string(5000, ' ') + "\"}", false, nullptr,
         "more than 4096"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const std::optional<publish::AlarmAck> ack = publish::ParseAlarmAck(c.payload, &why);
        ASSERT_EQ(ack.has_value(), c.taken) << why;
        if (c.taken) {
            EXPECT_EQ(ack->by, c.by != nullptr ? std::string(c.by) : c.givenBy);
            EXPECT_EQ(ack->comment, c.comment != nullptr ? std::string(c.comment) : c.givenComment);
        } else {
            EXPECT_NE(why.find(c.comment), std::string::npos) << why;
        }
    }
}

}  // namespace
