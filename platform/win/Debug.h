// The handset's debug output. Nothing is visible by default; MIVREL_DEBUG_STDERR=1 sends it to
// standard error and MIVREL_DEBUG_FILE appends it to that file, both as UTF-8, both read at the
// first line of the process (or at a reset). Tests capture it in-process. Any thread may write.
#pragma once

#include "platform/win/Types.h"

#include <string>

void OutputDebugStringW(LPCWSTR lpOutputString);
// Narrow text is read in the ANSI code page.
void OutputDebugStringA(LPCSTR lpOutputString);

namespace platform::win {

// From now on every line is also kept in memory (what was kept before is dropped).
void StartDebugCapture();
// The text kept since StartDebugCapture, lines back to back as written.
std::u16string CapturedDebugOutput();
void StopDebugCapture();
// Stops the capture, closes the file and reads the environment again at the next line.
void ResetDebugOutputForTests();

} // namespace platform::win
