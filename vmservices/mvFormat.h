// The services layer's own printf: one formatter behind the bounded string functions and the VM
// log, writing into a buffer or character by character to the VM console. It uses no run-time
// library formatting. Every argument is one 32-bit word except those of "p" and "s": log
// addresses only through "p". Text from outside never goes in the format ("%n" writes memory):
// pass it through "%s".
#pragma once

#include <cstdarg>
#include <cstdint>

// The common formatter. A null buffer sends the output to the console (size ignored); a negative
// size means no limit; a null format is the empty string. Returns the length the complete output
// has, even when the buffer cut it.
int32_t mvFormat(char* buffer, int32_t size, const char* format, va_list args);

// Bounded string formatting: the complete output's length, or 0 for a null buffer (nothing is
// written then). With size above 0 the text is always NUL-terminated; size 0 stores nothing.
int32_t mvSnprintf(char* buffer, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t mvVsnprintf(char* buffer, int32_t size, const char* format, va_list args);

// Formats straight to the console; the number of characters written.
int32_t mvFormat_toConsole(const char* format, va_list args);

// Writes value as signed decimal right-aligned at the end of buffer, whose last byte becomes the
// NUL; returns its first character. Negative values get "-", others signChar unless it is 0.
// A buffer of 12 bytes holds every value with its sign.
char* mvFormat_integer(char* buffer, int32_t length, int32_t value, char signChar);
