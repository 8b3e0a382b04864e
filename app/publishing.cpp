// Publishing to an MQTT broker: every record the program takes from the coordinator, as JSON on
// "<prefix>/<coordinator serial>/<meter short serial>/record", at least once, whether recording
// is on or not. Records go through a spool beside the configuration ("GKM72 spool"), so that an
// unreachable broker, a restart of the broker or of this program loses none: the backlog goes
// out in order, before the records after it. A retained "<prefix>/<coordinator serial>/status"
// says online with the line's state; the broker's last will says offline.
//
// The connection is made once the coordinator's serial number is known (the topics and the will
// name it); the client library keeps it up by itself. Records taken before then wait here, in
// order, and go into the spool once it is known. Faults and recoveries go to the event log and
// to the publishing part of the status line. The password never goes anywhere but the client.
#include "app/publishing.h"
#include "app/alarms.h"
#include "app/app_state.h"
#include "app/device_list.h"
#include "app/event_log.h"
#include "app/line_keeper.h"
#include "app/main_panel.h"
#include "app/meter_status.h"
#include "app/program_options.h"
#include "app/record_decoding.h"
#include "app/record_time.h"
#include "app/station_settings.h"
#include "app/station_status.h"
#include "platform/platform.h"
#include "platform/unique_file.h"
#include "publish/publish.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

