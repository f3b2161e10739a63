// The VM log: levelled front-ends over the formatter, writing to the port's VM console, which
// collects the characters into trace lines. The level lives in the VM data section and is 3 in
// this system, so every front-end writes. Lines name their function first:
//     mvLog_error("[mvHeap_alloc] cannot allocate (%08x,%d)\n", size, flags);
#pragma once

#include <cstdint>

constexpr int32_t kMvLogLevel = 3;

// 0, or -1 when the console refuses the character.
int32_t mvConsole_putChar(char c);
// Writes up to the NUL: 0, or -1 at the first refused character.
int32_t mvConsole_putString(const char* text);

// The number of characters formatted, or -1 for a null format or a level below the front-end's.
int32_t mvLog_always(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t mvLog_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t mvLog_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t mvLog_info(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The level the front-ends compare with (the VM data section's word).
int32_t mvLog_level();
