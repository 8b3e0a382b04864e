// The run-time layer of GKM72: the only code of the system that touches the operating system
// or the GUI toolkit. Everything above it calls the operations below by the names the rest of
// the code base uses for them: files and paths, the clock, text helpers, the serial line, the
// TCP client, the analysis routines and (further down) panels, popups and timers.
//
// Conventions: plain functions, results as int codes, out-arguments as pointers, texts as
// NUL-terminated byte buffers whose sizes are given below. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Paths and files
// ---------------------------------------------------------------------------------------------

// Longest path text the system keeps (260 characters) plus its terminating NUL.
constexpr int kMaxPathLen = 261;

// Maps a path as the code writes it to the path the operating system sees.
// "X:\a\b" -> $KVNET_DRIVES/x/a/b (default ${XDG_DATA_HOME:-~/.local/share}/kvnet20/drives);
// "\a\b" (rooted without a drive) -> drive c; backslashes become slashes; POSIX absolute and
// relative paths pass unchanged.
std::string MapPath(std::string_view path);

// Open modes of CVI_OpenFile.
enum FileAccess { FILE_READ = 1, FILE_WRITE = 2, FILE_READ_WRITE = 3 };
enum FileAction { FILE_TRUNCATE = 0, FILE_APPEND = 1, FILE_OPEN_AS_IS = 2 };
enum FileType { FILE_BINARY = 0, FILE_ASCII = 1 };

// Opens a file; returns a handle (>= 0) or -1. FILE_WRITE/FILE_READ_WRITE create the file when
// it is missing; FILE_APPEND writes always go to the end. Missing parent folders are not created.
int CVI_OpenFile(const char *path, int access, int action, int type);
// Closes a handle; 0 or -1.
int CVI_CloseFile(int handle);
// Reads one line (without its "\n" or "\r\n") into `line`, at most `maxChars` characters plus a
// NUL; the rest of a longer line is read and discarded. Returns the number of characters stored,
// -1 at end of file with nothing read, -2 on an error.
int ReadLine(int handle, char *line, int maxChars);
// Writes bytes as they are (the formatted write of the run-time): the caller formats, this layer
// writes every byte through to the file at once, so nothing waits in a buffer of ours. Returns
// the number of bytes written, or -1.
int WriteFile(int handle, const void *bytes, std::size_t count);
int WriteFile(int handle, std::string_view text);
// Moves the file position; origin 0 start, 1 current, 2 end. Returns the new position or -1.
long SetFilePtr(int handle, long offset, int origin);
// 1 and the size when `path` is an existing file, 0 when it does not exist, -1 on an error.
int GetFileInfo(const char *path, long *size);
// First file matching `pattern` (a path whose file part may hold * and ?); 0 and its name
// (file part only) in `found` (kMaxPathLen), or -1 when there is none.
int GetFirstFile(const char *pattern, char *found);
// Splits a path into drive ("C:" or ""), directory (with its trailing separator) and file name.
// Any out-argument may be null; each buffer holds kMaxPathLen. Returns 0.
int SplitPath(const char *path, char *drive, char *dir, char *file);
// Current working directory into `dir` (kMaxPathLen); 0 or -1.
int GetDir(char *dir);
// Makes `dir` the current directory; 0 or -1.
int SetDir(const char *dir);
// Creates one directory level; 0, or -1 when it cannot (also when it already exists).
int MakeDir(const char *dir);
// Directory of the running executable into `dir` (kMaxPathLen); 0 or -1.
int GetProjectDir(char *dir);
// Full path of `name` in the executable's directory into `full` (kMaxPathLen); 0 when that file
// exists, -1 otherwise.
int GetFullPathFromProject(const char *name, char *full);

// ---------------------------------------------------------------------------------------------
// Clock, utilities and text
// ---------------------------------------------------------------------------------------------

// Local date as "MM-DD-YYYY"; the text lives until the next call.
const char *DateStr();
// Local time as "HH:MM:SS"; the text lives until the next call.
const char *TimeStr();
// Seconds on a monotonic clock, with sub-millisecond resolution.
double Timer();
// Sleeps the calling thread for `seconds` (no events are processed meanwhile).
void Delay(double seconds);
// Rounds half away from zero.
long RoundRealToNearestInteger(double value);
// Audible signal (the terminal bell).
void CVI_Beep();
// Windows version that the program reports as its host ($KVNET_WINVER, "major.minor", default
// 6.1). Returns 0.
int GetWinOSVersion(int *major, int *minor);
// Byte from an I/O port address. There is no port I/O here: reads as 0.
int CVI_inp(int address);

