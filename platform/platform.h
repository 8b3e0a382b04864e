// The run-time layer of GKM72: the only code of the system that touches the operating system
// or the GUI toolkit. Everything above it calls the operations of the headers below by the names
// the rest of the code base uses for them: files and paths, the clock, the host, text helpers,
// numbers and analysis, the serial line, the TCP client, the MQTT client, and panels, popups
// and timers.
//
// Conventions: plain functions, results as int codes, out-arguments as pointers, texts as
// NUL-terminated byte buffers whose sizes each header gives. Nothing here throws.
//
// The test seams (scripted popups, synthetic user events, panel pictures) are not part of this
// header: tests and the programs' test modes include platform/test_seams.h themselves.
#pragma once

#include "platform/analysis.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/mqtt.h"
#include "platform/serial.h"
#include "platform/tcp.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/unique_file.h"
