// The MQTT client against a real mosquitto broker that each case starts on a free port: publishing
// with acknowledgements, a broker that dies and comes back, the last will, TLS with certificates
// made for the run, passwords, and the settings refused before any connection.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mqtt_settings.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "test_names.h"
#include "tests/support/loopback.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/support/text_files.h"
#include "tests/support/tool_process.h"

namespace {

using testing::HasSubstr;
using testsupport::BrokerOptions;
using testsupport::BrokerTls;
using testsupport::CertificateFiles;
using testsupport::MosquittoBroker;
using testsupport::MqttSubscriber;
using testsupport::ReceivedMessage;
using testsupport::ScratchFolder;
using testsupport::SubscriberOptions;
using testsupport::TestCertificates;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(30);

// Every event the client reports, taken as the program takes them.
class EventLog {
public:
    // Takes events until one of `kind` comes or `timeout` passes; that event, or none.
    std::optional<MqttEvent> WaitFor(MqttEventKind kind,
                                     std::chrono::milliseconds timeout = kPatience) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            for (MqttEvent &event : MqttTakeEvents()) {
                seen_.push_back(event);
                if (event.kind == kind && !pending_) pending_ = event;
            }
            if (pending_) return std::exchange(pending_, std::nullopt);
            if (Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Takes events for `time`, whatever comes.
    void TakeFor(std::chrono::milliseconds time) {
        const auto deadline = Clock::now() + time;
        while (Clock::now() < deadline) {
            for (MqttEvent &event : MqttTakeEvents())
                seen_.push_back(event);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The ids of every Acknowledged event so far, after waiting until `ids` are all among them.
    std::set<int> AcknowledgedAfterWaitingFor(const std::set<int> &ids) {
        const auto deadline = Clock::now() + kPatience;
        for (;;) {
            for (MqttEvent &event : MqttTakeEvents())
                seen_.push_back(event);
            std::set<int> acknowledged;
            for (const MqttEvent &event : seen_) {
                if (event.kind == MqttEventKind::Acknowledged) acknowledged.insert(event.messageId);
            }
            if (std::includes(acknowledged.begin(), acknowledged.end(), ids.begin(), ids.end()) ||
                Clock::now() >= deadline) {
                return acknowledged;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int Count(MqttEventKind kind) const {
        return static_cast<int>(std::count_if(seen_.begin(), seen_.end(),
                                              [&](const MqttEvent &e) { return e.kind == kind; }));
    }

private:
    std::vector<MqttEvent> seen_;
    std::optional<MqttEvent> pending_;
};

class MqttTest : public testing::Test {
protected:
    void TearDown() override { MqttStop(); }

    // A broker in the case's folder; the case fails when it does not come up.
    void StartBroker(const BrokerOptions &options = {}) {
        ASSERT_TRUE(folder_.Ok());
        ASSERT_TRUE(broker_.Start(folder_.Path("broker"), options)) << broker_.Problem();
    }
    // The client on the broker, with `settings` filled in further.
    int StartClient(MqttSettings settings = {}) {
        if (settings.url.empty()) settings.url = broker_.Url();
        std::string why;
        const int result = MqttStart(settings, &why);
        EXPECT_EQ(result, MQTT_OK) << why;
        return result;
    }
    // Publishes one message with QoS 1 and waits for its acknowledgement.
    void PublishAndSeeItAcknowledged(const std::string &topic) {
        int id = 0;
        ASSERT_EQ(MqttPublish(topic, "hello", 1, false, &id), MQTT_OK);
        EXPECT_THAT(events_.AcknowledgedAfterWaitingFor({id}), testing::Contains(id));
    }

    ScratchFolder folder_{"gkm72-mqtt"};
    MosquittoBroker broker_;
    EventLog events_;
};

TEST_F(MqttTest, EveryQos1MessageIsAcknowledgedByItsIdAndDeliveredInOrder) {
    StartBroker();
    MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.Subscribe(broker_.Port(), "gkm72/#")) << subscriber.Problem();
    StartClient({.clientId = "station-1"});
    ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected));
    EXPECT_TRUE(MqttConnected());

    // More than the 100 allowed in flight, so that some wait in the client for their turn.
    constexpr int kCount = 250;
    std::set<int> ids;
    for (int i = 0; i < kCount; ++i) {
        int id = 0;
        ASSERT_EQ(MqttPublish("gkm72/GK724001/" + std::to_string(i % 3) + "/record",
                              "record " + std::to_string(i), 1, false, &id),
                  MQTT_OK);
        ids.insert(id);
    }
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kCount)) << "an id given twice";
    EXPECT_EQ(events_.AcknowledgedAfterWaitingFor(ids), ids);

    const std::vector<ReceivedMessage> received = subscriber.WaitFor(kCount);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(received[i].topic, "gkm72/GK724001/" + std::to_string(i % 3) + "/record");
        EXPECT_EQ(received[i].payload, "record " + std::to_string(i));
        EXPECT_FALSE(received[i].retained);
    }
}

TEST_F(MqttTest, ABrokerThatDiesIsReportedAndTheClientReconnectsWhenItIsBack) {
    StartBroker();
    StartClient();
    ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected));

    broker_.Kill();
    const std::optional<MqttEvent> lost = events_.WaitFor(MqttEventKind::Disconnected);
    ASSERT_TRUE(lost);
    EXPECT_THAT(lost->reason, HasSubstr("lost"));
    EXPECT_FALSE(MqttConnected());
    int id = 0;
    EXPECT_EQ(MqttPublish("gkm72/x", "while away", 1, false, &id), MQTT_NOT_CONNECTED);

    ASSERT_TRUE(broker_.Restart()) << broker_.Problem();
    ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected)) << "no reconnect by itself";
    PublishAndSeeItAcknowledged("gkm72/x");
}

