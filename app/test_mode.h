// The test mode: how the end-to-end tests and the demo run the program with nobody at its
// panels. It is off unless one of its environment variables is set; main then installs it as
// the run's observer (app/run_observer.h), and the program's own code knows nothing of it.
//
// $GKM72_TEST_REPORT=FILE: popups do not wait for a user (each is taken as dismissed, or with
// its default button), and the run leaves what it showed in FILE, one line per fact, fields
// separated by tabs:
//   popup   <title> <text>           every popup shown, in order
//   running                          the event loop is about to start (the file is written at
//                                    that moment too, so a test knows when to send a signal)
//   title   <main panel title>       }
//   serial  <serial number> <0|1>    } the main panel as it was when the exit control ran;
//                                      the last field is 1 when the indicator was dimmed
// The file is written again as the run ends, whatever the exit code. When the exit control
// runs, the main panel is saved as a picture, FILE.png, and the device list goes to
// FILE.meters, one line per item:
//   meter  <label>  <1 when checked>  <points on the preview's first chart>  <1 when dimmed>
// with each shown preview saved as FILE.meter<item>.png (items counted from 0), and where the
// windows lie to FILE.places (left, top, width, height on the desktop):
//   workarea  <the screen's work area>
//   button    <a main panel button>          (Browse, Start, Stop, Exit)
//   preview   <short serial>  <its frame>  <its inside's left, top>
// and each previewed meter's ten-minute chart as its slots hold it to FILE.charts (times in the
// charts' count of seconds from 2000-01-01 on the local wall clock):
//   chart  <short serial>  <slots>  <first slot's time>  <last slot's time>
//   gap    <short serial>  <time of the slot before the break>  <time of the slot after>
// When the overview was opened, its rows go to FILE.overview, top first as sorted, one line
// each: the label, short serial number, gas, average, level, time of the last record and state,
// then the number of points of the sparkline, separated by tabs; its picture to
// FILE.overview.png. When the Alarms window was opened, its rows go to FILE.alarms, top first as
// sorted, one line each: meter, label, condition, state, value, limit and since, separated by
// tabs; its picture to FILE.alarms.png.
//
// $GKM72_TEST_SHOW_AND_RECORD=N: when the N-th polling tick has ended, every meter's list item
// is checked (its preview shown), the start button pressed and the overview opened, through the
// same dispatch as a user's clicks.
//
// $GKM72_TEST_SHOW_ALARMS=N: when the N-th polling tick has ended, the main panel's Alarms
// button is pressed, through the same dispatch.
#pragma once

#include "app/run_observer.h"

#include <memory>

// The test mode that the environment asks for; nullptr when it asks for none.
std::unique_ptr<RunObserver> TestModeFromEnvironment();
