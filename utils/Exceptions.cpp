// The exception family; see Exceptions.h.
#include "utils/Exceptions.h"

#include "platform/vm/VmCore.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace {

// For example, 5 becomes 0x80070005, while E_INVALIDARG is negative as a LONG and passes through.
// Zero passes too and reads as success, so a thrower must replace it first, as ThrowThreadError
// does with E_FAIL.
HRESULT CodeAsHresult(LONG code)
{
    return code > 0 ? HRESULT_FROM_WIN32(static_cast<DWORD>(code)) : code;
}

std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    // Each byte becomes one unit, with no decoding of multi-byte characters. The step through
    // unsigned char keeps 0xE9 at 0x00E9; a signed char would widen to 0xFFE9.
    for (char c : text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

} // namespace

HresultException::HresultException(const std::u16string& message, LONG code)
    : m_code(CodeAsHresult(code))
    , m_message(message)
{
}

HresultException::~HresultException() = default;

std::u16string HresultException::GetMessage() const { return m_message; }

CppException::CppException(const std::u16string& message)
    : m_message(message)
    , m_callStack(kMaxFrames)
{
    ULONG count = GetThreadCallStack(GetCurrentThread(), kMaxFrames, m_callStack.data(),
        STACKSNAP_RETURN_FRAMES_ON_ERROR | STACKSNAP_EXTENDED_INFO, 0);
    // The vector was made full-sized for the capture to write into and is now cut to the frames
    // captured. The min keeps a larger count from growing it with blank frames.
    m_callStack.resize(std::min<std::size_t>(count, kMaxFrames));
    if (count == 0) {
        TraceA(kTraceError, "CppException::CppException", __LINE__, 1, 1,
            "GetThreadCallStack() failed, err=%d", static_cast<int>(GetLastError()));
    }
}

CppException::~CppException() = default;

std::u16string CppException::GetMessage() const { return m_message; }

std::string ExceptionTypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so it must be released with free. If demangling
    // fails, the mangled name is returned instead.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

std::string DescribeException(const std::exception& e)
{
    // typeid on a reference to a polymorphic class gives the object's own type, so an
    // std::out_of_range caught as std::exception keeps its name.
    return ExceptionTypeName(typeid(e)) + "(" + e.what() + ")";
}

std::u16string DescribeCaughtException(const HresultException& e)
{
    return Widen(ExceptionTypeName(typeid(e))) + u"(" + e.GetMessage() + u")";
}

std::u16string DescribeCaughtException(const CppException& e)
{
    return Widen(ExceptionTypeName(typeid(e))) + u"(" + e.GetMessage() + u")";
}

void ThrowIOException(const char* functionName, const std::u16string& description, LONG code)
{
    std::u16string message;
    {
        // __LINE__ and __FILE__ are those of this function, so only functionName points to the
        // caller.
        LogRecord record(kTraceError, functionName, __LINE__, __FILE__);
        record << description;
        message = record.GetMessage();
    }
    throw IOException(message, code);
}

namespace {

LogRecord& Caught(LogRecord& record, const std::string& subject)
{
    // The subject "worker" opens the text as "[worker] caught "; the caller then appends the
    // exception to the same record.
    if (!subject.empty())
        record << "[" << subject << "] ";
    return record << "caught ";
}

} // namespace

// The edges catch these three families; the run exit must be none of them to reach its start.
static_assert(
    !std::is_base_of_v<std::exception,
        platform::vm::
            RunExit> && !std::is_base_of_v<HresultException, platform::vm::RunExit> && !std::is_base_of_v<CppException, platform::vm::RunExit>);

// The three families share no base, hence one overload for each; derived types such as IOException
// bind to this one.
void LogCaught(const char* where, const HresultException& e, const std::string& subject)
{
    LogRecord record(kTraceError, where, __LINE__, __FILE__);
    Caught(record, subject).PutErrorCode(e);
}

void LogCaught(const char* where, const CppException& e, const std::string& subject)
{
    LogRecord record(kTraceError, where, __LINE__, __FILE__);
    Caught(record, subject).PutCaughtException(e);
}

void LogCaught(const char* where, const std::exception& e, const std::string& subject)
{
    LogRecord record(kTraceError, where, __LINE__, __FILE__);
    Caught(record, subject).PutException(e);
}
