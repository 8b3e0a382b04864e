// The MQTT client on libmosquitto: one client, one network thread of ours that drives it.
//
// The thread is ours and not libmosquitto's own (mosquitto_loop_start) because that one gives up
// for good after a failed TLS handshake, and sleeps between attempts where nothing but its own
// stop can wake it. Ours calls mosquitto_loop, and after any loss waits 1 s doubling up to 30 s
// on a condition that MqttStop wakes, then connects again.
//
// libmosquitto looks the broker's name up inside its connect call, where nothing can interrupt
// it: a resolver that does not answer would hold the thread, and MqttStop with it, for as long
// as the resolver likes. And its connect without waiting takes only the first address of a name,
// whether it answers or not: "localhost" that is ::1 first never reaches a broker that listens on
// 127.0.0.1 only. So each attempt looks the name up itself (platform/host_lookup.h), waiting only
// while the client is not being stopped, and gives libmosquitto one address after another as
// numeric text, each within its share of the attempt's time, until one takes the connection. TLS
// then checks the broker's certificate against the name, not the address (platform/mqtt_tls.h),
// and the handshake and the broker's verdict on this client are moved on here before
// libmosquitto's loop takes the connection over. And since a broker that takes the connection
// and never answers would otherwise be given up only after a keep-alive, an attempt without
// CONNACK ends sooner.
//
// libmosquitto's callbacks run on the network thread (on_publish of a QoS 0 message and log lines
// also on the publishing thread): they only note what happened, under a lock, and queue events
// for MqttTakeEvents, received messages among them (bounded in size and number). Subscriptions
// are made again in on_connect at every connection: the session is clean, so the broker forgets
// them with each.

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/host_lookup.h"
#include "platform/mqtt.h"
#include "platform/mqtt_settings.h"
#include "platform/mqtt_tls.h"
#include "platform/test_seams.h"

