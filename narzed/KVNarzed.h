// KVNarzed: the maker's tool library, shared by its programs. Plain C-style functions with int
// result codes (0 for success) and out-arguments as pointers; nothing here throws and nothing
// keeps state between calls except where a section says so.
//
// Sections:
//   Dates and times        - the library's own 2000-based time scale, duration and date texts
//   Numbers and texts      - CRC-16, 64-bit byte order, gas viscosity, character replacement,
//                            numbers with one decimal
//   Data-file readers      - type 1 data files, their comment blocks, sensor characteristics
//   Recorded data files    - gkm72's own files of samples, streamed
//   (further sections hold the path, folder and serial-number association helpers)
#pragma once

#include <cstdint>

// =============================================================================================
// Dates and times
// =============================================================================================
// Time count: unsigned 32-bit seconds since 2000-01-01 00:00:00, no time zone. Every year whose
// number of years since 2000 is divisible by 4 is a leap year (no century rule), so the scale
// is made of four-year cycles of 1461 days and agrees with the civil calendar up to
// 2099-12-31 23:59:59 (count 3155759999); the count runs out in 2136.

// Calendar record of the time scale.
struct tm2000 {
    std::int32_t sec;   // 0..59
    std::int32_t min;   // 0..59
    std::int32_t hour;  // 0..23
    std::int32_t mday;  // 1..31
    std::int32_t mon;   // 1..12, January = 1
    std::int32_t year;  // years since 2000, 0..136
    std::int32_t wday;  // 0 = Monday .. 6 = Sunday
};

// Weekday names indexed by tm2000::wday (Monday first), each in a zero-padded field of 16 bytes.
// The Polish names are UTF-8.
constexpr int kKVNarzedDayNameField = 16;
extern const char KVNarzed_NazwyDniEN[7][kKVNarzedDayNameField];
extern const char KVNarzed_NazwyDniPL[7][kKVNarzedDayNameField];

// Time count of the calendar time in *t (wday is ignored). Fields are added linearly without
// any check: mday 32 of January is 1 February, hour 24 is the next midnight; the result wraps
// modulo 2^32.
std::uint32_t KVNarzed_mktime2000(const tm2000 *t);
// Calendar time of `count`, all seven fields.
void KVNarzed_gmtime2000(std::uint32_t count, tm2000 *out);

// Buffer size that KVNarzed_SekundyDoSTRINGa needs ("24855 days 03:14:07" and its NUL).
constexpr int kKVNarzedDurationTextSize = 20;
// Duration as text: format 0 "[N days ]HH:MM:SS", format 1 the short form that starts at the
// first non-zero field ("05", "1:05", "1:02:05", "1 day 0:00:00"). 0, or 1 (text untouched) for
// a negative or non-numeric duration, one above 2147483647 s, a null buffer or another format.
int KVNarzed_SekundyDoSTRINGa(double seconds, char *text, int format);
// "MM-DD-YYYY" -> "DD-MM-YYYY" (separators and year kept as they are). plDate may be usDate
// (conversion in place); its terminator at position 10 must already be there. 0, or 1 when
// usDate is not ten characters long (plDate untouched).
int KVNarzed_ZamienFormatDatyUS2PL(const char *usDate, char *plDate);
// "MM-DD-YY" -> "MM-DD-CCYY" in place, the century CC taken from today's date. `date` holds at
// least 11 bytes. 0, or 1 when it is not eight characters long (untouched).
int KVNarzed_RozszerzOznaczenieRoku(char *date);

// =============================================================================================
// Numbers and texts
// =============================================================================================

