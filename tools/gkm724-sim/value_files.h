#pragma once
// --values METER=FILE: the scripts that make meters' samples follow given values, read before
// the line is opened, so that a mistake in one ends the run before anything is served.
#include <string>
#include <vector>

#include "sim_core/coordinator.h"

// Whether `argument` has the shape METER=FILE, both parts given.
bool ValuesArgumentShape(const std::string &argument);

// Reads each METER=FILE of `arguments` into `coordinator`'s scripts, naming the meter among
// those `coordinator` will have: by its number (1 for the first, in the order the start summary
// lists them) or by its short serial (the first 8 hexadecimal digits of its serial number). A
// meter named twice follows the last script. False, after one line on stderr that says what is
// wrong, when a meter is unknown, a file cannot be read or holds no valid script.
bool LoadValueScripts(const std::vector<std::string> &arguments,
                      gkm724sim::CoordinatorConfig &coordinator);
