// The real gkm72, headless, publishing what it takes from the real gkm724-sim to a real
// mosquitto broker over TLS with a password: every record of the data files reaches a subscriber
// at least once, through the broker killed for half a minute and through gkm72 itself killed
// (SIGKILL) while records wait in its spool; settings that cannot work stop the start with
// their reason, and a wrong password is said without the program stopping.
#include "app_test_support.h"

#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/test_certificates.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::kPatience;
using testsupport::ProgramUnderTest;
using testsupport::SimulatorProcess;
using namespace std::chrono_literals;

constexpr const char *kUser = "station7";
constexpr const char *kPassword = "s3cret-pa55";
constexpr auto kBrokerAway = 30s;

// A record as the data files and the messages both give it: its meter and its eight samples
// with one decimal.
std::string RecordKey(const std::string &meter, const std::vector<double> &samples) {
    std::string key = meter;
    for (const double value : samples) {
        char text[32];
        std::snprintf(text, sizeof text, " %.1f", value);
        key += text;
    }
    return key;
}

// Every record of every data file in `folder`, by meter short serial ("run_<short>.Txt").
std::vector<std::string> FiledRecords(const std::filesystem::path &folder) {
    std::vector<std::string> records;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().stem().string();
        const std::string meter = name.substr(name.find('_') + 1);
        const std::vector<std::string> lines = SplitLines(ReadBytes(entry.path()));
        for (std::size_t at = 1; at + 8 <= lines.size(); at += 8) {
            std::vector<double> samples;
            for (std::size_t k = 0; k < 8; ++k) {
                const std::string &line = lines[at + k];
                samples.push_back(std::stod(line.substr(line.find(" \t") + 2)));
            }
            records.push_back(RecordKey(meter, samples));
        }
    }
    return records;
}

class PublishingProcess : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        std::filesystem::create_directories(DriveC("Gas data"));
        WriteBytes(ConfigFile(), "# PollingInterval 0.2\n"
                                 "# TimeSource module\n"
                                 "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n");
        ASSERT_TRUE(certificates_.Make(Scratch("certs"))) << certificates_.Problem();
        WriteBytes(Scratch("password"), std::string(kPassword) + "\n");
        std::filesystem::permissions(Scratch("password"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
    }

    testsupport::BrokerOptions BrokerWithTlsAndPassword() const {
        return {.users = {{kUser, kPassword}, {"reader", "reader-pw"}},
                .tls = testsupport::BrokerTls{.caFile = certificates_.authority.certificate,
                                              .server = certificates_.server},
                .keepSessions = true};
    }

    std::vector<std::string> PublishingArguments(int port) const {
        return {"--headless",
                "port:3",
                "--record",
                "--mqtt",
                "mqtts://localhost:" + std::to_string(port),
                "--mqtt-ca",
                certificates_.authority.certificate.string(),
                "--mqtt-user",
                kUser,
                "--mqtt-password-file",
                Scratch("password").string()};
    }

    bool StartStation(ProgramUnderTest &program, int brokerPort) {
        return StartProgram(program, PublishingArguments(brokerPort), 3,
                            Scratch("coordinator").string());
    }

    testsupport::TestCertificates certificates_;
};

