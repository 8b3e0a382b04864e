// The whole run of gkm72, from the command line to the exit code. The program's logic lives in
// the gkm72app library so that the tests call it directly; main.cpp only installs the test mode
// when the environment asks for it (app/test_mode.h) and hands over to Gkm72Main.
#pragma once

int Gkm72Main(int argc, char *argv[]);
