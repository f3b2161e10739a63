// The record a failing operation fills: "[ERROR][Class::Method]" and the inserted description.
// Its message (without the level tag) becomes the text of the exception the operation throws;
// the record traces itself as one line when it is destroyed. Lives on one thread's stack.
//
//     std::u16string message;
//     {
//         LogRecord record(kTraceError, "RegKey::Close", __LINE__, __FILE__);
//         record << "RegCloseKey() failed, err=" << error;
//         message = record.GetMessage();
//     } // traced here
//     throw RegistryException(message, error);
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class HresultException;
class CppException;

// A value and the exact number of upper-case hexadecimal digits it is shown with.
struct LogHex {
    std::uint64_t value;
    int width;
};

class LogRecord {
public:
    LogRecord(int level, const char* functionName, int sourceLine, const char* sourceFile);
    ~LogRecord();
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    LogRecord& PutString(const char* text);
    LogRecord& PutWCStr(const char16_t* text);
    LogRecord& PutWString(const std::u16string& text);
    LogRecord& PutNarrowString(const std::string& text);
    LogRecord& PutUnsigned(std::uint32_t value);
    LogRecord& PutInt(std::int32_t value);
    LogRecord& PutLong(std::int32_t value);
    LogRecord& PutHex(LogHex hex);
    // "0x" and at least 8 upper-case digits (more only when the value needs them).
    LogRecord& PutHandle(const void* handle);
    LogRecord& PutErrorCode(const HresultException& e);
    LogRecord& PutException(const std::exception& e);
    LogRecord& PutCaughtException(const HresultException& e);
    LogRecord& PutCaughtException(const CppException& e);

    LogRecord& operator<<(const char* text) { return PutString(text); }
    LogRecord& operator<<(const char16_t* text) { return PutWCStr(text); }
    LogRecord& operator<<(const std::u16string& text) { return PutWString(text); }
    LogRecord& operator<<(const std::string& text) { return PutNarrowString(text); }
    LogRecord& operator<<(std::int32_t value) { return PutInt(value); }
    LogRecord& operator<<(std::uint32_t value) { return PutUnsigned(value); }
    LogRecord& operator<<(LogHex hex) { return PutHex(hex); }
    LogRecord& operator<<(const HresultException& e) { return PutCaughtException(e); }
    LogRecord& operator<<(const CppException& e) { return PutCaughtException(e); }
    LogRecord& operator<<(const std::exception& e) { return PutException(e); }

    // The text without its level tag: for levels 0-2 everything up to the first "]" goes.
    std::u16string GetMessage() const;
    // Traces the text as one line (the destructor does this).
    void Emit();

    int Level() const { return m_level; }
    const std::u16string& Text() const { return m_text; }

private:
    int m_level;
    // Where the record was made: kept with it, though the trace line does not print it.
    [[maybe_unused]] const char* m_functionName;
    [[maybe_unused]] int m_sourceLine;
    [[maybe_unused]] const char* m_sourceFile;
    std::u16string m_text;
};

// The digits of `value` in `radix` (upper-case letters from 10), padded on the left with
// `fill` to 8 characters (16 when wide64) when fill is not 0.
std::u16string FormatLogNumber(std::uint64_t value, int radix, char16_t fill, bool wide64);
