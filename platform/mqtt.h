// The MQTT client of the run-time layer: one connection to one broker, kept up by a network
// thread of its own; what happens on it is taken on the program's thread with MqttTakeEvents.
//
// The protocol is MQTT 3.1.1 with a clean session, which every 3.1.1 and 5 broker speaks. All
// calls come from the program's thread; only the network thread runs beside it.
//
// Delivery: a QoS 1 message counts as delivered when its Acknowledged event comes. A message
// still unacknowledged when the connection goes gets no Acknowledged event after the
// Disconnected event of that connection, not even if the client library sends its own copy
// again after the reconnect (it keeps copies of unacknowledged messages and does so): the caller
// resends it after Connected. A broker may therefore see a message twice, never lose one that
// the caller keeps until its acknowledgement. At most 100 QoS 1 messages are in flight; further
// ones wait in the client, in order, for acknowledgements.
#pragma once

#include <string>
#include <vector>

enum MqttError {
    MQTT_OK = 0,
    MQTT_BAD_SETTINGS = -1,   // unknown scheme, bad port, missing/unreadable CA/cert/key file ...
    MQTT_NOT_CONNECTED = -2,  // a publish while the connection is down: nothing was sent
    MQTT_NOT_STARTED = -3,
    MQTT_SYSTEM_ERROR = -4,
    MQTT_BAD_MESSAGE = -5,  // a topic with wildcards, not UTF-8 or over 65535 bytes, a QoS
                            // other than 0 or 1, a payload larger than MQTT carries
};

struct MqttSettings {
    std::string url{};     // "mqtt://host[:port]" (1883) or "mqtts://host[:port]" (8883);
                           // an IPv6 address in brackets ("mqtt://[::1]")
    std::string caFile{};  // TLS: the CA that signed the broker's certificate; empty: the
                           // system's CAs
    std::string certFile{}, keyFile{};       // TLS: optional client certificate and key
    std::string user{}, password{};          // optional; the password is never logged or shown
    std::string clientId{};                  // empty: one the client library makes up
    std::string willTopic{}, willPayload{};  // retained last will, QoS 1; none when no topic
    int keepAliveSeconds = 30;               // 5 to 65535
};

// Checks the settings (scheme, host, port, that the TLS files exist and can be read, that the
// client key is private to its owner) and starts the client: it connects in the background and
// reconnects by itself after a loss (1 s doubling up to 30 s, back to 1 s once connected),
// whatever the loss was, a refused or failed TLS handshake included. An attempt gives up on a
// broker name not resolved within 10 s, and on a broker that sends no CONNACK within 10 s (the
// keep-alive, when shorter). Within that time it tries each address of the name in turn, each
// given an even share of what is left, until one takes the connection; the failure of the last
// is the reason. TLS checks the broker's certificate against the CA and the host of the URL, and
// sends that host as the server name, whichever address was reached. File paths may be Windows paths on the drive folders (see files.h). A
// client already running is stopped first, unless the new settings are bad: then it is kept.
// MQTT_OK, or MQTT_BAD_SETTINGS with the reason in words in *why (may be null).
int MqttStart(const MqttSettings &settings, std::string *why);
// The same checks alone, without starting anything: a program says what is wrong at its start,
// before it is ready to connect.
int MqttCheckSettings(const MqttSettings &settings, std::string *why);
// Whether what the connection carries would cross a network readable: a plain mqtt:// URL whose
// host is not this machine ("localhost", "127.0.0.1", "::1"). False for settings that do not pass.
bool MqttSendsInClear(const MqttSettings &settings);
// Disconnects cleanly (no will) and ends the thread; waits at most ~1 s, also while the broker's
// name is still being looked up (the lookup is left to finish by itself).
void MqttStop();

enum class MqttEventKind {
    Connected,
    Disconnected,
    Acknowledged,
    Message,         // a message on a subscribed topic
    MessagesDropped  // received messages that were not kept: too large, or too many waiting
};
struct MqttEvent {
    MqttEventKind kind;
    int messageId = 0;      // Acknowledged: the id MqttPublish gave
    std::string reason;     // Disconnected / refused: in words ("connection refused: not
                            // authorised", "connection refused", "the connection was lost",
                            // "TLS: certificate verify failed (hostname mismatch)",
                            // "no CONNACK within 10 s", "no ping reply within 30 s", "the name
                            // cannot be resolved: Name or service not known"); MessagesDropped:
                            // why ("the message of 5000 bytes is larger than the 4096 taken",
                            // "more than 256 received messages waited to be taken")
    std::string topic{};    // Message; MessagesDropped: the (first) dropped one's
    std::string payload{};  // Message
    bool retained = false;  // Message: the broker kept it from before (a retained message
                            // comes again at every subscription, so it may be old news)
    long dropped = 0;       // MessagesDropped: how many
};
// What happened since the last call, in order (MessagesDropped for a flood at the end). Never
// blocks. A connection that keeps failing for the same reason gives one Disconnected event, not
// one per attempt; a new reason gives a new one. Events of a stopped client stay until taken or
// until the next MqttStart.
std::vector<MqttEvent> MqttTakeEvents();

// What is held of received messages until they are taken: a message larger than
// kMqttLargestReceived bytes is dropped (a MessagesDropped event with its topic says so), and
// once kMqttMostWaiting Message and MessagesDropped events wait to be taken, whatever comes
// more is dropped and counted, said by one MessagesDropped event when they are taken. A
// subscriber's memory does not grow with what others publish.
constexpr std::size_t kMqttLargestReceived = 4096;
constexpr std::size_t kMqttMostWaiting = 256;
// Subscribes the client that runs to `topicFilter` (wildcards allowed) with QoS 0 or 1. The
// subscription is kept with the client until MqttStop or the next MqttStart, and made again at
// every connection, since a clean session forgets it: a call before the connection is up is
// made once it is. MQTT_OK; MQTT_NOT_STARTED without a client; MQTT_BAD_MESSAGE for a filter
// that is empty, not UTF-8, misplaces a wildcard ("a/b#") or holds a NUL, or a QoS other than
// 0 or 1, with the reason in words in *why (may be null).
int MqttSubscribe(const std::string &topicFilter, int qos, std::string *why = nullptr);

// Publishes with QoS 0 or 1; *messageId gets the id its Acknowledged event will carry (QoS 0:
// the event comes once the message is written to the connection). Only while connected
// (MQTT_NOT_CONNECTED otherwise: the caller keeps the message for later). MQTT_BAD_MESSAGE is the
// message's own fault, which no retry mends; *why (may be null) then says it in words ("the
// topic holds a wildcard (+ or #)", "the topic is not valid UTF-8", "the topic is 70000 bytes
// long, more than MQTT's 65535").
int MqttPublish(const std::string &topic, const std::string &payload, int qos, bool retain,
                int *messageId, std::string *why = nullptr);
bool MqttConnected();
