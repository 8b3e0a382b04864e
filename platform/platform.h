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
#include <functional>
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
// "\a\b" (rooted without a drive) -> drive c; POSIX absolute and relative paths keep their place.
// Backslashes become slashes in every path, so "/opt/gkm72/bin\GKM72.ico" (a POSIX folder joined
// with a name the Windows way) names the file in that folder.
std::string MapPath(std::string_view path);

// Open modes of CVI_OpenFile.
enum FileAccess {
    FILE_READ = 1,
    FILE_WRITE = 2,
    FILE_READ_WRITE = 3
};
enum FileAction {
    FILE_TRUNCATE = 0,
    FILE_APPEND = 1,
    FILE_OPEN_AS_IS = 2
};
enum FileType {
    FILE_BINARY = 0,
    FILE_ASCII = 1
};

// Opens a file; returns a handle (>= 0) or -1. FILE_WRITE/FILE_READ_WRITE create the file when
// it is missing; FILE_APPEND writes always go to the end. Missing parent folders are not created;
// a folder is not opened.
int CVI_OpenFile(const char *path, int access, int action, int type);
// Closes a handle; 0 or -1.
int CVI_CloseFile(int handle);
// Reads one line (without its "\n" or "\r\n") into `line`, at most `maxChars` characters plus a
// NUL; the rest of a longer line is read and discarded. Other bytes, NUL included, are stored as
// read. Returns the number of characters stored, -1 at end of file with nothing read, -2 on an
// error.
int ReadLine(int handle, char *line, int maxChars);
// Writes bytes as they are (the formatted write of the run-time): the caller formats, this layer
// writes every byte through to the file at once, so nothing waits in a buffer of ours. Returns
// the number of bytes written, or -1; a write that fails part-way (a full disk) takes back what
// it added to the end of the file.
int WriteFile(int handle, const void *bytes, std::size_t count);
int WriteFile(int handle, std::string_view text);
// Moves the file position; origin 0 start, 1 current, 2 end. Returns the new position or -1.
long SetFilePtr(int handle, long offset, int origin);
// 1 and the size when `path` is an existing file, 0 when it does not exist (or is a folder), -1
// on an error.
int GetFileInfo(const char *path, long *size);
// First file matching `pattern` (a path whose file part may hold * and ?; "*.*" is every file);
// 0 and its name (file part only) in `found` (kMaxPathLen), or -1 when there is none. Of several
// matches the first in byte order of the names is taken; folders never match.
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
// Renames a file, replacing `newPath` when it exists (in one step: a reader sees the old file
// or the new one, never neither); 0 or -1.
int RenameFile(const char *existingPath, const char *newPath);
// Deletes a file; 0 or -1.
int DeleteFile(const char *path);
// Why the last file operation of this thread that failed (opening, writing, closing, renaming,
// deleting a file, making a folder) failed, in the system's words ("Permission denied", "No
// space left on device"). Kept until the next failure; "" before any.
const char *GetLastFileErrorText();
// Directory of the running executable into `dir` (kMaxPathLen); 0 or -1.
int GetProjectDir(char *dir);
// Full path of the program's file `name` into `full` (kMaxPathLen): in the executable's
// directory, else in the installed data folder ../share/gkm72 beside that directory (where an
// installation keeps the panels). 0 when the file exists in one of them, -1 otherwise (`full`
// then holds the path in the executable's directory).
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

// Index in `buffer` (counted from its first byte) of the first `pattern` within the `count`
// bytes from `start` (count -1: up to the NUL), or -1; an empty pattern is never found.
// caseSensitive 0 compares without regard to letter case (ASCII).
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
    RS232_SYSTEM_ERROR = -1,  // the operating system refused an operation on an open port
    RS232_PORT_NOT_OPEN = -3,
    RS232_CANNOT_OPEN = -6,  // missing device, or not a serial line
    RS232_BAD_PORT_NUMBER = -7,
    RS232_BAD_ARGUMENT = -8,  // baud rate, parity, data or stop bits, count
    RS232_PORT_BUSY = -10,    // held by another program or another open here
    RS232_WRITE_TIMEOUT = -98,
    RS232_TIMEOUT = -99,  // a read ended with fewer bytes than asked
};

enum Rs232Parity {
    PARITY_NONE = 0,
    PARITY_ODD = 1,
    PARITY_EVEN = 2
};

