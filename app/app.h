// The gkm72 program's functions, by the file that holds them. The program's logic lives in the
// gkm72app library so that the tests call it directly; main.cpp only installs the test mode
// when the environment asks for it (app/test_mode.h) and hands over to Gkm72Main.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// startup.cpp: the whole run, from the command line to the exit code.
int Gkm72Main(int argc, char *argv[]);

// program_options.cpp: the program's own options, read before the user interface starts, so
// that none needs a display. Every other word is left alone: the port and associate words
// below, and the rest, which goes on to Qt ("-platform offscreen"). Nothing when the program is
// to run (`options` then says how); otherwise its exit code, with everything said (--help,
// --version, a bad option).
// Publishing to an MQTT broker (publishing.cpp): kept in the station settings, each one can be
// given for a run on the command line instead. The password itself is never kept here: only
// the file that holds it, which must be private to its owner.
struct PublishingSettings {
    std::string Url;  // "mqtt://host[:port]" or "mqtts://host[:port]"; "" publishes nothing
    std::string CaFile;
    std::string CertFile;
    std::string KeyFile;
    std::string User;
    std::string PasswordFile;
    std::string TopicPrefix = "gkm72";
    std::string ClientId;   // "" for "GKM72-<coordinator serial number>"
    long SpoolMaxMiB = 64;  // the most the records waiting for the broker may take on disk
};

struct ProgramOptions {
    bool listPorts = false;  // --list-ports: print the serial devices present and end
    bool headless = false;   // --headless: no display, popups go to stderr and the event log
    std::string portDevice;  // --port DEVICE: a direct link on that device
    bool record = false;     // --record: start recording once the main panel is up
    // --mqtt URL, --mqtt-ca FILE, ...: publishing settings for this run, over the station's.
    std::vector<std::pair<std::string, std::string>> publishing;
};
std::optional<int> Fun_ParseProgramOptions(int argc, char *argv[], ProgramOptions *options);

// command_line.cpp: the words after the program's name.
struct CommandLineWords {
    int portGiven;   // a valid "port:<n>" word was found
    int portNumber;  // its number (the last valid one)
    int associate;   // a word contains "associate"
};
void Fun_ScanCommandLine(int argc, char *argv[], CommandLineWords *words);
// What is wrong with a "port:" word, in a line that names the word: no number after "port:"
// (the word is ignored), a number outside the ports 1..99, or a port whose device is not there.
// "" for a port word that names an existing device, and for every other word. The word is
// still taken as Fun_ScanCommandLine takes it: the line only tells the user.
std::string Fun_PortWordProblem(const char *word);
// Writes the problem of each word after the program's name on stderr, one line each.
void Fun_ReportPortWordProblems(int argc, char *argv[]);

// station_settings.cpp: the station's own settings, in "GKM72 station.kfg" beside the program
// configuration file (which keeps exactly its own lines). Read at start-up; written at once
// when one changes: 0, or -1 after the event that says why the file could not be written.
struct StationSettings {
    std::string SerialDevice;      // the direct link's device, chosen at a start or with --port
    bool ResumeRecording = false;  // a start resumes recording when it was on at the last end
    bool RecordingOn = false;      // recording was on when the last run ended (kept at once)
    PublishingSettings Publishing;
    // TLS around the relay connection: the CA that signed the relay's certificate, and this
    // station's certificate and key (PEM files). No CA file: the plain relay protocol.
    std::string RelayTlsCaFile;
    std::string RelayTlsCertFile;
    std::string RelayTlsKeyFile;
};
extern StationSettings Station;
void Fun_ReadStationSettings(void);
int Fun_WriteStationSettings(void);
// A file of the station's own, named `fileName`, in the folder of the configuration file.
std::string Fun_BesideConfiguration(std::string_view fileName);

// link_opening.cpp: the link to the coordinator, opened as the command line, the station
// settings and the link configuration say; 0 when it is open. Without a port on the command
// line, a direct link goes to the device kept in the station settings, else to the configured
// port's own device, else to the one the user chooses among those present (when its own is
// not there). A device given with --port or chosen is kept once the link is open.
int Fun_OpenCoordinatorLink(const CommandLineWords &words, const ProgramOptions &options);
// The event when the link could not be opened: the device or the relay, and why.
void Fun_ReportLinkFailure(void);
// The event when nothing answered the coordinator's serial-number request.
void Fun_ReportSilentCoordinator(void);

// serial_ports.cpp: the serial devices present. --list-ports prints them, one a line (the
// exit code, 0). The port choice offers up to four of them in the library's dialog: 0 when one
// was chosen (NrZlaczaRS now stands for it), 4 when the user cancelled, -1 when none is
// present (nothing shown); the port settings stay as they were unless one was chosen.
int Fun_ListSerialPorts(void);
int Fun_ChooseSerialDevice(void);

