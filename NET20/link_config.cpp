// The link configuration file "C:\KVNet20.Kfg": defaults, then the file's settings over them.
// Lines that are not settings, unknown keys and values that do not convert or lie outside
// their range are skipped one by one; a key given twice keeps its last valid value.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "NET20/KVNet20.h"
#include "NET20/config_words.h"
#include "NET20/link_backend.h"
#include "NET20/link_config.h"
#include "NET20/service_frames.h"
#include "platform/platform.h"
#include "platform/unique_file.h"

namespace kvnet20 {
namespace {

constexpr int kLongestLine = 600;  // characters of a line that are read; the rest is dropped

constexpr std::string_view kDefaultPanelFile = "\\KVNet20\\SoftWare\\LWCVI\\KVNet20G.Uir";
constexpr std::string_view kDefaultRelayServer = "127.0.0.1";

KVNet20_TypStanuLacza &Link() {
    return KVNet20_StanLacza;
}

bool StorePanelFile(std::string_view value) {
    CopyCut(value, Link().NazwaZbioruZGrafika, KVNet20_DlNazwyZbioruZGrafika);
    return true;
}

// The words are the link types' own (PolaczenieBezposrednieRS, ...).
bool StoreLinkType(std::string_view value) {
    const std::optional<unsigned char> type = LinkTypeOfWord(value);
    if (!type) return false;
    Link().TypLacza = *type;
    return true;
}

bool StoreSerialPort(std::string_view value) {
    const auto port = ParseInteger(value);
    if (!port || *port < 1 || *port > 100) return false;
    Link().NrZlaczaRS = *port;
    return true;
}

bool StoreOwnAddress(std::string_view value) {
    const auto address = ParseInteger(value);
    if (!address || *address < 0 || *address > 255) return false;
    Link().NrIdProg = static_cast<unsigned char>(*address);
    return true;
}

bool StoreSerialTimeOut(std::string_view value) {
    const auto seconds = ParseReal(value);
    if (!seconds || *seconds < 0.05 || *seconds > 5.0) return false;
    Link().CzasOczekiwaniaRS = *seconds;
    return true;
}

bool StoreRelayPort(std::string_view value) {
    const auto port = ParseInteger(value);
    if (!port) return false;
    Link().NrPortuTCP = *port;
    return true;
}

bool StoreRelayServer(std::string_view value) {
    CopyCut(value, Link().NazwaServeraKVNetTCP, KVNet20_DlNazwySerwera);
    return true;
}

bool StoreRelayTimeOut(std::string_view value) {
    const auto milliseconds = ParseReal(value);
    if (!milliseconds || *milliseconds < 5.0) return false;
    Link().TCPIP_TimeOut = *milliseconds;
    return true;
}

bool StoreAskForLinkType(std::string_view value) {
    if (EqualsIgnoringCase(value, "TAK")) {
        Link().CzyPytacOPolaczenie = 1;
    } else if (EqualsIgnoringCase(value, "NIE")) {
        Link().CzyPytacOPolaczenie = 0;
    } else {
        return false;
    }
    return true;
}

// The service password is one more setting of the library; the other programs that read this
// file pass over its key. A password that does not fit is refused, not cut: a cut password is a
// wrong one.
bool StoreServicePassword(std::string_view value) {
    return service::StorePassword(value);
}

struct SettingRule {
    std::string_view key;
    bool (*store)(std::string_view value);  // false: value refused, the field kept
};

constexpr std::array<SettingRule, 10> kRules = {{
    {"NazwaZbioruZGrafika", StorePanelFile},
    {"TypLacza", StoreLinkType},
    {"NrZlaczaRS", StoreSerialPort},
    {"NrIdProg", StoreOwnAddress},
    {"CzasOczekiwaniaRS", StoreSerialTimeOut},
    {"NrPortuTCP", StoreRelayPort},
    {"NazwaServeraKVNetTCP", StoreRelayServer},
    {"TCPIP_TimeOut", StoreRelayTimeOut},
    {"CzyPytacOPolaczenie", StoreAskForLinkType},
    {"HasloSerwisowe", StoreServicePassword},
}};

void ApplyLine(std::string_view line) {
    const auto setting = SplitSettingLine(line);
    if (!setting || setting->value.empty()) return;  // a key without a value changes nothing
    for (const SettingRule &rule : kRules) {
        if (EqualsIgnoringCase(setting->key, rule.key)) rule.store(setting->value);
    }
}

}  // namespace

void SetLinkDefaults() {
    StorePanelFile(kDefaultPanelFile);
    Link().TypLacza = PolaczenieBezposrednieRS;
    Link().NrZlaczaRS = 2;
    Link().NrIdProg = 0x71;
    Link().CzasOczekiwaniaRS = 0.5;
    Link().NrPortuTCP = 66;
    StoreRelayServer(kDefaultRelayServer);
    Link().TCPIP_TimeOut = 500.0;
    Link().CzyPytacOPolaczenie = 1;
    service::RestoreDefaultPassword();
}

}  // namespace kvnet20

int KVNet20_OdczytajZbiorKonfig(void) {
    kvnet20::SetLinkDefaults();
    // Only a regular file of a few kB: a FIFO or a device in its place must not hold the start.
    const platform::UniqueFile file(OpenSettingsFile(kvnet20::kConfigFilePath));
    if (!file.IsOpen()) return -1;
    std::array<char, kvnet20::kLongestLine + 1> line{};
    for (;;) {
        const int length = ReadLine(file.Handle(), line.data(), kvnet20::kLongestLine);
        if (length < 0) break;  // end of file, or a read error: keep what was read so far
        const auto stored = static_cast<std::size_t>(std::min(length, kvnet20::kLongestLine));
        kvnet20::ApplyLine(std::string_view(line.data(), stored));
    }
    return 0;
}
