// The user interface of the run-time layer: panels, controls, popups, timers.
//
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
// - A timer tick runs its callback only when no callback is running, with two exceptions: the
//   timers of the topmost popup tick while code waits in GetUserEvent for that popup (a dialog's
//   own progress timer), and every timer ticks while a ConfirmPopup or a NoticePopup waits. A tick
//   that cannot run is skipped, not queued. SuspendTimerCallbacks stops every tick for the rest
//   of the run.
// - Commits and TCP events that arrive while a callback runs (outside a GetUserEvent) wait
//   until it returns.
// - Closing a panel's window sends the commit of the panel's close control (the resource
//   names it); a panel without one stays open. SIGTERM and SIGINT close the main panel (the
//   first displayed top-level panel with a close control) in the same way; a second signal
//   before the first was handled ends the process at once.
#pragma once

// Events passed to callbacks and returned by GetUserEvent.
enum UiEvent {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,      // a user action on a control: click, value entered, item checked
    EVENT_TIMER_TICK = 2,  // a timer control's interval passed
    // A double-click on a table's cell: eventData1 its row, eventData2 its column. Only the
    // control's callback hears of it; GetUserEvent returns commits alone.
    EVENT_LEFT_DOUBLE_CLICK = 3,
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

// A run with nobody at a screen: call before InitUserInterface. Qt's offscreen platform is used
// (QT_QPA_PLATFORM=offscreen, set here), so that panels exist but nothing is shown anywhere, and
// no popup waits for an answer: its title and text go to `report` (or to stderr without one)
// and it takes its neutral answer at once (dismissed, the default button, cancel, nothing
// chosen). Dialogs that wait for a panel's events themselves must ask IsHeadlessRun first.
void SetHeadlessRun(void (*report)(const char *title, const char *text));
bool IsHeadlessRun();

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

// Values. Numeric controls and gauges take int or double (kept within their limits; NaN
// empties a real numeric control, which then reads back NaN when it is an indicator), text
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
// 1 when the panel is on the screen (displayed, and so are the panels holding it), else 0.
int GetPanelVisibility(int panel, int *visible);

// Where panels and controls lie, in pixels (int attributes). On a top-level panel
// (SetPanelAttribute, GetPanelAttribute): ATTR_LEFT and ATTR_TOP, its inside (below the title
// bar, within the borders) on the desktop, which setting moves it; ATTR_WIDTH and ATTR_HEIGHT,
// the size of that inside as the panel shows (or will show when displayed); the ATTR_FRAME_*
// ones, read only, the whole window with its title bar and borders. A window manager draws
// the frame only once a window is shown: until then the frame is taken to be as wide as that
// of a window already shown (none without a window manager). On a control (GetCtrlAttribute):
// ATTR_LEFT, ATTR_TOP, ATTR_WIDTH, ATTR_HEIGHT, its place within its window's inside.
enum GeometryAttribute {
    ATTR_LEFT = 200,
    ATTR_TOP,
    ATTR_WIDTH,
    ATTR_HEIGHT,
    ATTR_FRAME_LEFT,
    ATTR_FRAME_TOP,
    ATTR_FRAME_WIDTH,
    ATTR_FRAME_HEIGHT,
};
int SetPanelAttribute(int panel, int attribute, int value);
int GetPanelAttribute(int panel, int attribute, int *value);
// The part of the primary screen that windows may take (the screen without the desktop's
// panels and docks), on the desktop; 0 or UI_NOT_STARTED.
int GetScreenWorkArea(int *top, int *left, int *height, int *width);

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

// Strip charts by time. Times are seconds of the local wall clock counted from 2000-01-01
// 00:00:00 with no time zone (KVNarzed_mktime2000's count), so a day is always 86,400 s and
// the time of day is the count modulo a day. A chart by time shows the last `seconds` up to
// its newest point (the resource's spanSeconds, or set here; 0 makes a chart by count and
// any change drops the points held), its time axis labelled with clock times. Its memory is
// bounded whatever the rate: points closer together than span / 2048 share one slot, which
// keeps the first time and the first, last, lowest and highest values. A chart by count
// takes these calls too (the time is then dropped). The point functions above work on both:
// PlotStripChartPoint puts a chart by time's point at the PC's clock time now, and the points
// held stay those of the count ring.
int SetStripChartTimeSpan(int panel, int control, double seconds);
// The values that share one time, appended as one and repainted once (not at all while the
// chart is hidden: it paints in full when shown). A time before the newest point's (the clock
// set back) starts the trace afresh.
int PlotStripChartPointsAt(int panel, int control, double time, const double *values, int count);
// No line joins the next point to the one before (an outage, a meter switched off).
int PlotStripChartGap(int panel, int control);
// The name of the value axis, written along it ("" for none).
int SetStripChartValueLabel(int panel, int control, const char *label);
int GetStripChartValueLabel(int panel, int control, char *label, int size);
// The slots of a chart by time, oldest first: copies at most `maxCount` and returns how many
// the chart holds, or a negative UiError.
struct StripChartSlot {
    double time;  // of the slot's first point
    double first;
    double last;
    double low;
    double high;
    int gapBefore;  // 1: no line from the slot before
};
int GetStripChartSlots(int panel, int control, StripChartSlot *held, int maxCount);
// The clock-time ticks of the time axis as the chart's width places them: copies at most
// `maxCount` times and labels ("HH:MM:SS", or "HH:MM" when a minute apart or more; `labels`
// holds maxCount texts of kTickLabelSize bytes) and returns how many there are.
constexpr int kTickLabelSize = 16;
int GetStripChartTimeTicks(int panel, int control, double *times, char (*labels)[kTickLabelSize],
                           int maxCount);
// The view. The user works it with the mouse (wheel: zoom the values about the pointer,
// Shift+wheel the time; drag: move; double-click: configured range) and the chart's context
// menu ("Fit to data", "Configured range"). The configured range is the manual one of
// SetAxisRange (or the resource's); the time axis follows the newest point until the time is
// zoomed or moved.
enum StripChartAxis {
    CHART_TIME_AXIS = 0,
    CHART_VALUE_AXIS = 1
};
// Shrinks (factor < 1) or widens the axis's range about `about` (a time or a value).
int ZoomStripChart(int panel, int control, int axis, double factor, double about);
int PanStripChart(int panel, int control, double timeShift, double valueShift);
// The value axis fits the points in the time shown, and keeps fitting them as points arrive.
int FitStripChartToData(int panel, int control);
// Back to the configured range, following the newest point.
int ResetStripChartView(int panel, int control);
// The ranges shown (time: of a chart by time; a chart by count gives 0 .. its length - 1).
int GetStripChartView(int panel, int control, double *timeMin, double *timeMax, double *valueMin,
                      double *valueMax);
// Tables: rows of cells under the column titles the resource gives. Rows are numbered from 0 in
// the order they were inserted, and keep that number however the user sorts the view (a click
// on a column's title sorts by it, a second click reverses); a double-click on a cell sends
// EVENT_LEFT_DOUBLE_CLICK with that row number. A text cell sorts by its text (empty ones last),
// a number cell by its number, shown with the column's digits after the point (the resource's
// `columnDecimals`), and before text cells; a cell with nothing in it stays at the bottom in
// either order. `index` -1 appends.
int InsertTableRows(int panel, int control, int index, int count);
// Deletes `count` rows from row `index` on; the rows after them take the numbers they leave.
int DeleteTableRows(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int *count);
int SetTableCellVal(int panel, int control, int row, int column, const char *text);
int SetTableCellVal(int panel, int control, int row, int column, double value);
// The text a cell shows, into `text` (`size` bytes).
int GetTableCellVal(int panel, int control, int row, int column, char *text, int size);
// The number a text cell sorts by instead of its text (a time shown as "HH:MM:SS"), until the
// cell's value is set again.
int SetTableCellSortKey(int panel, int control, int row, int column, double key);
// The points of a sparkline cell (the resource's `sparklineColumn`): `count` values with their
// times, oldest first, drawn from time `from` at the cell's left to `to` at its right and from
// their lowest to their highest value. A cell with points sorts by its latest value.
int SetTableCellSparkline(int panel, int control, int row, int column, const double *times,
                          const double *values, int count, double from, double to);
// Sorts by `column` (-1: the order of insertion), ascending or `descending`, as the user's click
// would; the sort holds while values change.
int SortTableColumn(int panel, int control, int column, int descending);
int GetTableSortColumn(int panel, int control, int *column, int *descending);
// The row shown at `position` (0 the top) in the order the view shows.
int GetTableRowFromPosition(int panel, int control, int position, int *row);
// The row the user selected (a click on it), or -1 when none is; the selection follows its row
// when the view is sorted again or other rows come and go.
int GetActiveTableRow(int panel, int control, int *row);

// Text boxes. `line` -1 appends; lines are counted from 0.
int ResetTextBox(int panel, int control, const char *text);
int InsertTextBoxLine(int panel, int control, int line, const char *text);
int DeleteTextBoxLine(int panel, int control, int line);
int GetNumTextBoxLines(int panel, int control, int *count);

// Popups. MessagePopup returns 0 when dismissed.
int MessagePopup(const char *title, const char *message);
// A yes-or-no question: 1 for "Yes", 0 for "No" or a popup closed without an answer (its
// neutral answer, also that of a headless run). Unlike the other popups it does not hold the
// program's timers: their ticks run while it waits, so a station goes on polling while a
// question is open, and the close of a panel's window (SIGTERM included) answers it "No" first.
// Ask it only where a tick may run: not in the middle of an exchange on a line a tick uses.
int ConfirmPopup(const char *title, const char *message);
// A message, as MessagePopup, for what a user is told while the station polls: like ConfirmPopup
// it does not hold the timers, and the close of a panel's window dismisses it. Same rule for
// where it may be shown. Returns 0 when dismissed.
int NoticePopup(const char *title, const char *message);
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

// Panel state: the values of a panel's value-bearing controls and, for a top-level panel, its
// place on the desktop (ATTR_LEFT, ATTR_TOP), kept in `file` under `stateNumber` so that
// several panels can share one file. Recall leaves the panel's own values (and returns
// UI_FILE_ERROR) when the file or the state is missing or damaged; a place that would leave
// part of the window off the screen's work area (a smaller screen now) is moved inside it.
int SavePanelState(int panel, const char *file, int stateNumber);
int RecallPanelState(int panel, const char *file, int stateNumber);
