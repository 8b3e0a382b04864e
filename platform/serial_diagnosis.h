// Internal to the run-time layer: telling the user why a serial line would not open.
#pragma once

#include <string>

#include "platform/serial_device.h"

namespace platform::detail {

// `path`, what is wrong with opening it and what helps, in one line: the serial devices present
// for a missing one, the group to join for one the user may not open, the program that holds a
// busy one where it can be found.
std::string DescribeOpenFailure(const std::string &path, const OpenFailure &failure);

}  // namespace platform::detail
