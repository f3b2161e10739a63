// The host's two consoles: the Java console (the Java programs' standard streams and the VM's
// output hook) and the VM's own console (the services layer's log). Each collects characters
// into a line; a finished line goes to the debug output and the trace file, and a line that
// reports an uncaught exception is handed to the VM window, which tells the user and stops the
// MIDlet. A finished line of the Java console also goes to the host's standard output, or to its
// standard error while the error mode is set (System.err, stack traces), as a line of the VM's
// console that reports an uncaught exception does. Called on the VM run thread (any thread may
// call; one lock guards the lines).
#pragma once

#include <cstdint>

// Longest line kept; the rest of a longer line up to its line feed is dropped.
constexpr int kConsoleLineChars = 4094;

// Append one character; a line feed (10) ends the line instead. 0 in every case.
int32_t JavaConsolePutChar(char16_t c);
int32_t VmConsolePutChar(char16_t c);

// The output mode of the VM's hooks: while set, the Java console's characters form lines of the
// host's standard error (a line of their own, apart from those of the standard output).
void ConsoleSetErrorMode(int on);

// Ends one line (without its line feed): outside test-harness mode, applies the exception
// hand-over rules; then writes the line with a line feed to the debug output and the trace file.
void ConsoleFlushLine(const char16_t* line, int lengthChars);

// The exception flags the hand-over sets; the VM window's exception handler reads them and
// clears the one it reports.
constexpr int kConsoleSawNoClassDefFound = 0x1;
constexpr int kConsoleSawOutOfMemoryError = 0x2;
constexpr int kConsoleSawIllegalStateException = 0x4;
// Kept apart from the consoles (ConsoleFlags.cpp), so that the VM window links without them.
int ConsoleExceptionFlags();
void ConsoleSetExceptionFlag(int flag);
void ConsoleClearExceptionFlag(int flag);

// Empties both lines and clears the flags.
void ResetConsoleForTests();
