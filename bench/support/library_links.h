// The library's link opened the way the program opens it, for the benchmarks that exchange
// through the library themselves: directly on a serial port, or to a relay on loopback; always
// with the program's ID on the instrument network.
#pragma once

namespace bench {

// The program's ID, 113.
inline constexpr unsigned char kProgramId = 113;

// A direct link on serial port `port` with a serial time-out of `timeOutSeconds`; false when it
// does not open.
bool OpenDirectLink(int port, double timeOutSeconds);
// A relay link to 127.0.0.1:`port`, each read and write waiting at most `timeOutMs`; false when
// it does not connect.
bool OpenRelayLink(int port, double timeOutMs);

}  // namespace bench
