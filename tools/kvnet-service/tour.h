// A guided tour of kvnet-service for the end-to-end tests and for pictures of its windows,
// off unless $KVNET_SERVICE_TOUR names a folder. Instead of waiting for a user, the program then
// presses the main window's buttons itself, acts in each dialog as a technician would, saves a
// picture of the main window and of each dialog in that folder and ends. Popups do not wait:
// each is taken as dismissed (or with its default button).
//
// $KVNET_SERVICE_TOUR_DIALOGS lists the dialogs to visit, separated by commas, in order:
//   port          the port choice, cancelled
//   id            the ID assignment: read the ID, close
//   editor        the service password given, then the editor: write 2 values from 16, read 3
//                 values from 16, close
//   modemconfig   the modem configuration, closed
//   modemconnect  the modem connection, cancelled
// (default "port,id,editor"). The folder receives main.png, <dialog>.png for each and tour.txt,
// one line per fact, fields separated by tabs:
//   link     <the main window's link text>
//   outcome  <dialog>  <the main window's outcome text after it>
//   id       <the ID shown as read>
//   editor   <status after the read>  <the 3 values read, separated by blanks>
//   popup    <title>  <text>           (every popup shown, at the end)
#pragma once

namespace kvnetservice {

// The tour's folder, or null when the tour is off.
const char *TourFolder();
// Makes popups answer themselves for the tour (dismissed, or with the default button), so that
// none waits for a user; called once, before the first panel loads.
void ScriptPopupsForTour();
// Runs the tour on the main window `panel`; 0 when every dialog it visited was shown.
int RunTour(int panel, const char *folder);

}  // namespace kvnetservice