// app_state.cpp: the device table and the main panel handle, as before any meter reported.
void InicjujZmienne(void);

// config_reader.cpp, config_writer.cpp: the program configuration file. Reading returns 0, or
// 12 when the file cannot be opened (the settings keep their values). Writing returns 0, or -1
// when the file cannot be written (the old file then stays as it was).
int OdczytanieZbioruKonfiguracyjnego(const char *path);
int ZapiszZbiorKonfiguracyjny(const char *path);

// main_panel.cpp: loading, filling and discarding the main panel. Loading returns 0, or -1
// after its message when the panel cannot be read.
int WyswietlGrafikeEkrGl(const char *uirPath);
void UaktualnijNastawyEkrGl(void);
// Asks the coordinator's serial number (the usual number of times) into CoordinatorSerialNumber;
// false when it never answered.
bool Fun_AskCoordinatorSerialNumber(void);
void WycofajGrafikeEkrGl(void);

// shutdown.cpp: the main panel's exit control (also its window's close box, SIGTERM, SIGINT).
int CbkFun_Exit(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);

// launcher_association.cpp: appends this program's record to the launcher's file. 0, or 1
// after its message when the file cannot be opened.
int Fun_WriteAssociation(void);

// event_log.cpp: the station's event log. Every line goes to stderr as "gkm72: <text>" and,
// once the log is open (a run past its associate word), with its date and time to
// "GKM72 events.log" beside the program configuration, whose folder opening it makes.
void Fun_OpenEventLog(void);
std::string Fun_EventLogPath(void);  // "" while the log is not open
void Fun_LogEvent(const char *format, ...) __attribute__((format(printf, 1, 2)));

// station_status.cpp: the main panel's status line, "<line part> | <recording part> |
// <publishing part>", the empty ones left out. Each part is set by the module that knows it: the
// line keeper the line's state, the recording its trouble ("" when it has none), the publishing
// its connection and backlog ("" when publishing is off). Without a main panel (before it loads, or with
// no display) the parts are only kept; Fun_StationStatusText gives the line as it stands.
void Fun_SetLineStatus(const char *text);
void Fun_SetRecordingStatus(const char *text);
void Fun_SetPublishingStatus(const char *text);
std::string Fun_LineStatusText(void);  // the line keeper's part alone
std::string Fun_StationStatusText(void);

// failure_report.cpp: the event for a file the program could not write:
// "<consequence>: cannot <action> <the file's path on this machine>: <the reason>", the reason
// being that of the last failed file operation.
void Fun_ReportFileFailure(const char *consequence, const char *action, const char *path);

// callbacks.cpp: hands the program's panel callbacks to the run-time by name.
void Fun_RegisterCallbacks(void);

// ---------------------------------------------------------------------------------------------
// Meters: polling, records, previews, recording
// ---------------------------------------------------------------------------------------------

// polling.cpp: the main timer's tick fetches every record the coordinator holds.
int CbkFun_MainTimer(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);

// line_keeper.cpp: the line's health and its recovery, for the polling tick. At the start of a
// tick Fun_LineReadyForPoll says whether to poll: true while the line is up; while it is lost
// it runs a reconnection attempt when one is due and is true only when that brought the line
// back. Each request of the poll reports its result (Fun_LineRequestDone: answers, time-outs,
// errors), the end of the poll whether the coordinator answered (Fun_LinePolled), which tells
// a lost line from a quiet one. Fun_ShowLineStatus puts the line's part of the status line,
// once a tick: "Line OK, last reply 12:00:01" or "Line lost since 12:00:05, retrying (3)",
// with the counts of time-outs and errors when there are any.
bool Fun_LineReadyForPoll(void);
void Fun_LineRequestDone(int result);
void Fun_LinePolled(bool replied);
void Fun_ShowLineStatus(void);
bool Fun_LineLost(void);
void Fun_ResetLineKeeper(void);  // a line that is up, nothing counted (a run's start)

// record_decoding.cpp: the fields of a record that the program reads.
constexpr int kSamplesPerRecord = 8;
struct MeterRecordFields {
    unsigned long long SerialNumber;
    unsigned short ShortAddress;
    unsigned char Level;
    unsigned char StatusFlags;  // bit 0 measuring, bits 2-3 the gas
    unsigned int TimeDataCode;  // day * 86400 + seconds of the day
    unsigned char SampleByte[kSamplesPerRecord];
    float SampleValue[kSamplesPerRecord];
};
// 0 when every field that the program reads is hexadecimal digits (either letter case) and all
// are filled; -1 otherwise, and then every field is 0.
int Fun_DecodeRecord(const char *record, MeterRecordFields *fields);

// record_service.cpp: serves one record: its meter, its preview, its data-file lines.
void Fun_RecivedRecordService(char *record);

