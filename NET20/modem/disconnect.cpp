// Ending a connection: the modem leaves data mode on its escape sequence, hangs up, and gets the
// fixed settings back (a call dialled on the telephone set changed one of them).
#include "NET20/modem/KVNet20Modem.h"
#include "NET20/modem/at_transaction.h"

namespace kvnet20::modem {
namespace {

constexpr double kHangUpTimeOutSeconds = 0.2;
// Left behind for whatever the program sends the modem next.
constexpr double kAfterHangUpTimeOutSeconds = 0.5;

}  // namespace
}  // namespace kvnet20::modem

using namespace kvnet20::modem;

char KVNet20_Modem_ZakonczTrybTransmisjiDanych(int port) {
    if (!ValidPort(port)) {
        return kBadArgument;
    }
    // The escape character three times, with neither "AT" nor a carriage return; the modem
    // answers "OK" once it is back in command mode. It may take a while to notice, hence the
    // longer time-out.
    const CommandText escape = CommandText()
                                   .Append(ModemZnakKoncaTransmisji)
                                   .Append(ModemZnakKoncaTransmisji)
                                   .Append(ModemZnakKoncaTransmisji);
    return AtTransaction(port, 10, escape);
}

int KVNet20_RozlaczModem(int port) {
    if (!ValidPort(port)) {
        return kBadArgument;
    }
    ModemCzasOczekiwania = kHangUpTimeOutSeconds;
    // Each step runs whatever the one before gave: a modem that missed the escape still gets
    // the hang-up and the fixed settings.
    KVNet20_Modem_ZakonczTrybTransmisjiDanych(port);
    KVNet20_Modem_OdluzSluchawke(port);
    const char result = KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(port);
    ModemCzasOczekiwania = kAfterHangUpTimeOutSeconds;
    return result;
}
