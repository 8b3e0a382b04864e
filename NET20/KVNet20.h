// KVNet20: the maker's instrument protocol library. This header is its whole public interface:
// the link (state record and byte-level operations), the link set-up, the relay client, the
// instrument name text, the command frame and the standard commands, the service frames, the
// firmware upgrade loader's commands, and the library's three dialogs.
//
// Conventions: plain functions with integer results (0 success), out-arguments as pointers,
// texts as NUL-terminated byte buffers of the sizes given here. Nothing here throws. Everything
// runs on the program's one thread. The wire's bytes and codes, the command results among them,
// are in NET20/wire.h, which comes with this header.
#pragma once

#include "NET20/wire.h"

// =============================================================================================
// Link state and link operations
// =============================================================================================

// Link types (KVNet20_StanLacza.TypLacza).
constexpr unsigned char PolaczenieBezposrednieRS = 0;  // direct RS-232 line
constexpr unsigned char PolaczeniePrzezModem = 1;      // telephone modem: moves no data here
constexpr unsigned char PolaczeniePrzezKVNetTCP = 2;   // TCP relay server

// Sizes of the text fields of the link state (its relay buffers' sizes are in NET20/wire.h).
constexpr int KVNet20_DlNazwyZbioruZGrafika = 260;  // characters, without the NUL
constexpr int KVNet20_DlNazwySerwera = 98;          // characters, without the NUL

// The process-wide link state. It starts all zero; the link set-up fills the settings.
struct KVNet20_TypStanuLacza {
    // Settings (read from the link configuration file, or set by the program).
    unsigned char TypLacza;     // one of the link types above
    int NrZlaczaRS;             // serial port number
    unsigned char NrIdProg;     // this program's address on the instrument network
    double CzasOczekiwaniaRS;   // serial read/write time-out, seconds
    unsigned char CzyJestEcho;  // 1: the serial line returns every byte sent
    int NrPortuTCP;             // TCP port of the relay server
    char NazwaServeraKVNetTCP[KVNet20_DlNazwySerwera + 1];
    double TCPIP_TimeOut;     // each TCP read and write, milliseconds
    int CzyPytacOPolaczenie;  // 1: ask the user for the link type at set-up
    char NazwaZbioruZGrafika[KVNet20_DlNazwyZbioruZGrafika + 1];  // library panel file

    // Outcome of the last link operation: 0 none, a negative serial error (-99 time-out), or
    // on the relay link -99 (no connection or no reply) or the relay server's error code.
    int BladLacza;

