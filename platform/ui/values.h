// Reading and writing control values through the control's type, shared by the value functions,
// the panel state and the simulated user input. Every write is silent: it never emits a commit.
#pragma once

#include "platform/ui/registry.h"

#include <QString>

namespace platform::ui {

// Numeric view of a value: numerics, gauges, on/off kinds, lists and rings (the value of the
// current item) and tab controls (the active page). UI_OK or a negative UiError.
int WriteNumber(Control &control, double value);
int ReadNumber(const Control &control, double *value);
// Text view: text controls, text messages and text boxes.
int WriteText(Control &control, const QString &text);
int ReadText(const Control &control, QString *text);

}  // namespace platform::ui
