// printf-style formatting into growable strings, in the handset's format rules ("%s" is wide text
// in a wide format and narrow text in a narrow one, "%S" the other width; I64, I32, h, l, w).
// The string is sized before formatting so that nothing is ever cut. Used by the trace log and by
// every component that builds messages.
#pragma once

#include <cstdarg>
#include <string>

std::u16string FormatWString(const char16_t* format, ...);
void FormatWStringInto(std::u16string& target, const char16_t* format, va_list args);
std::string FormatString(const char* format, ...);
void FormatStringInto(std::string& target, const char* format, va_list args);

// An upper bound of the characters the format produces, by the handset's scanning rules
// (0 for a null format). Some conversions ("%+d", "%5c", a 64-bit "%p") can exceed it, so the
// formatters above size by the larger of this and the formatter's exact count.
int FormattedLengthW(const char16_t* format, va_list args);
int FormattedLengthA(const char* format, va_list args);