    // Relay connection and its buffers.
    unsigned char TCP_Polaczony;               // 1 while the relay connection is open
    unsigned int TCP_Uchwyt;                   // handle of that connection
    char TCP_BuforNad[KVNet20_RozmBuforaNad];  // bytes 0..4 header, frame bytes from 5
    int TCP_IleNad;                            // bytes used in TCP_BuforNad, header included
    char TCP_BuforOdb[KVNet20_RozmBuforaOdb];  // reply frame as it would come off the line
    int TCP_IleOdb;                            // bytes valid in TCP_BuforOdb
    int TCP_PozycjaOdb;                        // read position in TCP_BuforOdb
    int TCP_JestOdpowiedz;                     // 1: a relay reply arrived since the last request
    char TCP_TypOdpowiedzi;                    // type letter of the last relay reply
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

// Sets the nine settings (and the service password) to their defaults, then reads
// "C:\KVNet20.Kfg" over them.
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
// Line health and recovery, for a program that runs unattended. Neither operation shows
// anything; both leave the settings as they are.
// 1 when the link in force is lost, so that commands cannot succeed until it is opened again:
// the serial line's device is gone or hung up (unplugged adapter, the other side of a
// pseudo-terminal closed) or the port is not open; the relay closed or reset the connection,
// refused a write, or no connection is open; a link type this library does not know. 0 while
// the link is there (a coordinator that does not answer on a good line is not a lost link; the
// modem link is never lost here). Asking costs one poll of no wait on a serial line.
int KVNet20_LinkLost(void);
// Closes the link and opens it again with the same settings, from the same configured path
// (the port's device, the relay's host and port): the set-up of KVNet20_IniZlacze(0), echo
// probe included, without its message box. 0 opened, -1 failed; a serial port that could not
// be opened whole is left closed. Blocks for one attempt at most: the serial time-out for the
// echo probe, 3 s for a relay connection, name resolution included.
int KVNet20_ReopenLink(void);
// The words a program needs to say what became of the link in force. Texts are written as
// snprintf writes them: at most size - 1 bytes and the NUL into `text` (nothing when size is 0,
// text may then be null); the result is the length of the whole text.
// The link as the user knows it: "/dev/ttyUSB0 (port 3)", "the relay 192.168.1.20:66".
int KVNet20_LinkName(char *text, int size);
// What KVNet20_LinkLost's 1 means on the link in force: "the device is gone or hung up", "the
// relay closed the connection or refused to take a request".
int KVNet20_LinkLossReason(char *text, int size);
// Why the link is lost for good, when opening it again cannot bring the same line back (a
// pseudo-terminal named by its number, whose other side is gone: the number passes to the next
// one made); "" and 0 while the link is there or opening it again can help.
int KVNet20_LinkLostForGood(char *text, int size);
// 1 when the link's device is not at its configured path now (a look, nothing opened); 0 when
// it is, or the link has no device (the relay, the modem).
int KVNet20_LinkDeviceMissing(void);
// Echo probe on the open link: sets CzyJestEcho. 0, or 2 when the probe could not be sent.
int KVNet20_SprawCzyJestEcho(void);
// Sets the open serial port's time-out to newTimeOut seconds, CzasOczekiwaniaRS unchanged.
// 0, -1 when the run-time refused, 1 when newTimeOut is not above 0.
signed char KVNet20_ZmienCzasOczekiwania(double newTimeOut);
// Sets the serial port's time-out back to CzasOczekiwaniaRS. 0, or -1 when refused.
signed char KVNet20_PrzywrocCzasOczekiwania(void);

// =============================================================================================
// Relay client
// =============================================================================================
// The PC's side of the TCP relay server, which owns the serial line to the instruments. The
// relay link hands each frame to the exchange when the frame's end byte is written; the reply
// comes back rebuilt in TCP_BuforOdb as the frame would come off a serial line.

// Sends the relay message assembled in TCP_BuforNad (the frame content from byte 5) and waits
// for its reply, at most 2 seconds whatever TCPIP_TimeOut says, sleeping in the TCP event
// dispatch. Outcome in BladLacza: 0 an instrument's reply (rebuilt, read position 0), -99 no
// connection or no whole reply in time, else the relay server's own error code. Returns 0, or
// -1 when no relay connection is open (nothing is sent).
int KVNet20_TCP_Client_WyslijDane(void);
// TLS around the relay connection, for every connection opened from now on: PEM files of the
// CA that signed the relay's certificate, and of this station's certificate and its key. The
// relay's certificate must name the server of the link configuration. A null or empty `caFile`
// goes back to the plain protocol. Certificate and key go together: with only one of them the
// connection is still TLS, checked against the CA but showing no certificate, and 1 is
// returned; otherwise 0.
int KVNet20_SetRelayTls(const char *caFile, const char *certificateFile, const char *keyFile);
// The relay connection's callback (TcpCallback): on a data-ready event takes one relay reply
// into TCP_BuforOdb; other events change nothing. Returns 1.
int KVNet20_TCP_Client_Message(unsigned int conversationHandle, int event, int errorCode,
                               void *callbackData);

// =============================================================================================
// Instrument names
// =============================================================================================

constexpr int KVNet20_LiczbaModeli = 52;
constexpr int KVNet20_DlNazwyModelu = 100;          // text field, NUL included
constexpr int KVNet20_DlRozszNazwyPrzyrzadu = 130;  // room KVNet20_RozszerzNazwePrzyrzadu needs

// Model descriptions, entry m - 1 for model number m.
extern const char KVNet20_NazwyPrzyrzadow[KVNet20_LiczbaModeli][KVNet20_DlNazwyModelu];

// Display text of an instrument: its model's description, hardware version and, when
// softwareVersion is not 0, software version. `text` holds KVNet20_DlRozszNazwyPrzyrzadu
// bytes. Returns 0.
int KVNet20_RozszerzNazwePrzyrzadu(int typeCode, char *text, int softwareVersion);

// =============================================================================================
// Command frame
// =============================================================================================
// Every command to an instrument is one request frame answered by one reply frame:
//   request  FF FF 00 <destination><source><tag><command><request data><checksum> 01
//   reply    ...   00 <destination><source><tag><status><reply data><checksum> 01
// Between the 00 and 01 bytes everything is printable text. Numbers travel as hexadecimal
// digits, two a byte, zero-padded, most significant first; we write the letters upper case and
// read either case. The checksum is the XOR of the text's characters as they went on the line.
// The tag, the low 8 bits of rand() (never seeded), ties a reply to its request. The source
// address of a request is KVNet20_StanLacza.NrIdProg; a reply must come back to it.
//
// Echo: on a line that returns every byte sent (CzyJestEcho 1) the sender consumes the echo as
// it goes; whatever CzyJestEcho says, a frame that begins with the addressed instrument's
// address is taken for the echo of the request and checked against it.
//
// Every read waits at most the port's time-out; each read of a frame is a wait of its own.

// Every command function returns KVNet20_CmdDone, KVNet20_CmdBadArgument, KVNet20_CmdSendFailed
// or KVNet20_CmdBadReply (NET20/wire.h), or the instrument's own non-zero status.

// Longest request text a command can carry: the four fixed fields and the request data,
// without the checksum (1016). It keeps a whole frame within one relay message.
constexpr int KVNet20_MaxRequestText =
    kvnet20::wire::kRelayLongestContent - kvnet20::wire::kChecksumLength;

// The four routines of the frame. `requestText` is the command's buffer: it receives the
// request text as it is sent and, after the second part, the checksum digits; it holds the
// command's longest request text plus 3 characters.
//
// The request's first part: writes FF FF 00 and the fixed fields (address, NrIdProg, tag,
// command: 8 characters, also left in requestText as its whole text); on an echoing line reads
// up to the echoed 00. 0, 2 (not sent) or 3 (no echo).
int KVNet20_UtworzIWyslijStalaCzesc1Rozkazu(unsigned char address, int tag, int command,
                                            char *requestText);
// The request's second part, after the request data was written and appended to
// requestText: on an echoing line checks the echo of all but the text's last character; then
// appends the checksum digits to requestText and writes them. 0, 2 or 3.
int KVNet20_UtworzIWyslijStalaCzesc2Rozkazu(char *requestText);
// Reads the fixed part of the reply: skips to the 00 byte (taking a frame that begins with
// `address` for the echo of requestText), checks destination, source and tag, and hands back
// the status and the XOR of the 8 characters read. 0 or 3.
int KVNet20_OdbierzStalaCzescOdpowiedzi(unsigned char address, int tag, const char *requestText,
                                        int *status, unsigned char *checksum);
// Reads the echo of a request after its first field (the rest of requestText, checksum
// included) and compares it character for character. 0 or 3.
int KVNet20_OdbierzEcho(const char *requestText);

// The command pattern, in one place for every command of the network (the standard commands
// below, an instrument's own commands):
//   check the fields (1) - flush both queues (2) - draw the tag - first part - each request
//   field, one write each - second part - end byte 01 (2) - optional pause - fixed part of the
//   reply - a non-zero status is the result - each reply field, one read each, XORed into the
//   checksum - checksum - end byte 01 - 0.
// A reply field that does not hold what its kind needs (a hex field with anything but hex
// digits) makes the reply wrong (3); nothing is stored from it. Fields stored before a failure
// keep their new values.

// One request data field: its characters exactly as they go on the line. A field must not hold
// the bytes 00 or 01, which frame the text.
struct KVNet20_RequestField {
    const char *characters;
    int count;
};

// How a reply data field is read and where it goes.
enum KVNet20_ReplyKind {
    KVNet20_ReplyHexInt,     // 1..8 hex digits -> int (the 32-bit pattern)
    KVNet20_ReplyHexByte,    // 1..2 hex digits -> unsigned char
    KVNet20_ReplyHexLLong,   // 1..16 hex digits -> long long (the 64-bit pattern)
    KVNet20_ReplyHexSingle,  // 8 hex digits, an IEEE-754 single-precision pattern -> double
    KVNet20_ReplyText,       // `width` characters copied unchanged, then a NUL (width + 1 bytes)
};

struct KVNet20_ReplyField {
    KVNet20_ReplyKind kind;
    int width;  // characters on the line
    union {
        int *asInt;
        unsigned char *asByte;
        long long *asLLong;
        double *asDouble;
        char *asText;
    } to;
};

inline KVNet20_ReplyField KVNet20_HexReply(int digits, int *value) {
    KVNet20_ReplyField field{KVNet20_ReplyHexInt, digits, {}};
    field.to.asInt = value;
    return field;
}
inline KVNet20_ReplyField KVNet20_HexReply(int digits, unsigned char *value) {
    KVNet20_ReplyField field{KVNet20_ReplyHexByte, digits, {}};
    field.to.asByte = value;
    return field;
}
inline KVNet20_ReplyField KVNet20_HexReply(int digits, long long *value) {
    KVNet20_ReplyField field{KVNet20_ReplyHexLLong, digits, {}};
    field.to.asLLong = value;
    return field;
}
inline KVNet20_ReplyField KVNet20_SingleReply(double *value) {
    KVNet20_ReplyField field{KVNet20_ReplyHexSingle, 8, {}};
    field.to.asDouble = value;
    return field;
}
inline KVNet20_ReplyField KVNet20_TextReply(int width, char *text) {
    KVNet20_ReplyField field{KVNet20_ReplyText, width, {}};
    field.to.asText = text;
    return field;
}

// Runs one command with instrument `address`. `pauseBeforeReply` (seconds, 0 for none) is
// waited after the end byte, before the reply is read. Returns one of the results above or the
// instrument's status. Fields that cannot be sent or stored (null pointers, a width the kind
// cannot take, a request longer than KVNet20_MaxRequestText, 00 or 01 in a request field) give
// 1 before anything is sent.
int KVNet20_RunCommand(unsigned char address, int command, const KVNet20_RequestField *request,
                       int requestCount, const KVNet20_ReplyField *reply, int replyCount,
                       double pauseBeforeReply);

// Writes the low 4 * digits bits of `value` as `digits` (1..16) upper-case hex digits into
// `text`, most significant first, without a NUL: how a number becomes a request field.
void KVNet20_FormatHex(unsigned long long value, int digits, char *text);

// =============================================================================================
// Standard instrument commands
// =============================================================================================
// Every instrument of the network answers these. `address` is the instrument's address; the
// results are those of KVNet20_RunCommand. Read commands leave their out-arguments as they were
// when they fail before the field is read.

constexpr int KVNet20_DlNumeruSeryjnego = 8;  // serial number text, characters
constexpr int KVNet20_DlCzasuDaty = 17;       // date and time text, the instrument's own form
constexpr int KVNet20_DlInfoTekstu = 8;       // text of a subordinate device's information
constexpr int KVNet20_DlTekstuRestartu = 58;  // KVNet20_ZamienKodRestartuDoTekstu, NUL included

// Code 1: the address of the instrument on the line, asked at address 0 (the reply must come
// from address 0 too).
int KVNet20_PodNrId(unsigned char *id);
// Code 2: gives the instrument a new address. newIdNumber equal to address gives 1.
int KVNet20_ZapNrId(unsigned char address, unsigned char newIdNumber);
// Code 3: the type code (model number * 8 + hardware version - 1).
int KVNet20_PrzedstawSie(unsigned char address, int *typeCode);
// Codes 4 and 5: the basic value, carried as a single-precision number (the nearest one is
// sent).
int KVNet20_PodWartPodstawowa(unsigned char address, double *basicValue);
int KVNet20_ZapWartPodstawowa(unsigned char address, double basicValue);
// Codes 6 and 7: the serial number, 8 characters. serialText holds 9 bytes when read; when
// written, a shorter text is filled up with blanks and a longer one cut.
int KVNet20_PodNumerSeryjny(unsigned char address, char *serialText);
int KVNet20_ZapNumerSeryjny(unsigned char address, const char *serialText);
// Codes 9 and 10: date and time, 17 characters passed through unchanged (18 bytes when read;
// fitted like the serial number when written).
int KVNet20_PodCzasDate(unsigned char address, char *dateTimeText);
int KVNet20_ZapCzasDate(unsigned char address, const char *dateTimeText);
// Code 11: the firmware version.
int KVNet20_PodWerOprogWewn(unsigned char address, int *firmwareVersion);
// Code 13: how many devices are subordinate to the instrument.
int KVNet20_PodIleUrzadPodrzed(unsigned char address, int *subordinateCount);
// Code 14: information on subordinate device subordinateIndex (0..255; another value gives 1).
// infoText holds 9 bytes.
int KVNet20_PodIlnfoOUrzadPodrzed(unsigned char address, int subordinateIndex,
                                  unsigned char *infoByte1, unsigned char *infoByte2,
                                  int *infoWord1, int *infoWord2, char *infoText);
// Code 15: the causes of the instrument's last restart, one bit each.
int KVNet20_PodKodRestartu(unsigned char address, unsigned char *restartCode);

// The causes named by a restart code as text, for processor types 1 and 3 (type 2 and unknown
// types get a text that says so). Sends nothing. restartText holds KVNet20_DlTekstuRestartu
// bytes.
void KVNet20_ZamienKodRestartuDoTekstu(unsigned char restartCode, int processorType,
                                       char *restartText);

// =============================================================================================
// Service frames
// =============================================================================================
// A second, shorter frame that the instruments answer, of raw bytes rather than text:
//   request  FF FF 00 <address byte><letter><data characters><length byte> 01
//   reply    ...   00 <address byte><data characters><length byte> 01
// The length byte is 0x80 plus the number of bytes from the address byte up to and including
// the length byte itself, modulo 256. There is no source address, no tag and no status: a
// request that the instrument refuses gets no reply. Addresses 0 and 1 are refused here, since
// a raw 00 or 01 is a frame byte of its own (and a message control on the relay link).
//
// Results (signed char): 0 done; 1 an argument out of range, nothing sent; 2 a flush failed
// (BladLacza not 0); 3 the reply missing or wrong (time-out, another address, a wrong length
// byte or a missing end byte).
//
// After the length byte each function ends in its own order:
//   password, cancel, no-operation: end byte, wait for the output queue, flush the input (so
//     whatever the line echoed is dropped), read the reply;
//   read: wait for the output queue, end byte, read the reply. Nothing is flushed, so on a line
//     that echoes, the echo of the request is read as the reply and the read gives 3;
//   write: wait for the output queue, flush the input, end byte, read the reply.
// The wait asks KVNet20_GetOutQLen every millisecond until it reports 0 or a link error
// (negative), and gives up after 1 second, which is several times what the longest frame takes
// on the line even behind a full output queue; the reply's read then tells what came of it.
//
// Two counts make a length byte equal to a frame byte: a read of 63 values has the reply length
// byte 0x00, a write of 60 values the request length byte 0x01. Both are sent and checked as
// they are; on the relay link such a frame is cut at that byte and gives 3.
//
// The service password, HasloSerwisowe, is "MarqoLuvi" until the link configuration file's key
// "HasloSerwisowe" or KVNet20_UstawHasloSerwisowe sets another. It goes on the line inside the
// password frame and nowhere else; the library never shows it nor hands it back.

constexpr int KVNet20_DlHaslaSerwisowego = 64;  // longest service password, characters

// Sets the service password: 1 to KVNet20_DlHaslaSerwisowego characters, none of them a blank
// or a control character. 0, or 1 when refused (the password stays as it was).
int KVNet20_UstawHasloSerwisowe(const char *password);

signed char KVNet20_PodajeHaslo(unsigned char address);  // "D": the service password
signed char KVNet20_KasujHaslo(unsigned char address);   // "E": cancels the password
// "H": a probe that does nothing. Also 1 when NrZlaczaRS lies outside 1 to 4, on every link.
signed char KVNet20_NOP(unsigned char address);
// "F": reads `count` (1..255) input/output bytes from number `first` (0..0xFFFF) into `bytes`;
// bytes read before a failure keep their new values.
signed char KVNet20_PodWeWy(unsigned char address, int first, int count, unsigned char *bytes);
// "G": writes `count` (1..255) input/output bytes from number `first` (0..0xFFFF).
signed char KVNet20_ZapWeWy(unsigned char address, int first, int count,
                            const unsigned char *bytes);

// =============================================================================================
// Firmware upgrade loader
// =============================================================================================
// The commands that carry a firmware upgrade into an instrument, in command frames (results as
// KVNet20_RunCommand). The loader's own state decides which it accepts when; the library keeps
// no order.

// Code 12: starts the instrument's upgrade loader. The loader answers in plain text instead of
// a frame: the command waits, byte by byte, for an "O" and after it a "K" (anything else is
// passed over, at most 4096 bytes for each letter). 0, 2, or 3 when they did not come in time.
int KVNet20_UruchomUpgradeLoader(unsigned char address);
// Code 16: starts the loader's second level.
int KVNet20_UruchomUpgradeLoaderL2(unsigned char address);
// Code 17: closes the second level.
int KVNet20_ZamknijUpgradeLoaderL2(unsigned char address);
// Code 18: puts `byteCount` bytes (0..255) of `flashBytes` at `bufferOffset` (0..0xFFFF) of the
// loader's flash buffer. A count or offset outside those ranges, or no bytes to send, gives 1:
// a cut offset would put the bytes in the wrong place.
int KVNet20_ZapiszDoBuforaPamieciFLASHUL2(unsigned char address, int bufferOffset, int byteCount,
                                          const unsigned char *flashBytes);
// Code 19: writes the flash buffer into flash memory at `flashAddress` (0..0xFFFF, else 1).
int KVNet20_ZapiszBuforDoPamieciFLASHUL2(unsigned char address, int flashAddress);

// =============================================================================================
// Dialogs
// =============================================================================================
// Three modal dialogs for the maker's programs, on panels 1 to 3 of the library's panel file
// "KVNet20G.Uir". Each loads its panel when called, shows it as a modal popup, runs its own
// event loop until the user closes it, removes and discards the panel and returns a status.
//
// The panel file is looked for at the path NazwaZbioruZGrafika (port choice and ID dialogs
// only), then beside the program or in its installed data folder (GetFullPathFromProject),
// then in the current folder, then at "\KVNet20\SoftWare\LWCVI\KVNet20G.Uir" on the current
// drive.

constexpr int EkrNadNrId = 1;  // assigning an instrument's network ID
constexpr int EkrWybZl = 2;    // choosing the serial port
constexpr int EkrEdyt = 3;     // the input/output editor

enum KVNet20_EkrNadNrId {
    EkrNadNrId_Nowy = 2,          // new ID; red text after a failed assignment, black after one
    EkrNadNrId_NadajWgNr = 3,     // assign the new ID to the instrument with the ID in Stary
    EkrNadNrId_NadajKazdemu = 4,  // assign the new ID through address 0
    EkrNadNrId_Odczytaj = 5,      // read the connected instrument's ID
    EkrNadNrId_Odczytany = 6,     // the ID read, 0 when reading failed
    EkrNadNrId_Stary = 7,         // current ID of the instrument to renumber
    EkrNadNrId_Zamknij = 8,
};

enum KVNet20_EkrWybZl {
    EkrWybZl_COM4 = 2,
    EkrWybZl_COM3 = 3,
    EkrWybZl_COM2 = 4,
    EkrWybZl_COM1 = 5,
    EkrWybZl_Anuluj = 6,
    EkrWybZl_OK = 7,
    EkrWybZl_StanCOM2 = 8,
    EkrWybZl_StanCOM3 = 9,
    EkrWybZl_StanCOM4 = 10,
    EkrWybZl_StanCOM1 = 11,
};

// Every value, and each side's first number, is shown twice (a control and its twin, "Bis"):
// a change in either is copied into the other.
enum KVNet20_EkrEdyt {
    EkrEdyt_Zamknij = 2,
    EkrEdyt_Zapisz = 3,
    EkrEdyt_ZapPierwszyBis = 4,
    EkrEdyt_ZapWart10Bis = 5,
    EkrEdyt_ZapWart10 = 6,
    EkrEdyt_ZapWart9Bis = 7,
    EkrEdyt_ZapWart9 = 8,
    EkrEdyt_ZapWart8Bis = 9,
    EkrEdyt_ZapWart8 = 10,
    EkrEdyt_ZapWart7Bis = 11,
    EkrEdyt_ZapWart7 = 12,
    EkrEdyt_ZapWart6Bis = 13,
    EkrEdyt_ZapWart6 = 14,
    EkrEdyt_ZapWart5Bis = 15,
    EkrEdyt_ZapWart5 = 16,
    EkrEdyt_ZapWart4Bis = 17,
    EkrEdyt_ZapWart4 = 18,
    EkrEdyt_ZapWart3Bis = 19,
    EkrEdyt_ZapWart3 = 20,
    EkrEdyt_ZapWart2Bis = 21,
    EkrEdyt_ZapWart2 = 22,
    EkrEdyt_ZapWart1Bis = 23,
    EkrEdyt_ZapWart1 = 24,
    EkrEdyt_ZapIle = 25,       // write side: number of values, 1 to 10
    EkrEdyt_ZapPierwszy = 26,  // write side: number of the first input/output
    EkrEdyt_Odczytaj = 27,
    EkrEdyt_PodPierwszyBis = 28,
    EkrEdyt_PodWart10Bis = 29,
    EkrEdyt_PodWart10 = 30,
    EkrEdyt_PodWart9Bis = 31,
    EkrEdyt_PodWart9 = 32,
    EkrEdyt_PodWart8Bis = 33,
    EkrEdyt_PodWart8 = 34,
    EkrEdyt_PodWart7Bis = 35,
    EkrEdyt_PodWart7 = 36,
    EkrEdyt_PodWart6Bis = 37,
    EkrEdyt_PodWart6 = 38,
    EkrEdyt_PodWart5Bis = 39,
    EkrEdyt_PodWart5 = 40,
    EkrEdyt_PodWart4Bis = 41,
    EkrEdyt_PodWart4 = 42,
    EkrEdyt_PodWart3Bis = 43,
    EkrEdyt_PodWart3 = 44,
    EkrEdyt_PodWart2Bis = 45,
    EkrEdyt_PodWart2 = 46,
    EkrEdyt_PodWart1Bis = 47,
    EkrEdyt_PodWart1 = 48,
    EkrEdyt_PodIle = 49,       // read side: number of values, 1 to 10
    EkrEdyt_PodPierwszy = 50,  // read side: number of the first input/output
    EkrEdyt_Status = 51,       // result of the last read or write
};

// The port choice (panel EkrWybZl). Each of the ports 1 to 4 shows its state: "niedostępny"
// (blue, its button dimmed) when its device is missing, "zajęty" (red) when another program or
// this one holds it, "wolny" (green) when it is free. The port NrZlaczaRS is chosen at opening
// when it is one of them and available. OK without a choice shows "musisz coś wybrać". 0 when
// a port was chosen (NrZlaczaRS then holds it), 4 when cancelled (NrZlaczaRS unchanged).
// Without its panel the program cannot go on: it ends with exit status 5.
signed char KVNet20_WybNrZl(void);
// The ID assignment (panel EkrNadNrId), with the commands KVNet20_ZapNrId and KVNet20_PodNrId.
// 0 once the user has closed it, -1 when its panel cannot be loaded.
signed char KVNet20_NadNrId(void);
// The input/output editor (panel EkrEdyt) for the instrument at `address`, with the service
// frames KVNet20_ZapWeWy and KVNet20_PodWeWy. Its control values are kept between uses in
// "KVNet_01.Gkp" in the current folder. 1 without opening when NrZlaczaRS lies outside 1 to
// 100, -1 when its panel cannot be loaded, else 0 once the user has closed it.
signed char KVNet20_EdytorWeWy(unsigned char address);
// Dims the editor panel's value controls (and their twins) beyond each side's number of values;
// value 1 never. Returns 0.
int ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(int panel);
