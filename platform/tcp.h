// The TCP client of the run-time layer: connections by handle, reads and writes with time-outs,
// and events (data ready, peer closed) dispatched to a callback on the program's one thread.
#pragma once

enum TcpEvent {
    TCP_DATAREADY = 1,
    TCP_DISCONNECT = 2
};

enum TcpError {
    TCP_OK = 0,
    TCP_CONNECT_FAILED = -1,
    TCP_TIMEOUT = -2,
    TCP_BAD_HANDLE = -3,
    TCP_CONNECTION_CLOSED = -4,
    TCP_SYSTEM_ERROR = -5,
};

// Connection callback: runs on the program's one thread from ProcessTCPEvents or the GUI
// event loop, never from a thread of its own.
using TcpCallback = int (*)(unsigned handle, int event, int errorCode, void *callbackData);

// Connects; `timeoutMs` 0 means the default of 5000 ms. 0 and the handle, or a TcpError.
int ConnectToTCPServer(unsigned *handle, int port, const char *host, TcpCallback callback,
                       void *callbackData, int timeoutMs);
// TLS around a connection: PEM files of the CA that signed the server's certificate and of the
// client's own certificate and its key (both, or neither when the server asks for none).
struct TcpTlsSettings {
    const char *caFile = nullptr;
    const char *certificateFile = nullptr;
    const char *keyFile = nullptr;
};
// As ConnectToTCPServer, with the connection in TLS (1.2 or newer) when `tls` is not null: the
// server's certificate must be signed by the CA, be in date and name `host`. A refusal either
// way (a server certificate expired, unknown or for another name; the server refusing this
// client's certificate) fails the connection with TCP_CONNECT_FAILED, and the reason is in
// GetTCPSystemErrorString. Reads and writes on the handle then go through TLS unseen.
int ConnectToTCPServerTls(unsigned *handle, int port, const char *host, const TcpTlsSettings *tls,
                          TcpCallback callback, void *callbackData, int timeoutMs);
// Why the last ConnectToTCPServer failed, in words ("Connection refused", "the name cannot be
// resolved: ..."); "" after a success. A TLS connection that fails later, on a read or a write
// (the server's refusal of this client's certificate may come only then), leaves its reason
// here too.
const char *GetTCPSystemErrorString();
// Reads up to `count` bytes, waiting at most `timeoutMs` for the first; returns the number
// read or a TcpError.
int ClientTCPRead(unsigned handle, void *buffer, int count, int timeoutMs);
// Writes all `count` bytes within `timeoutMs`; returns the number written or a TcpError.
int ClientTCPWrite(unsigned handle, const void *buffer, int count, int timeoutMs);
// Dispatches the TCP events that are pending now (data ready, peer closed) and returns; sleeps
// in poll() for at most `waitMs` when none is pending. Returns 0, or -1 once SIGTERM or SIGINT
// asked the program to end: it then no longer sleeps, and a caller that waits in a loop stops.
int ProcessTCPEvents(int waitMs = 0);
int DisconnectFromTCPServer(unsigned handle);