// CRC-16/MODBUS of `length` bytes at `data` (0xFFFF for none), with its two bytes exchanged:
// the high byte of the result is the CRC byte a Modbus frame sends first ("abc" -> 0x4957).
std::uint16_t KVNarzed_PoliczCRC16(const unsigned char *data, int length);
// `value` with its eight bytes in reverse order.
std::int64_t KVNarzed_ChangeByteOrderIn64Int(std::int64_t value);
// Dynamic viscosity in Pa*s of gas 0 or 1 at `temperature` (degrees Celsius), from a parabola
// fitted through the gas's four table points (not clamped to their range); 0.0 for any other
// gas. Always returns 0.
int KVNarzed_CalculateDynamicViscosity(int gas, double temperature, double *viscosity);
// Replaces oldChar by newChar in place within the first line of `text`: up to its first line
// feed, its terminator or position maxLength, whichever comes first. Returns the replacements.
int KVNarzed_ZamienZnakiWLancuchu(char *text, int maxLength, char oldChar, char newChar);

// Buffer size KVNarzed_OneDecimalText needs: the widest double in fixed notation and its NUL.
constexpr int kKVNarzedOneDecimalTextSize = 400;
// `value` with one digit after the point, as the family writes numbers to its files (the data
// files' samples, the configuration's settings, the published records), whatever the locale:
// a value exactly halfway between two tenths (-2.25 is one: such values are exact in binary)
// goes away from zero, -2.3, rather than to the even digit the C library would give; every
// other value to the nearer tenth. Infinities and NaN are written as the C library prints them,
// "inf", "-inf", "nan", "-nan" (a NaN whose sign bit is set), never as a value. Returns the
// text's length.
int KVNarzed_OneDecimalText(double value, char *text);

// =============================================================================================
// Data-file readers
// =============================================================================================
// Type 1 data files: text lines; only lines beginning with "#" carry settings ("#TYP 1",
// "#KodProgramu <word>", "#DANE <columns>x<points>" and the rows after it, "#1.5;2.5"), and the
// lines between "#STARTKOMEN" and "#ENDKOMEN" that do not begin with "#" are the file's comment.
// Every reader checks its arguments and the file first (non-empty path, an existing non-empty
// file whose name ends with `extension` regardless of case, "" accepting every name; for the
// data readers 1 to 100 columns) and returns 1 at once, without a window, when that fails.
// While reading it shows a cancellable progress popup from "KVNarz_G.Uir".

constexpr int kKVNarzedMaxColumns = 100;

// Reads the rows of the first "#DANE" block that has `columns` columns into columnArrays[i][row]
// (`columns` arrays of at least maxPoints reals), at most maxPoints rows and never more than the
// block declares. 0 once the file was accepted (then *pointsRead holds the rows stored; a file
// that is not type 1 or has no such block gives 0 rows), or 1.
int KVNarzed_OdczytZbiorDanychTyp1(const char *path, const char *extension, int maxPoints,
                                   int columns, double **columnArrays, int *pointsRead);
// The same for a file of the program `programCode`: its "#TYP 1" and "#KodProgramu" lines must
// both come before its first "#DANE" line. 0 when a block of `columns` columns was found, 1 for
// rejected arguments or file, 2 otherwise (not that program's file, no such block, a cancel
// before the block or a file that cannot be opened). *pointsRead is set on 0 and 2.
int KVNarzed_OdczytZbiorDanychTyp1Prog(const char *path, const char *extension, int maxPoints,
                                       int columns, double **columnArrays, int *pointsRead,
                                       const char *programCode);
// Shows the file's comment in the library's comment popup and, when neither `panel` nor
// `control` is -1, in the caller's text box (control, panel) too; "Brak komentarza" when the
// file has none. 0 after reading, 1 when the arguments or the file are rejected.
int KVNarzed_OdczytKomentZeZbioru(const char *path, const char *extension, int panel, int control);

// Standard resistance-thermometer types and their reference files.
constexpr int kKVNarzedSensorTypes = 4;
struct KVNarzed_TypCzujnika {
    std::int32_t NrTypu;
    char Opis[128];         // description, the prompt "wybierz typ czujnika" for type 0
    char ZbiorChki[262];    // reference file's full path, empty for type 0
    char KodProgramu[130];  // program code the reference file must carry
};
extern const KVNarzed_TypCzujnika KVNarzed_TypyCzujnikow[kKVNarzedSensorTypes];

