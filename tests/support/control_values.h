// What a panel's control holds, read the way the tests compare it: its text, number or
// whole value, and whether it is dimmed or in which colour its text is. A value that cannot be
// read comes back as -1 (or an empty text), which no test expects.
#pragma once

#include <array>
#include <string>

#include "platform/platform.h"

namespace testsupport {

inline std::string ControlText(int panel, int control) {
    std::array<char, 256> text{};
    GetCtrlVal(panel, control, text.data(), static_cast<int>(text.size()));
    return text.data();
}

inline double ControlReal(int panel, int control) {
    double value = -1.0;
    GetCtrlVal(panel, control, &value);
    return value;
}

inline int ControlInt(int panel, int control) {
    int value = -1;
    GetCtrlVal(panel, control, &value);
    return value;
}

inline bool Dimmed(int panel, int control) {
    int dimmed = -1;
    GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed);
    return dimmed == 1;
}

inline int TextColour(int panel, int control) {
    int colour = -1;
    GetCtrlAttribute(panel, control, ATTR_TEXT_COLOR, &colour);
    return colour;
}

}  // namespace testsupport