namespace {

using platform::detail::MqttEndpoint;
using platform::detail::MqttTls;
using platform::detail::TlsStep;
using Clock = std::chrono::steady_clock;

constexpr unsigned kInFlightLimit = 100;
// How long mosquitto_loop waits with nothing to do, so that a stop is seen that soon.
constexpr int kLoopWakeMs = 200;
constexpr int kFirstRetrySeconds = 1;
constexpr int kLastRetrySeconds = 30;
// How long a clean stop lets the DISCONNECT go out before the thread ends regardless.
constexpr auto kStopGrace = std::chrono::milliseconds(900);
// Acknowledgements that came before MqttPublish had noted their id (a fast broker on loopback
// answers while mosquitto_publish is still returning); a few are plenty.
constexpr std::size_t kEarlyAckLimit = 64;
constexpr std::size_t kAttemptErrorLimit = 8;
// How long an attempt waits for the broker's name, and then for the connection, the TLS
// handshake and the CONNACK together (at most a keep-alive, after which libmosquitto gives up by
// itself).
constexpr auto kLookupWait = std::chrono::seconds(10);
constexpr int kConnackWaitSeconds = 10;
// How long a TLS 1.3 connection waits after its handshake for the broker's verdict on this
// client. A broker that takes it sends its session tickets at once, and one that refuses it its
// alert, so the wait ends as soon as either comes; only a broker that sends no tickets makes it
// wait the whole time, once a connection.
constexpr auto kVerdictWait = std::chrono::seconds(1);
// Serve's result when the CONNACK did not come in time; none of libmosquitto's.
constexpr int kNoConnack = -1000;

std::mutex eventsMutex;
std::vector<MqttEvent> events;
// The received messages' events (Message, MessagesDropped) among `events`, and the messages
// dropped since the last take because kMqttMostWaiting of those were waiting already.
std::size_t receivedWaiting = 0;
long floodDropped = 0;
std::string floodFirstTopic;

void PushEvent(MqttEvent event) {
    const std::lock_guard lock(eventsMutex);
    events.push_back(std::move(event));
}

// A received message's event, unless too many wait already: then it is only counted, so that a
// flood from the broker costs a counter and not memory.
void PushReceived(MqttEvent event) {
    const std::lock_guard lock(eventsMutex);
    if (receivedWaiting >= kMqttMostWaiting) {
        if (floodDropped == 0) floodFirstTopic = event.topic;
        floodDropped += event.kind == MqttEventKind::Message ? 1 : event.dropped;
        return;
    }
    ++receivedWaiting;
    events.push_back(std::move(event));
}

// libmosquitto's texts ("The connection was lost.", "Connection refused") as a part of ours.
std::string AsReason(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

// The reason of an error line libmosquitto logs: "OpenSSL Error[0]: error:0A000086:SSL
// routines::certificate verify failed" -> "certificate verify failed", "Error: host name
// verification failed." -> "host name verification failed".
std::string ErrorLineReason(const std::string &line) {
    if (line.rfind("OpenSSL Error", 0) == 0) return AsReason(line.substr(line.rfind(':') + 1));
    if (line.rfind("Error: ", 0) == 0) return AsReason(line.substr(7));
    return AsReason(line);
}

// Why libmosquitto refused to send a message, in words: always the message's own fault.
std::string RefusalReason(int result, const std::string &topic, const std::string &payload,
                          int qos) {
    constexpr std::size_t kLongestTopic = 65535;  // MQTT's strings carry a 16-bit length
    if (topic.size() > kLongestTopic) {
        return "the topic is " + std::to_string(topic.size()) + " bytes long, more than MQTT's " +
               std::to_string(kLongestTopic);
    }
    switch (result) {
    case MOSQ_ERR_MALFORMED_UTF8: return "the topic is not valid UTF-8";
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
        return "the message of " + std::to_string(payload.size()) +
               " bytes is larger than MQTT or the broker takes";
    case MOSQ_ERR_QOS_NOT_SUPPORTED: return "the broker does not take QoS " + std::to_string(qos);
    default: return topic.empty() ? "the topic is empty" : "the topic holds a wildcard (+ or #)";
    }
}

class Connection {
public:
    explicit Connection(const MqttEndpoint &endpoint, int keepAliveSeconds)
        : endpoint_(endpoint), keepAliveSeconds_(keepAliveSeconds) {}
    ~Connection() {
        if (thread_.joinable()) End(true);
        if (mosq_ != nullptr) mosquitto_destroy(mosq_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Makes and sets up the libmosquitto client; MQTT_OK, or an error with the reason in words.
    int Configure(const MqttSettings &settings, std::string *why);
    void StartThread() {
        thread_ = std::thread([this] { Run(); });
    }
    // Ends the thread: `clean` sends DISCONNECT first (the broker drops the will); otherwise the
    // socket is closed without it, as when the program dies.
    void End(bool clean);

    int Publish(const std::string &topic, const std::string &payload, int qos, bool retain,
                int *messageId, std::string *why);
    int Subscribe(const std::string &filter, int qos, std::string *why);
    bool Connected() const { return connected_; }

private:
    enum class Wait {
        Ready,
        Failed,
        Stopped
    };

    void Run();
    // One attempt, from the name lookup to the connection's end; why it ended, in words.
    std::string Attempt();
    // Waits until the connection libmosquitto began to the current address is made, fails, or
    // `answerBy` passes; why it failed in `why`.
    Wait AwaitConnection(Clock::time_point answerBy, std::string &why);
    // The TLS handshake and, in TLS 1.3, the broker's verdict on this client, by `connectBy`.
    Wait SecureConnection(Clock::time_point connectBy, std::string &why);
    // Waits for `events` on libmosquitto's socket until `until`, waking to see a stop.
    Wait WaitForSocket(short events, Clock::time_point until);
    // Drives one connection until it fails or the client stops; libmosquitto's result, or
    // kNoConnack when no CONNACK came by `connackBy`.
    int Serve(Clock::time_point connackBy);
    // Waits `seconds` or until a stop; false on a stop.
    bool WaitBeforeRetry(int seconds);
    void ConnectionDown(const std::string &reason);
    std::string ReasonFor(int result, int error);

    static void OnConnect(mosquitto *, void *self, int result);
    static void OnDisconnect(mosquitto *, void *self, int result);
    static void OnPublish(mosquitto *, void *self, int messageId);
    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message);
    // Makes every subscription on the connection just made.
    void SubscribeAll();
    static void OnLog(mosquitto *, void *self, int level, const char *text);

    MqttEndpoint endpoint_;
    int keepAliveSeconds_;
    int connackWaitSeconds_ = std::min(kConnackWaitSeconds, keepAliveSeconds_);
    std::unique_ptr<MqttTls> tls_;  // for mqtts://; libmosquitto holds its context too
    mosquitto *mosq_ = nullptr;
    std::thread thread_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> abandon_{false};

    std::mutex mutex_;  // guards what follows
    std::condition_variable wake_;
    Clock::time_point stopDeadline_{};
    std::unordered_set<int> inFlight_;  // ids of this connection not acknowledged yet
    std::deque<int> earlyAcks_;
    unsigned connectionNumber_ = 0;           // counts losses: an id noted across one is void
    std::string refusal_;                     // the broker's CONNACK refusal of this attempt
    std::vector<std::string> attemptErrors_;  // libmosquitto's error lines of this attempt
    // Topic filters and their QoS, made again at every connection.
    std::vector<std::pair<std::string, int>> subscriptions_;

    // The network thread's own.
    bool announcedUp_ = false;
    bool reachedBroker_ = false;
    std::string lastDownReason_;
};

int Connection::Configure(const MqttSettings &settings, std::string *why) {
    mosq_ =
        mosquitto_new(settings.clientId.empty() ? nullptr : settings.clientId.c_str(), true, this);
    if (mosq_ == nullptr) {
        *why = std::string("the MQTT client could not be made: ") + std::strerror(errno);
        return MQTT_SYSTEM_ERROR;
    }
    mosquitto_threaded_set(mosq_, true);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(mosq_, kInFlightLimit);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
    mosquitto_publish_callback_set(mosq_, OnPublish);
    mosquitto_message_callback_set(mosq_, OnMessage);
    mosquitto_log_callback_set(mosq_, OnLog);
    if (!settings.user.empty() &&
        mosquitto_username_pw_set(
            mosq_, settings.user.c_str(),
            settings.password.empty() ? nullptr : settings.password.c_str()) != MOSQ_ERR_SUCCESS) {
        *why = "the user name or the password is not valid UTF-8 or too long";
        return MQTT_BAD_SETTINGS;
    }
    if (!settings.willTopic.empty() &&
        mosquitto_will_set(mosq_, settings.willTopic.c_str(),
                           static_cast<int>(settings.willPayload.size()),
                           settings.willPayload.data(), 1, true) != MOSQ_ERR_SUCCESS) {
        *why = "bad last-will topic \"" + settings.willTopic + "\" (no wildcards, valid UTF-8)";
        return MQTT_BAD_SETTINGS;
    }
    if (endpoint_.tls) {
        tls_ = MqttTls::Make(endpoint_, *why);
        if (!tls_) return MQTT_BAD_SETTINGS;
        // Sessions come from this context alone, with none of libmosquitto's settings over it:
        // it checks the broker's certificate itself.
        if (mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, tls_->Context()) != MOSQ_ERR_SUCCESS ||
            mosquitto_int_option(mosq_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0) != MOSQ_ERR_SUCCESS) {
            *why = "this libmosquitto cannot take a TLS context of its own";
            return MQTT_SYSTEM_ERROR;
        }
    }
    return MQTT_OK;
}

void Connection::Run() {
    int retrySeconds = kFirstRetrySeconds;
    for (bool first = true; !stopping_; first = false) {
        if (!first) {
            if (!WaitBeforeRetry(retrySeconds)) break;
            retrySeconds = std::min(retrySeconds * 2, kLastRetrySeconds);
        }
        {
            const std::lock_guard lock(mutex_);
            refusal_.clear();
            attemptErrors_.clear();
        }
        reachedBroker_ = false;
        const std::string reason = Attempt();
        if (stopping_) break;
        ConnectionDown(reason);
        if (reachedBroker_) retrySeconds = kFirstRetrySeconds;
    }
}

std::string Connection::Attempt() {
    platform::detail::AddressList addresses;
    std::string why;
    if (platform::detail::LookUpHost(
            endpoint_.host, endpoint_.port, Clock::now() + kLookupWait,
            [this] { return stopping_.load(); }, addresses, why) != 0) {
        return why;
    }
    const Clock::time_point connectBy = Clock::now() + std::chrono::seconds(connackWaitSeconds_);
    int left = platform::detail::AddressCount(addresses.get());
    for (const addrinfo *address = addresses.get(); address != nullptr && !stopping_;
         address = address->ai_next, --left) {
        {
            const std::lock_guard lock(mutex_);
            refusal_.clear();
            attemptErrors_.clear();
        }
        if (tls_) tls_->NewConnection();
        // Another connect closes the socket of the address before.
        const int result =
            mosquitto_connect_async(mosq_, platform::detail::NumericHost(*address).c_str(),
                                    endpoint_.port, keepAliveSeconds_);
        const int error = errno;
        if (result != MOSQ_ERR_SUCCESS) {
            why = ReasonFor(result, error);
            // Only an address that could not be connected at all gives way to the next one; a
            // broker that answered (a TLS refusal) has said its word.
            if (result == MOSQ_ERR_ERRNO || result == MOSQ_ERR_EAI) continue;
            return why;
        }
        switch (AwaitConnection(platform::detail::AddressDeadline(connectBy, left), why)) {
        case Wait::Ready: break;
        case Wait::Failed: continue;
        case Wait::Stopped: return {};
        }
        if (tls_) {
            switch (SecureConnection(connectBy, why)) {
            case Wait::Ready: break;
            case Wait::Failed: return why;
            case Wait::Stopped: return {};
            }
        }
        const int served = Serve(connectBy);
        return ReasonFor(served, errno);
    }
    return why;
}

Connection::Wait Connection::WaitForSocket(short events, Clock::time_point until) {
    const int fd = mosquitto_socket(mosq_);
    for (;;) {
        if (stopping_) return Wait::Stopped;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return Wait::Failed;
        pollfd watch{fd, events, 0};
        const int ready =
            ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), kLoopWakeMs)));
        if (ready > 0) return Wait::Ready;
        if (ready < 0 && errno != EINTR) return Wait::Failed;
    }
}