// The nominal characteristic read last; rows from IlePunktow on keep older values.
constexpr int kKVNarzedCharacteristicPoints = 1000;
struct KVNarzed_NominalnaChka {
    std::int32_t IlePunktow;
    double Kolumna1[kKVNarzedCharacteristicPoints];
    double Kolumna2[kKVNarzedCharacteristicPoints];
};
extern KVNarzed_NominalnaChka KVNarzed_NominalChka;

// Reads the two-column characteristic of sensor type 1..3 from its reference file into
// KVNarzed_NominalChka; the result of KVNarzed_OdczytZbiorDanychTyp1Prog. Type 0 (no file) and
// any type outside 0..3 give 1 without touching the store.
int KVNarzed_OdczytNominalChkeCzujZeZbioru(int sensorType);

// =============================================================================================
// Recorded data files
// =============================================================================================
// What gkm72 appends while it records, one line per sample,
//   "<time text> \t<value> \t<sample byte> \t"
// where the time text is the PC's "DD-MM-YYYY<tab>HH:MM:SS" or the module's
// "D-MM-YYYY<three blanks>HH:MM:SS" (its day, any number of digits, counted from the first of
// the month, so day 0 is the month's eve). The PC's date is a date of the calendar: a day its
// month does not have (31-02-2026, 29-02-2025, 00-03-2025) makes a line of another shape. The
// file begins with an empty line; empty lines are no samples and no faults. A line of another
// shape, a sample that is no number ("nan", "inf") among them, is counted and skipped.
//
// KVNarzed_ReadRecordedDataFile streams the file in big blocks, with memory that does not grow
// with the file, and calls `onSample` once per sample in file order.

// One sample. `time`: seconds since 1970-01-01 00:00:00 of the clock that wrote the file: the
// text carries no time zone, so none is applied (shown in UTC it reads as written).
struct KVNarzed_RecordedSample {
    std::int64_t time;
    double value;
    std::int32_t sampleByte;
};
struct KVNarzed_RecordedFileCounts {
    std::int64_t samples;    // lines read as samples
    std::int64_t malformed;  // non-empty lines of another shape, skipped
};
using KVNarzed_RecordedSampleCallback = void (*)(const KVNarzed_RecordedSample *sample,
                                                 void *context);

constexpr int kKVNarzedRecordedRead = 0;         // read to its end
constexpr int kKVNarzedRecordedCannotOpen = 1;   // a missing path or a file that cannot be read
constexpr int kKVNarzedRecordedNotRecorded = 2;  // lines, but none of them a sample
constexpr int kKVNarzedRecordedReadError = 3;    // the system failed part-way (the counts so far)

// Reads the recorded data file at `path` (a path as the run-time maps it), calling `onSample`
// (which may be null) with `context` for each sample, and fills *counts when it is not null.
// Returns one of the four codes above; an empty file, or one of empty lines only, is read (0)
// with no sample.
int KVNarzed_ReadRecordedDataFile(const char *path, KVNarzed_RecordedSampleCallback onSample,
                                  void *context, KVNarzed_RecordedFileCounts *counts);
// Reads one line (without its line feed) as a sample into *sample; 1 when it is one, else 0.
int KVNarzed_ParseRecordedLine(const char *line, int length, KVNarzed_RecordedSample *sample);

// =============================================================================================
// Paths and system information
// =============================================================================================
// Where a program of the family and its files lie. KVNarzed_ZbierzInfoOSystemie fills these
// from the program's name; the program itself sets NazwaProgramu first. Each holds a path of at
// most 260 characters. Windows paths ("C:\ProgramData\...") are kept as the programs write
// them; the run-time layer maps them onto the file system.

constexpr int kKVNarzedPathSize = 261;  // 260 characters and the NUL

