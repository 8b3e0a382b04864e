// Publishing to an MQTT broker: every record the program takes from the coordinator, as JSON on
// "<prefix>/<coordinator serial>/<meter short serial>/record", at least once, whether recording
// is on or not. Records go through a spool beside the configuration ("GKM72 spool"), so that an
// unreachable broker, a restart of the broker or of this program loses none: the backlog goes
// out in order, before the records after it. A retained "<prefix>/<coordinator serial>/status"
// says online with the line's state; the broker's last will says offline.
//
// The connection is made once the coordinator's serial number is known (the topics and the will
// name it); the client library keeps it up by itself. Faults and recoveries go to the event log
// and to the publishing part of the status line. The password never goes anywhere but the
// client.
#include "app/app.h"
#include "app/app_state.h"
#include "app/meter_status.h"
#include "platform/platform.h"
#include "publish/publish.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr std::string_view kSpoolFolderName = "GKM72 spool";
constexpr const char *kNotStartedTitle = "Publishing not started";
// The line's state is said again on the status topic when it changes, and at most this often.
constexpr double kStatusEverySeconds = 10.0;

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
    std::string lineState;
    double statusAt = -1.0;
    double serialAskedAt = -1.0;
    // Each meter's label as the device list shows it, looked up once: a listed meter keeps its
    // label for the run, and the list is not searched again for every record.
    std::array<std::string, kDeviceListSize> labels;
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
        *why = "the password file " + path + " cannot be read";
        return false;
    }
    if (open > 0) {
        *why = "the password file " + path +
               " can be read or written by others than its owner: make it private (chmod 600)";
        return false;
    }
    const int file = CVI_OpenFile(path.c_str(), FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII);
    if (file < 0) {
        *why = "the password file " + path + " cannot be read: " + GetLastFileErrorText();
        return false;
    }
    std::string line(1024, '\0');
    const int length = ReadLine(file, line.data(), static_cast<int>(line.size()) - 1);
    CVI_CloseFile(file);
    line.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    *password = line;
    return true;
}

MqttSettings ClientSettings(const Publishing &state) {
    MqttSettings client;
    client.url = state.settings.Url;
    client.caFile = state.settings.CaFile;
    client.certFile = state.settings.CertFile;
    client.keyFile = state.settings.KeyFile;
    client.user = state.settings.User;
    client.password = state.password;
    client.clientId = !state.settings.ClientId.empty()
                          ? state.settings.ClientId
                          : std::string(kProgramName) + "-" + state.coordinator;
    client.willTopic = publish::StatusTopic(state.settings.TopicPrefix, state.coordinator);
    client.willPayload = publish::StatusMessage(false, "");
    return client;
}

void ShowStatus(Publishing &state) {
    if (!state.sender) {
        Fun_SetPublishingStatus("");
        return;
    }
    std::string text;
    if (!state.started) {
        text = "Publishing: waiting for the coordinator's serial number";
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
    }
    Fun_SetPublishingStatus(text.c_str());
}

// The record's time: from the PC's clock, or from its time code (the day of the month and time
// of day, with the PC's month and year), as the data files take it.
double RecordUtcSeconds(unsigned int timeDataCode) {
    if (TimeSource != TIME_SOURCE_MODULE) {
        return UtcSecondsNow();
    }
    int month = 1;
    int day = 1;
    int year = 2000;
    std::sscanf(DateStr(), "%2d-%2d-%4d", &month, &day, &year);
    const unsigned int ofDay = timeDataCode % 86400U;
    return UtcSecondsOfLocalTime(
        year, month, static_cast<int>(timeDataCode / 86400U), static_cast<int>(ofDay / 3600U),
        static_cast<int>(ofDay / 60U % 60U), static_cast<int>(ofDay % 60U));
}