// Opens and configures a port. `deviceName` empty or null: the default device of the port.
// Returns 0 or a negative Rs232Error.
int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
// Time-out of reads and writes, seconds, measured from the start of each call; 0 takes only what
// can be done at once. A port whose time-out was never set waits 5 s. 0 or a negative Rs232Error.
int SetComTime(int port, double seconds);
// Writes `count` bytes; returns the number written (fewer, with RS232_WRITE_TIMEOUT as the last
// error, when the time-out passed first), or a negative Rs232Error.
int ComWrt(int port, const void *buffer, int count);
// 1 when written, 0 on a write time-out, or a negative Rs232Error.
int ComWrtByte(int port, int byte);
// Reads until `count` bytes arrived or the time-out passed; returns the number read. A short
// read sets the last error to RS232_TIMEOUT (-99). A peer that is gone (the other side of a
// pseudo-terminal closed, a device unplugged) ends the read at once, also with RS232_TIMEOUT:
// nothing more will arrive.
int ComRd(int port, void *buffer, int count);
// One byte (0..255), or a negative Rs232Error (RS232_TIMEOUT when nothing arrived in time).
int ComRdByte(int port);
// Reads until `terminator` (consumed, not stored), `count` bytes or the time-out; returns bytes
// stored. Only the time-out (or a peer gone) leaves RS232_TIMEOUT as the last error.
int ComRdTerm(int port, void *buffer, int count, int terminator);
int FlushInQ(int port);
int FlushOutQ(int port);
// Bytes received and not yet read (including any held by this layer), or a negative error.
int GetInQLen(int port);
// Bytes written and not yet on the line, or a negative error.
int GetOutQLen(int port);
// Outcome of the last operation on any port.
int GetRs232Err();

// The device that port `port` opens: the one SetComPortDevice gave it, else $KVNET_COM<port>
// when set, else /dev/ttyS<port-1> (port 1 is the machine's first serial line); "" for a number
// outside 1..99 or a port that stands for no device.
std::string ComPortDevice(int port);
// Whether that device is there. Nothing is opened: a line held by another program is not
// disturbed, and a device that is there may still refuse to open.
bool ComPortDeviceExists(int port);

// Makes port `port` stand for `device` in this process, before $KVNET_COM<port>; "" makes it
// stand for no device (it cannot be opened), null gives it back to $KVNET_COM<port> or its
// line. 0, or -1 for a number outside 1..99.
int SetComPortDevice(int port, const char *device);
// The port that stands for `device` (a path): one that already does, else the lowest port whose
// $KVNET_COM<n> is not set, now made to stand for it. 0 when no port is left.
int MapDeviceToComPort(const char *device);
// Why the last OpenComConfig of `port` failed, in one line for the user: the device, what is
// wrong and what helps ("/dev/ttyUSB0: permission denied: join the group dialout ..."). "" when
// the last open succeeded or none was tried.
std::string GetComOpenProblem(int port);

struct SerialDeviceInfo {
    std::string path;    // as found: "/dev/serial/by-id/usb-...", "/dev/ttyUSB0", a mapping's
    std::string target;  // the device a link points to ("/dev/ttyUSB0"); "" when no link
    int port = 0;        // n of the $KVNET_COM<n> that names it; 0 for a device found by name
};
// The serial devices present, without opening any that might be in use: the $KVNET_COM<n>
// mappings that are set (by n), the stable names in <dev>/serial/by-id, then <dev>/ttyUSB*,
// <dev>/ttyACM* and the <dev>/ttyS* that have a serial port behind them. <dev> is
// $KVNET_DEVICE_DIR, default /dev.
std::vector<SerialDeviceInfo> ListSerialDevices();

enum PortAvailability {
    PORT_UNAVAILABLE = 0,
    PORT_BUSY = 1,
    PORT_FREE = 2
};
// Whether port `port` (1..4; any port number works) exists, is held by another program or by an
// open here, or is free to open. Leaves the last error as it was.
int GetPortAvailability(int port);

// ---------------------------------------------------------------------------------------------
// TCP client
// ---------------------------------------------------------------------------------------------