TEST_F(PublishingProcess, EveryRecordArrivesThroughABrokerOutageAndAStationKilled) {
    testsupport::MosquittoBroker broker;
    ASSERT_TRUE(broker.Start(Scratch("broker"), BrokerWithTlsAndPassword())) << broker.Problem();
    // A subscriber with a session the broker keeps: what is published while it is away (the
    // broker restarting, before it is back) waits for it. It connects anew after the restart.
    const auto subscribe = [&](testsupport::MqttSubscriber &subscriber) {
        return subscriber.Subscribe(broker.Port(), "gkm72/#",
                                    {.host = "localhost",
                                     .user = "reader",
                                     .password = "reader-pw",
                                     .caFile = certificates_.authority.certificate,
                                     .clientId = "collector",
                                     .keepSession = true});
    };
    auto collector = std::make_unique<testsupport::MqttSubscriber>();
    ASSERT_TRUE(subscribe(*collector)) << collector->Problem();

    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, {"--meters", "3", "--rate", "2", "--seed", "7"}));
    ProgramUnderTest station(Folder());
    ASSERT_TRUE(StartStation(station, broker.Port()));
    ASSERT_TRUE(WaitForEvent("publishing: connected", kPatience)) << EventLog();
    ASSERT_GE(collector->WaitFor(12).size(), 12u);

    // The broker goes away for half a minute; records wait in the station's spool. Meanwhile the
    // station itself is killed, and started again.
    broker.Kill();
    std::this_thread::sleep_for(kBrokerAway / 2);
    station.Signal(SIGKILL);
    station.WaitForExit();
    ProgramUnderTest again(Folder());
    ASSERT_TRUE(StartStation(again, broker.Port()));
    ASSERT_TRUE(WaitForEvent("records of an earlier run wait in the spool", kPatience))
        << EventLog();
    std::this_thread::sleep_for(kBrokerAway / 2);
    std::vector<testsupport::ReceivedMessage> before = collector->WaitFor(0, 0ms);
    collector.reset();
    ASSERT_TRUE(broker.Restart()) << broker.Problem();
    collector = std::make_unique<testsupport::MqttSubscriber>();
    ASSERT_TRUE(subscribe(*collector)) << collector->Problem();
    ASSERT_TRUE(WaitForEvent("publishing: broker reached again", kPatience)) << EventLog();

    // Records flow a little longer, then everything the files hold must have arrived.
    std::this_thread::sleep_for(3s);
    again.Signal(SIGTERM);
    EXPECT_EQ(again.WaitForExit(), 0) << Log();
    simulator.Signal(SIGTERM);

    const std::vector<std::string> filed = FiledRecords(DriveC("Gas data"));
    ASSERT_GT(filed.size(), 60u);
    std::set<std::string> arrived;
    std::map<std::string, long> lastCodeOfMeter;
    long outOfOrder = 0;
    std::map<std::string, int> statuses;
    // Everything the files hold must arrive; the wait ends when it has, or at the patience.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::vector<testsupport::ReceivedMessage> messages = before;
    std::size_t missing = filed.size();
    while (missing > 0 && std::chrono::steady_clock::now() < deadline) {
        // Sleeps until one more message comes (or 2 s): the wait never spins.
        const std::vector<testsupport::ReceivedMessage> after =
            collector->WaitFor(messages.size() - before.size() + 1, 2s);
        messages = before;
        messages.insert(messages.end(), after.begin(), after.end());
        for (const auto &message : messages) {
            if (message.topic.size() > 7 &&
                message.topic.compare(message.topic.size() - 7, 7, "/record") == 0) {
                const auto json = nlohmann::json::parse(message.payload);
                arrived.insert(RecordKey(json.at("meter_short").get<std::string>(),
                                         json.at("samples").get<std::vector<double>>()));
            }
        }
        missing = static_cast<std::size_t>(
            std::count_if(filed.begin(), filed.end(),
                          [&](const std::string &r) { return arrived.count(r) == 0; }));
    }
    ASSERT_EQ(missing, 0u) << "of " << filed.size() << " filed records; " << messages.size()
                           << " messages came, " << arrived.size() << " records among them; "
                           << "first filed " << filed.front() << "; first arrived "
                           << (arrived.empty() ? std::string("none") : *arrived.begin()) << "\n"
                           << EventLog() << "missing at the subscriber";

    // The backlog came in order: each meter's records are first seen in the order of their
    // time codes (a record sent again after a lost connection comes later, as a repeat).
    std::set<std::string> seen;
    for (const auto &message : messages) {
        if (message.topic.find("/status") != std::string::npos) {
            statuses[nlohmann::json::parse(message.payload).at("state").get<std::string>()]++;
            continue;
        }
        // Alarm states and transitions come on the same tree (a meter stale through the outage).
        if (message.topic.size() <= 7 ||
            message.topic.compare(message.topic.size() - 7, 7, "/record") != 0) {
            continue;
        }
        if (!seen.insert(message.payload).second) continue;
        const auto json = nlohmann::json::parse(message.payload);
        const std::string meter = json.at("meter_short");
        const long code = json.at("time_code");
        if (lastCodeOfMeter.count(meter) != 0 && code < lastCodeOfMeter[meter]) ++outOfOrder;
        lastCodeOfMeter[meter] = code;
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(statuses["online"], 0);
    EXPECT_GT(statuses["offline"], 0) << "the will of the killed station, or its clean end";
    // The password went nowhere but to the broker.
    EXPECT_EQ(EventLog().find(kPassword), std::string::npos);
    EXPECT_EQ(Log().find(kPassword), std::string::npos);
}

