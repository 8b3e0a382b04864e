// Texts crossing the panel interface: the callers hand over NUL-terminated bytes, Qt wants
// QString. Callers write UTF-8; bytes that are not valid UTF-8 come from the maker's files and
// are Windows-1250, so they are decoded as such rather than shown as replacement marks.
#pragma once

#include <QString>

namespace platform::ui {

QString FromCallerText(const char *text);
// Copies `text` as UTF-8 with its NUL into `buffer` of `size` bytes, cut at a character
// boundary when it does not fit. Nothing is written when `buffer` is null or `size` < 1.
void CopyToCaller(const QString &text, char *buffer, int size);

}  // namespace platform::ui
