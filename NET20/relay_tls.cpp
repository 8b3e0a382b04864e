// The relay connection's TLS setting: kept here until the link set-up connects, so that the
// link configuration file stays as it is and a program that never sets it speaks plain TCP.
#include <string>

#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"
#include "platform/platform.h"

namespace {

struct RelayTlsFiles {
    std::string ca;
    std::string certificate;
    std::string key;
};

RelayTlsFiles g_files;
TcpTlsSettings g_settings;  // points into g_files while TLS is set
bool g_set = false;

bool Given(const char *text) {
    return text != nullptr && *text != '\0';
}

}  // namespace

int KVNet20_SetRelayTls(const char *caFile, const char *certificateFile, const char *keyFile) {
    if (!Given(caFile)) {
        g_set = false;
        g_files = {};
        return 0;
    }
    // A CA given is never dropped for the plain protocol: with half a station certificate the
    // relay is still checked, and one that asks for a certificate refuses the station.
    const bool pair = Given(certificateFile) && Given(keyFile);
    g_files = {caFile, pair ? certificateFile : "", pair ? keyFile : ""};
    g_settings = {g_files.ca.c_str(), g_files.certificate.c_str(), g_files.key.c_str()};
    g_set = true;
    return pair || (!Given(certificateFile) && !Given(keyFile)) ? 0 : 1;
}

namespace kvnet20 {

const TcpTlsSettings *RelayTls() {
    return g_set ? &g_settings : nullptr;
}

}  // namespace kvnet20