// An exit does not wait out a resolver that does not answer: the client is stopped at once while
// it waits for the broker's name.
TEST_F(MqttTest, StopIsPromptWhileTheBrokersNameIsStillBeingLookedUp) {
    const int begun = platformtest::SlowLookupsBegun();
    StartClient({.url = "mqtt://broker.slow-lookup.test"});
    const auto asked = Clock::now();
    while (platformtest::SlowLookupsBegun() == begun && Clock::now() - asked < kPatience) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(platformtest::SlowLookupsBegun(), begun);
    const auto stopping = Clock::now();
    MqttStop();
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(2))
        << "MqttStop waited for the resolver, which answers after "
        << platformtest::kSlowLookup.count() << " s";
}

// Why a connection fails, in words, and soon: a name that is unknown, a broker that takes the
// connection and never answers it, one that stops answering once connected.
TEST_F(MqttTest, AFailedConnectionSaysWhyInWords) {
    StartBroker();
    const auto pause = [&](int signal) { ::kill(broker_.Pid(), signal); };
    const struct {
        const char *name;
        std::string url;
        bool pausedBeforeConnecting;
        bool pausedOnceConnected;
        int keepAliveSeconds;
        const char *reason;
    } cases[] = {
        {"unknown name", "mqtt://broker.unknown-name.test", false, false, 30,
         "the name cannot be resolved: Name or service not known"},
        // Sooner than the keep-alive, after which libmosquitto would give up by itself.
        {"no CONNACK", broker_.Url(), true, false, 30, "no CONNACK within 10 s"},
        {"no ping reply", broker_.Url(), false, true, 5, "no ping reply within 5 s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pausedBeforeConnecting) pause(SIGSTOP);
        StartClient({.url = c.url, .keepAliveSeconds = c.keepAliveSeconds});
        if (c.pausedOnceConnected) {
            ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected));
            pause(SIGSTOP);
        }
        const std::optional<MqttEvent> failed = events_.WaitFor(MqttEventKind::Disconnected);
        pause(SIGCONT);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->reason, c.reason);
        MqttStop();
    }
}