// Debian's nss_wrapper, which gives a program started under it the names of a hosts file of the
// test's; empty when it is not installed.
std::string NssWrapper() {
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator("/usr/lib", ignored)) {
        const std::filesystem::path library = entry.path() / "libnss_wrapper.so";
        if (std::filesystem::exists(library, ignored)) return library.string();
    }
    return {};
}

// A station whose broker's name is ::1 first (as Debian's standard hosts file makes
// "localhost") while the broker listens on 127.0.0.1 alone publishes all the same: the first
// address refuses, the second takes the connection, and the certificate for localhost passes.
TEST_F(PublishingProcess, ABrokerOnTheSecondAddressOfItsNameGetsTheRecords) {
    const std::string nssWrapper = NssWrapper();
    if (nssWrapper.empty()) {
        GTEST_SKIP() << "needs libnss-wrapper (scripts/deps installs it) to give the program a "
                        "name that is ::1 first";
    }
    testsupport::BrokerOptions options = BrokerWithTlsAndPassword();
    options.listenOn = {"127.0.0.1"};
    testsupport::MosquittoBroker broker;
    ASSERT_TRUE(broker.Start(Scratch("broker"), options)) << broker.Problem();
    testsupport::MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.Subscribe(broker.Port(), "gkm72/#",
                                     {.host = "127.0.0.1",
                                      .user = "reader",
                                      .password = "reader-pw",
                                      .caFile = certificates_.authority.certificate}))
        << subscriber.Problem();
    WriteBytes(Scratch("hosts"), "::1 localhost\n127.0.0.1 localhost\n");
    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, {"--meters", "2", "--rate", "2"}));
    ProgramUnderTest station(Folder());
    // Under AddressSanitizer a preloaded library comes before its run-time, which it allows, and
    // nss_wrapper must not bind libc deeply, which it refuses.
    ASSERT_TRUE(
        station.StartProgram({.arguments = PublishingArguments(broker.Port()),
                              .ports = {{3, Scratch("coordinator").string()}},
                              .environment = {{"LD_PRELOAD", nssWrapper},
                                              {"NSS_WRAPPER_HOSTS", Scratch("hosts").string()},
                                              {"NSS_WRAPPER_DISABLE_DEEPBIND", "1"}},
                              .asanOptions = "verify_asan_link_order=0"}));
    ASSERT_TRUE(WaitForEvent("publishing: connected", kPatience)) << EventLog() << Log();
    EXPECT_GE(subscriber.WaitFor(4).size(), 4u) << EventLog();
    station.Signal(SIGTERM);
    EXPECT_EQ(station.WaitForExit(), 0) << Log();
}

