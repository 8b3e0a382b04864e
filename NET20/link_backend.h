// One table of operations per link type. Everything in the library that depends on the link type
// asks the table of the configured TypLacza: the public KVNet20_Com* functions, the link set-up
// (open, reopen, close), the serial time-outs, the configuration file's word for the type, and
// the line's health and its words for the recovery above the library. Nothing else looks at
// TypLacza's value, so a link type is added by writing its backend and putting it in the table.
// Each backend keeps its own rules for the results and for BladLacza.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TcpTlsSettings;

namespace kvnet20 {

struct LinkBackend {
    // Its word in the configuration file's TypLacza setting, matched ignoring case; null when
    // the file cannot choose it.
    const char *configWord;

    // Setting the link up and taking it down, from the settings in KVNet20_StanLacza.
    // `open`: 0 opened, -1 failed; with `tellUser` a failure the user can mend is shown in a
    // message box (the set-up at the start), without it nothing is shown (the recovery above
    // the library). Once opened, the backend forgets an earlier loss.
    int (*open)(bool tellUser);
    // Closes and opens again from the same settings, showing nothing: 0, or -1 with nothing
    // left held, so that the next attempt starts from the configured path as this one did.
    int (*reopen)();
    // 0, or -1 when what the link held could not be closed.
    int (*close)();
    // The serial time-out set to `seconds` for a while (KVNet20_StanLacza.CzasOczekiwaniaRS
    // unchanged): 0, or -1 when refused. A link without a port of its own to time takes it as
    // done.
    int (*setTimeOut)(double seconds);

    // The nine byte-level operations behind KVNet20_Com* and the queue functions.
    int (*comWrt)(const char *buffer, int count);
    int (*comRd)(char *buffer, int count);  // the buffer arrives already zeroed
    int (*comWrtByte)(int byte);
    signed char (*comRdByte)();
    int (*flushInQ)();
    int (*flushOutQ)();
    int (*comRdTerm)(char *buffer, int count, int terminator);
    int (*getInQLen)();
    int (*getOutQLen)();

    // Line health, for the recovery above the library. `lost`: only closing the link and
    // opening it again can help (the device gone, the relay's connection closed); it waits for
    // nothing and moves no byte.
    bool (*lost)();
    // Null while opening again can bring the same line back; else why it cannot, in the words
    // of the event log (the line is then lost for the run).
    const char *(*lostForGood)();
    // Whether the link's device is absent from its path now (a look, nothing opened): its
    // return is worth an attempt at once. False for a link without a device.
    bool (*deviceMissing)();
    // The link as the user knows it, for the event log: "/dev/ttyUSB0 (port 3)".
    std::string (*name)();
    // What `lost` means on this link, in the words of the event log.
    const char *lossReason;
};

extern const LinkBackend kSerialBackend;       // direct RS-232: the run-time's port operations
extern const LinkBackend kModemBackend;        // modem: moves nothing
extern const LinkBackend kRelayBackend;        // TCP relay: frames go whole to the relay client
extern const LinkBackend kUnconnectedBackend;  // a link type this library does not know

// The backend that serves the given link type: the library's own at their numbers, one added
// with AddLinkType, else kUnconnectedBackend.
const LinkBackend &BackendFor(unsigned char linkType);
// The backend of the link in force: that of KVNet20_StanLacza.TypLacza.
const LinkBackend &CurrentBackend();

// Adds a link type from outside the library (a program's transport of its own, a test's) at
// number `linkType`, for every link operation from now on. False, and nothing added, when the
// number is taken or the backend leaves an operation out. The backend stays the caller's: it is
// used where it lies until RemoveLinkType.
bool AddLinkType(unsigned char linkType, const LinkBackend &backend);
// Takes an added link type away: its number is unknown again. The library's own stay.
void RemoveLinkType(unsigned char linkType);

// The link type whose configuration word `word` is (ignoring case), if any.
std::optional<unsigned char> LinkTypeOfWord(std::string_view word);

// The direct link's name and the words of its loss, which the modem link shares: a modem is
// reached on a serial line.
std::string SerialLinkName();
extern const char kSerialLossReason[];

// What the relay client saw of its connection: closed by the relay, reset, or refusing a write.
bool RelayConnectionLost();
void ForgetRelayConnectionLoss();

// The TLS setting of the relay connection (KVNet20_SetRelayTls), or null for plain TCP.
const TcpTlsSettings *RelayTls();

}  // namespace kvnet20