Connection::Wait Connection::AwaitConnection(Clock::time_point answerBy, std::string &why) {
    const Wait waited = WaitForSocket(POLLOUT, answerBy);
    if (waited == Wait::Stopped) return waited;
    if (waited == Wait::Failed) {
        why = "no answer to the connection in time";
        return waited;
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(mosquitto_socket(mosq_), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0 && tls_) error = tls_->SocketErrorAtStart();
    // A connection that was made and is gone already (a broker that refused this client's
    // certificate at once and closed) is the broker's answer, which may wait to be read: what
    // follows reads it. Any other error is this address's failure to connect.
    if (error == 0 || error == ECONNRESET || error == EPIPE || error == ECONNABORTED) {
        return Wait::Ready;
    }
    why = AsReason(std::strerror(error));
    return Wait::Failed;
}

Connection::Wait Connection::SecureConnection(Clock::time_point connectBy, std::string &why) {
    auto *ssl = static_cast<SSL *>(mosquitto_ssl_get(mosq_));
    if (ssl == nullptr) {
        why = "TLS: the connection has no session";
        return Wait::Failed;
    }
    std::string failure;
    for (TlsStep step = tls_->Handshake(ssl, failure); step != TlsStep::Done;
         step = tls_->Handshake(ssl, failure)) {
        if (step == TlsStep::Failed || step == TlsStep::Closed) {
            why = "TLS: " + AsReason(failure);
            return Wait::Failed;
        }
        const Wait waited = WaitForSocket(step == TlsStep::WantWrite ? POLLOUT : POLLIN, connectBy);
        if (waited == Wait::Stopped) return waited;
        if (waited == Wait::Failed) {
            why = "no TLS handshake within " + std::to_string(connackWaitSeconds_) + " s";
            return waited;
        }
    }
    if (!MqttTls::VerdictFollows(ssl)) return Wait::Ready;
    const Wait waited = WaitForSocket(POLLIN, std::min(connectBy, Clock::now() + kVerdictWait));
    // Silence: nothing to read means no refusal.
    if (waited != Wait::Ready) return waited == Wait::Stopped ? waited : Wait::Ready;
    const TlsStep step = tls_->TakeVerdict(ssl, failure);
    if (step == TlsStep::Failed || step == TlsStep::Closed) {
        why = "TLS: " + AsReason(failure);
        return Wait::Failed;
    }
    // Its session tickets, or anything else: it took this client.
    return Wait::Ready;
}

int Connection::Serve(Clock::time_point connackBy) {
    for (;;) {
        const int result = mosquitto_loop(mosq_, kLoopWakeMs, 1);
        if (abandon_) return result;
        if (stopping_) {
            const std::lock_guard lock(mutex_);
            if (result != MOSQ_ERR_SUCCESS || Clock::now() >= stopDeadline_) return result;
            continue;
        }
        if (result != MOSQ_ERR_SUCCESS) return result;
        if (!reachedBroker_ && Clock::now() >= connackBy) return kNoConnack;
    }
}

bool Connection::WaitBeforeRetry(int seconds) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::seconds(seconds),
                           [this] { return stopping_.load(); });
}

