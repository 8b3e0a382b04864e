// The link to the coordinator, opened as the command line, the station settings and the link
// configuration say.
#pragma once

#include "app/command_line.h"
#include "app/program_options.h"

// 0 when it is open. Without a port on the command line, a direct link goes to the device kept
// in the station settings, else to the configured port's own device, else to the one the user
// chooses among those present (when its own is not there). A device given with --port or chosen
// is kept once the link is open.
int Fun_OpenCoordinatorLink(const CommandLineWords &words, const ProgramOptions &options);
// The event when the link could not be opened: the device or the relay, and why.
void Fun_ReportLinkFailure(void);
// The event when nothing answered the coordinator's serial-number request.
void Fun_ReportSilentCoordinator(void);
