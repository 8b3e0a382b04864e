// The station's own settings: what this installation keeps that the program configuration file
// does not hold. They live in a file of their own beside it, "GKM72 station.kfg", in the same
// form, so that the configuration file stays exactly as it always was; and a change is written
// at once, so that a run that does not end through its exit control keeps it too.
#include "app/station_settings.h"
#include "app/failure_report.h"
#include "app/program_options.h"
#include "app/setting_lines.h"
#include "narzed/KVNarzed.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view kStationFileName = "GKM72 station.kfg";
constexpr std::string_view kKeySerialDevice = "SerialDevice";
constexpr std::string_view kKeyResumeRecording = "ResumeRecording";
constexpr std::string_view kKeyRecordingOn = "RecordingOn";
constexpr std::string_view kKeyAlarmBeep = "AlarmBeep";
constexpr std::string_view kKeyRelayTlsCaFile = "RelayTlsCaFile";
constexpr std::string_view kKeyRelayTlsCertFile = "RelayTlsCertFile";
constexpr std::string_view kKeyRelayTlsKeyFile = "RelayTlsKeyFile";

// The publishing settings: a key and the setting it holds, each a quoted text but the spool's
// bound (a number).
struct PublishingKey {
    std::string_view key;
    std::string PublishingSettings::*text;
    const char *option;  // the command-line option that gives it for one run
    const char *what;    // its comment in the file
};
constexpr PublishingKey kPublishingKeys[] = {
    {"MqttUrl", &PublishingSettings::url, "--mqtt",
     "the broker: mqtt://host[:port] (1883) or mqtts://host[:port] (8883, TLS); \"\" publishes "
     "nothing"},
    {"MqttCaFile", &PublishingSettings::caFile, "--mqtt-ca",
     "TLS: the certificate of the authority that signed the broker's"},
    {"MqttCertFile", &PublishingSettings::certFile, "--mqtt-cert",
     "TLS: this station's certificate, when the broker asks for one"},
    {"MqttKeyFile", &PublishingSettings::keyFile, "--mqtt-key", "TLS: the key of that certificate"},
    {"MqttUser", &PublishingSettings::user, "--mqtt-user", "the user name at the broker"},
    {"MqttPasswordFile", &PublishingSettings::passwordFile, "--mqtt-password-file",
     "the file whose first line is the password (readable only by its owner: chmod 600)"},
    {"MqttTopicPrefix", &PublishingSettings::topicPrefix, "--mqtt-prefix",
     "topics are <prefix>/<coordinator serial>/<meter short serial>/record and "
     "<prefix>/<coordinator serial>/status"},
    {"MqttClientId", &PublishingSettings::clientId, "--mqtt-client-id",
     "the client id at the broker; \"\" for GKM72-<coordinator serial>"},
};
constexpr std::string_view kKeySpoolMax = "MqttSpoolMaxMiB";
constexpr const char *kOptionSpoolMax = "--mqtt-spool-max";
constexpr std::string_view kKeyAcceptAcknowledgements = "MqttAcceptAcknowledgements";

// A whole number of MiB, 1 or more; anything else leaves the setting as it was, and says why.
const char *TakeMiB(std::string_view value, long *setting) {
    const std::string word(Fun_FirstWord(value));
    char *end = nullptr;
    const long number = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || end == nullptr || *end != '\0' || number < 1 || number > (1L << 20)) {
        return "not a whole number from 1 to 1048576";
    }
    *setting = number;
    return nullptr;
}

// "1" or "0"; a value that is neither leaves the setting as it was, and says why.
const char *TakeSwitch(std::string_view value, bool *setting) {
    const std::string_view word = Fun_FirstWord(value);
    if (word != "1" && word != "0") {
        return "neither 1 nor 0";
    }
    *setting = word == "1";
    return nullptr;
}

// A quoted text; a line without one leaves the setting as it was, and says why.
const char *TakeText(std::string_view value, std::string *setting) {
    std::string_view text;
    if (!Fun_QuotedText(value, &text)) {
        return "no text between double quotes";
    }
    *setting = std::string(text);
    return nullptr;
}

std::string StationFilePath() {
    return Fun_BesideConfiguration(kStationFileName);
}

