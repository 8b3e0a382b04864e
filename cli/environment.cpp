// The environment that the run-time layer reads for every program with panels. Said once here,
// so that gkm72 and kvnet-service describe it alike and a change to the layer is told in one
// place.
#include "cli/cli.h"

namespace gkmcli {

std::vector<EnvironmentVariable> RuntimeEnvironment() {
    return {
        {"KVNET_DRIVES", "the folder that holds one folder per Windows drive: "
                         "C:\\X is $KVNET_DRIVES/c/X (default "
                         "${XDG_DATA_HOME:-~/.local/share}/kvnet20/drives)"},
        {"KVNET_COM<n>", "the device of serial port n (default /dev/ttyS<n-1>)"},
        {"KVNET_DEVICE_DIR",
         "the folder in which serial devices are looked for: ttyUSB*, ttyACM*, ttyS* "
         "and serial/by-id (default /dev)"},
        {"KVNET_WINVER", "the Windows version the program believes it runs on, "
                         "major.minor (default 6.1); it decides where the data "
                         "folder is"},
        {"QT_QPA_PLATFORM", "the Qt platform plug-in; \"offscreen\" runs without a "
                            "display"},
        {"DISPLAY, WAYLAND_DISPLAY", "the display; without one of them or QT_QPA_PLATFORM "
                                     "the user interface cannot start"},
    };
}

}  // namespace gkmcli
