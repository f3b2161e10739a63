// The media log: one record per message (MmapiLogRecord) or a printf-style line
// (MmapiPrintMessage), written as "[LEVEL][function]text\n" to the debug output only, apart from
// the host's trace log. A record lives in one statement or block on its caller's stack:
//
//     MmapiLogRecord(kMmapiLogError, "GifMediaPlayer::LoadPlayer", __LINE__, __FILE__)
//         << "CreateWindow() failed, " << "err" << "=" << error;
//
// Any thread; the printf-style functions serialise on the log's own lock.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

constexpr int kMmapiLogError = 0;
constexpr int kMmapiLogWarn = 1;
constexpr int kMmapiLogInfo = 2;
constexpr int kMmapiLogTrace = 3;

// A line longer than this goes out in pieces of at most kMmapiLogPieceChars characters.
constexpr int kMmapiLogPieceChars = 240;
// The printf-style functions' buffers, in characters with the terminating zero.
constexpr int kMmapiPrintChars = 256;

class MmapiCppException;

class MmapiLogRecord {
public:
    MmapiLogRecord(int level, const char* functionName, int sourceLine, const char* sourceFile);
    ~MmapiLogRecord(); // writes the line
    MmapiLogRecord(const MmapiLogRecord&) = delete;
    MmapiLogRecord& operator=(const MmapiLogRecord&) = delete;

    MmapiLogRecord& operator<<(const char* text);
    MmapiLogRecord& operator<<(const char16_t* text);
    MmapiLogRecord& operator<<(const std::string& text);
    MmapiLogRecord& operator<<(const std::u16string& text);
    MmapiLogRecord& operator<<(char c);
    MmapiLogRecord& operator<<(char16_t c);
    MmapiLogRecord& operator<<(std::int32_t value);
    MmapiLogRecord& operator<<(std::uint32_t value);
    MmapiLogRecord& operator<<(std::int64_t value);
    MmapiLogRecord& operator<<(std::uint64_t value);
    // "0x" and at least 8 lower-case hexadecimal digits.
    MmapiLogRecord& operator<<(const void* address);
    // Its run-time type name, "(", its text, ")".
    MmapiLogRecord& operator<<(const MmapiCppException& e);
    MmapiLogRecord& operator<<(const std::exception& e);

    // The text without the level tag ("[function]" and the message): the text of the exception
    // an operation throws after logging.
    const std::u16string& GetMessage() const { return m_text; }
    int Level() const { return m_level; }

private:
    int m_level;
    [[maybe_unused]] int m_sourceLine; // kept with the record, never written out
    [[maybe_unused]] const char* m_sourceFile;
    std::u16string m_text;
};

// The tag of a record's level: "[ERROR]", "[WARN]", "[INFO]", "[TRACE]", or empty.
const char16_t* MmapiLogTag(int level);

// Writes one composed line to the output, in pieces when it is longer than 239 characters.
void MmapiWriteLogLine(std::u16string_view line);

// printf conventions (platform/win/Format.h); the line is cut to kMmapiPrintChars characters,
// still ending with its line break. Levels 0-2 carry their tag, others none.
void MmapiPrintMessage(
    int level, const char* functionName, int sourceLine, const char* format, ...);
void MmapiPrintMessage(
    int level, const char* functionName, int sourceLine, const char16_t* format, ...);

// Where the pieces go: the platform's debug output unless a test routes them (nullptr: back to
// the debug output). Each piece is zero-terminated.
using MmapiLogOutput = void (*)(const char16_t* piece);
void MmapiSetLogOutput(MmapiLogOutput output);
