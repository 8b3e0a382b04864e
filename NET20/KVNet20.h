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
// The relay connection's callback (TcpCallback): on a data-ready event takes one relay reply
// into TCP_BuforOdb; other events change nothing. Returns 1.
int KVNet20_TCP_Client_Message(unsigned int conversationHandle, int event, int errorCode,
                               void *callbackData);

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

// Results of every command function. Any other value is the instrument's own non-zero status
// (a status of 1, 2 or 3 cannot be told from ours).
constexpr int KVNet20_CmdDone = 0;          // carried out; reply data stored
constexpr int KVNet20_CmdBadArgument = 1;   // an argument out of range: nothing was sent
constexpr int KVNet20_CmdSendFailed = 2;    // BladLacza not 0 after a flush or a write
constexpr int KVNet20_CmdBadReply = 3;      // reply missing or wrong

// Longest request text a command can carry: the four fixed fields and the request data,
// without the checksum. It keeps a whole frame within one relay message.
constexpr int KVNet20_MaxRequestText = 1016;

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
    KVNet20_ReplyHexInt,      // 1..8 hex digits -> int (the 32-bit pattern)
    KVNet20_ReplyHexByte,     // 1..2 hex digits -> unsigned char
    KVNet20_ReplyHexLLong,    // 1..16 hex digits -> long long (the 64-bit pattern)
    KVNet20_ReplyHexSingle,   // 8 hex digits, an IEEE-754 single-precision pattern -> double
    KVNet20_ReplyText,        // `width` characters copied unchanged, then a NUL (width + 1 bytes)
};

struct KVNet20_ReplyField {
    KVNet20_ReplyKind kind;
    int width;   // characters on the line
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

constexpr int KVNet20_DlNumeruSeryjnego = 8;   // serial number text, characters
constexpr int KVNet20_DlCzasuDaty = 17;        // date and time text, the instrument's own form
constexpr int KVNet20_DlInfoTekstu = 8;        // text of a subordinate device's information
constexpr int KVNet20_DlTekstuRestartu = 58;   // KVNet20_ZamienKodRestartuDoTekstu, NUL included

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
