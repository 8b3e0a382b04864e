// A record's message read back as JSON, field by field, and the topics it goes to.
#include "publish/publish.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

publish::RecordFacts SomeRecord() {
    publish::RecordFacts facts;
    facts.coordinatorSerial = "GK724001";
    facts.meterSerial = "0011223344556677";
    facts.meterShortSerial = "44556677";
    facts.label = "meter one";
    facts.address = 17;
    facts.gas = "CO2";
    facts.level = 3;
    facts.measuring = true;
    facts.time = 1797407412.25;
    facts.timeCode = 4000000000u;  // above the int range: must stay unsigned
    facts.samples = {785.1f, 782.3f, 2.25f, -2.25f, 0.05f, -0.04f, 1e6f + 0.25f, 0.0f};
    facts.average = 196.5;
    return facts;
}

struct MessageCase {
    const char *what;
    std::string label;  // as the device list holds it
    const char *gas;
    bool measuring;
    double time;
    const char *labelUtf8;  // what the message must say
    const char *timeText;
};

const MessageCase kMessages[] = {
    {"plain, measuring", "meter one", "CO2", true, 1797407412.25, "meter one",
     "2026-12-16T07:50:12.250Z"},
    {"quotes and backslash", "say \"hi\" \\ back", "N2O", false, 1797407412.25,
     "say \"hi\" \\ back", "2026-12-16T07:50:12.250Z"},
    {"Windows-1250 bytes", "\xB3\xB9\x9C \xAF\xF3\xB3w", "unknown", true, 0.0,
     "\xC5\x82\xC4\x85\xC5\x9B \xC5\xBB\xC3\xB3\xC5\x82w", "1970-01-01T00:00:00.000Z"},
    {"UTF-8 kept as it is", "\xC5\xBC\xC3\xB3\xC5\x82w", "CO2", true, 0.0,
     "\xC5\xBC\xC3\xB3\xC5\x82w", "1970-01-01T00:00:00.000Z"},
    {"control characters", "a\tb\nc\x01", "CO2", false, 0.0, "a\tb\nc\x01",
     "1970-01-01T00:00:00.000Z"},
    {"a second's end rounds up", "m", "CO2", true, 1797407412.9996, "m",
     "2026-12-16T07:50:13.000Z"},
    {"just before a second's end", "m", "CO2", true, 1797407412.9994, "m",
     "2026-12-16T07:50:12.999Z"},
    {"the end of 29 February", "m", "CO2", true, 1835481599.9994, "m", "2028-02-29T23:59:59.999Z"},
    {"rounding into 1 March", "m", "CO2", true, 1835481599.9996, "m", "2028-03-01T00:00:00.000Z"},
    {"before 1970", "m", "CO2", true, -0.5, "m", "1969-12-31T23:59:59.500Z"},
};

TEST(RecordMessage, EveryFieldReadsBack) {
    for (const MessageCase &c : kMessages) {
        SCOPED_TRACE(c.what);
        publish::RecordFacts facts = SomeRecord();
        facts.label = c.label;
        facts.gas = c.gas;
        facts.measuring = c.measuring;
        facts.time = c.time;
        const std::string text = publish::RecordMessage(facts);
        // One line with no tab: the spool keeps a message per line, its topic before a tab.
        EXPECT_EQ(text.find_first_of("\n\t"), std::string::npos) << text;
        nlohmann::json message;
        ASSERT_NO_THROW(message = nlohmann::json::parse(text)) << text;  // strict UTF-8 too
        EXPECT_EQ(message.at("coordinator"), "GK724001");
        EXPECT_EQ(message.at("meter"), "0011223344556677");
        EXPECT_EQ(message.at("meter_short"), "44556677");
        EXPECT_EQ(message.at("label"), c.labelUtf8);
        EXPECT_EQ(message.at("address"), 17);
        EXPECT_EQ(message.at("gas"), c.gas);
        EXPECT_EQ(message.at("level"), 3);
        EXPECT_EQ(message.at("measuring"), c.measuring);
        EXPECT_EQ(message.at("time"), c.timeText);
        EXPECT_EQ(message.at("time_code"), 4000000000u);
        EXPECT_EQ(message.at("average"), 196.5);
    }
}

TEST(RecordMessage, SamplesHaveOneDecimalAsTheDataFilesWriteThem) {
    const std::string text = publish::RecordMessage(SomeRecord());
    // As written: the shortest text of the rounded value, not the float's long expansion.
    EXPECT_NE(text.find("\"samples\":[785.1,782.3,2.3,-2.3,0.1,-0.0,1000000.3,0.0]"),
              std::string::npos)
        << text;
    const std::vector<double> samples = nlohmann::json::parse(text).at("samples");
    EXPECT_EQ(samples, (std::vector<double>{785.1, 782.3, 2.3, -2.3, 0.1, -0.0, 1000000.3, 0.0}));
}

