// KVNet20: the maker's instrument protocol library. This header is its whole public interface:
// the link (state record and byte-level operations), the link set-up, and the instrument name
// text. Frames, commands and dialogs are added below as the library grows.
//
// Conventions: plain functions with integer results (0 success), out-arguments as pointers,
// texts as NUL-terminated byte buffers of the sizes given here. Nothing here throws. Everything
// runs on the program's one thread.
#pragma once

// =============================================================================================
// Link state and link operations
// =============================================================================================

// Link types (KVNet20_StanLacza.TypLacza).
constexpr unsigned char PolaczenieBezposrednieRS = 0;   // direct RS-232 line
constexpr unsigned char PolaczeniePrzezModem = 1;       // telephone modem: moves no data here
constexpr unsigned char PolaczeniePrzezKVNetTCP = 2;    // TCP relay server

// Sizes of the text fields and relay buffers of the link state.
constexpr int KVNet20_DlNazwyZbioruZGrafika = 260;   // characters, without the NUL
constexpr int KVNet20_DlNazwySerwera = 98;           // characters, without the NUL
constexpr int KVNet20_RozmBuforaNad = 1024;          // outgoing relay message
constexpr int KVNet20_RozmBuforaOdb = 1028;          // rebuilt relay reply

// The process-wide link state. It starts all zero; the link set-up fills the settings.
struct KVNet20_TypStanuLacza {
    // Settings (read from the link configuration file, or set by the program).
    unsigned char TypLacza;              // one of the link types above
    int NrZlaczaRS;                      // serial port number
    unsigned char NrIdProg;              // this program's address on the instrument network
    double CzasOczekiwaniaRS;            // serial read/write time-out, seconds
    unsigned char CzyJestEcho;           // 1: the serial line returns every byte sent
    int NrPortuTCP;                      // TCP port of the relay server
    char NazwaServeraKVNetTCP[KVNet20_DlNazwySerwera + 1];
    double TCPIP_TimeOut;                // each TCP read and write, milliseconds
    int CzyPytacOPolaczenie;             // 1: ask the user for the link type at set-up
    char NazwaZbioruZGrafika[KVNet20_DlNazwyZbioruZGrafika + 1];   // library panel file

    // Outcome of the last link operation: 0 none, a negative serial error (-99 time-out), or
    // on the relay link -99 (no connection or no reply) or the relay server's error code.
    int BladLacza;

    // Relay connection and its buffers.
    unsigned char TCP_Polaczony;         // 1 while the relay connection is open
    unsigned int TCP_Uchwyt;             // handle of that connection
    char TCP_BuforNad[KVNet20_RozmBuforaNad];   // bytes 0..4 header, frame bytes from 5
    int TCP_IleNad;                      // bytes used in TCP_BuforNad, header included
    char TCP_BuforOdb[KVNet20_RozmBuforaOdb];   // reply frame as it would come off the line
    int TCP_IleOdb;                      // bytes valid in TCP_BuforOdb
    int TCP_PozycjaOdb;                  // read position in TCP_BuforOdb
    int TCP_JestOdpowiedz;               // 1: a relay reply arrived since the last request
    char TCP_TypOdpowiedzi;              // type letter of the last relay reply
};

extern KVNet20_TypStanuLacza KVNet20_StanLacza;

// The nine byte-level operations, named after the run-time's serial operations. Each works on
// the configured link type and leaves its outcome in KVNet20_StanLacza.BladLacza (the modem
// link leaves it as it is).
int KVNet20_ComWrt(const char *buffer, int count);
// Zeroes count + 1 bytes of `buffer` first, on every link type: the caller provides that room.
int KVNet20_ComRd(char *buffer, int count);
int KVNet20_ComWrtByte(int byte);
signed char KVNet20_ComRdByte(void);
int KVNet20_FlushInQ(void);
int KVNet20_FlushOutQ(void);
int KVNet20_ComRdTerm(char *buffer, int count, int terminator);
int KVNet20_GetInQLen(void);
int KVNet20_GetOutQLen(void);

// =============================================================================================
// Link set-up
// =============================================================================================

// Sets the nine settings to their defaults, then reads "C:\KVNet20.Kfg" over them.
// 0, or -1 when the file cannot be opened (the defaults stay).
int KVNet20_OdczytajZbiorKonfig(void);
// Reads the configuration; without a file, the panel resource path falls back to the
// development location. Asks the user for the link type when CzyPytacOPolaczenie is 1.
void KVNet20_OdczytajKonfiguracjeKVNet20(void);
// Opens the link. readConfig 1 reads the configuration first, 0 uses the settings as they are.
// 0 opened, -1 failed, 1 when readConfig is neither 0 nor 1 (nothing done).
int KVNet20_IniZlacze(int readConfig);
// Closes the link. 0, or -1 when the serial port could not be closed.
signed char KVNet20_ZamZlacze(void);
// Echo probe on the open link: sets CzyJestEcho. 0, or 2 when the probe could not be sent.
int KVNet20_SprawCzyJestEcho(void);
// Sets the open serial port's time-out to newTimeOut seconds, CzasOczekiwaniaRS unchanged.
// 0, -1 when the run-time refused, 1 when newTimeOut is not above 0.
signed char KVNet20_ZmienCzasOczekiwania(double newTimeOut);
// Sets the serial port's time-out back to CzasOczekiwaniaRS. 0, or -1 when refused.
signed char KVNet20_PrzywrocCzasOczekiwania(void);

// =============================================================================================
// Instrument names
// =============================================================================================

constexpr int KVNet20_LiczbaModeli = 52;
constexpr int KVNet20_DlNazwyModelu = 100;        // text field, NUL included
constexpr int KVNet20_DlRozszNazwyPrzyrzadu = 130;   // room KVNet20_RozszerzNazwePrzyrzadu needs

// Model descriptions, entry m - 1 for model number m.
extern const char KVNet20_NazwyPrzyrzadow[KVNet20_LiczbaModeli][KVNet20_DlNazwyModelu];

// Display text of an instrument: its model's description, hardware version and, when
// softwareVersion is not 0, software version. `text` holds KVNet20_DlRozszNazwyPrzyrzadu
// bytes. Returns 0.
int KVNet20_RozszerzNazwePrzyrzadu(int typeCode, char *text, int softwareVersion);