// Position of `pattern` in the `count` bytes of `buffer` from `start` (count -1: up to the NUL),
// or -1. caseSensitive 0 compares without regard to letter case (ASCII).
int FindPattern(const char *buffer, int start, int count, const char *pattern, int caseSensitive);
// Compares two texts like strcmp, optionally without regard to letter case; <0, 0 or >0.
int CompareStrings(const char *a, const char *b, int caseSensitive);
// Upper-cases a text in place (ASCII letters).
void StringUpperCase(char *text);

// ---------------------------------------------------------------------------------------------
// Serial line (ports 1..99)
// ---------------------------------------------------------------------------------------------
// Port n opens $KVNET_COM<n> when set, else /dev/ttyS<n-1>: raw mode, exclusive. Every operation
// leaves its outcome in the port's last error (GetRs232Err): 0, or one of the codes below.

enum Rs232Error {
    RS232_OK = 0,
    RS232_SYSTEM_ERROR = -1,     // the operating system refused an operation on an open port
    RS232_PORT_NOT_OPEN = -3,
    RS232_CANNOT_OPEN = -6,      // missing device, or not a serial line
    RS232_BAD_PORT_NUMBER = -7,
    RS232_BAD_ARGUMENT = -8,     // baud rate, parity, data or stop bits, count
    RS232_PORT_BUSY = -10,       // held by another program or another open here
    RS232_WRITE_TIMEOUT = -98,
    RS232_TIMEOUT = -99,         // a read ended with fewer bytes than asked
};

enum Rs232Parity { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };

// Opens and configures a port. `deviceName` empty or null: the default device of the port.
// Returns 0 or a negative Rs232Error.
int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
// Time-out of reads and writes, seconds (> 0). 0 or a negative Rs232Error.
int SetComTime(int port, double seconds);
// Writes `count` bytes; returns the number written, or a negative Rs232Error.
int ComWrt(int port, const void *buffer, int count);
int ComWrtByte(int port, int byte);
// Reads until `count` bytes arrived or the time-out passed; returns the number read. A short
// read sets the last error to RS232_TIMEOUT (-99). A peer that is gone ends the read at once.
int ComRd(int port, void *buffer, int count);
// One byte (0..255), or a negative Rs232Error (RS232_TIMEOUT when nothing arrived in time).
int ComRdByte(int port);
// Reads until `terminator` (not stored), `count` bytes or the time-out; returns bytes stored.
int ComRdTerm(int port, void *buffer, int count, int terminator);
int FlushInQ(int port);
int FlushOutQ(int port);
// Bytes received and not yet read (including any held by this layer), or a negative error.
int GetInQLen(int port);
// Bytes written and not yet on the line, or a negative error.
int GetOutQLen(int port);
// Outcome of the last operation on any port.
int GetRs232Err();

enum PortAvailability { PORT_UNAVAILABLE = 0, PORT_BUSY = 1, PORT_FREE = 2 };
// Whether port `port` (1..4) exists, is held by another program, or is free to open.
int GetPortAvailability(int port);

// ---------------------------------------------------------------------------------------------
// TCP client
// ---------------------------------------------------------------------------------------------

enum TcpEvent { TCP_DATAREADY = 1, TCP_DISCONNECT = 2 };

enum TcpError {
    TCP_OK = 0,
    TCP_CONNECT_FAILED = -1,
    TCP_TIMEOUT = -2,
    TCP_BAD_HANDLE = -3,
    TCP_CONNECTION_CLOSED = -4,
    TCP_SYSTEM_ERROR = -5,
};

// Connection callback: runs on the program's one thread from ProcessTCPEvents or the GUI
// event loop, never from a thread of its own.
using TcpCallback = int (*)(unsigned handle, int event, int errorCode, void *callbackData);

// Connects; `timeoutMs` 0 means the default of 5000 ms. 0 and the handle, or a TcpError.
int ConnectToTCPServer(unsigned *handle, int port, const char *host, TcpCallback callback,
                       void *callbackData, int timeoutMs);
// Reads up to `count` bytes, waiting at most `timeoutMs` for the first; returns the number
// read or a TcpError.
int ClientTCPRead(unsigned handle, void *buffer, int count, int timeoutMs);
// Writes all `count` bytes within `timeoutMs`; returns the number written or a TcpError.
int ClientTCPWrite(unsigned handle, const void *buffer, int count, int timeoutMs);
// Dispatches the TCP events that are pending now (data ready, peer closed) and returns; sleeps
// in poll() for at most `waitMs` when none is pending. Returns 0.
int ProcessTCPEvents(int waitMs = 0);
int DisconnectFromTCPServer(unsigned handle);

// ---------------------------------------------------------------------------------------------
// Analysis
// ---------------------------------------------------------------------------------------------

// Sets `count` reals to zero.
int Clear1D(double *values, int count);
// Least-squares polynomial of `order` (0..10) through `count` points (count > order).
// `fitted` (count values, may be null), `coefficients` (order + 1, ascending powers) and the
// mean squared error (may be null). 0, or -1 on bad arguments or a singular system.
int PolyFit(const double *x, const double *y, int count, int order, double *fitted,
            double *coefficients, double *meanSquaredError);
