// Test seams of the run-time layer: scripted popups, actions for code that runs its own modal
// loop, synthetic user events, and what a test reads back (strip chart points, panel pictures).
// Only tests, benchmarks, fuzz targets and the test modes of the programs include this header:
// the program's own code never scripts its user.
#pragma once

#include "platform/ui.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Popups are answered from a script when one is set: each popup shown takes the next answer
// (ignored by MessagePopup; the button number for GenericMessagePopup; 1 for "Yes" to
// ConfirmPopup, any other answer "No"; 0 with the text or -1 for
// PromptPopup; 0, 1 or 2 with the path for FileSelectPopup). With no answer left a popup takes
// the neutral one: dismissed, the default button, cancel, nothing chosen. Every popup shown,
// scripted or not, is logged: title, text (FileSelectPopup: the default directory) and detail
// (GenericMessagePopup: the button labels joined by "|", ConfirmPopup "Yes|No"; FileSelectPopup: the file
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
// The user clicks the title of a table's column (the window system's click on the header), or
// double-clicks the cell at view `position` (0 the top row as sorted) of `column`.
int SimulateTableHeaderClick(int panel, int control, int column);
int SimulateTableDoubleClick(int panel, int control, int position, int column);
// The user clicks the row shown at view `position`, which selects it.
int SimulateTableClick(int panel, int control, int position);
// The points a table's sparkline cell holds, oldest first: at most `maxCount` times and values,
// and how many, or a negative UiError. `from` and `to` receive its span when not null.
int GetTableCellSparkline(int panel, int control, int row, int column, double *times,
                          double *values, int maxCount, double *from, double *to);
// Saves the panel as shown to a PNG file; 0 or a negative UiError.
int SavePanelImage(int panel, const char *pngPath);

// How many times CVI_Beep sounded since the start.
int BeepCount();

// The wall clock (UtcSecondsNow) runs `seconds` ahead of the system's from now on, so that a
// test sees what comes when minutes have passed without waiting for them; 0 puts it back.
void ShiftWallClock(double seconds);

// Forgets that SIGTERM or SIGINT asked the run to end, so that the serial and TCP waits of the
// next case wait again (a test that raises the signal goes on in the same process).
void ClearRunInterrupt();

// Ends the MQTT client as a crash would: the connection is closed without a DISCONNECT, so the
// broker publishes the last will. MqttStart may follow.
void MqttAbandonForTest();
