// The bytecode interpreter and the green threads it runs on: frames on each thread's tagged
// operand stack, class initialisation, exceptions, monitors and the scheduler. VM run thread
// only; all state is in the VM sections or in chunk memory.
//
// A frame on a thread's stack (which grows down): the arguments as the caller pushed them
// become locals 0..n (local i at locals[-i], so a long's low word is the lower address), then
// the remaining locals (zeroed, tagged as no reference), for a synchronized method one tagged
// word holding the locked object, then the frame record, below which its operand stack grows.
// Every slot carries its reference tag, so the collector scans frames exactly.
#pragma once

#include "platform/vm/Runtime.h"
#include "platform/vm/VmSections.h"

namespace platform::vm {

enum class FrameKind : std::uint8_t {
    Normal,
    ClassInit, // a <clinit>: its class is initialised when it returns, erroneous when it throws
    Bottom, // the first frame of a thread: the thread ends when it returns
};

// The frame record's own address is the sp of its empty operand stack. A thread's stack may
// move to a larger block when a frame needs room; its frames move along.
struct Frame : VmFrame {
    vmWord* locals; // local 0
    vmWord* monitorSlot; // the locked object of a synchronized method, else null
    std::uint32_t pc; // of the instruction now running
    FrameKind kind;
};

enum class ThreadState : std::uint8_t {
    Free, // no thread uses the record
    Runnable,
    Sleeping, // Thread.sleep
    Waiting, // Object.wait
    MonitorBlocked, // waits to enter (or re-enter after wait) a monitor
    NativeBlocked, // vmBlockCurrentThread, until vmUnblockThread
    InitWaiting, // for another thread to end the initialisation of `initWaitClass`
    Dead,
};

// The interpreter's own record of a thread, beside the native layer's VmThread.
struct ThreadInfo {
    std::int32_t slot; // in the scheduler's table
    VmThread* thread;
    ThreadState state;
    std::int32_t priority;
    bool interrupted;
    bool resumed; // a sleep or wait is over: its native, entered again, returns
    bool retried; // the native asked to be called again once `initClass` is initialised
    std::int64_t wakeAtMs; // sleep and timed wait, -1 for none
    std::int32_t monitor; // monitor table entry waited on or to be entered, -1 for none
    std::int32_t savedCount; // entries of the monitor released by wait
    RtClass* initClass; // class a native needs initialised before it is called again
    RtClass* initWaitClass; // class another thread initialises (InitWaiting)
    const RtMethod* callAfter; // method a native asked to be called with its result (newInstance)
};

// ---- Frames and execution (Interpreter.cpp) --------------------------------------------------

// Pushes a frame for `method` whose arguments are on top of the thread's stack; false with an
// exception raised (stack overflow). Natives are not framed.
bool PushFrame(VmThread* thread, const RtMethod* method, FrameKind kind);
// Runs the thread until it ends, cannot go on (blocked, sleeping, waiting) or must yield.
void RunThread(VmThread* thread);
// Throws the pending exception of the thread (as its class and message) into its frames.
void RaisePending(VmThread* thread);
// Throws a new exception of the class (slash name) into the thread's frames.
void ThrowJava(VmThread* thread, const char* className, const char* message = nullptr);
// Whether the class is initialised; when it is not, its (or its superclass's) <clinit> frame
// is pushed and the caller runs the instruction again after it. False with an exception raised
// when it cannot be initialised. Also false (nothing pushed) while another thread initialises
// it: the caller waits (WaitForInitialization) and tries again.
bool EnsureInitialized(VmThread* thread, RtClass* cls);
// Pushes the <clinit> frames that must run before the thread's first frame (main class).
bool PushInitializationFrames(VmThread* thread, RtClass* cls);

// ---- Exceptions and traces (Exceptions.cpp) --------------------------------------------------

// The errors made when the core starts, thrown (without a trace) when the heap has no room for a
// new one.
enum class PreallocatedKind {
    OutOfMemory,
    StackOverflow,
};
bool PreallocateErrors();
JavaRef PreallocatedError(PreallocatedKind kind);

// A new exception object of the class with the message and the thread's trace; 0 without
// memory (the caller then uses the preallocated error).
JavaRef NewThrowable(const char* className, const char* message);
// Records the frames of the current thread in a Throwable's backtrace.
void FillInStackTrace(JavaRef* throwable);
// "\tat class.method(File:line)" lines of a Throwable through the stdout hook.
void PrintStackTrace(JavaRef throwable);
// The class name (slash form) and message of a Throwable, as UTF-8 in a buffer.
void DescribeThrowable(JavaRef throwable, char* out, std::size_t size);

// ---- Threads and monitors (Threads.cpp) ------------------------------------------------------

ThreadInfo* InfoOf(VmThread* thread);
bool IsMainThread(const VmThread* thread);
// The record of a new thread with its stack, runnable; null without room.
ThreadInfo* NewJavaThread(std::int32_t stackWords);
// Monitors: Enter is false (thread set MonitorBlocked) when another thread holds it.
bool MonitorEnter(VmThread* thread, JavaRef object);
// False (IllegalMonitorStateException thrown by the caller) when the thread is not the owner.
bool MonitorExit(VmThread* thread, JavaRef object);
// A thread's end: its monitors released, its Thread object notified.
void ThreadEnded(VmThread* thread);
// The thread's Thread object, made for a thread that has none (the main thread); 0 without
// memory.
JavaRef JavaThreadOf(VmThread* thread);
// Blocks the thread until no thread initialises the class any more; it then runs its
// instruction again.
void WaitForInitialization(VmThread* thread, RtClass* cls);
// The times the scheduler has run a thread in this run (until the next run's reset).
std::int64_t SchedulerSlices();
// Runs every Java thread until none is left, the run exits or it is killed.
void Schedule();
std::int32_t IdentityHash(JavaRef object);
bool SchedulerStart();
// Natives of Object, Thread and System that belong to threads and identity.
void ObjectWait();
void ObjectNotify();
void ObjectNotifyAll();
void ObjectHashCode();
void SystemIdentityHashCode();
void ThreadCurrentThread();
void ThreadSleep();
void ThreadStart();
void ThreadIsAlive();
void ThreadActiveCount();
void ThreadSetPriority();
void ThreadInterrupt();
void ThreadYieldNow();

// Puts the interpreter's java.lang natives in force (LangNatives.cpp).
void RegisterLangNatives();

// ---- The run (Run.cpp) -----------------------------------------------------------------------

// Leaves the run: the uncaught exception line of a thread, printed through the VM output hook.
void ReportUncaught(JavaRef throwable);
// Set when the main thread ended by an uncaught exception.
void NoteMainUncaught();
// Between the section reset and kvm_main: the run collects and moves at every allocation.
void SetStressForNextRun(bool on);

} // namespace platform::vm