// Evaluates the polynomial at each of `count` values of `x` into `y`. 0 or -1.
int PolyEv1D(const double *x, int count, const double *coefficients, int numCoefficients,
             double *y);

// ---------------------------------------------------------------------------------------------
// User interface: panels, controls, popups, timers
// ---------------------------------------------------------------------------------------------
// A panel resource file holds panels tagged with resource numbers; each control carries its
// control number and, where it has one, the name of its callback. Panels and controls are
// addressed by (panel handle, control number). Everything runs on the one thread: panel events,
// timer ticks and TCP events are dispatched one at a time, and a tick is never delivered while
// a callback runs.

// Events passed to callbacks and returned by GetUserEvent.
enum UiEvent {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,         // a user action on a control: click, value entered, item checked
    EVENT_TIMER_TICK = 2,     // a timer control's interval passed
    EVENT_VAL_CHANGED = 3,    // a value changed (informational; callbacks act on commits)
    EVENT_CLOSE = 4,          // the window of a panel is being closed
};

// Errors of the panel functions (negative results).
enum UiError {
    UI_OK = 0,
    UI_FILE_NOT_FOUND = -1,
    UI_BAD_FILE = -2,          // not a panel resource file, or a panel in it cannot be built
    UI_NO_SUCH_PANEL = -3,     // no panel of that resource number in the file
    UI_BAD_PANEL_HANDLE = -4,
    UI_BAD_CONTROL = -5,
    UI_WRONG_CONTROL_KIND = -6,
    UI_BAD_ATTRIBUTE = -7,
    UI_INDEX_OUT_OF_RANGE = -8,
    UI_NOT_STARTED = -9,       // the user interface is not running (InitUserInterface missing)
    UI_FILE_ERROR = -10,       // panel-state file cannot be read or written
};

using CtrlCallbackPtr = int (*)(int panel, int control, int event, void *callbackData,
                                int eventData1, int eventData2);

// A module's callbacks by the names its panel resources give them.
struct CallbackEntry {
    const char *name;
    CtrlCallbackPtr function;
};
// Adds a module's table; controls whose resource names a callback are bound by that name when
// their panel loads. Names are unique across the program. Returns 0.
int RegisterCallbacks(const CallbackEntry *table, int count);

// Starts the user interface with the program's arguments; 0, or -1 when it cannot start (no
// display). Must run before any other function of this section.
int InitUserInterface(int argc, char *argv[]);

// Loads panel `resourceNumber` of `file` (a path; mapped like every path). `parentPanel` 0 makes
// a top-level panel. Returns a handle > 0 or a negative UiError.
int LoadPanel(int parentPanel, const char *file, int resourceNumber);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
// Shows `panel` as a modal popup: only it receives user events until it is removed.
int InstallPopup(int panel);
// Removes the popup `panel` (0: the topmost one).
int RemovePopup(int panel);

// Waits for (wait 1) or looks for (wait 0) the next commit on a control of the active popup or
// of any panel; returns EVENT_COMMIT with the panel and control, or EVENT_NONE when not waiting
// and nothing is pending. Timer ticks and TCP events are dispatched meanwhile.
int GetUserEvent(int wait, int *panel, int *control);
// Runs the event loop until QuitUserInterface; returns the code given to it.
int RunUserInterface();
int QuitUserInterface(int code);
// Stops delivering timer ticks to callbacks for the rest of the run.
int SuspendTimerCallbacks();

// Values. Numeric controls take int or double, text controls texts, switches, LEDs and check
// boxes 0/1, list boxes the value of the current item; GetCtrlVal copies a text with its NUL
// into a buffer of `size` bytes (cut to fit).
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char *text);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, char *text, int size);

enum CtrlAttribute {
    ATTR_DIMMED = 1,          // int 0/1
    ATTR_TEXT_COLOR,          // int 0xRRGGBB
    ATTR_MIN_VALUE,           // double, numeric controls
    ATTR_MAX_VALUE,           // double
    ATTR_INTERVAL,            // double seconds, timer controls
    ATTR_ENABLED,             // int 0/1, timer controls
    ATTR_LABEL_TEXT,          // text
    ATTR_VISIBLE,             // int 0/1
    ATTR_CTRL_VAL,            // same as SetCtrlVal
    ATTR_TITLE,               // text, panels (SetPanelAttribute)
};
enum UiColor {
    COLOR_BLACK = 0x000000, COLOR_RED = 0xFF0000, COLOR_GREEN = 0x008000,
    COLOR_BLUE = 0x0000FF, COLOR_WHITE = 0xFFFFFF, COLOR_GRAY = 0x808080,
};
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char *text);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttribute(int panel, int control, int attribute, double *value);
int SetPanelAttribute(int panel, int attribute, const char *text);

