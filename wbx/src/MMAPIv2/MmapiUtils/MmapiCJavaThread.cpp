// The media layer's worker thread and its fault report; see MmapiCJavaThread.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiCJavaThread.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

#include <cxxabi.h>

#include <vector>

namespace {

// Runs a subclass's Run on a Win32 thread, and separately logs a call stack with the details of a
// fault. start creates the thread suspended with this object as its parameter; once resumed,
// SehThreadProc sets the started event, runs Run through CppThreadProc, then finalize, and sets
// the state to 0. clear, which the destructor also calls, uses the event, the thread id and the
// exit code to choose how the thread ends before its handle is closed. The state is atomic because
// the owner and the thread both write it.
constexpr DWORD kFailed = 0xFFFFFFFFu;

} // namespace

MmapiCJavaThread::MmapiCJavaThread(const std::string& name, DWORD stackSize, bool selfDestruct)
    : m_selfDestruct(selfDestruct)
    , m_name(name)
    , m_stackSize(stackSize)
{
}

MmapiCJavaThread::~MmapiCJavaThread()
{
    MmapiLogRecord(kMmapiLogInfo, "MmapiCJavaThread::~MmapiCJavaThread", __LINE__, __FILE__)
        << "enter, "
        << "m_strThreadName"
        << "=\"" << m_name << "\"";
    // On a self-destructing thread this runs on the thread itself; clear then sees its own id and
    // closes the handle without waiting.
    clear();
}

void MmapiCJavaThread::CloseThreadHandle(const char* where)
{
    if (m_thread && !CloseHandle(m_thread)) {
        // Read before the record is built, as logging may itself change the last error.
        const DWORD error = GetLastError();
        MmapiLogRecord record(kMmapiLogError, where, __LINE__, __FILE__);
        record << "[" << m_name << "] CloseHandle("
               << "m_hThread"
               << "=" << static_cast<const void*>(m_thread) << ") failed, "
               << "err"
               << "=" << error;
        // Compares the text, not the pointers. Only start throws: clear also runs from the
        // destructor, where an exception would end the process.
        if (where == std::string_view("MmapiCJavaThread::start"))
            throw Win32Exception(record.GetMessage(), error);
    }
    m_thread = nullptr;
}

void MmapiCJavaThread::start(int mode)
{
    CloseThreadHandle("MmapiCJavaThread::start");
    // Created suspended so that state 1 is stored before the procedure can run; otherwise a short
    // thread's final 0 could be overwritten by that 1. The reservation flag makes m_stackSize the
    // reserved address space, not the memory committed at the start.
    m_thread = CreateThread(nullptr, m_stackSize, &MmapiCJavaThread::SehThreadProc, this,
        CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &m_threadId);
    if (m_thread) {
        MmapiPrintMessage(kMmapiLogInfo, "MmapiCJavaThread::start", __LINE__,
            "CreateThread() m_strThreadName=\"%s\"  ThreadID=0x%p, m_hThread=0x%p", m_name.c_str(),
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_threadId)), m_thread);
    } else {
        MmapiPrintMessage(kMmapiLogError, "MmapiCJavaThread::start", __LINE__,
            "CreateThread(m_strThreadName=\"%s\") failed, err=%d", m_name.c_str(),
            static_cast<int>(GetLastError()));
    }
    m_state = 1;
    if (mode == kResumeAtOnce)
        resume();
}

void MmapiCJavaThread::suspend()
{
    if (m_state == 1)
        return;
    MmapiLogRecord(kMmapiLogInfo, "MmapiCJavaThread::suspend", __LINE__, __FILE__) << "enter";
    // Success returns the previous suspend count, so 0 is no error; only 0xFFFFFFFF is.
    if (SuspendThread(m_thread) == kFailed) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiCJavaThread::suspend", __LINE__, __FILE__)
            << "[" << m_name << "] SuspendThread() failed, "
            << "err"
            << "=" << error;
        // The state stays as it was, since the thread was not stopped.
        return;
    }
    m_state = 1;
}

