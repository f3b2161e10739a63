// The trace log every program writes: each line goes to the debug output and, when the setting
// "TraceLog" is 1, to a UTF-16LE trace file in the install directory. Any thread may trace; the
// trace file is opened by the program's entry (TraceLog_Init) and closed as its last step.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Trace levels: 0 error, 1 warning, 2 information; any other value (callers use -1) has no tag.
constexpr int kTraceError = 0;
constexpr int kTraceWarn = 1;
constexpr int kTraceInfo = 2;
constexpr int kTraceNone = -1;

// Opens the trace file `fileName` in the install directory ("Mivrel_Dir"). Returns 1 when the
// file is open (also when it was already), 0 when "TraceLog" is not 1 or the file cannot be
// opened. With emptyFile an existing file is emptied; otherwise new lines are appended.
int TraceLog_Init(const char16_t* fileName, int emptyFile);
void TraceLog_Uninit();
// Appends the NUL-terminated text (without the NUL) in one write when the file is open.
void TraceLog_Write(const char16_t* text);
void TraceLog_Flush();

// Writes the text to the trace file, then to the debug output in pieces of 240 characters.
void TraceOutput(const char16_t* text, int lengthChars);

// printf-style trace lines in the handset's format rules ("%s" narrow in TraceA, wide in
// TraceW; "%S" the other width). Growable mode measures the text first and never cuts it;
// bounded mode works in three static 256-unit buffers under one lock and cuts the line at 254
// characters plus the line feed.
void TraceA(int level, const char* functionName, int sourceLine, int growable, int newline,
    const char* format, ...);
void TraceW(int level, const char* functionName, int sourceLine, int growable, int newline,
    const char16_t* format, ...);
void TraceVA(int level, const char* functionName, int sourceLine, int growable, int newline,
    const char* format, va_list args);
void TraceVW(int level, const char* functionName, int sourceLine, int growable, int newline,
    const char16_t* format, va_list args);

// "[ERROR]", "[WARN]", "[INFO]" or "".
const char* TraceLevelTag(int level);
const char16_t* TraceLevelTagW(int level);
// 1 when level is at or above the process-wide threshold (-1: every level passes).
int TraceLevelEnabled(int level, const char* sourceFile, const char* functionName);

// The debug-output sink lines go to (OutputDebugStringW).
using TraceSink = void (*)(const char16_t* text);
TraceSink TraceDebugSink();
// Tests watch the single sink calls through their own sink; null puts OutputDebugStringW back.
void SetTraceDebugSinkForTests(TraceSink sink);

// Copies narrow text into a wide buffer of `capacity` characters, one character per byte,
// always NUL-terminated (cut at capacity - 1). Returns the number of bytes consumed.
int NarrowToWideCopy(char16_t* destination, int capacity, const char* source);
// Append narrow text to a wide string, one character per byte.
void WStringAppendNarrow(std::u16string& target, const char* text);
void AppendWidened(std::u16string& target, const std::string& text);

// A cursor over wide text: Read copies up to n characters and advances.
struct WideTextReader {
    const char16_t* text = nullptr;
    int length = 0;
    int position = 0;

    static int Read(WideTextReader& reader, char16_t* destination, int n);
};
