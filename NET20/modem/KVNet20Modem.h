// KVNet20 modem driver: a telephone modem that takes AT commands, on the serial port of the open
// direct link. This header is the driver's whole public interface: its state, the settings and
// query functions (each one AT transaction), identification, the configuration and connect
// dialogs, dialling and hanging up, and the controls of the three modem panels of
// "KVNet20G.Uir".
//
// Every function takes the serial port (1 to 4) that the direct link has open (NrZlaczaRS): the
// driver sets that port's time-out, flushes and watches its queues itself, while the command
// bytes go out and the answers come in through the link's KVNet20_ComWrt and KVNet20_ComRd.
//
// Result codes of the settings and query functions (a char):
//   0  the modem answered "OK" (a query has stored its value)
//   1  an argument is out of range; nothing was sent
//   2  preparing the port (time-out, flushes) failed, or the command was not written whole
//   3  no answer within the time-out, or an answer without "OK"
// The dialogs and dialling add 4: broken off or cancelled by the user.
//
// Everything runs on the program's one thread. Nothing here throws.
#pragma once

#include "NET20/KVNet20.h"

// =============================================================================================
// Driver state (one set per program; all zero at start)
// =============================================================================================

// Base time-out of a transaction, seconds. The dialogs use 0.2 while open; hanging up leaves 0.5.
extern double ModemCzasOczekiwania;
// 1: the modem echoes the commands it receives in command mode (queries skip the echo).
extern char ModemEchoLokalne;
// 1: the modem echoes in data mode.
extern char ModemEchoLokalneDanych;
// The modem's escape character (register S2), sent three times to leave data mode.
extern char ModemZnakKoncaTransmisji;
// How a number is dialled: 0 the modem dials it; any other value, the user on the telephone set.
extern char ModemSposobWybierania;
// Dialling mode: 0 tone, 1 pulse.
extern char ModemTrybWybierania;
// Rate of the last "CONNECT" answer that carried one, bit/s.
extern int ModemPredkoscPolaczenia;

// Longest command text, the carriage return included.
constexpr int KVNet20_Modem_DlRozkazu = 52;
// Buffer size for a stored telephone number and for the product type (50 characters + NUL).
constexpr int KVNet20_Modem_DlTekstu = 51;
// Longest number KVNet20_Modem_ZapNrTelDoPamieci can send ("AT&Zn=" + number + CR).
constexpr int KVNet20_Modem_MaxDlNumeruWPamieci = KVNet20_Modem_DlRozkazu - 7;
// Longest number a dial command can carry ("ATDT" + number + CR).
constexpr int KVNet20_Modem_MaxDlWybieranegoNumeru = KVNet20_Modem_DlRozkazu - 5;
// Link-rate positions (0 stands for a variable rate) and test indexes the functions accept.
constexpr int KVNet20_Modem_LiczbaPozycjiPredkosci = 39;
constexpr int KVNet20_Modem_LiczbaTestow = 8;

// =============================================================================================
// Settings (one transaction each; the factor multiplies ModemCzasOczekiwania)
// =============================================================================================

char KVNet20_Modem_LocalEcho(int port, char on);        // "ATE1" / "ATE0"
char KVNet20_Modem_LocalEchoDanych(int port, char on);  // on: "ATF0", off: "ATF1"
// "ATQ0", "ATV1", "ATX4" in turn on one prepared port; the first refusal ends it.
char KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(int port);
char KVNet20_Modem_ZapKonfiguracjeStartowa(int port, char profile);  // "ATY0".."ATY4", factor 10
char KVNet20_Modem_ZapTrybUstPredkosciRS(int port, char mode);       // "AT&B0".."AT&B2"
// Position 0..38 in the list of link rates: "AT&N" / "AT&U" and the modem's code of the position.
char KVNet20_Modem_MinPredNaLaczuTelefon(int port, char position);
char KVNet20_Modem_MaxPredNaLaczuTelefon(int port, char position);
char KVNet20_ResetujModem(int port, char profile);                   // "ATZ0".."ATZ5"
char KVNet20_Modem_ZapUstDoKonfUzytkownika(int port, char profile);  // "AT&W0"/"AT&W1", factor 10
// "AT&Z<slot>=<number>", factor 10. A number longer than KVNet20_Modem_MaxDlNumeruWPamieci
// does not fit the command: result 1, nothing sent.
char KVNet20_Modem_ZapNrTelDoPamieci(int port, char slot, const char *number);
char KVNet20_Modem_Testuj(int port, char test);  // index 0..7: "AT&T0,1,3..8"
char KVNet20_Modem_ZapOdbierzPolaczeniePoSygnalach(int port, int rings);    // "ATS0=nnn"
char KVNet20_Modem_ZapZnakKoncaTransmisjiDanych(int port, char character);  // "ATS2=nnn"
char KVNet20_Modem_ZapCzasOczekiwaniaNaPolaczenie(int port, int seconds);   // "ATS7=nnn"
char KVNet20_Modem_ZapCzasTrwaniaPauzy(int port, int seconds);              // "ATS8=nnn"
// 0.0 to 25.0 seconds, or exactly 25.5 (the check switched off): "ATS10=" tenths of a second.
char KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(int port, double seconds);
char KVNet20_Modem_PodniesSluchawke(int port);           // "ATH1"
char KVNet20_Modem_OdluzSluchawke(int port);             // "ATH0"
char KVNet20_Modem_ZablokujSprSygnaluNaLaczu(int port);  // "ATX1"