enum SystemAttribute {
    // Numeric controls show and accept the locale's decimal symbol (1) or always a point (0).
    ATTR_USE_LOCALIZED_DECIMAL_SYMBOL = 1451,
    ATTR_LOCALIZED_DECIMAL_SYMBOL = 1452,   // read only: the locale's symbol as a character
};
int SetSystemAttribute(int attribute, int value);
int GetSystemAttribute(int attribute, int *value);

// The control that has the keyboard focus on `panel`, or a negative UiError.
int GetActiveCtrl(int panel);
// Shows or clears the busy cursor over every panel.
int SetWaitCursor(int on);

// List boxes (with check marks where the resource gives them). `index` -1 appends.
int InsertListItem(int panel, int control, int index, const char *label, int value);
int ReplaceListItem(int panel, int control, int index, const char *label, int value);
int CheckListItem(int panel, int control, int index, int checked);
int IsListItemChecked(int panel, int control, int index, int *checked);
int GetValueFromIndex(int panel, int control, int index, int *value);
int GetIndexFromValue(int panel, int control, int *index, int value);
int GetCtrlIndex(int panel, int control, int *index);   // the current item, -1 when none
int SetCtrlIndex(int panel, int control, int index);
int GetNumListItems(int panel, int control, int *count);

// Tab controls: the panel handle of page `pageIndex`.
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *pagePanel);

// Strip charts: appends one point to the chart's only trace (the oldest scrolls out once the
// chart holds its length in points, given by the resource).
int PlotStripChartPoint(int panel, int control, double y);
// Manual Y scaling from yMin to yMax; the X range is the chart's length in points.
enum AxisScaling { VAL_MANUAL = 0, VAL_AUTOSCALE = 1, VAL_NO_CHANGE = 2 };
int SetAxisRange(int panel, int control, int xScaling, double xMin, double xMax, int yScaling,
                 double yMin, double yMax);
int GetNumStripChartPoints(int panel, int control, int *count);
int ClearStripChart(int panel, int control);

// Text boxes. `line` -1 appends.
int ResetTextBox(int panel, int control, const char *text);
int InsertTextBoxLine(int panel, int control, int line, const char *text);
int DeleteTextBoxLine(int panel, int control, int line);
int GetNumTextBoxLines(int panel, int control, int *count);

// Popups. MessagePopup returns 0 when dismissed.
int MessagePopup(const char *title, const char *message);
// Up to three buttons (null or "" leaves one out); `defaultButton` (1..3) takes Enter. Returns the
// number of the button pressed, or 0 when the popup was closed without one.
int GenericMessagePopup(const char *title, const char *message, const char *button1,
                        const char *button2, const char *button3, int defaultButton);
// A line of text of at most `maxLength` characters into `response`; 0 on OK, -1 on cancel.
int PromptPopup(const char *title, const char *message, char *response, int maxLength);
// Returns 0 when nothing was chosen, 1 when an existing file was chosen, 2 a new file (save).
// `path` receives the full path (kMaxPathLen).
int FileSelectPopup(const char *defaultDirectory, const char *fileSpec, const char *title,
                    int saveMode, char *path);

// Panel state: the values of a panel's controls, kept in `file` under `stateNumber` so that
// several panels can share one file. Recall leaves the panel's own values when the file or the
// state is missing or damaged (and returns UI_FILE_ERROR).
int SavePanelState(int panel, const char *file, int stateNumber);
int RecallPanelState(int panel, const char *file, int stateNumber);

// ---------------------------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------------------------
// Popups are answered from a script when one is set: each popup shown takes the next answer
// (button number for GenericMessagePopup, 0/-1 with a text for PromptPopup, 0/1/2 with a path
// for FileSelectPopup); every popup shown is logged with its title and text.
struct PopupRecord {
    std::string title;
    std::string text;
};
void ScriptPopups(bool enabled);             // on: popups never block, they take scripted answers
void PushPopupAnswer(int answer, std::string_view text = {});
const std::vector<PopupRecord> &PopupLog();
void ClearPopupLog();

// Synthetic user events, delivered through the same dispatch as real ones: they reach the
// callback (or a waiting GetUserEvent) exactly as a user's action would.
int SimulateCommit(int panel, int control);
int SimulateValue(int panel, int control, double value);
int SimulateValue(int panel, int control, const char *text);
int SimulateTimerTick(int panel, int control);
// Processes pending events (including timer ticks that are due) for up to `seconds`.
void ProcessEventsFor(double seconds);

// Saves the panel as shown to a PNG file; 0 or a negative UiError.
int SavePanelImage(int panel, const char *pngPath);
