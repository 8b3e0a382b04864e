// A subscriber on the test's broker, on libmosquitto: it subscribes to a topic filter and keeps
// every message that comes (topic, payload, retained) for the test to read; it can publish too,
// as another station or an operator would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_certificates.h"

struct mosquitto;
struct mosquitto_message;

namespace testsupport {

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
    double arrivedAt = 0.0;  // wall-clock seconds since 1970 (UTC) when it came
};

struct SubscriberOptions {
    std::string host = "127.0.0.1";  // "localhost" for TLS (the name the certificate holds)
    std::string user{}, password{};
    std::filesystem::path caFile{};  // TLS when set
    CertificateFiles client{};       // TLS: a certificate of its own when the broker wants one
    // A client id, and a session the broker keeps for it (what is published while it is away
    // waits for it, as far as the broker keeps sessions); empty: a clean session.
    std::string clientId{};
    bool keepSession = false;
};

class MqttSubscriber {
public:
    MqttSubscriber();
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // Connects to the broker on `port` and subscribes to `filter` with QoS 1; returns once the
    // broker has confirmed the subscription. False with Problem() when it did not.
    bool Subscribe(int port, const std::string &filter, const SubscriberOptions &options = {});
    // Waits until at least `count` messages have come or `timeout` has passed; every message
    // so far, in the order they came.
    std::vector<ReceivedMessage> WaitFor(std::size_t count,
                                         std::chrono::milliseconds timeout = kPatience);
    // Publishes with QoS 1 as another client on the broker would, once subscribed; false when
    // the client library refused it.
    bool Publish(const std::string &topic, const std::string &payload, bool retain = false);
    const std::string &Problem() const { return problem_; }

private:
    void SetCallbacks();
    static void OnConnect(mosquitto *, void *self, int result);
    static void OnSubscribe(mosquitto *, void *self, int, int, const int *);
    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message);

    mosquitto *mosq_ = nullptr;
    std::string filter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int connectResult_ = -1;  // the CONNACK's code once it came
    bool subscribed_ = false;
    std::vector<ReceivedMessage> messages_;
    std::string problem_;
};

}  // namespace testsupport
