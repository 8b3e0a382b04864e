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

RelayTlsFiles gFiles;
TcpTlsSettings gSettings;  // points into gFiles while TLS is set
bool gSet = false;

bool Given(const char *text) {
    return text != nullptr && *text != '\0';
}

}  // namespace

int KVNet20_SetRelayTls(const char *caFile, const char *certificateFile, const char *keyFile) {
    if (!Given(caFile)) {
        gSet = false;
        gFiles = {};
        return 0;
    }
    // A CA given is never dropped for the plain protocol: with half a station certificate the
    // relay is still checked, and one that asks for a certificate refuses the station.
    const bool pair = Given(certificateFile) && Given(keyFile);
    gFiles = {caFile, pair ? certificateFile : "", pair ? keyFile : ""};
    gSettings = {gFiles.ca.c_str(), gFiles.certificate.c_str(), gFiles.key.c_str()};
    gSet = true;
    return pair || (!Given(certificateFile) && !Given(keyFile)) ? 0 : 1;
}

namespace kvnet20 {

const TcpTlsSettings *RelayTls() {
    return gSet ? &gSettings : nullptr;
}

}  // namespace kvnet20