namespace {

constexpr std::string_view kSpoolFolderName = "GKM72 spool";
constexpr const char *kNotStartedTitle = "Publishing not started";
// The line's state is said again on the status topic when it changes, and at most this often.
constexpr double kStatusEverySeconds = 10.0;
// How often an unknown coordinator serial number is asked again: a coordinator silent at the
// start may answer later. Sooner while records wait for it, since they show that it answers.
constexpr double kSerialAskEverySeconds = 30.0;
constexpr double kSerialAskWhileRecordsWaitSeconds = 5.0;
// Records kept while the coordinator's serial number is unknown, as many as a meter's data file
// keeps while it cannot be written; past that the oldest are given up, and that is said.
constexpr std::size_t kMostRecordsBeforeSerial = 16384;

struct Publishing {
    PublishingSettings settings;
    std::string password;
    std::unique_ptr<publish::Sender> sender;
    bool started = false;  // the client was started (the coordinator's serial is known)
    std::string coordinator;
    // What the status line and the event log have said, so that each change is said once.
    bool connectedSaid = false;
    double lostSince = -1.0;
    std::string lostReason;
    bool fullSaid = false;
    std::string spoolErrorSaid;
    std::string lineState;
    double statusAt = -1.0;
    double serialAskedAt = -1.0;
    // Records taken before the coordinator's serial number was known, oldest first; how many
    // of them were given up for want of room.
    std::deque<publish::RecordFacts> beforeSerial;
    long beforeSerialGivenUp = 0;
    // Each meter's label as the device list shows it, looked up once: a listed meter keeps its
    // label for the run, and the list is not searched again for every record.
    std::array<std::string, kDeviceListSize> labels;
    // Alarm transitions made before the coordinator's serial number was known, oldest first,
    // with their meter's index: their topics name the coordinator.
    std::deque<std::pair<int, exposure::Transition>> alarmsBeforeSerial;
};

Publishing &State() {
    static Publishing state;
    return state;
}

// The password from its file: the first line, without its line end. False with the reason when
// the file cannot be read, or can be read by anyone but its owner.
bool ReadPassword(const std::string &path, std::string *password, std::string *why) {
    const int open = FileOpenToOthers(path.c_str());
    if (open < 0) {
        *why = "the password file " + path + " cannot be read: " + GetLastFileErrorText();
        return false;
    }
    if (open > 0) {
        *why = "the password file " + path +
               " can be read or written by others than its owner: make it private (chmod 600)";
        return false;
    }
    platform::UniqueFile file(path.c_str(), FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII);
    if (!file.IsOpen()) {
        *why = "the password file " + path + " cannot be read: " + GetLastFileErrorText();
        return false;
    }
    std::string line(1024, '\0');
    const int length = ReadLine(file.Handle(), line.data(), static_cast<int>(line.size()) - 1);
    line.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    *password = line;
    return true;
}

MqttSettings ClientSettings(const Publishing &state) {
    MqttSettings client;
    client.url = state.settings.url;
    client.caFile = state.settings.caFile;
    client.certFile = state.settings.certFile;
    client.keyFile = state.settings.keyFile;
    client.user = state.settings.user;
    client.password = state.password;
    client.clientId = !state.settings.clientId.empty()
                          ? state.settings.clientId
                          : std::string(kProgramName) + "-" + state.coordinator;
    client.willTopic = publish::StatusTopic(state.settings.topicPrefix, state.coordinator);
    client.willPayload = publish::StatusMessage(false, "");
    return client;
}

void ShowStatus(Publishing &state) {
    if (!state.sender) {
        Fun_SetPublishingStatus("");
        return;
    }
    std::string text;
    if (!state.started && state.coordinator.empty()) {
        text = "Publishing: waiting for the coordinator's serial number";
        if (!state.beforeSerial.empty()) {
            text += ", " + std::to_string(state.beforeSerial.size()) + " records kept";
        }
    } else if (!state.started) {
        text = "Publishing: not started (" + state.lostReason + ")";
    } else if (state.sender->Connected()) {
        text = "Publishing: connected";
    } else if (!state.lostReason.empty()) {
        text = "Publishing: broker unreachable (" + state.lostReason + ")";
    } else {
        text = "Publishing: connecting";
    }
    const long pending = state.sender->Pending();
    if (pending > 0) {
        text += ", " + std::to_string(pending) + " waiting";
    }
    if (state.sender->SpoolFull()) {
        text += ", spool full: " + std::to_string(state.sender->NotSpooled()) +
                " records not published (the data files have them)";
    } else if (state.sender->NotSpooled() > 0) {
        text += ", " + std::to_string(state.sender->NotSpooled()) +
                " records not published (see the event log)";
    }
    if (state.sender->SetAside() > 0) {
        text += ", " + std::to_string(state.sender->SetAside()) +
                " set aside (refused by the MQTT client, see the event log)";
    }
    Fun_SetPublishingStatus(text.c_str());
}

// A message into the spool; one that cannot go in is said once for each reason, as `what`, with
// `keptBy`, where the station still has it.
void SpoolMessage(Publishing &state, const std::string &topic, const std::string &message,
                  const char *what, const char *keptBy) {
    if (state.sender->Take(topic, message) || state.sender->SpoolFull()) {
        return;  // a full spool is said with the tick's changes
    }
    // A spool that cannot be written (a full disk), or a serial number that makes no topic.
    const std::string why = state.sender->SpoolError();
    if (why != state.spoolErrorSaid) {
        Fun_LogEvent("publishing: %s cannot go into the spool: %s; it is not published (%s)", what,
                     why.c_str(), keptBy);
        state.spoolErrorSaid = why;
    }
}

// The record's message into the spool, under the coordinator's serial number.
void Spool(Publishing &state, publish::RecordFacts &facts) {
    facts.coordinatorSerial = state.coordinator;
    SpoolMessage(state, publish::RecordTopic(state.settings.topicPrefix, facts),
                 publish::RecordMessage(facts), "a record", "the data files have it");
}

// Keeps a record until the coordinator's serial number is known.
void Keep(Publishing &state, publish::RecordFacts facts) {
    if (state.beforeSerial.empty() && state.beforeSerialGivenUp == 0) {
        Fun_LogEvent("publishing: records wait for the coordinator's serial number, which it "
                     "has not given yet");
    }
    if (state.beforeSerial.size() >= kMostRecordsBeforeSerial) {
        state.beforeSerial.pop_front();
        if (state.beforeSerialGivenUp++ == 0) {
            Fun_LogEvent("publishing: more than %zu records wait for the coordinator's serial "
                         "number: the oldest are given up (the data files have them)",
                         kMostRecordsBeforeSerial);
        }
    }
    state.beforeSerial.push_back(std::move(facts));
}

const char *GasText(exposure::Gas gas) {
    return gas == exposure::Gas::Co2 ? meter_status::kGasTexts[0] : meter_status::kGasTexts[1];
}

// A transition on the alarm-events topic, through the spool as a record, and the meter's state
// now as its retained alarm message.
void PublishAlarm(Publishing &state, int index, const exposure::Transition &transition) {
    const std::string &prefix = state.settings.topicPrefix;
    SpoolMessage(state, publish::AlarmEventsTopic(prefix, state.coordinator),
                 publish::AlarmEventMessage(state.coordinator, transition), "an alarm transition",
                 "the journal has it");
    const exposure::MeterAlarms *alarms = Fun_MeterAlarmsOf(index);
    if (alarms == nullptr) return;
    publish::MeterAlarmFacts facts;
    facts.coordinatorSerial = state.coordinator;
    facts.meterShortSerial = transition.meter;
    facts.label = transition.label;
    facts.gas = GasText(alarms->AlarmLimits().gas);
    facts.time = static_cast<double>(transition.time);
    for (int condition = 0; condition < exposure::kConditionCount; ++condition) {
        const auto which = static_cast<exposure::Condition>(condition);
        facts.conditions.push_back({which, alarms->AlarmOf(which).State()});
    }
    state.sender->SetRetained(publish::AlarmTopic(prefix, state.coordinator, transition.meter),
                              publish::MeterAlarmMessage(facts));
}

void TakeAlarm(int index, const exposure::Transition &transition) {
    Publishing &state = State();
    if (!state.sender) return;
    if (state.coordinator.empty()) {
        state.alarmsBeforeSerial.emplace_back(index, transition);
        return;
    }
    PublishAlarm(state, index, transition);
}

// The meter whose ack topic `topic` is ("" for none): the one level between
// "<prefix>/<coordinator>/" and "/alarm/ack".
std::string AckedMeter(const Publishing &state, const std::string &topic) {
    const std::string head = state.settings.topicPrefix + "/" + state.coordinator + "/";
    if (topic.size() <= head.size() || topic.compare(0, head.size(), head) != 0) return {};
    const std::size_t end = topic.find('/', head.size());
    if (end == std::string::npos) return {};
    const std::string meter = topic.substr(head.size(), end - head.size());
    return publish::AlarmAckTopic(state.settings.topicPrefix, state.coordinator, meter) == topic
               ? meter
               : std::string();
}

// What came on the acknowledgement subscription: each new message acknowledges its meter's
// alarms; a retained one is old news that would acknowledge again at every connection.
void TakeAcknowledgements(const Publishing &state, const std::vector<MqttEvent> &received) {
    for (const MqttEvent &event : received) {
        if (event.kind == MqttEventKind::MessagesDropped) {
            Fun_LogEvent("alarms: %ld acknowledgements from the broker not taken: %s",
                         event.dropped, event.reason.c_str());
            continue;
        }
        if (event.kind != MqttEventKind::Message || event.retained) continue;
        const std::string meter = AckedMeter(state, event.topic);
        if (meter.empty()) continue;
        std::string why;
        const std::optional<publish::AlarmAck> ack = publish::ParseAlarmAck(event.payload, &why);
        if (!ack || Fun_AcknowledgeMeterAlarms(meter, ack->by, ack->comment, &why) < 0) {
            Fun_LogEvent("alarms: acknowledgement on %s refused: %s", event.topic.c_str(),
                         why.c_str());
        }
    }
}

// The records kept until now into the spool, oldest first, before any that comes after.
void SpoolKept(Publishing &state) {
    if (state.beforeSerial.empty()) return;
    const std::string givenUp =
        state.beforeSerialGivenUp > 0
            ? "; " + std::to_string(state.beforeSerialGivenUp) + " older ones were given up"
            : std::string();
    Fun_LogEvent("publishing: the coordinator's serial number is %s; the %zu records taken before "
                 "it go to the spool%s",
                 state.coordinator.c_str(), state.beforeSerial.size(), givenUp.c_str());
    for (publish::RecordFacts &facts : state.beforeSerial) {
        Spool(state, facts);
    }
    state.beforeSerial.clear();
    state.beforeSerialGivenUp = 0;
    for (const auto &[index, transition] : state.alarmsBeforeSerial) {
        PublishAlarm(state, index, transition);
    }
    state.alarmsBeforeSerial.clear();
}

void StartWhenSerialKnown(Publishing &state) {
    if (state.started) return;
    if (state.coordinator.empty()) {
        if (coordinatorSerialNumber.empty()) {
            const double now = Timer();
            const double every = state.beforeSerial.empty() ? kSerialAskEverySeconds
                                                            : kSerialAskWhileRecordsWaitSeconds;
            if (state.serialAskedAt >= 0.0 && now - state.serialAskedAt < every) return;
            state.serialAskedAt = now;
            if (!Fun_AskCoordinatorSerialNumber()) return;
        }
        state.coordinator = coordinatorSerialNumber;
        SpoolKept(state);
    }
    std::string why;
    const MqttSettings client = ClientSettings(state);
    if (MqttStart(client, &why) != MQTT_OK) {
        // The settings were checked at the start: what is left is the system's. Said once; it
        // is tried again with the next record or tick.
        if (why != state.lostReason) Fun_LogEvent("publishing not started: %s", why.c_str());
        state.lostReason = why;
        return;
    }
    state.started = true;
    Fun_LogEvent("publishing to %s as %s", state.settings.url.c_str(), client.clientId.c_str());
    if (state.settings.acceptAcknowledgements) {
        // Kept by the client and made again at every connection.
        const std::string filter =
            state.settings.topicPrefix + "/" + state.coordinator + "/+/alarm/ack";
        if (MqttSubscribe(filter, 1, &why) == MQTT_OK) {
            Fun_LogEvent("alarms: acknowledgements taken from %s", filter.c_str());
        } else {
            Fun_LogEvent("alarms: acknowledgements cannot be taken from %s: %s", filter.c_str(),
                         why.c_str());
        }
    }
}

void SayChanges(Publishing &state, const publish::Sender::Changes &changes) {
    if (changes.disconnected) {
        if (state.connectedSaid || state.lostSince < 0.0 || changes.reason != state.lostReason) {
            Fun_LogEvent("publishing: broker %s: %s", state.connectedSaid ? "lost" : "unreachable",
                         changes.reason.c_str());
        }
        if (state.lostSince < 0.0) state.lostSince = Timer();
        state.lostReason = changes.reason;
        state.connectedSaid = false;
    }
    if (changes.setAside == 1) {
        Fun_LogEvent("publishing: a message was set aside, refused by the MQTT client: %s; the "
                     "messages after it go on",
                     changes.setAsideReason.c_str());
    } else if (changes.setAside > 1) {
        Fun_LogEvent("publishing: %ld messages were set aside, refused by the MQTT client (the "
                     "first: %s); the messages after them go on",
                     changes.setAside, changes.setAsideReason.c_str());
    }
    if (changes.connected || (state.sender->Connected() && !state.connectedSaid)) {
        if (state.lostSince >= 0.0) {
            Fun_LogEvent("publishing: broker reached again after %.0f s; %ld records to send",
                         Timer() - state.lostSince, state.sender->Pending());
        } else {
            Fun_LogEvent("publishing: connected to %s", state.settings.url.c_str());
        }
        state.lostSince = -1.0;
        state.lostReason.clear();
        state.connectedSaid = true;
    }
    if (state.sender->SpoolFull() && !state.fullSaid) {
        Fun_LogEvent("publishing: the spool is full (%ld MiB): records are not published until "
                     "the broker takes the backlog; the data files keep them",
                     state.settings.spoolMaxMiB);
        state.fullSaid = true;
    } else if (!state.sender->SpoolFull() && state.fullSaid) {
        Fun_LogEvent("publishing: the spool has room again; %ld records were not published",
                     state.sender->NotSpooled());
        state.fullSaid = false;
    }
}

void UpdateStatusMessage(Publishing &state) {
    const std::string line = Fun_LineLost() ? "lost" : "ok";
    const double now = Timer();
    if (line == state.lineState && state.statusAt >= 0.0 &&
        now - state.statusAt < kStatusEverySeconds) {
        return;
    }
    state.lineState = line;
    state.statusAt = now;
    state.sender->SetStatus(publish::StatusTopic(state.settings.topicPrefix, state.coordinator),
                            publish::StatusMessage(true, Fun_LineStatusText()));
}

int CheckPublishing(const ProgramOptions &options, std::string *why, std::string *warning) {
    Publishing &state = State();
    state = Publishing{};
    state.settings = Fun_PublishingSettingsInForce(options);
    if (state.settings.url.empty()) return 0;
    // Every topic begins with the prefix: with one that makes no topic nothing could be sent.
    if (!publish::IsTopicPrefix(state.settings.topicPrefix)) {
        *why = "the topic prefix \"" + state.settings.topicPrefix +
               "\" cannot begin a topic: use " + publish::kTopicPrefixRule;
        return -1;
    }
    const MqttSettings client = ClientSettings(state);
    if (MqttCheckSettings(client, why) != MQTT_OK) return -1;
    if (!state.settings.passwordFile.empty() &&
        !ReadPassword(state.settings.passwordFile, &state.password, why)) {
        return -1;
    }
    if (!state.password.empty() && state.settings.user.empty()) {
        *why = "a password file is given without a user name";
        return -1;
    }
    if (MqttSendsInClear(client)) {
        *warning = "publishing to " + state.settings.url + " without TLS: the records" +
                   (state.settings.user.empty() ? std::string() : " and the password") +
                   " cross the network readable by anyone on the way; use mqtts://";
    }
    std::string spoolWhy;
    auto spool = publish::Spool::Open(Fun_BesideConfiguration(kSpoolFolderName),
                                      state.settings.spoolMaxMiB << 20, &spoolWhy);
    if (!spool) {
        *why = "the spool cannot be opened: " + spoolWhy;
        return -1;
    }
    if (!spoolWhy.empty()) Fun_LogEvent("publishing: %s", spoolWhy.c_str());
    state.sender = std::make_unique<publish::Sender>(std::move(spool));
    Fun_SetAlarmListener(AlarmHearer::Broker, TakeAlarm);
    if (state.sender->Pending() > 0) {
        Fun_LogEvent("publishing: %ld records of an earlier run wait in the spool",
                     state.sender->Pending());
    }
    return 0;
}

}  // namespace

