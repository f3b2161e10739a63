// The operations of the Java VM core that the rest of the system calls: starting a run, the
// native-call interface (arguments, results, handle scopes, temporary roots, strings, arrays,
// classes and fields, exceptions), memory (pins, root blocks, raw blocks, collection) and the
// thread operations of blocking natives. Everything runs on the VM run thread, inside a run,
// except vmRequestYield (the timer thread) and the flag setters called before kvm_main.
//
// A Java reference is the 32-bit address of the object's header word in the VM block (below
// 2 GiB); 0 is null. A handle is the address of a slot holding a reference (a handle-scope slot
// or a local registered in vmTemporaryRoots), so that the reference survives a moving
// collection: the collector rewrites the slot, never a copy.
#pragma once

#include <cstdint>

using JavaRef = std::uint32_t;
// One word of a Java operand stack.
using vmWord = std::uint32_t;
// A Java thread as the core hands it out: the 32-bit address of its thread record.
using vmThread = std::uint32_t;
// A native method's body: it reads its arguments and stores its result through the operations
// below, and takes nothing of its own.
using vmNativeFunction = void (*)();

namespace platform::vm {

// Leaving a run from deep inside it (fatal error, exit, kill): thrown by the fatal-exit hook and
// caught only by the run's start function. Derives from nothing a component edge catches.
class RunExit {
public:
    explicit RunExit(int exitCode)
        : m_exitCode(exitCode)
    {
    }
    int ExitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

} // namespace platform::vm

// ---- Start and stop --------------------------------------------------------------------------

// Runs the VM over the class path with the main class and its arguments; returns the exit code
// or leaves through the fatal-exit hook.
int kvm_main(const char* classPath, const char* mainClass, int argc, char** argv);
// VM options ("-Dkey=value", "=CompilationAbstinenceTicks%d", "-classpath path", "-cp path");
// returns the entries used, below 1 for a bad first entry.
int vmParseArguments(int count, char** vector);
void vmCreateOutputStream();
// The largest Java heap whose chunks (heap and collector tables, each with its alignment) fit
// into an area of `areaSize` bytes; 0 when none does.
std::int32_t vmComputeHeapCapacity(std::int32_t areaSize);

enum : int {
    kVmFlagHeapCapacity = 2,
    kVmFlagHeapMin = 3,
    kVmFlagSlaveMode = 4,
    kVmFlagCachedAsyncDataSize = 7,
};
// 0, or -1 for a flag the core does not know (or a negative value).
int vmSetFlag(int number, int value);
// 0..17; negative for a bad value.
int vmSetInterpretationLogSize(int size);
// >= 0; negative for a bad value.
int vmSetMaxMethodToCompile(int count);
// The compiler's time slice in milliseconds ("=MaxCompilationTime", 30 unless set).
std::int32_t vmMaxCompilationTime();

// The temporary-root table {capacity, count, items}: each item is the address of a native
// local holding a reference, which the collector keeps alive and rewrites. Installed before
// kvm_main by the services layer and kept through the run; natives append and restore the
// count on every way out.
struct vmTemporaryRootsTable {
    std::int32_t capacity;
    std::int32_t count;
    JavaRef** items;
};
extern vmTemporaryRootsTable* vmTemporaryRoots;
void vmInitTemporaryRoots(std::int32_t capacity, vmTemporaryRootsTable* record, JavaRef** slots);
// Appends a local to vmTemporaryRoots; a full table (or none) ends the run fatally.
void vmNativeAddTemporaryRoot(JavaRef* local);

// Asks the interpreter to stop with an exit code.
void vmExit(int code);
// Prints "Fatal error: %s" through the VM output hook and leaves through the fatal-exit hook.
[[noreturn]] void vmFatalError(const char* text);

// ---- Native arguments and results ------------------------------------------------------------
// The caller's operand stack grows toward lower addresses. The cursor points at the last
// argument; the parameter base at parameter 0 (`this`, or the word above the first argument of
// a static method), parameter i lying i words below it. The core sets both before each call.

extern vmWord* vmNativeArgumentCursor;
extern vmWord* vmNativeParameterBase;

std::int32_t vmNativePopInt();
// The next argument as a reference; the native keeps it in a local that it enters in
// vmTemporaryRoots (vmNativeAddTemporaryRoot).
JavaRef vmNativePopObject();
// Two words, low word first.
std::int64_t vmNativePopLong();
std::int32_t vmNativeGetParameterInt(int index);
int vmNativeGetParameterBoolean(int index);
void vmNativeGetParameterObject(int index, JavaRef* slot);
void vmNativeGetThis(JavaRef* slot);

// One word (int, boolean 0/1, reference) or two (low word first); ignored once an exception is
// pending.
void vmNativeReturnInt(std::int32_t value);
void vmNativeReturnLong(std::int64_t value);

// A native's handle scope, kept in its own stack frame. Begin links it at the head of the
// core's chain and zeroes the slots; Declare hands out the next slot; End unlinks it (it must be
// the head). The slots of linked scopes are roots, rewritten when objects move.
struct vmHandleScope {
    vmHandleScope* previous;
    std::int32_t capacity;
    std::int32_t used;
    JavaRef* slots;
};
void vmNativeBeginHandleScope(std::int32_t capacity, vmHandleScope* scope, JavaRef* slots);
// The next slot of the scope (zeroed); a full scope ends the run fatally.
JavaRef* vmNativeDeclareHandle(vmHandleScope* scope);
void vmNativeEndHandleScope(vmHandleScope* scope);

// ---- Strings ---------------------------------------------------------------------------------
// java/lang/String is {value (char[]), offset, count} in words 1..3.

// Characters of the String, -1 for null.
std::int32_t vmGetStringLength(const JavaRef* string);
// Copies characters [start, start + count) of the String; a range outside it copies nothing.
void vmGetStringRegion(
    const JavaRef* string, std::int32_t start, std::int32_t count, char16_t* buffer);
// A new String into the slot; the slot stays null when memory runs out.
void vmNewStringFromUnicode(const char16_t* chars, std::int32_t length, JavaRef* slot);
// The interned String of a zero-terminated UTF-8 text (modified UTF-8 accepted) into the slot.
void vmNewStringFromUtf(const char* text, JavaRef* slot);

// ---- Arrays ----------------------------------------------------------------------------------

enum : int {
    kVmArrayObject = 1, // java/lang/Object[]
    kVmArrayBoolean = 4,
    kVmArrayChar = 5,
    kVmArrayFloat = 6,
    kVmArrayDouble = 7,
    kVmArrayByte = 8,
    kVmArrayShort = 9,
    kVmArrayInt = 10,
    kVmArrayLong = 11,
};
// A new zeroed array into the slot; null for a negative length, an unknown kind or no memory.
void vmNewArray(int kind, std::int32_t length, JavaRef* slot);
// Address of element 0 (byte 8 of the array); null for null.
void* vmArrayData(const JavaRef* array);
std::int32_t vmGetArrayLength(const JavaRef* array);
// Element of an object array into the slot (null outside the array).
void vmGetObjectArrayElement(const JavaRef* array, std::int32_t index, JavaRef* slot);
// Stores an element (ignored outside the array or for a value the array cannot hold).
void vmSetObjectArrayElement(const JavaRef* array, std::int32_t index, const JavaRef* value);

// ---- Classes and fields ----------------------------------------------------------------------
// A class is a Java reference too (its record never moves).

// By slash name ("java/lang/String", "[I"), loading and linking it when needed; 0 when absent.
JavaRef vmFindClass(const char* name);
void vmFindClassHandle(const char* name, JavaRef* slot);
// Byte offset of a field (inherited ones included): of an instance field in the object, of a
// static field from the class reference given (it may be negative). 0 when absent.
std::int32_t vmFindField(
    const JavaRef* classHandle, const char* name, const char* signature, int isStatic);
// Byte offset of an instance field, 0 when absent.
std::int32_t vmGetFieldOffset(const JavaRef* classHandle, const char* name, const char* signature);
void vmGetObjectClass(const JavaRef* object, JavaRef* slot);
// 1 when the object is an instance of the class; a null object counts as one.
int vmIsInstanceOf(const JavaRef* object, const JavaRef* classHandle);
// Stores a reference field at a byte offset.
void vmSetObjectField(const JavaRef* object, std::int32_t offset, const JavaRef* value);

// Makes an exception pending for the current thread (class in slash form, message or null); it
// is raised when the native returns, and the native's result is ignored.
void vmThrowNew(const char* className, const char* message);

// Slash name of the class of the Java method that called the native; null outside a call.
const char* vmGetCallerClassName();
// The class of the method that called that method: the one a guard in a ROM method checks.
const char* vmGetCallerCallerClassName();
// 1 when a frame of a method of that name is among the callers, walking outward from the
// caller's caller.
int vmFindCallerFrame(const char* methodName);

// ---- Memory ----------------------------------------------------------------------------------

// Pin count of a heap object after the change (pinned objects never move); 0 for anything
// that is not a heap object. Pinning a String pins its character array too.
std::int32_t vmObjectPin(JavaRef object);
std::int32_t vmObjectUnpin(JavaRef object);

// A block of reference slots kept by native code in the VM block (the native memory manager's
// handle tables). All words are the core's to chain and read: link is the next registered
// block, slots the 32-bit address of the first slot.
struct vmRootBlock {
    std::uint32_t link;
    std::uint32_t slots;
    std::int32_t count;
};
static_assert(sizeof(vmRootBlock) == 12);
// 0; -1 for a block outside the VM block or already linked.
int vmRegisterRootBlock(vmRootBlock* block);
// 0; -1 when the block is not linked.
int vmUnregisterRootBlock(vmRootBlock* block);

// A raw heap block: a two-word header (header, byte length) and `length` zeroed bytes after
// it. Returns the block's start; null without memory or before the heap exists.
void* vmAllocateObjectMemory(std::int32_t length);
// 1 while the collector runs (natives called back by it see this).
int vmIsGcRunning();
void vmCollectGarbage();
void vmCollectFull();
// An allocation of `size` bytes failed outside the core; the next allocation collects first.
void vmNoteAllocationFailure(std::int32_t size);

// ---- Threads ---------------------------------------------------------------------------------

// The current thread's re-entry record of `size` bytes (zeroed), replacing any earlier one; it
// lives in the Java heap (so its address holds until the next allocation) and is kept as a
// root. Null without memory.
void* vmAllocReentryData(std::int32_t size);
// The current thread's re-entry record (its size into *size when given), null when none.
void* vmGetReentryData(std::int32_t* size);
// The native that calls this blocks its thread: its result is dropped, its arguments stay, and
// once vmUnblockThread frees the thread the same native is called again with them.
void vmBlockCurrentThread();
void vmUnblockThread(vmThread thread);
// The current Java thread, 0 outside a run.
vmThread vmGetCurrentThread();

// An entry of the wait list handed to the idle-wait hook.
enum : std::int32_t {
    kVmWaitNativeBlock = 12, // a native blocked with a re-entry record
};
struct vmWaitRecord {
    vmThread thread;
    std::uint32_t reentry; // 32-bit address of the re-entry record, 0 when none
    std::int32_t reentrySize;
    std::int32_t kind;
};
static_assert(sizeof(vmWaitRecord) == 16);

// From the timer thread: switch threads at the next chance.
void vmRequestYield(std::int32_t period);
// The no-switch counter (never below 0).
void vmDisableThreadSwitch();
void vmEnableThreadSwitch();
void vmNoOp();
