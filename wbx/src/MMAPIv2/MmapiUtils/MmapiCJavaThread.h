// The media layer's worker thread (the GIF animation scheduler derives from it): made suspended
// by start, run by resume, ended by its own Run returning. Fields are changed by the owner thread
// (start, suspend, resume, clear) and by the thread procedure (the state at its end).
//
//   state 0 none or ended --start--> 1 created (suspended) --resume--> 2 running
//   2 --suspend--> 1;   2 --the procedure's end--> 0;   any --clear--> 0
//
// clear never kills a running thread where it stands (held locks, half-written frames): it asks
// Run to end through RequestStop and waits kStopWaitMs; a thread that does not end by then is
// logged and left to run on its own. The destructor calls clear too, but by then only the base's
// RequestStop is left: a subclass whose thread may still run calls clear in its own destructor.
#pragma once

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiSync.h"

#include "platform/win/Types.h"

#include <atomic>
#include <cstdint>
#include <string>

class MmapiCJavaThread {
public:
    static constexpr DWORD kStopWaitMs = 5000;
    static constexpr int kResumeAtOnce = 2;

    MmapiCJavaThread(const std::string& name, DWORD stackSize, bool selfDestruct);
    virtual ~MmapiCJavaThread();
    MmapiCJavaThread(const MmapiCJavaThread&) = delete;
    MmapiCJavaThread& operator=(const MmapiCJavaThread&) = delete;

    // The thread's work, then its last call on the thread.
    virtual void Run() = 0;
    virtual void finalize() = 0;
    // Tells Run to end; the base class has nothing to tell.
    virtual void RequestStop() { }

    // Creates the thread suspended (closing an older handle first); mode 2 resumes it at once.
    void start(int mode);
    void suspend();
    void resume();
    // 259 (STILL_ACTIVE) while the thread runs, its exit code once it ended, -1 on failure.
    DWORD GetExitCode();
    void clear();

    int GetState() const { return m_state.load(); }
    HANDLE GetHandle() const { return m_thread; }
    DWORD GetThreadId() const { return m_threadId; }
    const std::string& GetName() const { return m_name; }
    // Set when the thread procedure begins (manual reset, never reset here).
    HANDLE GetStartedEvent() const { return m_started.Get(); }

    // The entry given to CreateThread.
    static DWORD SehThreadProc(LPVOID self);

private:
    // Run, with what it throws logged: the thread still finalises.
    void CppThreadProc();
    void CloseThreadHandle(const char* where);

    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    std::atomic<int> m_state { 0 };
    bool m_selfDestruct;
    std::string m_name;
    DWORD m_stackSize;
    MmapiCEvent m_started { true };
};

// What a fault report says: the six fault codes of the handset have names, others are
// "(unknown code)".
struct MmapiExceptionInfo {
    DWORD code;
    const void* exceptionAddress;
    const void* returnAddress;
    // For an access violation: 0 reading, 1 writing, and the address touched.
    int accessKind = -1;
    const void* accessAddress = nullptr;
};
const char* MmapiExceptionCodeName(DWORD code);
// Logs the calling thread's call stack (32 frames at most) and the fault under
// "MmapiPrintExceptionInfo".
void MmapiPrintExceptionInfo(const MmapiExceptionInfo& info);
