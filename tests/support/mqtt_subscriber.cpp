#include "tests/support/mqtt_subscriber.h"

#include <mosquitto.h>
#include <time.h>

namespace testsupport {

namespace {

const char *PathOrNull(const std::filesystem::path &path) {
    return path.empty() ? nullptr : path.c_str();
}

}  // namespace

MqttSubscriber::MqttSubscriber() {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(nullptr, true, this);
    SetCallbacks();
}

void MqttSubscriber::SetCallbacks() {
    if (mosq_ == nullptr) return;
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_subscribe_callback_set(mosq_, OnSubscribe);
    mosquitto_message_callback_set(mosq_, OnMessage);
}

MqttSubscriber::~MqttSubscriber() {
    if (mosq_ == nullptr) return;
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

bool MqttSubscriber::Subscribe(int port, const std::string &filter,
                               const SubscriberOptions &options) {
    if (mosq_ == nullptr) {
        problem_ = "no MQTT client";
        return false;
    }
    filter_ = filter;
    if (!options.clientId.empty()) {
        if (mosquitto_reinitialise(mosq_, options.clientId.c_str(), !options.keepSession, this) !=
            MOSQ_ERR_SUCCESS) {
            problem_ = "no MQTT client with that id";
            return false;
        }
        SetCallbacks();
    }
    if (!options.user.empty()) {
        mosquitto_username_pw_set(mosq_, options.user.c_str(), options.password.c_str());
    }
    if (!options.caFile.empty() &&
        mosquitto_tls_set(mosq_, options.caFile.c_str(), nullptr,
                          PathOrNull(options.client.certificate), PathOrNull(options.client.key),
                          nullptr) != MOSQ_ERR_SUCCESS) {
        problem_ = "the TLS files were refused";
        return false;
    }
    // Threads first: a connection refused at once is then retried by the network thread.
    mosquitto_loop_start(mosq_);
    mosquitto_connect_async(mosq_, options.host.c_str(), port, 30);
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kPatience, [this] { return subscribed_ || connectResult_ > 0; })) {
        problem_ = "no subscription confirmed in time";
        return false;
    }
    if (!subscribed_) {
        problem_ = std::string("refused: ") + mosquitto_connack_string(connectResult_);
        return false;
    }
    return true;
}

std::vector<ReceivedMessage> MqttSubscriber::WaitFor(std::size_t count,
                                                     std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
    return messages_;
}

bool MqttSubscriber::Publish(const std::string &topic, const std::string &payload, bool retain) {
    return mosq_ != nullptr &&
           mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain) == MOSQ_ERR_SUCCESS;
}

void MqttSubscriber::OnConnect(mosquitto *mosq, void *self, int result) {
    auto &subscriber = *static_cast<MqttSubscriber *>(self);
    if (result == 0) {
        mosquitto_subscribe(mosq, nullptr, subscriber.filter_.c_str(), 1);
        return;
    }
    const std::lock_guard lock(subscriber.mutex_);
    subscriber.connectResult_ = result;
    subscriber.changed_.notify_all();
}

void MqttSubscriber::OnSubscribe(mosquitto *, void *self, int, int, const int *) {
    auto &subscriber = *static_cast<MqttSubscriber *>(self);
    const std::lock_guard lock(subscriber.mutex_);
    subscriber.subscribed_ = true;
    subscriber.changed_.notify_all();
}

void MqttSubscriber::OnMessage(mosquitto *, void *self, const mosquitto_message *message) {
    auto &subscriber = *static_cast<MqttSubscriber *>(self);
    const std::lock_guard lock(subscriber.mutex_);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    subscriber.messages_.push_back({message->topic,
                                    std::string(static_cast<const char *>(message->payload),
                                                static_cast<std::size_t>(message->payloadlen)),
                                    message->retain,
                                    static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9});
    subscriber.changed_.notify_all();
}

}  // namespace testsupport
