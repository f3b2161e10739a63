// The failure record of the library's throw pattern; see LogRecord.h.
#include "utils/LogRecord.h"

#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

#include <algorithm>

// Builds one log line in memory and traces it when the record is destroyed. The constructor starts
// m_text with the level tag and function name, and the Put methods append to it and return the
// record so that calls chain. Emit leaves the text in place, so a record emitted by hand is traced
// again by the destructor. FormatLogNumber produces digits from the lowest up and reverses them at
// the end, which is why the fill is appended last yet lands on the left; value 0 still gives one
// digit.
std::u16string FormatLogNumber(std::uint64_t value, int radix, char16_t fill, bool wide64)
{
    std::u16string digits;
    do {
        int digit = static_cast<int>(value % static_cast<std::uint64_t>(radix));
        digits.push_back(static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10));
        value /= static_cast<std::uint64_t>(radix);
    } while (value != 0);
    if (fill != 0) {
        std::size_t padded = wide64 ? 16 : 8;
        while (digits.size() < padded)
            digits.push_back(fill);
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

LogRecord::LogRecord(int level, const char* functionName, int sourceLine, const char* sourceFile)
    : m_level(level)
    , m_functionName(functionName)
    , m_sourceLine(sourceLine)
    , m_sourceFile(sourceFile)
{
    m_text = TraceLevelTagW(level);
    // A null function name leaves the bracketed part out altogether.
    if (functionName) {
        m_text += u'[';
        WStringAppendNarrow(m_text, functionName);
        m_text += u']';
    }
}

LogRecord::~LogRecord() { Emit(); }

LogRecord& LogRecord::PutString(const char* text)
{
    WStringAppendNarrow(m_text, text ? text : "(null)");
    return *this;
}

LogRecord& LogRecord::PutWCStr(const char16_t* text)
{
    m_text += text ? text : u"(null)";
    return *this;
}

LogRecord& LogRecord::PutWString(const std::u16string& text)
{
    m_text += text;
    return *this;
}

LogRecord& LogRecord::PutNarrowString(const std::string& text)
{
    AppendWidened(m_text, text);
    return *this;
}

LogRecord& LogRecord::PutUnsigned(std::uint32_t value)
{
    m_text += FormatLogNumber(value, 10, 0, false);
    return *this;
}

LogRecord& LogRecord::PutInt(std::int32_t value)
{
    if (value < 0)
        m_text += u'-';
    // The magnitude of INT32_MIN only fits unsigned.
    std::uint32_t magnitude
        = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    m_text += FormatLogNumber(magnitude, 10, 0, false);
    return *this;
}

LogRecord& LogRecord::PutLong(std::int32_t value) { return PutInt(value); }

LogRecord& LogRecord::PutHex(LogHex hex)
{
    std::u16string digits = FormatLogNumber(hex.value, 16, 0, true);
    std::size_t width = hex.width > 0 ? static_cast<std::size_t>(hex.width) : 0;
    // The width is exact, so surplus high digits are cut: 0x5 with width 4 shows as 0x0005,
    // 0x12345 with width 4 as 0x2345. A width of 0 or less leaves just "0x".
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), u'0');
    else
        digits.erase(0, digits.size() - width);
    m_text += u"0x";
    m_text += digits;
    return *this;
}

LogRecord& LogRecord::PutHandle(const void* handle)
{
    m_text += u"0x";
    // The minimum stays at 8 digits in 64-bit builds too; null shows as 0x00000000.
    m_text += FormatLogNumber(reinterpret_cast<std::uintptr_t>(handle), 16, u'0', false);
    return *this;
}

LogRecord& LogRecord::PutException(const std::exception& e)
{
    AppendWidened(m_text, DescribeException(e));
    return *this;
}

LogRecord& LogRecord::PutErrorCode(const HresultException& e) { return PutInt(e.GetCode()); }

LogRecord& LogRecord::PutCaughtException(const HresultException& e)
{
    m_text += DescribeCaughtException(e);
    return *this;
}

LogRecord& LogRecord::PutCaughtException(const CppException& e)
{
    m_text += DescribeCaughtException(e);
    return *this;
}

std::u16string LogRecord::GetMessage() const
{
    if (m_level >= 0 && m_level <= 2) {
        // Only the level tag goes: "[ERROR][RegKey::Close]text" becomes "[RegKey::Close]text".
        std::size_t close = m_text.find(u']');
        if (close != std::u16string::npos)
            return m_text.substr(close + 1);
    }
    return m_text;
}

void LogRecord::Emit()
{
    // An inserted string can carry a NUL; the traced line stops there, while m_text and GetMessage
    // keep the rest.
    std::u16string line = m_text.substr(0, m_text.find(u'\0'));
    line += u'\n';
    TraceOutput(line.c_str(), static_cast<int>(line.size()));
    // An error line is flushed at once instead of waiting for a later flush.
    if (m_level == kTraceError)
        TraceLog_Flush();
}