// A broker named by a host name is reached on whichever of the name's addresses it listens on,
// each tried in turn within the attempt's time: one refused (a broker on 127.0.0.1 only, the name
// ::1 first, as Debian's "localhost"; or the other way round), or one that never answers. When
// none takes the connection, the reason is the last address's.
TEST_F(MqttTest, EveryAddressOfTheBrokersNameIsTriedInTurn) {
    const struct {
        const char *name;
        const char *host;
        std::vector<std::string> brokerOn;  // empty: no broker
        bool firstSilent;
        const char *reason;  // nullptr: connects
    } cases[] = {
        {"::1 refused, broker on 127.0.0.1", "broker.v6-first.test", {"127.0.0.1"}, false, nullptr},
        {"127.0.0.1 refused, broker on ::1", "broker.v4-first.test", {"::1"}, false, nullptr},
        {"first silent, broker on 127.0.0.1",
         "broker.silent-first.test",
         {"127.0.0.1"},
         true,
         nullptr},
        {"no broker", "broker.v6-first.test", {}, false, "connection refused"},
        {"first silent, no broker", "broker.silent-first.test", {}, true, "connection refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.brokerOn == std::vector<std::string>{"::1"} && !testsupport::HasIpv6Loopback()) {
            std::printf("skipped \"%s\": this system has no IPv6 loopback\n", c.name);
            continue;
        }
        MosquittoBroker broker;
        int port = testsupport::UnusedLoopbackPort();
        if (!c.brokerOn.empty()) {
            ASSERT_TRUE(broker.Start(folder_.Path(c.name), {.listenOn = c.brokerOn}))
                << broker.Problem();
            port = broker.Port();
        }
        std::optional<platformtest::UnansweringListener> silent;
        if (c.firstSilent && silent.emplace(platformtest::kSilentAddress, port).Port() != port) {
            GTEST_SKIP() << "this system answers every handshake; no silent address to test";
        }
        // A keep-alive of 5 s gives the attempt 5 s: half of it for the silent address.
        StartClient({.url = std::string("mqtt://") + c.host + ":" + std::to_string(port),
                     .keepAliveSeconds = 5});
        if (c.reason == nullptr) {
            ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected));
            PublishAndSeeItAcknowledged("gkm72/reached");
        } else {
            const std::optional<MqttEvent> failed = events_.WaitFor(MqttEventKind::Disconnected);
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->reason, c.reason);
        }
        MqttStop();
    }
}

// A message MQTT cannot carry is the message's fault, told apart from a lost connection: it is
// refused with its reason in words, and the connection goes on.
TEST_F(MqttTest, AMessageMqttCannotCarryIsRefusedWithItsReasonAndTheConnectionStays) {
    StartBroker();
    StartClient();
    ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected));
    const struct {
        const char *name;
        std::string topic;
        const char *reason;
    } cases[] = {
        {"+", "gkm72/+/record", "the topic holds a wildcard (+ or #)"},
        {"#", "gkm72/#", "the topic holds a wildcard (+ or #)"},
        {"not UTF-8", "gkm72/\xC3(/record", "the topic is not valid UTF-8"},
        // Cut short at the NUL, it would go out under another topic.
        {"NUL", std::string("gkm72/a\0b", 9), "the topic holds a NUL byte"},
        {"too long", "gkm72/" + std::string(70000, 'x'),
         "the topic is 70006 bytes long, more than MQTT's 65535"},
        {"empty", "", "the topic is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int id = 0;
        std::string why;
        EXPECT_EQ(MqttPublish(c.topic, "x", 1, false, &id, &why), MQTT_BAD_MESSAGE);
        EXPECT_EQ(why, c.reason);
    }
    EXPECT_TRUE(MqttConnected());
    PublishAndSeeItAcknowledged("gkm72/after");
}

