// The publishing library: what a station sends to its MQTT broker, and where records wait on
// disk until the broker has acknowledged them. It builds messages, keeps the spool and sends
// from it through a port, by default the run-time's MQTT client (platform/mqtt.h), which the
// caller starts and stops. Files go through the run-time's file
// operations, so the spool takes Windows paths on the drive folders like every other file.
#pragma once

#include <array>
#include <compare>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exposure/exposure.h"
#include "platform/mqtt.h"

namespace publish {

// =============================================================================================
// Messages
// =============================================================================================

// What a record says, as the program took it from the coordinator.
struct RecordFacts {
    std::string coordinatorSerial;  // "GK724001"
    std::string meterSerial;        // the meter's full serial number (16 hex digits)
    std::string meterShortSerial;   // the short one of the topic and the data files
    std::string label;              // as the device list shows it
    int address = 0;
    std::string gas;  // "CO2", "N2O", "unknown"
    int level = 0;
    bool measuring = false;
    double time = 0.0;      // seconds since 1970-01-01 UTC, fraction allowed
    unsigned timeCode = 0;  // the record's time code as the coordinator gave it
    std::array<float, 8> samples{};
    double average = 0.0;
};

// "<prefix>/<coordinator serial>/<meter short serial>/record", and
// "<prefix>/<coordinator serial>/status". A serial is one topic level: printable ASCII other
// than a blank, '+', '#' and '/'. The prefix is one or more such levels joined by '/' (no
// empty level, not beginning with '$', which brokers keep for themselves). Anything else gives
// "" (refused), never a topic with a wildcard in it or one that lands in another's tree.
std::string RecordTopic(std::string_view prefix, const RecordFacts &facts);
std::string StatusTopic(std::string_view prefix, std::string_view coordinatorSerial);
// A prefix as a setting may hold it: true when topics can be made with it.
bool IsTopicPrefix(std::string_view prefix);
// What IsTopicPrefix takes, in words, for a message that refuses a prefix.
inline constexpr const char *kTopicPrefixRule =
    "a topic prefix: levels of printable ASCII without blanks, + or #, joined by / (no empty "
    "level), not beginning with $";

// The record as one line of JSON (UTF-8, no line feed or tab in it), an object with the keys
//   "coordinator"  text    the coordinator's serial number
//   "meter"        text    the meter's full serial number
//   "meter_short"  text    its short serial number, as in the topic
//   "label"        text    the meter's label (a label in the maker's 8-bit code page, as its
//                          files hold them, is given in UTF-8)
//   "address"      number  the meter's address
//   "gas"          text    "CO2", "N2O", "unknown"
//   "level"        number
//   "measuring"    true or false
//   "time"         text    the record's time, ISO 8601 UTC with milliseconds,
//                          "2026-12-16T07:50:12.250Z"
//   "time_code"    number  the record's time code as the coordinator gave it
//   "samples"      eight numbers, each with one decimal as the data files write it; null
//                          for a sample that is no number (NaN, an infinity)
//   "average"      number  the average as the program computed it; when a sample that is no
//                          number made it none, the average of the samples that are numbers
//                          (null when none is)
// A consumer drops duplicates by ("meter", "time_code"): delivery is at least once.
std::string RecordMessage(const RecordFacts &facts);
// The retained status: {"state":"online"|"offline","line":"<line state>"}.
std::string StatusMessage(bool online, std::string_view lineState);
// `seconds` since 1970-01-01 UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ", rounded to the millisecond.
std::string IsoUtcText(double seconds);

// =============================================================================================
// Alarms
// =============================================================================================
// "<prefix>/<coordinator>/<meter short serial>/alarm" (retained: the meter's alarm state now),
// "<prefix>/<coordinator>/alarm-events" (one message a transition, QoS 1 through the spool, as
// records) and "<prefix>/<coordinator>/<meter short serial>/alarm/ack" (where an operator
// acknowledges the meter's alarms). Each level is checked as RecordTopic checks it: "" (refused)
// for a wildcard, a '/' or an empty level.
std::string AlarmTopic(std::string_view prefix, std::string_view coordinatorSerial,
                       std::string_view meterShortSerial);
std::string AlarmEventsTopic(std::string_view prefix, std::string_view coordinatorSerial);
std::string AlarmAckTopic(std::string_view prefix, std::string_view coordinatorSerial,
                          std::string_view meterShortSerial);

// One condition of a meter and where its alarm stands.
struct ConditionState {
    exposure::Condition condition = exposure::Condition::High;
    exposure::AlarmState state = exposure::AlarmState::Normal;
};

// What the retained alarm message of a meter says.
struct MeterAlarmFacts {
    std::string coordinatorSerial;
    std::string meterShortSerial;
    std::string label;
    std::string gas;    // "CO2", "N2O", "unknown"
    double time = 0.0;  // when the state was last evaluated, seconds since 1970-01-01 UTC
    std::vector<ConditionState> conditions;  // any order; normal ones may be left out
};

// The worse of two states for the meter's one summary: active and unacknowledged, active and
// acknowledged, cleared but unacknowledged, shelved, out of service, normal (worst first).
// Shelved and out of service rank above normal: somebody has silenced a condition and a
// reader of the summary should see that it is not simply quiet.
exposure::AlarmState WorseAlarmState(exposure::AlarmState a, exposure::AlarmState b);

// The meter's alarm state as one line of JSON (UTF-8), an object with the keys
//   "coordinator"  text    the coordinator's serial number
//   "meter"        text    the meter's short serial number, as in the topic and the journal
//   "label"        text    the meter's label
//   "gas"          text    "CO2", "N2O", "unknown"
//   "state"        text    the worst state of its conditions (WorseAlarmState), "normal" when
//                          all are: "active-unacknowledged", "active-acknowledged",
//                          "cleared-unacknowledged", "shelved", "out-of-service", "normal"
//   "conditions"   object  each condition that is not normal, by its journal name ("high",
//                          "high-high", "low", "stel", "twa", "twa-projected", "stale", "off"),
//                          with its state as text; {} when all are normal
//   "time"         text    ISO 8601 UTC with milliseconds
// Retained: a subscriber that comes later sees at once where every meter stands.
std::string MeterAlarmMessage(const MeterAlarmFacts &facts);
// A transition as one line of JSON: "coordinator" (the coordinator's serial number), then the
// fields of its line in "GKM72 alarms.log" (exposure::JournalLine: time, meter, label,
// condition, state, value, limit, by, comment), so that the broker and the journal say a
// transition in the same words.
std::string AlarmEventMessage(std::string_view coordinatorSerial,
                              const exposure::Transition &transition);

// An acknowledgement from the broker: who acknowledges, and why.
struct AlarmAck {
    std::string by;
    std::string comment;
};
// The largest acknowledgement taken, in bytes of its JSON.
constexpr std::size_t kLargestAlarmAck = 4096;
constexpr std::size_t kLongestAckBy = 64;
constexpr std::size_t kLongestAckComment = 500;
// An acknowledgement's payload, which anybody the broker lets publish may have written, so taken
// strictly: a JSON object of at most kLargestAlarmAck bytes with "by" (text of 1 to 64 bytes of
// UTF-8) and optionally "comment" (text of at most 500 bytes), neither holding a control
// character, and no other key. Anything else is nothing, with the reason in words in *why (may
// be null).
std::optional<AlarmAck> ParseAlarmAck(std::string_view payload, std::string *why);

// =============================================================================================
// The spool
// =============================================================================================
// Messages waiting for the broker, in the order they came, on disk: a folder of segment files
// ("00000001.spool", ...), one line per message, "<topic>\t<payload>\n", written through to the
// file at each append, so a process killed at any moment loses nothing it appended. A small file
// "cursor" says up to where the broker has acknowledged; it is written anew (a new file renamed
// over the old) at most about once a second or every few thousand acknowledgements and when
// the spool is closed, so a crash resends a little (at least once) and never loses. Segments
// the broker has wholly acknowledged are deleted. The spool runs on one thread.

// A place in the spool: a segment's number and a byte offset in it. Ordered as the messages.
struct SpoolPosition {
    long segment = 0;
    long offset = 0;
    auto operator<=>(const SpoolPosition &) const = default;
};

struct SpoolEntry {
    std::string topic, payload;
    SpoolPosition end;  // just after the entry: what Acknowledge takes
};

// The largest a segment grows before the next one is begun (smaller spools use smaller ones,
// a quarter of their bound, so that acknowledgements free room before the whole spool is sent).
constexpr long kSpoolSegmentBytes = 4L * 1024 * 1024;

class Spool {
public:
    // Opens the spool in `folder`, making the folder when it is missing, and finds its segments
    // and its cursor. A torn last line that a crash left is cut off and said in *why as a note
    // (the spool is still opened). nullptr, with the reason in *why, when the folder cannot be
    // made or written. `maxBytes` bounds the bytes of all segments together.
    static std::unique_ptr<Spool> Open(const std::string &folder, long maxBytes, std::string *why,
                                       long segmentBytes = kSpoolSegmentBytes);
    ~Spool();  // writes the cursor
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;