std::string StationText() {
    std::string text;
    text +=
        "Station settings of GKM72, kept beside GKM72.kfg. A line that begins with \"#\" is a\n";
    text += "setting; every other line is a comment.\n";
    text += "\n";
    text += "Serial device of the direct link: chosen when the program started without one, or\n";
    text += "given with --port. Used when the command line names no port.\n";
    text += "# ";
    text += kKeySerialDevice;
    text += " \"" + stationSettings.serialDevice + "\"\n";
    text += "\n";
    text += "1: a start resumes recording, to the same files, when it was on when the program\n";
    text += "last ended (crashed or stopped); 0: recording starts only when asked.\n";
    text += "# ";
    text += kKeyResumeRecording;
    text += stationSettings.resumeRecording ? " 1\n" : " 0\n";
    text += "\n";
    text += "Whether recording was on when the program last ran; kept by the program.\n";
    text += "# ";
    text += kKeyRecordingOn;
    text += stationSettings.recordingOn ? " 1\n" : " 0\n";
    text += "\n";
    text += "1: the bell sounds every few seconds while an alarm waits for its acknowledgement\n";
    text += "(the Beep box of the Alarms window); 0: alarms are silent.\n";
    text += "# ";
    text += kKeyAlarmBeep;
    text += stationSettings.alarmBeep ? " 1\n" : " 0\n";
    text += "\n";
    text += "TLS to the relay server: the CA file that signed the relay's certificate, and this\n";
    text += "station's certificate and key (PEM files). Empty CA file: the plain relay protocol.\n";
    for (const auto &[key, value] :
         {std::pair{kKeyRelayTlsCaFile, &stationSettings.relayTlsCaFile},
          std::pair{kKeyRelayTlsCertFile, &stationSettings.relayTlsCertFile},
          std::pair{kKeyRelayTlsKeyFile, &stationSettings.relayTlsKeyFile}}) {
        text += "# ";
        text += key;
        text += " \"" + *value + "\"\n";
    }
    text += "\n";
    text += "Publishing every record to an MQTT broker (each can be given for one run on the\n";
    text += "command line instead: gkm72 --help).\n";
    for (const PublishingKey &setting : kPublishingKeys) {
        text += std::string(setting.what) + ".\n# " + std::string(setting.key) + " \"" +
                stationSettings.publishing.*setting.text + "\"\n";
    }
    text += "The most the records waiting for the broker may take on disk, in MiB.\n# ";
    text += kKeySpoolMax;
    text += " " + std::to_string(stationSettings.publishing.spoolMaxMiB) + "\n";
    text += "1: a message on <prefix>/<coordinator serial>/<meter short serial>/alarm/ack,\n";
    text +=
        "{\"by\": \"...\", \"comment\": \"...\"}, acknowledges the meter's alarms (the broker's\n";
    text += "access control decides who may publish there); 0: such messages are not taken.\n# ";
    text += kKeyAcceptAcknowledgements;
    text += stationSettings.publishing.acceptAcknowledgements ? " 1\n" : " 0\n";
    return text;
}

}  // namespace

StationSettings stationSettings;

std::string Fun_BesideConfiguration(std::string_view fileName) {
    const std::string_view config = SciezkaZbioruKonfig;
    const std::size_t separator = config.find_last_of("\\/");
    const std::string_view folder =
        separator == std::string_view::npos ? std::string_view() : config.substr(0, separator + 1);
    return std::string(folder) + std::string(fileName);
}

void Fun_ReadStationSettings(void) {
    stationSettings = StationSettings{};
    const std::string path = StationFilePath();
    Fun_ReadSettingLines(
        path.c_str(), [](std::string_view key, std::string_view value) -> const char * {
            if (Fun_SameKey(key, kKeySerialDevice)) {
                return TakeText(value, &stationSettings.serialDevice);
            }
            if (Fun_SameKey(key, kKeyResumeRecording)) {
                return TakeSwitch(value, &stationSettings.resumeRecording);
            }
            if (Fun_SameKey(key, kKeyRecordingOn)) {
                return TakeSwitch(value, &stationSettings.recordingOn);
            }
            if (Fun_SameKey(key, kKeyAlarmBeep)) {
                return TakeSwitch(value, &stationSettings.alarmBeep);
            }
            if (Fun_SameKey(key, kKeyRelayTlsCaFile)) {
                return TakeText(value, &stationSettings.relayTlsCaFile);
            }
            if (Fun_SameKey(key, kKeyRelayTlsCertFile)) {
                return TakeText(value, &stationSettings.relayTlsCertFile);
            }
            if (Fun_SameKey(key, kKeyRelayTlsKeyFile)) {
                return TakeText(value, &stationSettings.relayTlsKeyFile);
            }
            if (Fun_SameKey(key, kKeyAcceptAcknowledgements)) {
                return TakeSwitch(value, &stationSettings.publishing.acceptAcknowledgements);
            }
            if (Fun_SameKey(key, kKeySpoolMax)) {
                return TakeMiB(value, &stationSettings.publishing.spoolMaxMiB);
            }
            for (const PublishingKey &setting : kPublishingKeys) {
                if (Fun_SameKey(key, setting.key)) {
                    return TakeText(value, &(stationSettings.publishing.*setting.text));
                }
            }
            return nullptr;  // a key of a later version: not this one's to judge
        });
}

int Fun_WriteStationSettings(void) {
    KVNarzed_CheckIfDirectoryExist(KatalogDanych, 1);
    const std::string path = StationFilePath();
    if (Fun_ReplaceFileWhole(path.c_str(), StationText()) != 0) {
        Fun_ReportFileFailure("station settings not saved", "write", path.c_str());
        return -1;
    }
    return 0;
}

PublishingSettings Fun_PublishingSettingsInForce(const ProgramOptions &options) {
    PublishingSettings settings = stationSettings.publishing;
    for (const auto &[option, value] : options.publishing) {
        if (option == kOptionSpoolMax) {
            TakeMiB(value, &settings.spoolMaxMiB);
        }
        for (const PublishingKey &setting : kPublishingKeys) {
            if (option == setting.option) {
                settings.*setting.text = value;
            }
        }
    }
    return settings;
}
