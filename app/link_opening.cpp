// Opening the link to the coordinator, and saying why it could not be opened.
//
// The command line decides first: a port word or --port gives a direct link that the program
// sets up itself. Otherwise the link configuration decides (it may ask for the link type), and
// a direct link then goes to the device this station used last, when there is one; else to the
// configured port's own device; and when that is not there, to the one the user picks among the
// devices present, instead of a link that cannot open. A device given or picked is kept for the
// next start once the link is open.
#include "app/link_opening.h"
#include "NET20/KVNet20.h"
#include "app/app_state.h"
#include "app/command_line.h"
#include "app/event_log.h"
#include "app/program_options.h"
#include "app/serial_ports.h"
#include "app/station_settings.h"
#include "platform/platform.h"

#include <string>

namespace {

// The device that the station settings are to keep once the link is open; "" for none.
std::string deviceToKeep;
// Whether the port number is ours, made for a device the user named: not worth showing.
bool portMadeForDevice = false;

bool IsDirectLink() {
    return KVNet20_StanLacza.TypLacza == PolaczenieBezposrednieRS;
}

// The direct link's device when the command line names none.
void SettleSerialDevice() {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    const std::string &kept = stationSettings.serialDevice;
    // Asked before a port number is made for it: the number taken is the lowest free one, which
    // may be the configured port, and a missing device must not stand in for that port's line.
    if (!kept.empty() && SerialDeviceExists(kept.c_str())) {
        const int port = MapDeviceToComPort(kept.c_str());
        if (port != 0) {
            link.NrZlaczaRS = port;
            portMadeForDevice = true;
            return;
        }
    }
    if (GetPortAvailability(link.NrZlaczaRS) != PORT_UNAVAILABLE) {
        return;
    }
    if (Fun_ChooseSerialDevice() == 0) {
        deviceToKeep = ComPortDevice(link.NrZlaczaRS);
        portMadeForDevice = true;
    }
}

}  // namespace

int Fun_OpenCoordinatorLink(const CommandLineWords &words, const ProgramOptions &options) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    deviceToKeep.clear();
    portMadeForDevice = false;
    KVNet20_OdczytajZbiorKonfig();
    // The relay connection in TLS when the station says so; the link configuration stays as it
    // is either way.
    if (KVNet20_SetRelayTls(stationSettings.relayTlsCaFile.c_str(),
                            stationSettings.relayTlsCertFile.c_str(),
                            stationSettings.relayTlsKeyFile.c_str()) != 0) {
        Fun_LogEvent("the relay TLS settings name only one of the station's certificate "
                     "and key: the relay connection shows no certificate");
    }
    link.TypLacza = PolaczenieBezposrednieRS;
    link.CzasOczekiwaniaRS = kDirectLinkTimeOut;
    link.NrIdProg = kProgramLinkId;
    int opened = -1;
    if (!options.portDevice.empty()) {
        link.NrZlaczaRS = MapDeviceToComPort(options.portDevice.c_str());
        deviceToKeep = options.portDevice;
        portMadeForDevice = true;
        opened = KVNet20_IniZlacze(0);
    } else if (words.portGiven != 0) {
        link.NrZlaczaRS = words.portNumber;
        opened = KVNet20_IniZlacze(0);
    } else {
        // What KVNet20_IniZlacze(1) does, with the device settled between the question and
        // the opening.
        KVNet20_OdczytajKonfiguracjeKVNet20();
        if (IsDirectLink()) {
            SettleSerialDevice();
        }
        opened = KVNet20_IniZlacze(0);
    }
    if (opened == 0 && IsDirectLink() && !deviceToKeep.empty() &&
        deviceToKeep != stationSettings.serialDevice) {
        stationSettings.serialDevice = deviceToKeep;
        Fun_WriteStationSettings();
    }
    return opened;
}

void Fun_ReportLinkFailure(void) {
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    if (link.TypLacza == PolaczeniePrzezKVNetTCP) {
        Fun_LogEvent("the relay %s:%d cannot be reached: %s", link.NazwaServeraKVNetTCP,
                     link.NrPortuTCP, GetTCPSystemErrorString());
        return;
    }
    if (!IsDirectLink()) {
        return;
    }
    const int port = link.NrZlaczaRS;
    const std::string which =
        portMadeForDevice ? "the serial line" : "port " + std::to_string(port);
    const std::string problem = GetComOpenProblem(port);
    if (!problem.empty()) {
        Fun_LogEvent("%s cannot be opened: %s", which.c_str(), problem.c_str());
    } else if (ComPortDevice(port).empty()) {
        Fun_LogEvent("%s cannot be opened: serial ports are numbered 1 to 99", which.c_str());
    } else {
        // The line opened, but the echo probe could not be sent on it.
        Fun_LogEvent("%s cannot be used: %s: the echo probe could not be sent "
                     "(error %d)",
                     which.c_str(), ComPortDevice(port).c_str(), link.BladLacza);
    }
}

void Fun_ReportSilentCoordinator(void) {
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    if (link.TypLacza == PolaczeniePrzezKVNetTCP) {
        Fun_LogEvent("no reply from the coordinator through the relay %s:%d: is "
                     "the relay's coordinator connected and powered?",
                     link.NazwaServeraKVNetTCP, link.NrPortuTCP);
    } else if (IsDirectLink()) {
        Fun_LogEvent("no reply on %s (port %d) to the serial-number request: is "
                     "the coordinator connected and powered, and is this its line? "
                     "(gkm72 --list-ports)",
                     ComPortDevice(link.NrZlaczaRS).c_str(), link.NrZlaczaRS);
    }
}