int Fun_StartPublishing(const ProgramOptions &options) {
    std::string why;
    std::string warning;
    if (CheckPublishing(options, &why, &warning) != 0) {
        Fun_LogEvent("%s: %s", kNotStartedTitle, why.c_str());
        // A headless run's popups only go to the event log, where this already is.
        if (!IsHeadlessRun()) MessagePopup(kNotStartedTitle, why.c_str());
        return -1;
    }
    if (!warning.empty()) Fun_LogEvent("warning: %s", warning.c_str());
    return 0;
}

void Fun_PublishRecord(int index, const MeterRecordFields &fields) {
    Publishing &state = State();
    if (!state.sender) return;
    const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    publish::RecordFacts facts;
    char serial[32];
    std::snprintf(serial, sizeof serial, "%016llX", fields.SerialNumber);
    facts.meterSerial = serial;
    facts.meterShortSerial = entry.ShortSerialNumber;
    std::string &label = state.labels[static_cast<std::size_t>(index)];
    if (label.empty()) label = Fun_ListedLabel(index);
    facts.label = label;
    facts.address = fields.ShortAddress;
    facts.gas = meter_status::GasText(fields.StatusFlags);
    facts.level = meter_status::ShownLevel(fields.Level);
    facts.measuring = meter_status::Measuring(fields.StatusFlags);
    facts.time = Fun_RecordUtcSeconds(fields.TimeDataCode);
    facts.timeCode = fields.TimeDataCode;
    double sum = 0.0;
    for (int k = 0; k < kSamplesPerRecord; ++k) {
        facts.samples[static_cast<std::size_t>(k)] = fields.SampleValue[k];
        sum += fields.SampleValue[k];
    }
    facts.average = sum / 8.0;
    StartWhenSerialKnown(state);
    if (state.coordinator.empty()) {
        Keep(state, std::move(facts));  // its topic and message name the coordinator
        return;
    }
    Spool(state, facts);
}

void Fun_PublishingTick(void) {
    Publishing &state = State();
    if (!state.sender) return;
    StartWhenSerialKnown(state);
    if (state.started) {
        UpdateStatusMessage(state);
        const publish::Sender::Changes changes = state.sender->Pump();
        SayChanges(state, changes);
        TakeAcknowledgements(state, changes.received);
    }
    ShowStatus(state);
}

void Fun_StopPublishing(void) {
    Publishing &state = State();
    if (!state.sender) return;
    Fun_SetAlarmListener(AlarmHearer::Broker, {});
    if (!state.beforeSerial.empty()) {
        Fun_LogEvent("publishing: %zu records taken before the coordinator gave its serial number "
                     "are not published (the data files have them)",
                     state.beforeSerial.size());
    }
    if (state.started) {
        state.sender->Pump();  // the last acknowledgements move the cursor
        // A clean end sends no will: the station says itself that it goes offline.
        state.sender->SetStatus(publish::StatusTopic(state.settings.topicPrefix, state.coordinator),
                                publish::StatusMessage(false, "stopped"));
        MqttStop();
        Fun_LogEvent("publishing stopped; %ld records wait in the spool for the next run",
                     state.sender->Pending());
    }
    state.sender.reset();  // the spool keeps its cursor
}