// The retained will tells a subscriber that comes later whether the station died or said goodbye.
TEST_F(MqttTest, TheWillIsPublishedRetainedOnlyWhenTheConnectionDiesWithoutGoodbye) {
    const struct {
        const char *name;
        void (*end)();
        bool willExpected;
    } cases[] = {
        {"connection dropped", MqttAbandonForTest, true},
        {"clean stop", MqttStop, false},
    };
    StartBroker();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string topic = std::string("gkm72/") + (c.willExpected ? "A" : "B") + "/status";
        StartClient({.willTopic = topic, .willPayload = "offline"});
        ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected));
        c.end();

        MqttSubscriber late;
        ASSERT_TRUE(late.Subscribe(broker_.Port(), topic)) << late.Problem();
        const std::vector<ReceivedMessage> received =
            late.WaitFor(1, c.willExpected ? std::chrono::milliseconds(kPatience)
                                           : std::chrono::milliseconds(1500));
        if (c.willExpected) {
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0].payload, "offline");
            EXPECT_TRUE(received[0].retained);
        } else {
            EXPECT_TRUE(received.empty());
        }
    }
}

TEST_F(MqttTest, AWrongPasswordIsRefusedInWordsOnceWhileTheClientKeepsTrying) {
    StartBroker({.users = {{"station", "s3cret-pass"}}});
    const struct {
        const char *password;
        bool accepted;
    } cases[] = {{"wrong-guess", false}, {"s3cret-pass", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password);
        StartClient({.user = "station", .password = c.password});
        if (c.accepted) {
            EXPECT_TRUE(events_.WaitFor(MqttEventKind::Connected));
            continue;
        }
        const std::optional<MqttEvent> refused = events_.WaitFor(MqttEventKind::Disconnected);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->reason, "connection refused: not authorised");
        // Attempts after 1 s and 2 s more fail the same way: still one event.
        events_.TakeFor(std::chrono::milliseconds(3500));
        EXPECT_EQ(events_.Count(MqttEventKind::Disconnected), 1);
        EXPECT_EQ(events_.Count(MqttEventKind::Connected), 0);
        MqttStop();
    }
}

// Certificates for the whole suite: making them costs a few openssl runs.
class MqttTlsTest : public MqttTest {
protected:
    static void SetUpTestSuite() {
        certificatesFolder_ = std::make_unique<ScratchFolder>("gkm72-mqtt-certificates");
        certificates_ = std::make_unique<TestCertificates>();
        made_ =
            certificates_->Make(certificatesFolder_->Path()) &&
            certificates_->Issue({"elsewhere", "elsewhere.example", "DNS:elsewhere.example", true},
                                 certificates_->authority, &elsewhere_) &&
            certificates_->Issue({"named", kNamedBroker, std::string("DNS:") + kNamedBroker, true},
                                 certificates_->authority, &named_) &&
            certificates_->Issue({"address-only", "127.0.0.1", "IP:127.0.0.1", true},
                                 certificates_->authority, &addressOnly_);
    }
    static void TearDownTestSuite() {
        certificates_.reset();
        certificatesFolder_.reset();
    }
    void SetUp() override { ASSERT_TRUE(made_) << certificates_->Problem(); }

    static std::unique_ptr<ScratchFolder> certificatesFolder_;
    static std::unique_ptr<TestCertificates> certificates_;
    // A name that is ::1 first, as Debian's "localhost".
    static constexpr const char *kNamedBroker = "broker.v6-first.test";

    static CertificateFiles elsewhere_;    // signed by the trusted CA, for another host's name
    static CertificateFiles named_;        // ... for kNamedBroker alone
    static CertificateFiles addressOnly_;  // ... for 127.0.0.1 alone
    static bool made_;
};
std::unique_ptr<ScratchFolder> MqttTlsTest::certificatesFolder_;
std::unique_ptr<TestCertificates> MqttTlsTest::certificates_;
CertificateFiles MqttTlsTest::elsewhere_;
CertificateFiles MqttTlsTest::named_;
CertificateFiles MqttTlsTest::addressOnly_;
bool MqttTlsTest::made_ = false;