// =============================================================================================
// Queries (one transaction each; the out-argument is written only on result 0, and stays as it
// was when the answer carries no number where the value belongs)
// =============================================================================================

// The number stored in slot 0..3 ("AT&Z<slot>?"); `number` holds KVNet20_Modem_DlTekstu bytes.
char KVNet20_Modem_PodNrTelZPamieci(int port, char slot, char *number);
char KVNet20_Modem_PodOdbierzPolaczeniePoSygnalach(int port, int *rings);    // S0
char KVNet20_Modem_PodZnakKoncaTransmisjiDanych(int port, char *character);  // S2
char KVNet20_Modem_PodCzasOczekiwaniaNaPolaczenie(int port, int *seconds);   // S7
char KVNet20_Modem_PodCzasTrwaniaPauzy(int port, int *seconds);              // S8
char KVNet20_Modem_PodMaxCzasZaklocenNaLaczu(int port, double *seconds);     // S10 / 10.0

// =============================================================================================
// Identification and configuration
// =============================================================================================

// The first line of the answer to "ATI3" (at most 50 characters) into `productType`
// (KVNet20_Modem_DlTekstu bytes); runs on the port's time-out as it is. 0, 1, 2 or 3.
char KVNet20_Modem_PodProductType(int port, char *productType);
// Switches the command echo on ("ATE1"), checks the "OK" after the echo, then asks the product
// type. ModemEchoLokalne is 1 afterwards once any answer came. 1, 2, 3, or the product type's
// result.
int KVNet20_IdentyfikujModem(int port, char *productType);
// The modem configuration dialog (panel EkrKonfModemu). 1 bad port, -1 when the panel cannot be
// loaded, else 0 once the user has closed it.
char KVNet20_KonfiguracjaModemu(int port);

// =============================================================================================
// Connecting and disconnecting
// =============================================================================================

// The connect dialog (panel EkrPolaczModem): 0 connected, 1 bad port, 4 cancelled, -1 when a
// panel cannot be loaded, or the result of the connection attempt.
int KVNet20_PolaczModem(int port);
// One connection attempt for the connect dialog `panel` (the number is read from it), with the
// wait panel shown: 1 bad port, -1 when the wait panel cannot be loaded, else the result of
// KVNet20_WybierzNumer.
char KVNet20_Polacz(int port, int panel);
// Dials `number` (mode 0 tone, 1 pulse) and waits for the modem's answer with the wait panel
// `panel` shown: 0 connected (or an answer that names no failure), 1 bad port or a number longer
// than KVNet20_Modem_MaxDlWybieranegoNumeru, 2 preparing the port or writing failed, 3 no echo or
// no answer, or the modem reported no dial tone, no carrier or busy, 4 broken off by the user.
char KVNet20_WybierzNumer(int port, const char *number, char mode, int panel);
// Leaves data mode, hangs up and restores the fixed settings. 1 bad port, else the result of
// restoring the fixed settings.
int KVNet20_RozlaczModem(int port);
// The escape sequence (ModemZnakKoncaTransmisji three times, no "AT", no carriage return) as a
// transaction of factor 10. 0, 1, 2 or 3.
char KVNet20_Modem_ZakonczTrybTransmisjiDanych(int port);
// Timer callback of the wait panel: each tick advances the gauge by one second.
int ObsEkrWybNr_Czas(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);

// =============================================================================================
// Panels of "KVNet20G.Uir" used by the driver (resource numbers) and their controls
// =============================================================================================

constexpr int EkrKonfModemu = 4;   // configuration dialog
constexpr int EkrPolaczModem = 5;  // connect dialog
constexpr int EkrWybNr = 6;        // wait panel while dialling

enum KVNet20_EkrKonfModemu {
    EkrKonfModemu_Echo = 2,
    EkrKonfModemu_EchoDanych = 3,
    EkrKonfModemu_KonfStartowa = 4,
    EkrKonfModemu_TrybPredkosciRS = 5,
    EkrKonfModemu_MinPredkosc = 6,
    EkrKonfModemu_MaxPredkosc = 7,
    EkrKonfModemu_Profil = 8,
    EkrKonfModemu_Resetuj = 9,
    EkrKonfModemu_Test = 10,
    EkrKonfModemu_Testuj = 11,
    EkrKonfModemu_ZapiszKonf0 = 12,
    EkrKonfModemu_ZapiszKonf1 = 13,
    EkrKonfModemu_Numery = 14,
    EkrKonfModemu_Sygnaly = 15,
    EkrKonfModemu_ZnakKonca = 16,
    EkrKonfModemu_CzasNaPolaczenie = 17,
    EkrKonfModemu_CzasPauzy = 18,
    EkrKonfModemu_MaxCzasZaklocen = 19,
    EkrKonfModemu_KontrolaZaklocen = 20,
    EkrKonfModemu_Typ = 21,
    EkrKonfModemu_Zamknij = 22,
};

enum KVNet20_EkrPolaczModem {
    EkrPolaczModem_Typ = 2,
    EkrPolaczModem_Numer = 3,
    EkrPolaczModem_Sposob = 4,
    EkrPolaczModem_Tryb = 5,
    EkrPolaczModem_Polacz = 6,
    EkrPolaczModem_Anuluj = 7,
};

enum KVNet20_EkrWybNr {
    EkrWybNr_Status = 2,
    EkrWybNr_Postep = 3,
    EkrWybNr_Czas = 4,
    EkrWybNr_Przerwij = 5,
};