enum TcpEvent {
    TCP_DATAREADY = 1,
    TCP_DISCONNECT = 2
};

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
// Why the last ConnectToTCPServer failed, in words ("Connection refused", "the name cannot be
// resolved: ..."); "" after a success.
const char *GetTCPSystemErrorString();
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
// A panel resource file (.uir, see panels/README.md) holds panels tagged with resource numbers;
// each control carries its control number and, where it has one, the name of its callback.
// Panels and controls are addressed by (panel handle, control number). Texts passed in and out
// are UTF-8; a text that is not valid UTF-8 is taken as Windows-1250 (the maker's files).
//
// Dispatch. Everything runs on the one thread: panel events, timer ticks and TCP events are
// dispatched one at a time by one dispatcher.
// - A commit (a user's action on a control) runs the control's callback, if it has one; when
//   code waits in GetUserEvent, that call then returns the commit too. A commit that neither a
//   callback nor a waiting GetUserEvent takes is dropped.
// - While a modal popup is installed, commits on controls of other panels are dropped.
// - A timer tick runs its callback only when no callback is running, with one exception: the
//   timers of the topmost popup tick while code waits in GetUserEvent for that popup (a dialog's
//   own progress timer). A tick that cannot run is skipped, not queued. SuspendTimerCallbacks
//   stops every tick for the rest of the run.
// - Commits and TCP events that arrive while a callback runs (outside a GetUserEvent) wait
//   until it returns.
// - Closing a panel's window sends the commit of the panel's close control (the resource
//   names it); a panel without one stays open. SIGTERM and SIGINT close the main panel (the
//   first displayed top-level panel with a close control) in the same way; a second signal
//   before the first was handled ends the process at once.

// Events passed to callbacks and returned by GetUserEvent.
enum UiEvent {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,      // a user action on a control: click, value entered, item checked
    EVENT_TIMER_TICK = 2,  // a timer control's interval passed
};

// Errors of the panel functions (negative results).
enum UiError {
    UI_OK = 0,
    UI_FILE_NOT_FOUND = -1,
    UI_BAD_FILE = -2,       // not a panel resource file, or a panel in it cannot be built
    UI_NO_SUCH_PANEL = -3,  // no panel of that resource number in the file
    UI_BAD_PANEL_HANDLE = -4,
    UI_BAD_CONTROL = -5,
    UI_WRONG_CONTROL_KIND = -6,
    UI_BAD_ATTRIBUTE = -7,
    UI_INDEX_OUT_OF_RANGE = -8,
    UI_NOT_STARTED = -9,  // the user interface is not running (InitUserInterface missing)
    UI_FILE_ERROR = -10,  // panel-state file cannot be read or written
    UI_BLOCKED = -11,     // a modal popup keeps the panel from user events
    UI_BAD_VALUE = -12,   // a value the control cannot take (text that is not a number)
};

using CtrlCallbackPtr = int (*)(int panel, int control, int event, void *callbackData,
                                int eventData1, int eventData2);

// A module's callbacks by the names its panel resources give them.
struct CallbackEntry {
    const char *name;
    CtrlCallbackPtr function;
};
// Adds a module's table; controls whose resource names a callback are bound by that name when
// their panel loads (a name not registered by then leaves the control without a callback).
// Names are unique across the program; a later entry of the same name replaces the earlier.
// May be called before InitUserInterface. Returns 0.
int RegisterCallbacks(const CallbackEntry *table, int count);

// Starts the user interface with the program's arguments; 0, or -1 when it cannot start (no
// display). Must run before any other function of this section; a second call returns 0.
// Numbers formatted by the C library keep the point as decimal symbol afterwards.
int InitUserInterface(int argc, char *argv[]);

// Loads panel `resourceNumber` of `file` (a path; mapped like every path). `parentPanel` 0 makes
// a top-level panel. Returns a handle > 0 or a negative UiError: UI_FILE_NOT_FOUND,
// UI_BAD_FILE, UI_NO_SUCH_PANEL. A file is parsed once and kept until it changes on disk.
int LoadPanel(int parentPanel, const char *file, int resourceNumber);
int DisplayPanel(int panel);
int HidePanel(int panel);  // also removes the panel when it is an installed popup
// Discards the panel with its tab pages and child panels; allowed from the panel's own callbacks.
int DiscardPanel(int panel);
// Shows `panel` as a modal popup: only it receives user events until it is removed.
int InstallPopup(int panel);
// Removes the popup `panel` (0: the topmost one).
int RemovePopup(int panel);

// Waits for (wait 1) or looks for (wait 0) the next commit on a control of the active popup or,
// without a popup, of any panel; the control's callback, if any, has run when it returns.
// Returns EVENT_COMMIT with the panel and control, or EVENT_NONE when not waiting and nothing
// was pending. Timer ticks and TCP events are dispatched meanwhile (see Dispatch above).
int GetUserEvent(int wait, int *panel, int *control);
// Runs the event loop until QuitUserInterface; returns the code given to it. A quit asked for
// while no loop runs makes the next RunUserInterface return at once.
int RunUserInterface();
int QuitUserInterface(int code);
// Stops delivering timer ticks to callbacks for the rest of the run.
int SuspendTimerCallbacks();

