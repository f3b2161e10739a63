// The exceptions that travel inside the C++ components: the HresultException family (an HRESULT
// and a wide message) and CppException (a message and the call stack where it was raised).
// Their messages are the LogRecord texts of the throwing operation without the level tag; the
// component's edge catches them, traces them once and turns them into its result.
#pragma once

#include "platform/win/Threads.h"
#include "platform/win/Types.h"

#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

class HresultException {
public:
    // A positive code is a Win32 or Winsock error and is kept as HRESULT_FROM_WIN32 of it; zero
    // and negative values are HRESULTs already and are kept as they are.
    HresultException(const std::u16string& message, LONG code);
    HresultException(const HresultException&) = default;
    HresultException& operator=(const HresultException&) = default;
    virtual ~HresultException();

    virtual std::u16string GetMessage() const;
    HRESULT GetCode() const { return m_code; }

private:
    HRESULT m_code;
    std::u16string m_message;
};

// Streams, files, sockets and fixed-capacity buffers.
class IOException : public HresultException {
public:
    using HresultException::HresultException;
};

// A reader that ran out of data (the bit reader past its last byte); STRSAFE_E_END_OF_FILE.
class EOFException : public IOException {
public:
    static constexpr LONG kEndOfFile = static_cast<LONG>(0x80070026);
    explicit EOFException(const std::u16string& message, LONG code = kEndOfFile)
        : IOException(message, code)
    {
    }
};

// RegKey and the registry helpers.
class RegistryException : public IOException {
public:
    using IOException::IOException;
};

// Malformed arguments such as connection addresses; carries E_INVALIDARG unless told otherwise.
class IllegalArgumentException : public HresultException {
public:
    explicit IllegalArgumentException(const std::u16string& message, LONG code = E_INVALIDARG)
        : HresultException(message, code)
    {
    }
};

class CppException {
public:
    // Keeps the message and captures up to kMaxFrames frames of the calling thread (the
    // platform's extended call snapshots). A failed capture leaves the frames empty and traces
    // "GetThreadCallStack() failed, err=".
    explicit CppException(const std::u16string& message);
    CppException(const CppException&) = default;
    CppException& operator=(const CppException&) = default;
    virtual ~CppException();

    virtual std::u16string GetMessage() const;
    const std::vector<CallSnapshotEx>& GetCallStack() const { return m_callStack; }

    static constexpr int kMaxFrames = 32;

private:
    std::u16string m_message;
    std::vector<CallSnapshotEx> m_callStack;
};

// The library's throw pattern in one call for a fixed description: traces "[ERROR][function]"
// and the description (no brackets when functionName is null) and throws an IOException whose
// message is that line without its tag.
[[noreturn]] void ThrowIOException(
    const char* functionName, const std::u16string& description, LONG code);

// The run-time type name of a caught exception, demangled ("IOException", "std::bad_alloc").
std::string ExceptionTypeName(const std::type_info& type);

// "<type>(<what()>)", as LogRecord::PutException shows a standard exception.
std::string DescribeException(const std::exception& e);
// "<type>(<GetMessage()>)", as LogRecord::PutCaughtException shows one of ours.
std::u16string DescribeCaughtException(const HresultException& e);
std::u16string DescribeCaughtException(const CppException& e);

// The one trace of an exception caught at a component's edge, at level 0 under the edge's own
// name: "caught " and the HRESULT in signed decimal (the throw traced the text already), the
// type and message of a CppException, or the type and description of a standard exception.
// `subject`, when given, opens the text in brackets (a thread's name).
void LogCaught(const char* where, const HresultException& e, const std::string& subject = {});
void LogCaught(const char* where, const CppException& e, const std::string& subject = {});
void LogCaught(const char* where, const std::exception& e, const std::string& subject = {});

// Runs one call of an edge (a window procedure's message, a timer's tick, a thread's loop): what
// the components throw is traced once and the call returns false. The VM's run exit derives from
// none of these and passes.
template <typename Body> bool CatchAtEdge(const char* where, Body&& body)
{
    try {
        body();
        return true;
    } catch (const HresultException& e) {
        LogCaught(where, e);
    } catch (const CppException& e) {
        LogCaught(where, e);
    } catch (const std::exception& e) {
        LogCaught(where, e);
    }
    return false;
}