std::string Connection::ReasonFor(int result, int error) {
    const std::lock_guard lock(mutex_);
    if (!refusal_.empty()) return refusal_;
    if (!attemptErrors_.empty()) {
        // The OpenSSL line says what failed, the others and the certificate check why.
        std::string tls;
        std::string details = tls_ ? tls_->CertificateProblem() : std::string();
        for (const std::string &line : attemptErrors_) {
            std::string &into = line.rfind("OpenSSL", 0) == 0 ? tls : details;
            into += (into.empty() ? "" : "; ") + ErrorLineReason(line);
        }
        if (tls.empty()) return details;
        return "TLS: " + tls + (details.empty() ? "" : " (" + details + ")");
    }
    // libmosquitto gives up on a silent broker after a keep-alive, with no words of its own.
    if (result == kNoConnack) {
        return "no CONNACK within " + std::to_string(connackWaitSeconds_) + " s";
    }
    if (result == MOSQ_ERR_KEEPALIVE) {
        return reachedBroker_ ? "no ping reply within " + std::to_string(keepAliveSeconds_) + " s"
                              : "no CONNACK within " + std::to_string(connackWaitSeconds_) + " s";
    }
    if (result == MOSQ_ERR_ERRNO) return AsReason(std::strerror(error));
    return AsReason(mosquitto_strerror(result));
}

