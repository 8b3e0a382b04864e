// A seam for the end-to-end tests of the program, off unless $GKM72_TEST_REPORT names a file.
// When it does, popups do not wait for a user (each is taken as dismissed, or with its default
// button), and at the end of the run the file receives one line per fact, fields separated by
// tabs:
//   popup   <title> <text>           every popup shown, in order
//   running                          the event loop is about to start (the file is written at
//                                    that moment too, so a test knows when to send a signal)
//   title   <main panel title>       }
//   serial  <serial number> <0|1>    } the main panel as it was when the exit control ran;
//                                      the last field is 1 when the indicator was dimmed
// and the main panel is saved as a picture beside it, "<file>.png".
#pragma once

// Called once the user interface runs.
void StartTestReport(void);
// Called just before the event loop starts.
void MarkRunningForTestReport(void);
// Called by the shutdown just before the main panel goes.
void NoteMainPanelForTestReport(int panel);
// Writes the report; called once as the run ends, whatever the exit code.
void FinishTestReport(void);