// Values. Numeric controls and gauges take int or double (kept within their limits), text
// controls and text boxes texts, switches, check boxes, toggle buttons and LEDs 0/1, list boxes
// and rings the value of the current item (Set selects the first item of that value), tab
// controls the active page. GetCtrlVal copies a text with its NUL into a buffer of `size`
// bytes (cut to fit, never inside a character). A value of the wrong type for the control's
// kind gives UI_WRONG_CONTROL_KIND.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char *text);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, char *text, int size);

enum CtrlAttribute {
    ATTR_DIMMED = 1,  // int 0/1
    ATTR_TEXT_COLOR,  // int 0xRRGGBB
    ATTR_MIN_VALUE,   // double, numeric controls and gauges
    ATTR_MAX_VALUE,   // double
    ATTR_INTERVAL,    // double seconds, timer controls
    ATTR_ENABLED,     // int 0/1, timer controls
    ATTR_LABEL_TEXT,  // text: a button's, switch's or LED's own text, else its buddy label
    ATTR_VISIBLE,     // int 0/1
    ATTR_CTRL_VAL,    // same as SetCtrlVal
    ATTR_TITLE,       // text, panels (SetPanelAttribute)
};
// The library dialogs name their colours by these values (free port: green 0x00FF00).
enum UiColor {
    COLOR_BLACK = 0x000000,
    COLOR_RED = 0xFF0000,
    COLOR_GREEN = 0x00FF00,
    COLOR_BLUE = 0x0000FF,
    COLOR_WHITE = 0xFFFFFF,
    COLOR_GRAY = 0x808080,
};
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char *text);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttribute(int panel, int control, int attribute, double *value);
int SetPanelAttribute(int panel, int attribute, const char *text);
// ATTR_TITLE into `text` (`size` bytes).
int GetPanelAttribute(int panel, int attribute, char *text, int size);

enum SystemAttribute {
    // Numeric controls show and accept the locale's decimal symbol (1) or always a point (0,
    // the default).
    ATTR_USE_LOCALIZED_DECIMAL_SYMBOL = 1451,
    ATTR_LOCALIZED_DECIMAL_SYMBOL = 1452,  // read only: the locale's symbol as a character
};
int SetSystemAttribute(int attribute, int value);
int GetSystemAttribute(int attribute, int *value);

// The control that has (or last had) the keyboard focus on `panel`, 0 when none has had it,
// or a negative UiError.
int GetActiveCtrl(int panel);
// Gives `control` the keyboard focus on its panel.
int SetActiveCtrl(int panel, int control);
// Shows or clears the busy cursor over every panel.
int SetWaitCursor(int on);

// List boxes (with check marks where the resource gives them) and rings. `index` -1 appends.
// A commit on a list box comes from a click on an item (its check mark included), from
// Enter and from the space bar; GetCtrlIndex then gives the item.
int InsertListItem(int panel, int control, int index, const char *label, int value);
int ReplaceListItem(int panel, int control, int index, const char *label, int value);
int DeleteListItem(int panel, int control, int index, int count);  // count -1: to the end
int CheckListItem(int panel, int control, int index, int checked);
int IsListItemChecked(int panel, int control, int index, int *checked);
int GetValueFromIndex(int panel, int control, int index, int *value);
int GetIndexFromValue(int panel, int control, int *index, int value);  // -1 when none
int GetLabelFromIndex(int panel, int control, int index, char *label, int size);
int GetCtrlIndex(int panel, int control, int *index);  // the current item, -1 when none
int SetCtrlIndex(int panel, int control, int index);
int GetNumListItems(int panel, int control, int *count);

// Tab controls: the panel handle of page `pageIndex`. Controls on a page belong to its panel.
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *pagePanel);

// Strip charts: appends one point to the chart's only trace (the oldest scrolls out once the
// chart holds its length in points, given by the resource).
int PlotStripChartPoint(int panel, int control, double y);
// Y scaling: VAL_MANUAL from yMin to yMax (yMin < yMax), VAL_AUTOSCALE from the points held,
// VAL_NO_CHANGE leaves it. X: VAL_MANUAL relabels the time axis from xMin to xMax, the other
// two leave it (the chart always shows its length in points).
enum AxisScaling {
    VAL_MANUAL = 0,
    VAL_AUTOSCALE = 1,
    VAL_NO_CHANGE = 2
};
int SetAxisRange(int panel, int control, int xScaling, double xMin, double xMax, int yScaling,
                 double yMin, double yMax);
