// The handset's printf, one formatter for narrow and wide formats. Behind StringCch*Printf,
// wsprintfW and the trace calls; callable from any thread.
//
// In a wide format %s and %c take wide text and %S and %C narrow text; in a narrow format the
// other way round; %hs %hc always take narrow, %ls %lc %ws %wc wide. Text crosses widths through
// the ANSI code page, one character for one. Flags - + space # 0, width and precision (also *),
// %d %i %u %o %x %X %c %s %p %e %E %f %g %G %a %A %%; size prefixes hh h l ll I32 I64 I z j t
// (l is 32 bits, as on the handset), and F N, which are skipped (so %F is no conversion).
// %p takes a pointer-sized argument and prints at least 8 upper-case hex digits. %n consumes
// its pointer and writes nothing; an unknown conversion prints nothing and consumes nothing.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform::win {

// Formats into `buffer` (room for `capacity` characters with the NUL): writes at most
// capacity - 1 characters and the NUL when capacity > 0; buffer may be null when capacity is 0.
// Returns the length of the whole output without the NUL, so a call with capacity 0 counts.
std::size_t FormatV(char* buffer, std::size_t capacity, const char* format, va_list args);
std::size_t FormatV(char16_t* buffer, std::size_t capacity, const char16_t* format, va_list args);

std::string VFormatA(const char* format, va_list args);
std::u16string VFormatW(const char16_t* format, va_list args);
std::string FormatA(const char* format, ...);
std::u16string FormatW(const char16_t* format, ...);

} // namespace platform::win