TEST_F(MqttTlsTest, TheBrokersCertificateAndTheClientsAreCheckedBothWays) {
    const TestCertificates &made = *certificates_;
    const CertificateFiles none;
    const struct {
        const char *name;
        CertificateFiles brokerCertificate;
        bool brokerWantsClientCertificate;
        CertificateFiles clientCertificate;
        const char *refusal;  // what the reason after "TLS: " holds; nullptr: connects
    } cases[] = {
        {"signed by the CA", made.server, false, none, nullptr},
        {"client certificate required and given", made.server, true, made.client, nullptr},
        {"broker certificate from another CA", made.otherServer, false, none,
         "certificate verify failed (unable to get local issuer certificate)"},
        {"broker certificate for another host", elsewhere_, false, none,
         "certificate verify failed (hostname mismatch)"},
        // The broker's refusals of the client's certificate, as its TLS alerts say them.
        {"client certificate required, none given", made.server, true, none,
         "certificate required"},
        {"client certificate from another CA", made.server, true, made.otherClient, "unknown ca"},
        {"expired client certificate", made.server, true, made.expiredClient,
         "certificate expired"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MosquittoBroker broker;
        ASSERT_TRUE(broker.Start(folder_.Path(c.name),
                                 {.tls = BrokerTls{made.authority.certificate, c.brokerCertificate,
                                                   c.brokerWantsClientCertificate}}))
            << broker.Problem();
        std::string why;
        ASSERT_EQ(MqttStart({.url = broker.Url(),
                             .caFile = made.authority.certificate.string(),
                             .certFile = c.clientCertificate.certificate.string(),
                             .keyFile = c.clientCertificate.key.string()},
                            &why),
                  MQTT_OK)
            << why;
        if (c.refusal == nullptr) {
            ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected));
            PublishAndSeeItAcknowledged("gkm72/tls");
        } else {
            const std::optional<MqttEvent> refused = events_.WaitFor(MqttEventKind::Disconnected);
            ASSERT_TRUE(refused);
            EXPECT_THAT(refused->reason,
                        testing::AllOf(testing::StartsWith("TLS: "), HasSubstr(c.refusal)));
            EXPECT_FALSE(MqttConnected());
        }
        MqttStop();
    }
}

// The broker is reached on its second address, 127.0.0.1, and its certificate is checked
// against the name the station was given, not against the address: one for the name alone
// passes, one for the address alone does not. With no broker at all, the last address's refusal
// is the reason, as without TLS.
TEST_F(MqttTlsTest, TheBrokersCertificateMustNameTheHostGivenWhicheverAddressIsReached) {
    const TestCertificates &made = *certificates_;
    const struct {
        const char *name;
        CertificateFiles brokerCertificate;
        const char *refusal;  // nullptr: connects
    } cases[] = {
        {"certificate for the name", named_, nullptr},
        {"certificate for the address reached", addressOnly_,
         "TLS: certificate verify failed (hostname mismatch)"},
        {"no broker", {}, "connection refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MosquittoBroker broker;
        int port = testsupport::UnusedLoopbackPort();
        if (!c.brokerCertificate.certificate.empty()) {
            ASSERT_TRUE(
                broker.Start(folder_.Path(c.name),
                             {.tls = BrokerTls{made.authority.certificate, c.brokerCertificate},
                              .listenOn = {"127.0.0.1"}}))
                << broker.Problem();
            port = broker.Port();
        }
        std::string why;
        ASSERT_EQ(
            MqttStart({.url = std::string("mqtts://") + kNamedBroker + ":" + std::to_string(port),
                       .caFile = made.authority.certificate.string()},
                      &why),
            MQTT_OK)
            << why;
        if (c.refusal == nullptr) {
            ASSERT_TRUE(events_.WaitFor(MqttEventKind::Connected));
            PublishAndSeeItAcknowledged("gkm72/named");
        } else {
            const std::optional<MqttEvent> refused = events_.WaitFor(MqttEventKind::Disconnected);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->reason, c.refusal);
        }
        MqttStop();
    }
}