// time_texts.cpp: time stamps of data-file lines. Buffers hold kTimeTextSize bytes.
constexpr int kTimeTextSize = 32;
// The module's time stamp: day of the time code, the PC's month and year, three blanks, the
// time of day of the code.
void Fun_DecomposeTimeDataCodeToStr(unsigned int code, char *text);
// The same with the PC's date given as "MM-DD-YYYY".
void Fun_ModuleTimeText(unsigned int code, const char *usDate, char *text);
// The PC's time stamp: "DD-MM-YYYY", a tab, "HH:MM:SS", from the run-time's date and time texts.
void Fun_PcTimeText(const char *usDate, const char *timeOfDay, char *text);

// chart_time.cpp: the time of a record's eight points on the previews' charts, the time its
// data-file lines carry: from the PC's date ("MM-DD-YYYY") and time of day ("HH:MM:SS"), or
// with the module source the code's day and time of day and the PC's month and year. Seconds
// from 2000-01-01 00:00:00 on the local wall clock (KVNarzed_mktime2000), the charts' scale.
double Fun_ChartTimeOfRecord(unsigned int timeDataCode, int timeSource, const char *usDate,
                             const char *timeOfDay);

// data_file_lines.cpp: the line of one sample: a line feed, the time text, " \t", the value
// rounded to one digit after the point, " \t", the byte in decimal, " \t". Written into `line`
// (kDataFileLineSize bytes); returns its length.
constexpr int kDataFileLineSize = 128;
int Fun_FormatDataFileLine(const char *timeText, float value, unsigned char byte, char *line);

// device_list.cpp: the device table, the device list and the meters' previews.
constexpr int kShortSerialSize = 9;  // eight digits and the NUL
constexpr int kLabelSize = 257;      // a full comment of 256 characters and the NUL
// The first eight digits of the 16-digit serial text, taken in pairs from the fourth back.
void Fun_MakeShortSerialNumber(unsigned long long serialNumber, char *shortSerial);
// "GKM72 SN.:" and the short serial number.
void Fun_MakeDefaultLabel(const char *shortSerial, char *label);
// Lowest free index, or -1 when all 20 entries are taken.
int Fun_FindFirstFreePositionOnDeviceList(void);
// Takes a free entry for the meter with its list item and preview; its index, or -1 when the
// table is full (nothing is stored then; the main panel says once that meters were left out).
int Fun_AddDeviceToList(unsigned long long serialNumber);

// preview.cpp: one record on its meter's preview, and the previews' callbacks.
void Fun_AddValuesToPrevScr(int index, unsigned char statusFlags, unsigned short shortAddress,
                            float values[8], unsigned char level, unsigned int timeDataCode);
// Forgets what entry `index`'s preview was known to show: its panel is new.
void Fun_ForgetPreviewState(int index);
// staleness.cpp: how long a meter may stay silent before what it last reported is stale (a
// minute, or ten polling intervals when those are longer), and whether a meter whose last record
// came at `lastRecordAt` (Timer(); -1: none yet) is stale at `now`.
double Fun_StaleAfterSeconds(void);
bool Fun_IsStale(double lastRecordAt, double now);

