// Direct RS-232 link: each operation is the run-time's operation of the same name on the
// configured port, and leaves the run-time's last serial error in BladLacza, 0 included, so
// that callers can test the outcome of every single call.
#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"
#include "platform/platform.h"

namespace kvnet20 {
namespace {

int Port() { return KVNet20_StanLacza.NrZlaczaRS; }

// Passes a run-time result through after recording the run-time's error.
template <typename Result>
Result Recorded(Result result) {
    KVNet20_StanLacza.BladLacza = GetRs232Err();
    return result;
}

int SerialComWrt(const char *buffer, int count) { return Recorded(ComWrt(Port(), buffer, count)); }
int SerialComRd(char *buffer, int count) { return Recorded(ComRd(Port(), buffer, count)); }
int SerialComWrtByte(int byte) { return Recorded(ComWrtByte(Port(), byte)); }
// The byte, or the run-time's negative error, as one signed byte (-99: time-out).
signed char SerialComRdByte() { return Recorded(static_cast<signed char>(ComRdByte(Port()))); }
int SerialFlushInQ() { return Recorded(FlushInQ(Port())); }
int SerialFlushOutQ() { return Recorded(FlushOutQ(Port())); }
int SerialComRdTerm(char *buffer, int count, int terminator) {
    return Recorded(ComRdTerm(Port(), buffer, count, terminator));
}
int SerialGetInQLen() { return Recorded(GetInQLen(Port())); }
int SerialGetOutQLen() { return Recorded(GetOutQLen(Port())); }

}  // namespace

const LinkBackend kSerialBackend = {
    SerialComWrt,  SerialComRd,     SerialComWrtByte, SerialComRdByte,  SerialFlushInQ,
    SerialFlushOutQ, SerialComRdTerm, SerialGetInQLen,  SerialGetOutQLen,
};

}  // namespace kvnet20