// The server name indication carries the name the station was given, not the address it
// reached: a TLS server that ends a handshake for any other name takes this one, and the client
// goes on to wait for a CONNACK, which this server (echoing lines back reversed, and the CONNECT
// ends no line) never sends.
TEST_F(MqttTlsTest, TheServerNameSentIsTheHostGivenNotTheAddressReached) {
    const int port = testsupport::UnusedLoopbackPort();
    const std::string named = named_.certificate.string();
    const std::string key = named_.key.string();
    testsupport::ToolProcess server;
    ASSERT_TRUE(server.StartTool("/usr/bin/openssl",
                                 {"s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                  "-cert", named, "-key", key, "-cert2", named, "-key2", key,
                                  "-servername", kNamedBroker, "-servername_fatal", "-rev"}));
    for (std::string line = server.ReadLine(); line != "ACCEPT"; line = server.ReadLine()) {
        ASSERT_FALSE(line.empty()) << "openssl s_server did not come up: " << server.Stderr();
    }
    StartClient({.url = std::string("mqtts://") + kNamedBroker + ":" + std::to_string(port),
                 .caFile = certificates_->authority.certificate.string(),
                 .keepAliveSeconds = 5});
    const std::optional<MqttEvent> ended = events_.WaitFor(MqttEventKind::Disconnected);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->reason, "no CONNACK within 5 s");
}

TEST(MqttSettingsTest, BadSettingsAreRefusedWithTheirReasonBeforeAnyConnection) {
    ScratchFolder folder("gkm72-mqtt-settings");
    const std::string certificate = folder.Path("client.crt").string();
    testsupport::WriteBytes(certificate, "not checked here");
    const struct {
        MqttSettings settings;
        const char *reason;
    } cases[] = {
        {{.url = "http://broker.example"}, "unknown scheme \"http\": use mqtt:// or mqtts://"},
        {{.url = "broker.example"}, "\"broker.example\" is not a broker URL"},
        {{.url = "mqtt://:1884"}, "no host in \"mqtt://:1884\""},
        {{.url = "mqtt://broker.example:0"}, "bad port \"0\""},
        {{.url = "mqtt://broker.example:65536"}, "bad port \"65536\""},
        {{.url = "mqtt://broker.example:"}, "bad port \"\""},
        {{.url = "mqtts://broker.example", .caFile = "/nonexistent/ca.pem"},
         "CA file \"/nonexistent/ca.pem\" cannot be read: No such file or directory"},
        {{.url = "mqtts://broker.example", .certFile = certificate},
         "a client certificate needs its key file"},
        {{.url = "mqtts://broker.example", .keyFile = certificate},
         "a client key needs its certificate file"},
        {{.url = "mqtt://broker.example", .caFile = certificate}, "use mqtts://"},
        {{.url = "mqtt://broker.example", .password = "secret"}, "a password needs a user name"},
        {{.url = "mqtt://broker.example", .willTopic = "gkm72/+/status"}, "bad last-will topic"},
        {{.url = "mqtt://broker.example", .keepAliveSeconds = 2}, "use 5 to 65535"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings.url);
        std::string why;
        EXPECT_EQ(MqttStart(c.settings, &why), MQTT_BAD_SETTINGS);
        EXPECT_THAT(why, HasSubstr(c.reason));
        int id = 0;
        EXPECT_EQ(MqttPublish("gkm72/x", "", 1, false, &id), MQTT_NOT_STARTED);
    }
}

TEST(MqttSettingsTest, BrokerUrlsGiveTheirHostAndPortWithTheSchemesDefault) {
    const struct {
        const char *url;
        bool tls;
        const char *host;
        int port;
    } cases[] = {
        {"mqtt://broker.example", false, "broker.example", 1883},
        {"mqtts://broker.example", true, "broker.example", 8883},
        {"mqtt://10.1.2.3:1884/", false, "10.1.2.3", 1884},
        {"mqtts://[::1]", true, "::1", 8883},
        {"mqtt://[fe80::1]:65535", false, "fe80::1", 65535},
    };
    for (const auto &c : cases) {
        platform::detail::MqttEndpoint endpoint;
        std::string why;
        ASSERT_EQ(platform::detail::CheckMqttSettings({.url = c.url}, &endpoint, &why), MQTT_OK)
            << c.url << ": " << why;
        EXPECT_EQ(endpoint.tls, c.tls) << c.url;
        EXPECT_EQ(endpoint.host, c.host) << c.url;
        EXPECT_EQ(endpoint.port, c.port) << c.url;
    }
}

}  // namespace
