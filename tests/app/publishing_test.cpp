// Publishing inside the program, to a real mosquitto broker, with the coordinator model on a
// pseudo-terminal: records taken while the coordinator's serial number is not yet known wait, and
// reach the broker once it is, in order and before the records after them; a record the spool
// cannot take is said.
#include "meter_test_support.h"

#include "app/app_state.h"
#include "app/program_options.h"
#include "app/publishing.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "sim_core/record.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace {

using apptest::ProgramTest;

constexpr unsigned long long kMeter = 0x8A0F1C2D00000000ull;  // short serial 2D1C0F8A

std::string RecordWithTimeCode(unsigned timeCode) {
    gkm724sim::Record record;
    record.serialNumber = kMeter;
    record.shortAddress = 0xBEEF;
    record.level = 80;
    record.statusFlags = 0x01;  // measuring CO2
    record.timeDataCode = timeCode;
    for (std::size_t k = 0; k < record.samples.size(); ++k) {
        record.samples[k] = {static_cast<std::uint8_t>(k), 400.0f + static_cast<float>(k)};
    }
    return gkm724sim::EncodeRecord(record);
}

class PublishingInProgram : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(broker_.Start(Scratch("broker"))) << broker_.Problem();
        ASSERT_TRUE(subscriber_.Subscribe(broker_.Port(), "gkm72/+/+/record"))
            << subscriber_.Problem();
    }
    void TearDown() override {
        Fun_StopPublishing();
        ProgramTest::TearDown();
    }

    void StartPublishing(const std::string &prefix = "gkm72") {
        ProgramOptions options;
        options.publishing = {{"--mqtt", broker_.Url()}, {"--mqtt-prefix", prefix}};
        ASSERT_EQ(Fun_StartPublishing(options), 0);
    }

    // Polls until `count` records have reached the subscriber (or the patience runs out); their
    // messages in the order they came.
    std::vector<nlohmann::json> TickUntilPublished(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kPatience;
        std::vector<testsupport::ReceivedMessage> received;
        while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
            Tick();
            received = subscriber_.WaitFor(count, std::chrono::milliseconds(200));
        }
        std::vector<nlohmann::json> messages;
        for (const testsupport::ReceivedMessage &message : received) {
            messages.push_back(nlohmann::json::parse(message.payload));
        }
        return messages;
    }

    testsupport::MosquittoBroker broker_;
    testsupport::MqttSubscriber subscriber_;
};

TEST_F(PublishingInProgram, RecordsTakenBeforeTheSerialNumberIsKnownGoOutOnceItIs) {
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(testsupport::QuietCoordinator()));
    // The coordinator did not give its serial number at the start, and does not answer now.
    coordinatorSerialNumber.clear();
    Coordinator().Peer().SetSilent(true);
    ASSERT_NO_FATAL_FAILURE(StartPublishing());
    Serve(RecordWithTimeCode(100));
    Serve(RecordWithTimeCode(101));
    EXPECT_TRUE(subscriber_.WaitFor(1, std::chrono::milliseconds(500)).empty());

    // It answers again: the ticks ask for the serial number, and the records kept go out.
    Coordinator().Peer().SetSilent(false);
    const std::vector<nlohmann::json> kept = TickUntilPublished(2);
    ASSERT_EQ(kept.size(), 2u);
    Serve(RecordWithTimeCode(102));
    const std::vector<nlohmann::json> all = TickUntilPublished(3);
    ASSERT_EQ(all.size(), 3u);
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(all[k].at("time_code"), 100 + k);
        EXPECT_EQ(all[k].at("coordinator"), "GK724001");
        EXPECT_EQ(all[k].at("meter_short"), "2D1C0F8A");
    }
}

// A record the spool cannot take (a full disk) is not published, and that is said, not passed
// over in silence.
TEST_F(PublishingInProgram, ARecordTheSpoolCannotTakeIsSaid) {
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(testsupport::QuietCoordinator()));
    // A long prefix makes the record's line in the spool longer than the limit below, which the
    // lines said on stderr (captured in a file) stay well under.
    std::string prefix = "plant";
    for (int level = 0; level < 60; ++level) {
        prefix += "/area";
    }
    ASSERT_NO_FATAL_FAILURE(StartPublishing(prefix));
    testing::internal::CaptureStderr();
    {
        const testsupport::ScopedFileSizeLimit diskFull(500);
        Serve(RecordWithTimeCode(100));
    }
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("a record cannot go into the spool: cannot write to the spool"));
    Tick();
    EXPECT_THAT(Text(PanelEkrGl, EKRGL_STATUS),
                testing::HasSubstr("1 records not published (see the event log)"));
}

}  // namespace
