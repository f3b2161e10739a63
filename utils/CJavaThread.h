// Base of the system's worker threads (the SMS sender, the host-name lookup): a subclass gives
// the work in Run; the base creates the Win32 thread, runs the work, catches and traces what
// escapes it, calls the completion hook and, when built to, deletes the object.
//
//     state 0 (no thread) --start--> 1 (created suspended) --resume--> 2 --Run returns--> 0
//
// The object is shared by its creator and its thread without a lock: the creator must not
// clear or destroy it while Run may still use it, and must not touch a self-deleting object
// once it was started.
#pragma once

#include "platform/win/Types.h"

#include <atomic>
#include <string>

class CJavaThread {
public:
    // `name` is used in every trace line as "[" + name + "]". A delete-when-done object must
    // be made with new.
    CJavaThread(const char* name, DWORD stackSizeBytes, bool deleteWhenDone);
    virtual ~CJavaThread();
    CJavaThread(const CJavaThread&) = delete;
    CJavaThread& operator=(const CJavaThread&) = delete;

    // The work of the thread.
    virtual void Run() = 0;
    // Runs on the thread after Run returned or threw; the object may be gone once it returns.
    virtual void finalize() = 0;

    // Closes an older thread handle (a failure throws HresultException), creates the thread
    // suspended (a failure traces and throws HresultException; the state stays 0) and, with
    // mode 2, resumes it.
    void start(int mode);
    // Does nothing once resumed; a failure of ResumeThread is traced.
    void resume();
    // Closes the thread handle and forgets the thread.
    void clear();

    static DWORD WINAPI ThreadRunProc(LPVOID parameter);

    HANDLE GetHandle() const { return m_thread; }
    DWORD GetThreadId() const { return m_threadId; }
    int GetState() const { return m_state.load(); }
    const std::string& GetName() const { return m_name; }

    static constexpr int kStateNone = 0;
    static constexpr int kStateSuspended = 1;
    static constexpr int kStateResumed = 2;
    static constexpr int kStartResumed = 2;

private:
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_creatorThread;
    DWORD m_creatorThreadId;
    std::atomic<int> m_state { kStateNone };
    bool m_deleteWhenDone;
    std::string m_name;
    DWORD m_stackSizeBytes;
};