void Connection::ConnectionDown(const std::string &reason) {
    connected_ = false;
    {
        const std::lock_guard lock(mutex_);
        inFlight_.clear();
        earlyAcks_.clear();
        ++connectionNumber_;
    }
    if (announcedUp_ || reason != lastDownReason_) {
        PushEvent({MqttEventKind::Disconnected, 0, reason});
    }
    announcedUp_ = false;
    lastDownReason_ = reason;
}

void Connection::End(bool clean) {
    {
        const std::lock_guard lock(mutex_);
        stopDeadline_ = Clock::now() + kStopGrace;
        abandon_ = !clean;
        stopping_ = true;
    }
    wake_.notify_all();
    if (clean) mosquitto_disconnect(mosq_);
    thread_.join();
    connected_ = false;
}

int Connection::Publish(const std::string &topic, const std::string &payload, int qos, bool retain,
                        int *messageId, std::string *why) {
    const auto refused = [&](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return MQTT_BAD_MESSAGE;
    };
    if (qos != 0 && qos != 1) return refused("QoS " + std::to_string(qos) + " is not 0 or 1");
    // libmosquitto takes the topic as a C string: a NUL byte would cut it short unseen.
    if (topic.find('\0') != std::string::npos) return refused("the topic holds a NUL byte");
    if (!connected_) return MQTT_NOT_CONNECTED;
    unsigned connection = 0;
    {
        const std::lock_guard lock(mutex_);
        connection = connectionNumber_;
    }
    int id = 0;
    const int result = mosquitto_publish(
        mosq_, &id, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retain);
    switch (result) {
    case MOSQ_ERR_SUCCESS: break;
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_CONN_LOST: return MQTT_NOT_CONNECTED;
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
    case MOSQ_ERR_QOS_NOT_SUPPORTED: return refused(RefusalReason(result, topic, payload, qos));
    default: return MQTT_SYSTEM_ERROR;
    }
    const std::lock_guard lock(mutex_);
    // Lost while it was being handed over: the caller keeps it for after the reconnect.
    if (connection != connectionNumber_) return MQTT_NOT_CONNECTED;
    if (const auto early = std::find(earlyAcks_.begin(), earlyAcks_.end(), id);
        early != earlyAcks_.end()) {
        earlyAcks_.erase(early);
        PushEvent({MqttEventKind::Acknowledged, id, {}});
    } else {
        inFlight_.insert(id);
    }
    if (messageId != nullptr) *messageId = id;
    return MQTT_OK;
}