// Marks the preview of every meter that is stale at `now` (Timer(), Fun_IsStale) as stale: its values and charts dim and
// its title ends in "(stale since HH:MM:SS)", the time of that record. The next record takes
// the mark away. The polling tick calls it once a tick.
void Fun_MarkStalePreviews(double now);
// A preview's numbers and texts reach its widgets at most ten times a second, and only while
// it is shown; what waits is written by this call, which the polling tick makes once a tick
// after its records (and the device list before it shows a preview).
void Fun_ShowWaitingPreviewValues(void);
int CbkFun_List(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
int CbkFun_Hide(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
int ClbkFun_PrevScr_PowerOnOff(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);

// meter_overview.cpp: the overview of every meter, a window opened from the main panel with a
// row per meter (label, short serial number, gas, average, level, time of the last record,
// state, a sparkline of the last minute), sorted by a click on a column's title. A record only
// notes what it brought (`newRecord`: its time code differs from the meter's last); the polling
// tick fills the table from those notes, at most twice a second and only while it is shown. A
// double-click on a row opens its meter's preview as checking its list item does.
void Fun_OverviewTakeRecord(int index, const MeterRecordFields &fields, bool newRecord);
void Fun_RefreshOverview(double now);
int Fun_OverviewPanel(void);     // the overview's panel, 0 until it was first opened
void Fun_DiscardOverview(void);  // the window goes (with the main panel); the notes stay
void Fun_ForgetOverview(void);   // the window and every meter's notes go (a fresh device table)
int CbkFun_ShowOverview(int panel, int control, int event, void *callbackData, int eventData1,
                        int eventData2);
int CbkFun_HideOverview(int panel, int control, int event, void *callbackData, int eventData1,
                        int eventData2);
int CbkFun_OverviewTable(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);

// preview_windows.cpp: where previews open. A meter's preview opens where it was when the
// program last ended (kept per meter, by its short serial number, in "GKM72 previews.gkp"
// beside the configuration, with the run-time's panel state), brought within the screen's work
// area; a meter without a remembered place gets the next place of the cascade
// (app/preview_placement.h), clear of the main panel's buttons. Fun_SavePreviewPlaces keeps
// every preview's place at the end of a run (not in a headless run, whose panels are nowhere).
void Fun_PlacePreview(int index);
void Fun_SavePreviewPlaces(void);

// display_settings.cpp: the chart range and the time source from the main panel.
int ClbkFun_DisplayRangeUpper(int panel, int control, int event, void *callbackData, int eventData1,
                              int eventData2);
int ClbkFun_DisplayRangeLower(int panel, int control, int event, void *callbackData, int eventData1,
                              int eventData2);
int ClbkFun_TimeSource(int panel, int control, int event, void *callbackData, int eventData1,
                       int eventData2);

// meter_data_files.cpp: the meters' data files while recording is on. A record that cannot be
// written (its file cannot be opened, its folder made, or the write fails) is kept, and tried
// again with each later record of its meter, so that it reaches the file once, in order; the
// fault is said once on the status line and in the event log, and so is its end. At most
// kRecordingBacklogRecords records wait per meter (about 250 bytes each, 4 MiB a meter); past
// that the oldest is given up, and that is said.
constexpr std::size_t kRecordingBacklogRecords = 16384;
bool Fun_RecordingIsOn(void);
// Opens the file of every listed meter, the data folder made first, and recording is on. A
// meter whose file cannot be opened (or, with no meter listed, a folder that cannot be written)
// stops nobody else: it is said and retried with its records kept. Returns those faults, one
// sentence each ("meter 2D1C0F8A: cannot open <path>: <reason>"), for the user who pressed start.
std::vector<std::string> Fun_BeginRecording(void);
// A meter first listed while recording is on: its file is opened at once.
void Fun_OpenNewMeterDataFile(int index);
// The lines of a new record of meter `index`, written to its file (with whatever waited for it),
// or kept for the next try. Nothing while recording is off.
void Fun_RecordMeterLines(int index, std::string lines);
// Tries once more to write what waits, and says what is given up (at the end of a run).
void Fun_WriteRecordingBacklog(void);
// Recording stops: what waits is tried once more, the files are closed, the status line cleared.
void Fun_EndRecording(void);
// Recording off and nothing waiting, without touching a file (a fresh device table).
void Fun_ForgetRecording(void);

// recording.cpp: the recording buttons. Start opens one data file per meter listed, and every
// meter that reports later gets its own at once; stop closes them.
// The meter's data file name: the pattern without its last four characters, "_", the short
// serial number, ".Txt". 0; -1 when the pattern has fewer than four characters; -2 when the
// name would pass 260 characters (`name` holds kFileNameLength + 1 bytes and is then "").
int Fun_MakeDataFileName(const char *pattern, const char *shortSerial, char *name);
int ClbkFun_StartWriteToFile(int panel, int control, int event, void *callbackData, int eventData1,
                             int eventData2);
int ClbkFun_StopWriteToFile(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2);
int ClbkFun_Browse(int panel, int control, int event, void *callbackData, int eventData1,
                   int eventData2);
// Starts recording with nobody at the panel (--record, or resuming after a restart): no popup;
// a pattern no name can be made from is said in the event log and starts nothing, every other
// fault is said and retried.
void Fun_StartRecordingUnattended(void);

// publishing.cpp: every record taken from the coordinator published to an MQTT broker, through a
// spool beside the configuration ("GKM72 spool"). Fun_StartPublishing checks the settings in
// force (the station's, with the command line's over them), reads the password file and opens
// the spool: 0, or -1 after the popup "Publishing not started" with the reason (the run then
// ends). The connection is made once the coordinator's serial number is known. Each record goes
// to Fun_PublishRecord; each tick Fun_PublishingTick sends the backlog and takes the broker's
// acknowledgements; Fun_StopPublishing ends it at shutdown, the spool kept for the next run.
// Fun_PublishingSettingsInForce (station_settings.cpp) gives the settings the run uses.
PublishingSettings Fun_PublishingSettingsInForce(const ProgramOptions &options);
int Fun_StartPublishing(const ProgramOptions &options);
void Fun_PublishRecord(int index, const MeterRecordFields &fields);
void Fun_PublishingTick(void);
void Fun_StopPublishing(void);
// device_list.cpp: the label of meter `index` as the device list shows it.
std::string Fun_ListedLabel(int index);
