// The worker-thread base; see CJavaThread.h.
#include "utils/CJavaThread.h"

#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Threads.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <cxxabi.h>
#include <exception>

namespace {

[[noreturn]] void ThrowThreadError(const std::string& name, const char* what, DWORD error)
{
    std::u16string message;
    {
        LogRecord record(kTraceError, "CJavaThread::start", __LINE__, __FILE__);
        record << "[" << name << "] " << what << "err=" << error;
        message = record.GetMessage();
    }
    // A failure that left no error code must still read as a failure.
    throw HresultException(message, error != NO_ERROR ? static_cast<LONG>(error) : E_FAIL);
}

} // namespace

CJavaThread::CJavaThread(const char* name, DWORD stackSizeBytes, bool deleteWhenDone)
    : m_creatorThread(GetCurrentThread())
    , m_creatorThreadId(GetCurrentThreadId())
    , m_deleteWhenDone(deleteWhenDone)
    , m_name(name ? name : "")
    , m_stackSizeBytes(stackSizeBytes)
{
}

CJavaThread::~CJavaThread() { clear(); }

void CJavaThread::start(int mode)
{
    if (m_thread) {
        if (!CloseHandle(m_thread))
            ThrowThreadError(m_name, "CloseHandle() failed, ", GetLastError());
        m_thread = nullptr;
        m_threadId = 0;
    }
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, m_stackSizeBytes, &CJavaThread::ThreadRunProc, this,
        STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, &threadId);
    if (!thread) {
        // The work would never run, and a self-deleting object would leak.
        m_state = kStateNone;
        ThrowThreadError(m_name, "CreateThread() failed, ", GetLastError());
    }
    m_thread = thread;
    m_threadId = threadId;
    m_state = kStateSuspended;
    if (mode == kStartResumed)
        resume();
}

void CJavaThread::resume()
{
    if (m_state == kStateResumed)
        return;
    m_state = kStateResumed;
    // A self-deleting object may be gone once the thread runs: touch it only on failure.
    if (ResumeThread(m_thread) == static_cast<DWORD>(-1)) {
        DWORD error = GetLastError();
        LogRecord(kTraceError, "CJavaThread::resume", __LINE__, __FILE__)
            << "[" << m_name << "] ResumeThread() failed, err=" << error;
    }
}

void CJavaThread::clear()
{
    if (!m_thread)
        return;
    m_state = kStateNone;
    if (!CloseHandle(m_thread)) {
        DWORD error = GetLastError();
        LogRecord(kTraceError, "CJavaThread::clear", __LINE__, __FILE__)
            .PutString("[")
            .PutNarrowString(m_name)
            .PutString("] CloseHandle(m_hThread=")
            .PutHandle(m_thread)
            .PutString(") failed, err=")
            .PutUnsigned(error);
    }
    m_thread = nullptr;
    m_threadId = 0;
    m_name.clear();
}

// The thread-exit unwind carries no object; the null-reference check would take catching it
// for a fault.
__attribute__((no_sanitize("null"))) DWORD WINAPI CJavaThread::ThreadRunProc(LPVOID parameter)
{
    auto* self = static_cast<CJavaThread*>(parameter);
    try {
        self->Run();
    } catch (const HresultException& e) {
        LogCaught("CJavaThread::ThreadRunProc", e, self->m_name);
    } catch (const CppException& e) {
        LogCaught("CJavaThread::ThreadRunProc", e, self->m_name);
    } catch (const std::exception& e) {
        LogCaught("CJavaThread::ThreadRunProc", e, self->m_name);
    } catch (abi::__forced_unwind&) {
        throw; // ExitThread from inside Run: the thread ends there, as it would on the handset
    } catch (...) {
        // Nothing else escapes the thread's outermost frame. No VM run uses these threads, so
        // the run exit never arrives here.
        LogRecord(kTraceError, "CJavaThread::ThreadRunProc", __LINE__, __FILE__)
            << "[" << self->m_name << "] caught unknown exception";
    }
    self->m_state = kStateNone;
    // The hook may end the object's owner (a server whose end ends the program): nothing of the
    // object is read after it
    const bool deleteWhenDone = self->m_deleteWhenDone;
    self->finalize();
    if (deleteWhenDone)
        delete self;
    return 0;
}
