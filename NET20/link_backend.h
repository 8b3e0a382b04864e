// One set of link operations, a backend per link type. The public KVNet20_Com* functions pick
// the backend of the configured TypLacza and forward to it; each backend keeps its own rules
// for the results and for BladLacza.
#pragma once

struct TcpTlsSettings;

namespace kvnet20 {

struct LinkBackend {
    int (*comWrt)(const char *buffer, int count);
    int (*comRd)(char *buffer, int count);  // the buffer arrives already zeroed
    int (*comWrtByte)(int byte);
    signed char (*comRdByte)();
    int (*flushInQ)();
    int (*flushOutQ)();
    int (*comRdTerm)(char *buffer, int count, int terminator);
    int (*getInQLen)();
    int (*getOutQLen)();
    // Line health, for recovery above the library: whether the link is lost (the device gone,
    // the relay's connection closed), so that only closing it and opening it again can help;
    // and the notice that the link set-up has just opened it, which forgets the loss.
    bool (*lost)();
    void (*opened)();
};

extern const LinkBackend kSerialBackend;       // direct RS-232: the run-time's port operations
extern const LinkBackend kModemBackend;        // modem: moves nothing
extern const LinkBackend kRelayBackend;        // TCP relay: frames go whole to the relay client
extern const LinkBackend kUnconnectedBackend;  // a link type this library does not know

// What the relay client saw of its connection: closed by the relay, reset, or refusing a write.
bool RelayConnectionLost();
void ForgetRelayConnectionLoss();

// The TLS setting of the relay connection (KVNet20_SetRelayTls), or null for plain TCP.
const TcpTlsSettings *RelayTls();

// The backend that serves the given link type.
const LinkBackend &BackendFor(unsigned char linkType);

}  // namespace kvnet20