void Connection::OnConnect(mosquitto *, void *self, int result) {
    auto &connection = *static_cast<Connection *>(self);
    if (result != 0) {
        // "Connection Refused: not authorised." -> "connection refused: not authorised"
        std::string text = mosquitto_connack_string(result);
        const std::string prefix = "Connection Refused: ";
        if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
        const std::lock_guard lock(connection.mutex_);
        connection.refusal_ = "connection refused: " + AsReason(text);
        return;
    }
    connection.reachedBroker_ = true;
    connection.announcedUp_ = true;
    connection.lastDownReason_.clear();
    // Connected before the subscriptions are read: one that Subscribe adds meanwhile is either
    // read here or made by Subscribe itself, which sees the connection up.
    connection.connected_ = true;
    connection.SubscribeAll();
    PushEvent({MqttEventKind::Connected, 0, {}});
}

void Connection::SubscribeAll() {
    std::vector<std::pair<std::string, int>> subscriptions;
    {
        const std::lock_guard lock(mutex_);
        subscriptions = subscriptions_;
    }
    // Not under our lock: libmosquitto takes its own, which its callbacks hold when they take
    // ours. One that fails now is made at the next connection.
    for (const auto &[filter, qos] : subscriptions) {
        mosquitto_subscribe(mosq_, nullptr, filter.c_str(), qos);
    }
}

int Connection::Subscribe(const std::string &filter, int qos, std::string *why) {
    const auto refused = [&](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return MQTT_BAD_MESSAGE;
    };
    constexpr std::size_t kLongestFilter = 65535;
    if (qos != 0 && qos != 1) return refused("QoS " + std::to_string(qos) + " is not 0 or 1");
    if (filter.empty()) return refused("the topic filter is empty");
    if (filter.find('\0') != std::string::npos) return refused("the topic filter holds a NUL byte");
    if (filter.size() > kLongestFilter) {
        return refused("the topic filter is " + std::to_string(filter.size()) +
                       " bytes long, more than MQTT's " + std::to_string(kLongestFilter));
    }
    if (mosquitto_validate_utf8(filter.c_str(), static_cast<int>(filter.size())) !=
        MOSQ_ERR_SUCCESS) {
        return refused("the topic filter is not valid UTF-8");
    }
    if (mosquitto_sub_topic_check(filter.c_str()) != MOSQ_ERR_SUCCESS) {
        return refused("the topic filter has a wildcard (+ or #) that is not a whole level, or # "
                       "before the last level");
    }
    {
        const std::lock_guard lock(mutex_);
        const auto same = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                       [&](const auto &s) { return s.first == filter; });
        if (same != subscriptions_.end()) {
            same->second = qos;
        } else {
            subscriptions_.emplace_back(filter, qos);
        }
    }
    if (connected_) mosquitto_subscribe(mosq_, nullptr, filter.c_str(), qos);
    return MQTT_OK;
}

void Connection::OnMessage(mosquitto *, void *, const mosquitto_message *message) {
    if (message == nullptr || message->topic == nullptr) return;
    MqttEvent event{MqttEventKind::Message, 0, {}};
    event.topic = message->topic;
    const auto size = static_cast<std::size_t>(std::max(message->payloadlen, 0));
    if (size > kMqttLargestReceived) {
        event.kind = MqttEventKind::MessagesDropped;
        event.reason = "the message of " + std::to_string(size) + " bytes is larger than the " +
                       std::to_string(kMqttLargestReceived) + " taken";
        event.dropped = 1;
    } else {
        if (size > 0) event.payload.assign(static_cast<const char *>(message->payload), size);
        event.retained = message->retain;
    }
    PushReceived(std::move(event));
}