void MmapiCJavaThread::resume()
{
    // A thread already marked as running gets no second ResumeThread.
    if (m_state == 2)
        return;
    // running, the thread may end and a self-destructing one delete this object before
    // ResumeThread returns: nothing here touches it after a success
    const int previous = m_state.exchange(2);
    if (ResumeThread(m_thread) == kFailed) {
        const DWORD error = GetLastError();
        // The thread did not start running, so the object is still there and the state can go
        // back, for example from 2 to 1.
        m_state = previous;
        MmapiLogRecord(kMmapiLogError, "MmapiCJavaThread::resume", __LINE__, __FILE__)
            << "[" << m_name << "] ResumeThread() failed, "
            << "err"
            << "=" << error;
    }
}

DWORD MmapiCJavaThread::GetExitCode()
{
    DWORD code = 0;
    if (!GetExitCodeThread(m_thread, &code)) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiCJavaThread::GetExitCode", __LINE__, __FILE__)
            << "[" << m_name << "] GetExitCodeThread() failed, "
            << "err"
            << "=" << error;
        // Differs from STILL_ACTIVE, so clear takes a failed query like an ended thread and does
        // not wait.
        return kFailed;
    }
    return code;
}

void MmapiCJavaThread::clear()
{
    MmapiLogRecord(kMmapiLogInfo, "MmapiCJavaThread::clear", __LINE__, __FILE__) << "enter";
    if (m_thread) {
        MmapiLogRecord(kMmapiLogInfo, "MmapiCJavaThread::clear", __LINE__, __FILE__)
            << "m_hThread=" << static_cast<const void*>(m_thread);
        // A thread waiting for its own handle could only time out, so both ways of ending it below
        // are skipped when clear runs on the thread itself.
        const bool onItself = GetCurrentThreadId() == m_threadId;
        // Zero timeouts only poll: the first says the procedure has not set its event, the second
        // that the thread has not ended.
        if (!onItself && WaitForSingleObject(m_started.Get(), 0) == WAIT_TIMEOUT
            && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT) {
            // made suspended and never resumed: none of its routine has run, so ending it holds
            // nothing up
            TerminateThread(m_thread, 0);
            // TerminateThread may return before the thread is gone; the wait makes sure it has
            // ended before the handle is closed.
            WaitForSingleObject(m_thread, INFINITE);
        } else if (!onItself && GetExitCode() == STILL_ACTIVE) {
            // A suspended thread could not act on the stop request, and the wait would use up its
            // whole 5000 ms.
            if (m_state == 1)
                resume();
            RequestStop();
            if (WaitForSingleObject(m_thread, kStopWaitMs) != WAIT_OBJECT_0) {
                MmapiLogRecord(kMmapiLogError, "MmapiCJavaThread::clear", __LINE__, __FILE__)
                    << "[" << m_name << "] did not stop within " << kStopWaitMs
                    << " ms; left to run on its own";
            }
        }
        m_state = 0;
        // Closing the handle does not end a thread: one that missed the timeout runs on, but can
        // no longer be reached from here.
        CloseThreadHandle("MmapiCJavaThread::clear");
    }
    // Zero is no valid thread id, so a later comparison with the caller's id cannot match.
    m_threadId = 0;
}

// Returns normally whether Run ended or threw, so the caller goes on to finalize. The forced
// unwind is the exception: it passes through the caller too, and the steps after Run are not
// reached.
void MmapiCJavaThread::CppThreadProc()
{
    try {
        Run();
    } catch (const abi::__forced_unwind&) {
        // This clause has to stand before the catch-all, which would otherwise swallow the unwind.
        throw; // ExitThread on the way out: it must go on unwinding
    } catch (const std::exception& e) {
        MmapiLogRecord(kMmapiLogError, "MmapiCJavaThread::CppThreadProc", __LINE__, __FILE__)
            << "[" << m_name << "] caught " << e;
    } catch (...) {
        // anything else would end the process from a thread's edge; the thread finalises
        MmapiLogRecord(kMmapiLogError, "MmapiCJavaThread::CppThreadProc", __LINE__, __FILE__)
            << "[" << m_name << "] caught unknown exception";
    }
}