    // Appends a message. false when the spool is full (Full()) or the message cannot be written
    // (LastError(): a topic that is empty or holds a tab or line feed, a payload with one, a
    // write that failed); nothing is appended then.
    bool Append(std::string_view topic, std::string_view payload);
    // The next message after the read position, in order; false when there is none yet.
    bool Next(SpoolEntry *entry);
    // The read position back to the cursor: what was read but not acknowledged is given again
    // (after a reconnect).
    void RewindToAcknowledged();
    // Everything up to `end` (an entry's end, from Next) is acknowledged: it is not given again,
    // not even after a reopen once the cursor has been written. Ends at or before the cursor
    // change nothing.
    void Acknowledge(SpoolPosition end);
    // Writes the cursor now (also done by itself every so often, and when the spool is closed).
    bool SaveCursor();

    long PendingEntries() const;  // messages not yet acknowledged
    long PendingBytes() const;    // their bytes, as lines in the segments
    // True from an append refused for want of room until acknowledgements free some.
    bool Full() const;
    std::string LastError() const;

private:
    class State;
    explicit Spool(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// =============================================================================================
// The sender
// =============================================================================================
// What joins the spool to the broker through a port (SenderPort): the run-time's MQTT client
// (platform/mqtt.h, started by the caller) or a test's. Every record goes into the spool first
// and reaches the broker from there, in the spool's order, so that the backlog of an outage goes
// out before the records that came after it, and a record counts as delivered only once the
// broker has acknowledged it (QoS 1). After a lost connection everything not acknowledged is
// sent again from the spool's cursor: at least once, never lost.

// The two things the sender asks of an MQTT client, with platform/mqtt.h's results and events.
class SenderPort {
public:
    virtual ~SenderPort() = default;
    // Publishes with QoS 1: MqttPublish's result; *messageId gets the id that the message's
    // Acknowledged event will carry, *why (may be null) the reason of an MQTT_BAD_MESSAGE.
    virtual int Publish(const std::string &topic, const std::string &payload, bool retain,
                        int *messageId, std::string *why) = 0;
    // What happened on the connection since the last call, in order; never blocks.
    virtual std::vector<MqttEvent> TakeEvents() = 0;
};

// The run-time's MQTT client, which the caller starts and stops.
SenderPort &MqttClientPort();

class Sender {
public:
    // At most `window` messages wait for their acknowledgement at a time. The port stays the
    // caller's and outlives the sender.
    explicit Sender(std::unique_ptr<Spool> spool, SenderPort &port = MqttClientPort(),
                    int window = 100);

    // Takes a record's message into the spool and sends what may go now. False when the spool
    // is full: the record is not published (the data files still have it), counted in
    // NotSpooled().
    bool Take(std::string_view topic, std::string_view payload);

    // The retained message that says the station is up, sent first at every connection and again
    // whenever it changes (the will says it is down).
    void SetStatus(std::string topic, std::string payload);
    // A retained message that says where something stands now (a meter's alarm state): the
    // latest payload of each topic is sent at every connection and whenever it changes, as the
    // status is, not through the spool, since only the latest matters to the broker.
    void SetRetained(std::string topic, std::string payload);

    // What happened on the connection since the last call.
    struct Changes {
        bool connected = false;     // a connection was made
        bool disconnected = false;  // a connection was lost, or refused
        std::string reason;         // why, in words, for a loss or a refusal
        long acknowledged = 0;      // messages acknowledged
        // Messages the MQTT client refused to send (a topic or a payload that MQTT cannot
        // carry): each is set aside, that is counted here once, passed over and acknowledged in
        // the spool, so that the messages after it flow. A refusal is the message's own fault
        // and would come again at every try, where a lost connection only delays.
        long setAside = 0;
        std::string setAsideReason;  // the first one's, in words, with its topic
        // What came on the client's subscriptions (MqttSubscribe): its Message and
        // MessagesDropped events, in order, which the sender only passes on.
        std::vector<MqttEvent> received;
    };
    // Takes the client's events, and sends the spool's next messages up to the window.
    Changes Pump();

    bool Connected() const { return connected_; }
    long Pending() const;  // taken and not yet acknowledged
    long InFlight() const { return static_cast<long>(inFlight_.size()); }
    long NotSpooled() const { return notSpooled_; }
    long SetAside() const { return setAside_; }  // messages set aside so far
    bool SpoolFull() const;
    long SpoolBytes() const;
    std::string SpoolError() const;

private:
    struct Sent {
        int messageId;  // kSetAsideId for a message set aside
        SpoolPosition end;
        bool acknowledged;
    };
    static constexpr int kSetAsideId = -1;

    void SendWhatMayGo();
    void SendStatus();
    void SendRetained();
    void Acknowledged(int messageId);
    void PutAside(const SpoolEntry &entry, const std::string &why);
    // Moves the spool's cursor over the messages acknowledged in order from the oldest.
    void MoveCursor();

    std::unique_ptr<Spool> spool_;
    SenderPort *port_;
    std::size_t window_;
    std::deque<Sent> inFlight_;
    // Read from the spool, and not sent for a passing fault of the client: sent first next time.
    std::optional<SpoolEntry> held_;
    std::string statusTopic_;
    std::string statusPayload_;
    bool statusSent_ = false;
    struct Retained {
        std::string payload;
        bool sent = false;
    };
    std::map<std::string, Retained> retained_;  // by topic
    bool connected_ = false;
    long notSpooled_ = 0;
    long setAside_ = 0;
    // The refusals not yet handed out by Pump (Take sends too).
    long setAsideUnsaid_ = 0;
    std::string setAsideReasonUnsaid_;
    // The end of the last message set aside: one read again after a reconnect (the cursor had
    // not yet passed it) is passed over again, but neither counted nor said twice.
    SpoolPosition setAsideThrough_{};
};

}  // namespace publish