void Connection::OnDisconnect(mosquitto *, void *self, int) {
    // Publishing stops at once; the event comes when the network thread sees the loop end.
    static_cast<Connection *>(self)->connected_ = false;
}

void Connection::OnPublish(mosquitto *, void *self, int messageId) {
    auto &connection = *static_cast<Connection *>(self);
    const std::lock_guard lock(connection.mutex_);
    if (connection.inFlight_.erase(messageId) != 0) {
        PushEvent({MqttEventKind::Acknowledged, messageId, {}});
        return;
    }
    connection.earlyAcks_.push_back(messageId);
    if (connection.earlyAcks_.size() > kEarlyAckLimit) connection.earlyAcks_.pop_front();
}

void Connection::OnLog(mosquitto *, void *self, int level, const char *text) {
    // Only errors, which never carry the password; they say why a connection failed.
    if ((level & MOSQ_LOG_ERR) == 0 || text == nullptr) return;
    auto &connection = *static_cast<Connection *>(self);
    const std::lock_guard lock(connection.mutex_);
    if (connection.attemptErrors_.size() < kAttemptErrorLimit) {
        connection.attemptErrors_.emplace_back(text);
    }
}

std::unique_ptr<Connection> current;

void EndCurrent(bool clean) {
    if (current) current->End(clean);
    current.reset();
}

}  // namespace

int MqttStart(const MqttSettings &settings, std::string *why) {
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });
    std::string reason;
    MqttEndpoint endpoint;
    if (platform::detail::CheckMqttSettings(settings, &endpoint, &reason) != MQTT_OK) {
        if (why != nullptr) *why = reason;
        return MQTT_BAD_SETTINGS;
    }
    auto connection = std::make_unique<Connection>(endpoint, settings.keepAliveSeconds);
    if (const int result = connection->Configure(settings, &reason); result != MQTT_OK) {
        if (why != nullptr) *why = reason;
        return result;
    }
    EndCurrent(true);
    {
        const std::lock_guard lock(eventsMutex);
        events.clear();
        receivedWaiting = 0;
        floodDropped = 0;
        floodFirstTopic.clear();
    }
    current = std::move(connection);
    current->StartThread();
    return MQTT_OK;
}

int MqttCheckSettings(const MqttSettings &settings, std::string *why) {
    std::string reason;
    MqttEndpoint endpoint;
    const int result = platform::detail::CheckMqttSettings(settings, &endpoint, &reason);
    if (result != MQTT_OK && why != nullptr) *why = reason;
    return result;
}

bool MqttSendsInClear(const MqttSettings &settings) {
    std::string reason;
    MqttEndpoint endpoint;
    if (platform::detail::CheckMqttSettings(settings, &endpoint, &reason) != MQTT_OK) return false;
    return !endpoint.tls && endpoint.host != "localhost" && endpoint.host != "127.0.0.1" &&
           endpoint.host != "::1";
}

void MqttStop() {
    EndCurrent(true);
}

void MqttAbandonForTest() {
    EndCurrent(false);
}

std::vector<MqttEvent> MqttTakeEvents() {
    const std::lock_guard lock(eventsMutex);
    std::vector<MqttEvent> taken = std::exchange(events, {});
    receivedWaiting = 0;
    if (floodDropped > 0) {
        MqttEvent flood{MqttEventKind::MessagesDropped, 0, {}};
        flood.reason = "more than " + std::to_string(kMqttMostWaiting) +
                       " received messages waited to be taken";
        flood.topic = std::exchange(floodFirstTopic, {});
        flood.dropped = std::exchange(floodDropped, 0);
        taken.push_back(std::move(flood));
    }
    return taken;
}

int MqttSubscribe(const std::string &topicFilter, int qos, std::string *why) {
    if (!current) return MQTT_NOT_STARTED;
    return current->Subscribe(topicFilter, qos, why);
}

int MqttPublish(const std::string &topic, const std::string &payload, int qos, bool retain,
                int *messageId, std::string *why) {
    if (!current) return MQTT_NOT_STARTED;
    return current->Publish(topic, payload, qos, retain, messageId, why);
}

bool MqttConnected() {
    return current && current->Connected();
}
