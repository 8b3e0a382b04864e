// Internal to the run-time layer: the maker's 8-bit code page, Windows-1250, in which its files
// (labels, comments, associations) are written. The panels decode such texts for display and
// TextAsUtf8 (text.h) for everything that must be UTF-8.
#pragma once

namespace platform::detail {

// The UTF-16 unit of a Windows-1250 byte: ASCII as it is, U+FFFD for the five bytes the code
// page leaves undefined.
char16_t Cp1250Unit(unsigned char byte);

}  // namespace platform::detail