void StartWhenSerialKnown(Publishing &state) {
    if (state.started) return;
    if (CoordinatorSerialNumber.empty()) {
        // Asked again now and then: a coordinator silent at the start may answer later.
        const double now = Timer();
        if (state.serialAskedAt >= 0.0 && now - state.serialAskedAt < 30.0) return;
        state.serialAskedAt = now;
        if (!Fun_AskCoordinatorSerialNumber()) return;
    }
    state.coordinator = CoordinatorSerialNumber;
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
    Fun_LogEvent("publishing to %s as %s", state.settings.Url.c_str(), client.clientId.c_str());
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
    if (changes.connected || (state.sender->Connected() && !state.connectedSaid)) {
        if (state.lostSince >= 0.0) {
            Fun_LogEvent("publishing: broker reached again after %.0f s; %ld records to send",
                         Timer() - state.lostSince, state.sender->Pending());
        } else {
            Fun_LogEvent("publishing: connected to %s", state.settings.Url.c_str());
        }
        state.lostSince = -1.0;
        state.lostReason.clear();
        state.connectedSaid = true;
    }
    if (state.sender->SpoolFull() && !state.fullSaid) {
        Fun_LogEvent("publishing: the spool is full (%ld MiB): records are not published until "
                     "the broker takes the backlog; the data files keep them",
                     state.settings.SpoolMaxMiB);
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
    state.sender->SetStatus(publish::StatusTopic(state.settings.TopicPrefix, state.coordinator),
                            publish::StatusMessage(true, Fun_LineStatusText()));
}

int CheckPublishing(const ProgramOptions &options, std::string *why, std::string *warning) {
    Publishing &state = State();
    state = Publishing{};
    state.settings = Fun_PublishingSettingsInForce(options);
    if (state.settings.Url.empty()) return 0;
    const MqttSettings client = ClientSettings(state);
    if (MqttCheckSettings(client, why) != MQTT_OK) return -1;
    if (!state.settings.PasswordFile.empty() &&
        !ReadPassword(state.settings.PasswordFile, &state.password, why)) {
        return -1;
    }
    if (!state.password.empty() && state.settings.User.empty()) {
        *why = "a password file is given without a user name";
        return -1;
    }
    if (MqttSendsInClear(client)) {
        *warning = "publishing to " + state.settings.Url + " without TLS: the records" +
                   (state.settings.User.empty() ? std::string() : " and the password") +
                   " cross the network readable by anyone on the way; use mqtts://";
    }
    std::string spoolWhy;
    auto spool = publish::Spool::Open(Fun_BesideConfiguration(kSpoolFolderName),
                                      state.settings.SpoolMaxMiB << 20, &spoolWhy);
    if (!spool) {
        *why = "the spool cannot be opened: " + spoolWhy;
        return -1;
    }
    if (!spoolWhy.empty()) Fun_LogEvent("publishing: %s", spoolWhy.c_str());
    state.sender = std::make_unique<publish::Sender>(std::move(spool));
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
        MessagePopup(kNotStartedTitle, why.c_str());
        return -1;
    }
    if (!warning.empty()) Fun_LogEvent("warning: %s", warning.c_str());
    return 0;
}

void Fun_PublishRecord(int index, const MeterRecordFields &fields) {
    Publishing &state = State();
    if (!state.sender) return;
    StartWhenSerialKnown(state);
    if (state.coordinator.empty()) return;  // no topic without it; the data files have it
    const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    publish::RecordFacts facts;
    facts.coordinatorSerial = state.coordinator;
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
    facts.time = RecordUtcSeconds(fields.TimeDataCode);
    facts.timeCode = fields.TimeDataCode;
    double sum = 0.0;
    for (int k = 0; k < kSamplesPerRecord; ++k) {
        facts.samples[static_cast<std::size_t>(k)] = fields.SampleValue[k];
        sum += fields.SampleValue[k];
    }
    facts.average = sum / 8.0;
    state.sender->Take(publish::RecordTopic(state.settings.TopicPrefix, facts),
                       publish::RecordMessage(facts));
}

void Fun_PublishingTick(void) {
    Publishing &state = State();
    if (!state.sender) return;
    StartWhenSerialKnown(state);
    if (state.started) {
        UpdateStatusMessage(state);
        SayChanges(state, state.sender->Pump());
    }
    ShowStatus(state);
}

void Fun_StopPublishing(void) {
    Publishing &state = State();
    if (!state.sender) return;
    if (state.started) {
        state.sender->Pump();  // the last acknowledgements move the cursor
        // A clean end sends no will: the station says itself that it goes offline.
        state.sender->SetStatus(publish::StatusTopic(state.settings.TopicPrefix, state.coordinator),
                                publish::StatusMessage(false, "stopped"));
        MqttStop();
        Fun_LogEvent("publishing stopped; %ld records wait in the spool for the next run",
                     state.sender->Pending());
    }
    state.sender.reset();  // the spool keeps its cursor
}