DWORD MmapiCJavaThread::SehThreadProc(LPVOID parameter)
{
    auto* self = static_cast<MmapiCJavaThread*>(parameter);
    // Points into the object's own string, so it is valid only until the delete below.
    const char* name = self->m_name.c_str();
    MmapiPrintMessage(
        kMmapiLogInfo, "MmapiCJavaThread::SehThreadProc", __LINE__, "Thread[%s] run", name);
    // Set before Run, as clear reads an unset event as a thread that has run none of its work.
    self->m_started.Set();
    self->CppThreadProc();
    MmapiPrintMessage(
        kMmapiLogInfo, "MmapiCJavaThread::SehThreadProc", __LINE__, "Thread[%s] finalize", name);
    // finalize has its own try block so that a throw from it still leads to state 0 and to the
    // self-destruction.
    try {
        self->finalize();
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        MmapiLogRecord(kMmapiLogError, "MmapiCJavaThread::SehThreadProc", __LINE__, __FILE__)
            << "[" << self->m_name << "] caught " << e;
    } catch (...) {
        MmapiLogRecord(kMmapiLogError, "MmapiCJavaThread::SehThreadProc", __LINE__, __FILE__)
            << "[" << self->m_name << "] caught unknown exception";
    }
    self->m_state = 0;
    if (self->m_selfDestruct) {
        MmapiPrintMessage(kMmapiLogInfo, "MmapiCJavaThread::SehThreadProc", __LINE__,
            "Thread[%s] SelfDestruction", name);
        // The destructor runs on this very thread. Neither self nor name may be used after it.
        delete self;
    }
    // The exit code is 0 even when Run threw; the failure shows only in the log.
    return 0;
}

const char* MmapiExceptionCodeName(DWORD code)
{
    switch (code) {
    case 0xC0000005u:
        return "EXCEPTION_ACCESS_VIOLATION";
    case 0x80000002u:
        return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case 0xC0000025u:
        return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case 0xC00000FDu:
        return "EXCEPTION_STACK_OVERFLOW";
    case 0xC0000094u:
        return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case 0xC000008Eu:
        return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    default:
        return "(unknown code)";
    }
}

void MmapiPrintExceptionInfo(const MmapiExceptionInfo& info)
{
    constexpr const char* kName = "MmapiPrintExceptionInfo";
    std::vector<CallSnapshotEx> frames(32);
    // The flags keep the frames gathered before an error and ask for the extended record, which
    // holds the frame pointer and parameters printed below.
    const ULONG count = GetThreadCallStack(GetCurrentThread(), 32, frames.data(),
        STACKSNAP_RETURN_FRAMES_ON_ERROR | STACKSNAP_EXTENDED_INFO, 0);
    if (count == 0) {
        MmapiPrintMessage(kMmapiLogError, kName, __LINE__, "GetThreadCallStack() failed, err=%d",
            static_cast<int>(GetLastError()));
    } else {
        // The null name leaves out the bracketed prefix, which keeps the table's columns aligned.
        MmapiPrintMessage(-1, nullptr, __LINE__, "MmapiPrintExceptionInfo()\n");
        MmapiPrintMessage(-1, nullptr, __LINE__,
            "     ReturnAddr   FramePtr     Param0     Param1     Param2     Param3\n");
        // %p takes a pointer-sized argument, so the 32-bit word is widened before it goes through
        // the variable arguments.
        auto word = [](DWORD w) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w)); };
        for (ULONG i = 0; i < std::min<ULONG>(count, 32); ++i) {
            const CallSnapshotEx& f = frames[i];
            MmapiPrintMessage(-1, nullptr, __LINE__, "[%2d]   %p   %p   %p   %p   %p   %p\n",
                static_cast<int>(i), word(f.dwReturnAddr), word(f.dwFramePtr), word(f.dwParams[0]),
                word(f.dwParams[1]), word(f.dwParams[2]), word(f.dwParams[3]));
        }
    }
    MmapiPrintMessage(kMmapiLogError, kName, __LINE__, "RA=%p\nException occurs at %p(code=%p,%s)",
        info.returnAddress, info.exceptionAddress,
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(info.code)),
        MmapiExceptionCodeName(info.code));
    // A negative accessKind, the default, means that no access details were given.
    if (info.code == 0xC0000005u && info.accessKind >= 0) {
        MmapiPrintMessage(kMmapiLogError, kName, __LINE__, "Access violation %s location 0x%p",
            info.accessKind == 0 ? "reading" : "writing", info.accessAddress);
    }
}