extern char NazwaProgramu[kKVNarzedPathSize];    // the executable's file name
extern char KatalogProgramu[kKVNarzedPathSize];  // the executable's folder
extern char SciezkaProgramu[kKVNarzedPathSize];  // KatalogProgramu\NazwaProgramu
extern char SciezkaIkony[kKVNarzedPathSize];  // KatalogProgramu\<name>.ico, else the installed one
extern char SciezkaGrafiki[kKVNarzedPathSize];           // <name>_G.uir, GetFullPathFromProject
extern char NazwaZbioruKonfig[kKVNarzedPathSize];        // <name>.kfg
extern char KatalogDanych[kKVNarzedPathSize];            // the family's shared data folder
extern char SciezkaZbioruKonfig[kKVNarzedPathSize];      // KatalogDanych\NazwaZbioruKonfig
extern char SciezkaSerialAssociates[kKVNarzedPathSize];  // "" where the version has none

// The family's shared data folders by Windows version (5.0 and 5.1; 6.0 to 6.2), and the name
// of the associations file in the second.
constexpr const char *kKVNarzedDataFolderXP = "C:\\Documents and Settings\\KALVERO SoftWare Data";
constexpr const char *kKVNarzedDataFolderVista = "C:\\ProgramData\\KALVERO SoftWare Data";
constexpr const char *kKVNarzedSerialAssociatesName = "serial number associates.txt";

// Fills the paths above for the program `name` (the paths' file names are built from it).
// 0; 10 when the program's folder cannot be determined; 11 when <name>_G.uir is neither in it
// nor in the installed data folder (GetFullPathFromProject).
// Both failures show their own message.
int KVNarzed_ZbierzInfoOSystemie(const char *name);
// Makes sure `folder` exists: when it cannot be entered and `create` is not 0, creates it (one
// level only). The current folder is the same afterwards. Always returns 0.
int KVNarzed_CheckIfDirectoryExist(const char *folder, int create);

// =============================================================================================
// Serial-number associations
// =============================================================================================
// The family's file "serial number associates.txt" names meters: a line "#<key> ... "<short
// comment>" ... "<full comment>"" ties a meter's eight-character short serial number to two
// comments. Only lines beginning with "#" count; the first line for a key wins. The texts are
// kept as the file holds them (Windows-1250); the panels decode them for display.

constexpr int kKVNarzedMaxAssociations = 63;
constexpr int kKVNarzedAssocKeyLength = 8;
constexpr int kKVNarzedShortCommentLength = 32;
constexpr int kKVNarzedFullCommentLength = 256;

struct KVNarzed_SerialAssociate {
    char ShortSerialNumber[kKVNarzedAssocKeyLength + 1];
    char ShortComment[kKVNarzedShortCommentLength + 1];
    char FullComment[kKVNarzedFullCommentLength + 1];
};

// The table in file order; SerialAssociatesCount entries are valid.
extern KVNarzed_SerialAssociate SerialAssociates[kKVNarzedMaxAssociations];
extern int SerialAssociatesCount;

// Reads SciezkaSerialAssociates into the table, anew. 0, or 2 when the file cannot be opened
// (the table is then left as it was).
int KVNarzed_ReadSerialAssociatesFile(void);
// Index of the first entry whose key equals `key` as a whole, letter case aside; -1 when none.
int KVNarzed_FindIndexForSerialNumber(const char *key);
// Appends an entry, keeping at most 8, 32 and 256 characters of the three texts. 0, or -1 (and
// nothing changed) when the table already holds 63 entries.
int KVNarzed_AddSerialNumberAssociation(const char *key, const char *shortComment,
                                        const char *fullComment);
// Copy the full comment (room for 257 bytes) or the short comment (33 bytes) of entry `i`.
// 0; -1 with an empty text for an index outside the table.
int KVNarzed_GetFullCommentFromIndex(int i, char *text);
int KVNarzed_GetShortCommentFromIndex(int i, char *text);