// Meters send raw bit patterns: a sample that is no number is null, never a value such as 0.0,
// and the average is then that of the samples that are numbers.
TEST(RecordMessage, ASampleThatIsNoNumberIsNullAndTheAverageTakesTheNumbersOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *what;
        std::array<float, 8> samples;
        const char *samplesJson;
        nlohmann::json average;
    };
    const Case cases[] = {
        {"one NaN",
         {nan, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f},
         "[null,1.0,2.0,3.0,4.0,5.0,6.0,7.0]",
         4.0},
        {"infinities and a negative NaN",
         {-inf, inf, -nan, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f},
         "[null,null,null,10.0,20.0,30.0,40.0,50.0]",
         30.0},
        {"no number at all",
         {nan, nan, inf, inf, nan, nan, -inf, nan},
         "[null,null,null,null,null,null,null,null]",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        publish::RecordFacts facts = SomeRecord();
        facts.samples = c.samples;
        facts.average = std::nan("");  // as the program's sum of the eight makes it
        const std::string text = publish::RecordMessage(facts);
        EXPECT_NE(text.find(std::string("\"samples\":") + c.samplesJson), std::string::npos)
            << text;
        EXPECT_EQ(nlohmann::json::parse(text).at("average"), c.average) << text;
    }
}

TEST(RecordMessage, ATimeThatIsNoNumberStillGivesJson) {
    publish::RecordFacts facts = SomeRecord();
    facts.time = std::nan("");
    const nlohmann::json message = nlohmann::json::parse(publish::RecordMessage(facts));
    EXPECT_EQ(message.at("time"), "1970-01-01T00:00:00.000Z");
}

TEST(StatusMessage, SaysStateAndLine) {
    const nlohmann::json online = nlohmann::json::parse(publish::StatusMessage(true, "Line OK"));
    EXPECT_EQ(online, nlohmann::json({{"state", "online"}, {"line", "Line OK"}}));
    const nlohmann::json offline = nlohmann::json::parse(publish::StatusMessage(false, "b\xB3\xB9"
                                                                                       "d"));
    EXPECT_EQ(offline.at("state"), "offline");
    EXPECT_EQ(offline.at("line"), "b\xC5\x82\xC4\x85"
                                  "d");
}

struct TopicCase {
    const char *prefix, *coordinator, *meter;
    const char *record, *status;  // "" where it must be refused
};

const TopicCase kTopics[] = {
    {"gkm72", "GK724001", "44556677", "gkm72/GK724001/44556677/record", "gkm72/GK724001/status"},
    {"plant/hall-2", "GK724001", "44556677", "plant/hall-2/GK724001/44556677/record",
     "plant/hall-2/GK724001/status"},
    {"gkm72", "GK72+001", "44556677", "", ""},
    {"gkm72", "GK724001", "4455#677", "", "gkm72/GK724001/status"},
    {"gkm72", "GK72/4001", "44556677", "", ""},
    {"gkm72", "", "44556677", "", ""},
    {"gkm72", "GK724001", "", "", "gkm72/GK724001/status"},
    {"gkm72", "GK72 4001", "44556677", "", ""},
    {"gkm72", "GK72\xB3", "44556677", "", ""},
    {"", "GK724001", "44556677", "", ""},
    {"gkm72/#", "GK724001", "44556677", "", ""},
    {"gkm72/+/x", "GK724001", "44556677", "", ""},
    {"a//b", "GK724001", "44556677", "", ""},
    {"gkm72/", "GK724001", "44556677", "", ""},
    {"/gkm72", "GK724001", "44556677", "", ""},
    {"$SYS", "GK724001", "44556677", "", ""},
};

TEST(Topics, WildcardsAndEmptyLevelsAreRefused) {
    for (const TopicCase &c : kTopics) {
        publish::RecordFacts facts = SomeRecord();
        facts.coordinatorSerial = c.coordinator;
        facts.meterShortSerial = c.meter;
        EXPECT_EQ(publish::RecordTopic(c.prefix, facts), c.record)
            << c.prefix << " " << c.coordinator << " " << c.meter;
        EXPECT_EQ(publish::StatusTopic(c.prefix, c.coordinator), c.status)
            << c.prefix << " " << c.coordinator;
    }
}

}  // namespace