TEST_F(PublishingProcess, AWrongPasswordIsSaidAndPollingGoesOn) {
    testsupport::MosquittoBroker broker;
    ASSERT_TRUE(broker.Start(Scratch("broker"), BrokerWithTlsAndPassword())) << broker.Problem();
    WriteBytes(Scratch("password"), "not-the-password\n");
    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, {"--meters", "1", "--rate", "2"}));
    ProgramUnderTest station(Folder());
    ASSERT_TRUE(StartStation(station, broker.Port()));
    EXPECT_TRUE(WaitForEvent("not authorised", kPatience)) << EventLog();
    // The records are still recorded, and wait in the spool for a password that works.
    EXPECT_TRUE(WaitForEvent("recording started", kPatience)) << EventLog();
    station.Signal(SIGTERM);
    EXPECT_EQ(station.WaitForExit(), 0) << Log();
}

// Settings that cannot work end the start with status 2 and say why, once, before anything is
// polled.
TEST_F(PublishingProcess, BadSettingsStopTheStartWithTheirReason) {
    const auto withMode = [&](const char *name, std::filesystem::perms mode) {
        WriteBytes(Scratch(name), "secret\n");
        std::filesystem::permissions(Scratch(name), mode);
        return Scratch(name).string();
    };
    using std::filesystem::perms;
    const std::string openPassword =
        withMode("open-password", perms::owner_read | perms::group_read | perms::others_read);
    const std::string certificate = withMode("client.crt", perms::owner_read | perms::others_read);
    const std::string openKey = withMode("client.key", perms::owner_read | perms::group_read);
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        const char *stationSettings;
        std::string said;
        bool refusedByTheOptions;  // said as a bad option, not as "Publishing not started"
    };
    const std::vector<Case> cases = {
        {"unknown scheme", {"--mqtt", "http://localhost:1"}, "", "unknown scheme", false},
        {"missing CA file",
         {"--mqtt", "mqtts://localhost:1", "--mqtt-ca", Scratch("nowhere.pem").string()},
         "",
         "nowhere.pem",
         false},
        {"password file open to others",
         {"--mqtt", "mqtt://localhost:1", "--mqtt-user", "u", "--mqtt-password-file", openPassword},
         "",
         "chmod 600",
         false},
        {"missing password file",
         {"--mqtt", "mqtt://localhost:1", "--mqtt-user", "u", "--mqtt-password-file",
          Scratch("no-password").string()},
         "",
         "no-password cannot be read: No such file or directory",
         false},
        {"client key open to others",
         {"--mqtt", "mqtts://localhost:1", "--mqtt-cert", certificate, "--mqtt-key", openKey},
         "",
         "client key \"" + openKey +
             "\" can be read or written by others than its owner: make it private (chmod 600)",
         false},
        {"topic prefix in the station settings",
         {"--mqtt", "mqtt://localhost:1"},
         "# MqttTopicPrefix \"plant/\"\n",
         "the topic prefix \"plant/\" cannot begin a topic",
         false},
        {"topic prefix on the command line",
         {"--mqtt", "mqtt://localhost:1", "--mqtt-prefix", "my plant"},
         "",
         "--mqtt-prefix: expected a topic prefix",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(DataFolder() / "GKM72 station.kfg", c.stationSettings);
        ProgramUnderTest program(Folder());
        std::vector<std::string> arguments = {"--headless", "port:3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // As a station runs, without the test mode's self-answering popups.
        ASSERT_TRUE(program.StartProgram({.arguments = arguments,
                                          .ports = {{3, Scratch("coordinator").string()}},
                                          .environment = {{"GKM72_TEST_REPORT", ""}}}));
        EXPECT_EQ(program.WaitForExit(), 2);
        const std::string log = program.Log();
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        std::size_t said = 0;
        for (std::size_t at = log.find("Publishing not started"); at != std::string::npos;
             at = log.find("Publishing not started", at + 1)) {
            ++said;
        }
        EXPECT_EQ(said, c.refusedByTheOptions ? 0u : 1u) << log;
    }
}

}  // namespace