int GetAxisRange(int panel, int control, int *xScaling, double *xMin, double *xMax, int *yScaling,
                 double *yMin, double *yMax);
int GetNumStripChartPoints(int panel, int control, int *count);
int ClearStripChart(int panel, int control);

// Text boxes. `line` -1 appends; lines are counted from 0.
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
// A line of text of at most `maxLength` characters into `response` (maxLength + 1 bytes);
// 0 on OK, -1 on cancel.
int PromptPopup(const char *title, const char *message, char *response, int maxLength);
// Returns 0 when nothing was chosen, 1 when an existing file was chosen, 2 a new file (save).
// `path` receives the full path (kMaxPathLen). `defaultDirectory` may also name a file: the
// dialog then opens in its folder with that file proposed.
int FileSelectPopup(const char *defaultDirectory, const char *fileSpec, const char *title,
                    int saveMode, char *path);

// Panel state: the values of a panel's value-bearing controls, kept in `file` under
// `stateNumber` so that several panels can share one file. Recall leaves the panel's own values
// (and returns UI_FILE_ERROR) when the file or the state is missing or damaged.
int SavePanelState(int panel, const char *file, int stateNumber);
int RecallPanelState(int panel, const char *file, int stateNumber);

// ---------------------------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------------------------
// Popups are answered from a script when one is set: each popup shown takes the next answer
// (ignored by MessagePopup; the button number for GenericMessagePopup; 0 with the text or -1 for
// PromptPopup; 0, 1 or 2 with the path for FileSelectPopup). With no answer left a popup takes
// the neutral one: dismissed, the default button, cancel, nothing chosen. Every popup shown,
// scripted or not, is logged: title, text (FileSelectPopup: the default directory) and detail
// (GenericMessagePopup: the button labels joined by "|"; FileSelectPopup: the file
// specification).
struct PopupRecord {
    std::string title;
    std::string text;
    std::string detail;
};
void ScriptPopups(bool enabled);  // on: popups never block, they take scripted answers
void PushPopupAnswer(int answer, std::string_view text = {});
const std::vector<PopupRecord> &PopupLog();
void ClearPopupLog();  // also drops the answers not taken

// Actions for code that runs its own modal loop: each GetUserEvent(1) takes the next action
// and runs it before it waits (a GetUserEvent(0) too when `whenPolling`), so a test can say
// "when the dialog waits, commit its OK button". The action runs inside that GetUserEvent.
void PushUserAction(std::function<void()> action, bool whenPolling = false);
int PendingUserActions();
void ClearUserActions();
// The topmost installed popup, or 0.
int ActivePopupPanel();

// Synthetic user events, delivered through the same dispatch as real ones: they reach the
// callback (or a waiting GetUserEvent) exactly as a user's action would, at once when nothing
// runs, else when the running callback returns. 0, or a negative UiError (UI_BLOCKED when a
// modal popup keeps the panel from user events).
int SimulateCommit(int panel, int control);
// A value entered by the user, then its commit. The text form goes through the control's own
// parsing (the decimal symbol in force); UI_BAD_VALUE when the control would refuse it.
int SimulateValue(int panel, int control, double value);
int SimulateValue(int panel, int control, const char *text);
// A click on the check mark of a list item: the item becomes current, its mark is set to
// `checked`, then the commit.
int SimulateListCheck(int panel, int control, int index, int checked);
// The user closes the panel's window.
int SimulateClosePanel(int panel);
// 1 when the tick ran the timer's callback, 0 when the dispatch held it back (a callback runs,
// ticks are suspended, the timer has no callback), or a negative UiError.
int SimulateTimerTick(int panel, int control);
// Processes events (including timer ticks that are due) for `seconds`, sleeping between them.
void ProcessEventsFor(double seconds);

// The points a strip chart holds, oldest first: copies at most `maxCount` into `values` and
// returns how many, or a negative UiError.
int GetStripChartPoints(int panel, int control, double *values, int maxCount);
// Saves the panel as shown to a PNG file; 0 or a negative UiError.
int SavePanelImage(int panel, const char *pngPath);
