// The settings functions: each checks its arguments, builds its command and runs one AT
// transaction with its time-out factor.
#include <cstring>

#include "NET20/modem/KVNet20Modem.h"
#include "NET20/modem/at_transaction.h"
#include "NET20/modem/link_rates.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

// A char argument is a signed 8-bit value: a code of 128 or more reads as negative.
int Signed(char value) {
    return static_cast<signed char>(value);
}

bool InRange(int value, int lowest, int highest) {
    return value >= lowest && value <= highest;
}

// Ends the command and runs it, unless an argument is out of range or the command does not fit
// the driver's longest command: then nothing is sent.
char Run(int port, bool argumentsValid, int factor, CommandText command,
         OkSearch okSearch = OkSearch::WholeAnswer) {
    command.EndLine();
    if (!ValidPort(port) || !argumentsValid || command.Overflowed()) {
        return kBadArgument;
    }
    return AtTransaction(port, factor, command, okSearch);
}

// "<prefix><digit>" for a small selector value.
CommandText Numbered(const char *prefix, int value) {
    return CommandText(prefix).AppendDecimal(value);
}

// "<register>=nnn", the value in three digits.
CommandText RegisterWrite(const char *prefix, int value) {
    return CommandText(prefix).Append('=').AppendThreeDigits(value);
}

bool ValidRegisterValue(int value) {
    return InRange(value, 0, 250);
}

}  // namespace
}  // namespace kvnet20::modem

using namespace kvnet20::modem;

char KVNet20_Modem_LocalEcho(int port, char on) {
    return Run(port, InRange(Signed(on), 0, 1), 1, CommandText(on == 1 ? "ATE1" : "ATE0"));
}

char KVNet20_Modem_LocalEchoDanych(int port, char on) {
    // The modem's data-mode echo is on with F0 and off with F1.
    return Run(port, InRange(Signed(on), 0, 1), 1, CommandText(on == 1 ? "ATF0" : "ATF1"));
}

char KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(int port) {
    if (!ValidPort(port)) {
        return kBadArgument;
    }
    // Result codes on, as words, with the full set of call-progress answers.
    const std::array<CommandText, 3> fixedSettings = {CommandText("ATQ0").EndLine(),
                                                      CommandText("ATV1").EndLine(),
                                                      CommandText("ATX4").EndLine()};
    return AtTransaction(port, 1, fixedSettings);
}

char KVNet20_Modem_ZapKonfiguracjeStartowa(int port, char profile) {
    return Run(port, InRange(Signed(profile), 0, 4), 10, Numbered("ATY", Signed(profile)));
}

char KVNet20_Modem_ZapTrybUstPredkosciRS(int port, char mode) {
    return Run(port, InRange(Signed(mode), 0, 2), 1, Numbered("AT&B", Signed(mode)));
}

char KVNet20_Modem_MinPredNaLaczuTelefon(int port, char position) {
    const int at = Signed(position);
    const bool valid = InRange(at, 0, KVNet20_Modem_LiczbaPozycjiPredkosci - 1);
    return Run(port, valid, 1, Numbered("AT&N", valid ? kLinkRateCodes[at] : 0));
}

char KVNet20_Modem_MaxPredNaLaczuTelefon(int port, char position) {
    const int at = Signed(position);
    const bool valid = InRange(at, 0, KVNet20_Modem_LiczbaPozycjiPredkosci - 1);
    return Run(port, valid, 1, Numbered("AT&U", valid ? kLinkRateCodes[at] : 0));
}

char KVNet20_ResetujModem(int port, char profile) {
    return Run(port, InRange(Signed(profile), 0, 5), 1, Numbered("ATZ", Signed(profile)));
}

char KVNet20_Modem_ZapUstDoKonfUzytkownika(int port, char profile) {
    return Run(port, InRange(Signed(profile), 0, 1), 10, Numbered("AT&W", Signed(profile)));
}

char KVNet20_Modem_ZapNrTelDoPamieci(int port, char slot, const char *number) {
    const bool valid = InRange(Signed(slot), 0, 3) && number != nullptr;
    CommandText command = Numbered("AT&Z", Signed(slot)).Append('=');
    if (valid) {
        command.Append(number);
    }
    // Only the answer after the echo counts: the echo repeats whatever the number holds.
    return Run(port, valid, 10, command, OkSearch::WorkingCopy);
}

char KVNet20_Modem_Testuj(int port, char test) {
    const int index = Signed(test);
    const bool valid = InRange(index, 0, KVNet20_Modem_LiczbaTestow - 1);
    return Run(port, valid, 1, Numbered("AT&T", valid ? kTestCodes[index] : 0));
}

char KVNet20_Modem_ZapOdbierzPolaczeniePoSygnalach(int port, int rings) {
    return Run(port, ValidRegisterValue(rings), 1, RegisterWrite("ATS0", rings));
}

char KVNet20_Modem_ZapZnakKoncaTransmisjiDanych(int port, char character) {
    const int code = Signed(character);
    return Run(port, InRange(code, 0, 127), 1, RegisterWrite("ATS2", code));
}

char KVNet20_Modem_ZapCzasOczekiwaniaNaPolaczenie(int port, int seconds) {
    return Run(port, ValidRegisterValue(seconds), 1, RegisterWrite("ATS7", seconds));
}

char KVNet20_Modem_ZapCzasTrwaniaPauzy(int port, int seconds) {
    return Run(port, ValidRegisterValue(seconds), 1, RegisterWrite("ATS8", seconds));
}

char KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(int port, double seconds) {
    // 25.5 s (register value 255) is the modem's "check switched off"; 25.1 to 25.4 are not
    // valid times.
    const bool valid = (seconds >= 0.0 && seconds <= 25.0) || seconds == 25.5;
    const int tenths = valid ? static_cast<int>(RoundRealToNearestInteger(seconds * 10.0)) : 0;
    return Run(port, valid, 1, RegisterWrite("ATS10", tenths));
}

char KVNet20_Modem_PodniesSluchawke(int port) {
    return Run(port, true, 1, CommandText("ATH1"));
}

char KVNet20_Modem_OdluzSluchawke(int port) {
    return Run(port, true, 1, CommandText("ATH0"));
}

char KVNet20_Modem_ZablokujSprSygnaluNaLaczu(int port) {
    return Run(port, true, 1, CommandText("ATX1"));
}
