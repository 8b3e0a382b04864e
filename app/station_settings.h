// The station's own settings, in "GKM72 station.kfg" beside the program configuration file
// (which keeps exactly its own lines). Read at start-up; written at once when one changes.
#pragma once

#include "app/program_options.h"

#include <string>
#include <string_view>

// Publishing to an MQTT broker (app/publishing.h): kept in the station settings, each one can be
// given for a run on the command line instead. The password itself is never kept here: only
// the file that holds it, which must be private to its owner.
struct PublishingSettings {
    std::string url;  // "mqtt://host[:port]" or "mqtts://host[:port]"; "" publishes nothing
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    std::string user;
    std::string passwordFile;
    std::string topicPrefix = "gkm72";
    std::string clientId;   // "" for "GKM72-<coordinator serial number>"
    long spoolMaxMiB = 64;  // the most the records waiting for the broker may take on disk
    // Alarms acknowledged by a message on "<prefix>/<coordinator>/<meter>/alarm/ack": off unless
    // asked for, since whoever the broker lets publish there silences the station's alarms.
    bool acceptAcknowledgements = false;
};

struct StationSettings {
    std::string serialDevice;      // the direct link's device, chosen at a start or with --port
    bool resumeRecording = false;  // a start resumes recording when it was on at the last end
    bool recordingOn = false;      // recording was on when the last run ended (kept at once)
    bool alarmBeep = false;        // the bell repeats while an alarm is unacknowledged
    PublishingSettings publishing;
    // TLS around the relay connection: the CA that signed the relay's certificate, and this
    // station's certificate and key (PEM files). No CA file: the plain relay protocol.
    std::string relayTlsCaFile;
    std::string relayTlsCertFile;
    std::string relayTlsKeyFile;
};
extern StationSettings stationSettings;
void Fun_ReadStationSettings(void);
// 0, or -1 after the event that says why the file could not be written.
int Fun_WriteStationSettings(void);
// A file of the station's own, named `fileName`, in the folder of the configuration file.
std::string Fun_BesideConfiguration(std::string_view fileName);
// The publishing settings the run uses: the station's, with the command line's over them.
PublishingSettings Fun_PublishingSettingsInForce(const ProgramOptions &options);
