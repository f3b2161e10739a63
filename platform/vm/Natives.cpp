// The native-call interface: the argument cursor and parameter base over the caller's operand
// stack, results, temporary roots and handle scopes (checked: an overflow or a root left behind
// ends the run, since the collector would write into a dead stack frame), pending exceptions,
// caller queries, re-entry records, blocking, the switch counter, and Java thread records with
// their tagged operand stacks.
#include "platform/vm/Heap.h"

#include "platform/vm/VmHooks.h"
#include "platform/win/VmBlock.h"

#include <atomic>

// Runs a native on a thread's downward-growing operand stack and turns its outcome into stack
// state for the interpreter. InvokeNative points the cursor and parameter base at the arguments,
// calls the function, then either keeps the arguments (blocked), drops them (threw) or replaces
// them with the result. In between, the native's own calls work on g_native.current: they read
// arguments, fill the thread's result words, record an exception or ask to block. Handle scopes,
// temporary roots and tagged stack words are what VisitNativeRoots shows the collector, so a
// reference held elsewhere during an allocation is not covered by it.
MIVREL_VM_BSS vmTemporaryRootsTable* vmTemporaryRoots;
MIVREL_VM_BSS vmWord* vmNativeArgumentCursor;
MIVREL_VM_BSS vmWord* vmNativeParameterBase;

namespace platform::vm {

namespace {

struct NativeState {
    vmHandleScope* scopes; // head of the handle-scope chain
    VmThread* current;
    VmThread* threads;
    // Disables nest: two calls to vmDisableThreadSwitch need two to vmEnableThreadSwitch before
    // this is 0 again.
    std::int32_t switchDisabled;
    std::int32_t yieldRequested; // written by the timer thread
};

MIVREL_VM_BSS NativeState g_native;

// A pending message too long for its thread's record: one at a time, as only the running
// native can throw, for the thread that owns it.
constexpr std::size_t kLongMessageBytes = 16 * 1024;
MIVREL_VM_BSS char g_longMessage[kLongMessageBytes];
// Owner of the text in g_longMessage, or null when it is free; PendingMessage compares against it
// to choose between the two buffers.
MIVREL_VM_BSS VmThread* g_longMessageThread;

// Copies at most size - 1 bytes and ends the text, so size must be at least 1. With size 4,
// "abcdef" becomes "abc"; a null source gives an empty text.
void CopyText(char* to, std::size_t size, const char* from)
{
    std::size_t i = 0;
    for (; from && from[i] && i + 1 < size; ++i)
        to[i] = from[i];
    to[i] = '\0';
}

void Push(VmThread* thread, vmWord word, bool isReference)
{
    if (thread->sp <= thread->stackLow)
        vmFatalError("Java stack overflow");
    --thread->sp;
    *thread->sp = word;
    // Tags run parallel to the stack words, by distance from stackLow. Each push rewrites its tag,
    // so one left by an earlier, popped word cannot mislead the collector.
    thread->tags[thread->sp - thread->stackLow] = isReference ? 1 : 0;
}

} // namespace

// Lays out record, stack and tags in one permanent block. For 16 words, 32 follow the record: the
// first 16 are the stack, and the tags begin where it ends, at stackHigh. An empty stack has sp
// equal to stackHigh.
VmThread* NewThread(std::int32_t stackWords)
{
    if (stackWords < 16)
        stackWords = 16;
    std::size_t words = static_cast<std::size_t>(stackWords);
    auto* memory = static_cast<std::uint8_t*>(
        AllocatePermanent(sizeof(VmThread) + words * 2 * sizeof(vmWord)));
    if (!memory)
        return nullptr;
    auto* thread = reinterpret_cast<VmThread*>(memory);
    thread->stackLow = reinterpret_cast<vmWord*>(memory + sizeof(VmThread));
    thread->stackHigh = thread->stackLow + words;
    thread->sp = thread->stackHigh;
    thread->tags = thread->stackHigh;
    thread->next = g_native.threads;
    g_native.threads = thread;
    return thread;
}

VmThread* CurrentThread() { return g_native.current; }

void SetCurrentThread(VmThread* thread) { g_native.current = thread; }

VmThread* FirstThread() { return g_native.threads; }

vmThread ThreadRefOf(const VmThread* thread) { return thread ? RefOf(thread) : 0; }

// Walks the list rather than converting the ref back to a pointer, so 0 or a ref that belongs to
// no record gives null and vmUnblockThread can ignore it.
VmThread* ThreadFromRef(vmThread ref)
{
    for (VmThread* thread = g_native.threads; thread; thread = thread->next) {
        if (RefOf(thread) == ref)
            return thread;
    }
    return nullptr;
}

void PushInt(VmThread* thread, std::int32_t value)
{
    Push(thread, static_cast<vmWord>(value), false);
}

void PushRef(VmThread* thread, JavaRef value) { Push(thread, value, true); }

// The high word goes first, so the low word ends at the lower address, the order vmNativePopLong
// reads. For 0x100000002, sp[1] is 1 and sp[0] is 2.
void PushLong(VmThread* thread, std::int64_t value)
{
    auto bits = static_cast<std::uint64_t>(value);
    Push(thread, static_cast<vmWord>(bits >> 32), false);
    Push(thread, static_cast<vmWord>(bits), false);
}

void PopWords(VmThread* thread, std::int32_t count)
{
    if (count < 0 || count > thread->stackHigh - thread->sp)
        vmFatalError("Java stack underflow");
    thread->sp += count;
}

// Depth 0 is the top word. There is no range check, so the caller must keep depth below the number
// of words on the stack.
vmWord PeekWord(const VmThread* thread, std::int32_t depth) { return thread->sp[depth]; }

const char* PendingMessage(const VmThread* thread)
{
    if (!thread->hasMessage)
        return nullptr;
    return g_longMessageThread == thread ? g_longMessage : thread->pendingMessage;
}

void ClearPendingException(VmThread* thread)
{
    if (g_longMessageThread == thread)
        g_longMessageThread = nullptr;
    thread->exceptionPending = false;
    thread->hasMessage = false;
    thread->pendingClass[0] = '\0';
    thread->pendingMessage[0] = '\0';
}

// Expects the receiver, if there is one, and the arguments already pushed in order. For an
// instance call with ints a and b, sp[0] is b, sp[1] is a and sp[2] is this. The saved globals are
// put back afterwards, so a native may lead to another InvokeNative without losing its own cursor,
// base or current thread.
NativeOutcome InvokeNative(VmThread* thread, vmNativeFunction function, std::int32_t argumentWords,
    bool hasThis, char returnKind)
{
    const std::int32_t words = argumentWords + (hasThis ? 1 : 0);
    if (words > thread->stackHigh - thread->sp)
        vmFatalError("native call without its arguments");
    vmWord* const savedCursor = vmNativeArgumentCursor;
    vmWord* const savedBase = vmNativeParameterBase;
    VmThread* const savedCurrent = g_native.current;
    vmHandleScope* const savedScopes = g_native.scopes;
    const std::int32_t savedRoots = vmTemporaryRoots ? vmTemporaryRoots->count : 0;

    g_native.current = thread;
    vmNativeArgumentCursor = thread->sp;
    // With a receiver this is its slot; without one it is just past the first argument. Either way
    // index 1 is the first argument word, at base[-1].
    vmNativeParameterBase = thread->sp + argumentWords;
    // A native that never sets a result therefore returns 0 or null, not the value of the call
    // before.
    thread->result[0] = 0;
    thread->result[1] = 0;
    ClearPendingException(thread);
    thread->blockRequested = false;
    function();
    if (g_native.scopes != savedScopes)
        vmFatalError("native returned inside a handle scope");
    if (vmTemporaryRoots && vmTemporaryRoots->count != savedRoots)
        vmFatalError("native returned without restoring its temporary roots");
    vmNativeArgumentCursor = savedCursor;
    vmNativeParameterBase = savedBase;
    g_native.current = savedCurrent;

    // Leaves before PopWords, so the arguments are still on the stack, and still visible to the
    // collector, when the native is called again.
    if (thread->blockRequested) {
        thread->blockRequested = false;
        return NativeOutcome::Blocked;
    }
    PopWords(thread, words);
    if (thread->exceptionPending)
        return NativeOutcome::Threw;
    switch (returnKind) {
    case 'V':
        break;
    case 'J':
    case 'D':
        PushLong(thread,
            static_cast<std::int64_t>(
                (std::uint64_t(thread->result[1]) << 32) | thread->result[0]));
        break;
    case 'L':
    case '[':
        // The tag makes the result a root from here on. VisitNativeRoots does not look at result
        // itself, but nothing between the native's return and this push allocates.
        PushRef(thread, thread->result[0]);
        break;
    default:
        PushInt(thread, static_cast<std::int32_t>(thread->result[0]));
        break;
    }
    return NativeOutcome::Returned;
}

void VisitNativeRoots(RootVisitor visit, void* context)
{
    if (vmTemporaryRoots) {
        for (std::int32_t i = 0; i < vmTemporaryRoots->count; ++i)
            visit(vmTemporaryRoots->items[i], context);
    }
    for (vmHandleScope* scope = g_native.scopes; scope; scope = scope->previous) {
        // Goes by capacity, not used, which is why vmNativeBeginHandleScope zeroes every slot. The
        // visitor must accept slots that hold 0.
        for (std::int32_t i = 0; i < scope->capacity; ++i)
            visit(&scope->slots[i], context);
    }
    for (VmThread* thread = g_native.threads; thread; thread = thread->next) {
        // Starts at sp, so popped words are ignored even though their tags remain.
        for (vmWord* word = thread->sp; word < thread->stackHigh; ++word) {
            if (thread->tags[word - thread->stackLow])
                visit(word, context);
        }
        visit(&thread->reentry, context);
        visit(&thread->javaThread, context);
    }
}

// A full table passes here, with count equal to capacity; it is vmNativeAddTemporaryRoot that
// refuses one more.
void CheckTemporaryRoots()
{
    if (vmTemporaryRoots
        && (vmTemporaryRoots->count < 0 || vmTemporaryRoots->count > vmTemporaryRoots->capacity))
        vmFatalError("Temporary roots overflow");
}

bool YieldRequested()
{
    // Relaxed order is enough because the flag publishes no other data.
    return std::atomic_ref<std::int32_t>(g_native.yieldRequested).load(std::memory_order_relaxed)
        != 0;
}

const std::int32_t* YieldRequestWord() { return &g_native.yieldRequested; }

void ClearYieldRequest()
{
    std::atomic_ref<std::int32_t>(g_native.yieldRequested).store(0, std::memory_order_relaxed);
}

std::int32_t ThreadSwitchDisableCount() { return g_native.switchDisabled; }

} // namespace platform::vm

using namespace platform::vm;

void vmInitTemporaryRoots(std::int32_t capacity, vmTemporaryRootsTable* record, JavaRef** slots)
{
    if (!record)
        return;
    record->capacity = capacity < 0 ? 0 : capacity;
    record->count = 0;
    record->items = slots;
    vmTemporaryRoots = record;
}

// Records the address of the local, not its value, so the collector can update the variable
// itself. The local must stay alive until the native sets count back.
void vmNativeAddTemporaryRoot(JavaRef* local)
{
    if (!vmTemporaryRoots || vmTemporaryRoots->count < 0
        || vmTemporaryRoots->count >= vmTemporaryRoots->capacity)
        vmFatalError("Temporary roots overflow");
    vmTemporaryRoots->items[vmTemporaryRoots->count++] = local;
}

// Pops run from the last argument to the first. They move the cursor and leave sp alone, so
// InvokeNative drops the right number of words however many were read.
std::int32_t vmNativePopInt() { return static_cast<std::int32_t>(*vmNativeArgumentCursor++); }

JavaRef vmNativePopObject() { return *vmNativeArgumentCursor++; }

std::int64_t vmNativePopLong()
{
    std::uint64_t low = *vmNativeArgumentCursor++;
    std::uint64_t high = *vmNativeArgumentCursor++;
    return static_cast<std::int64_t>((high << 32) | low);
}

std::int32_t vmNativeGetParameterInt(int index)
{
    return static_cast<std::int32_t>(vmNativeParameterBase[-index]);
}

int vmNativeGetParameterBoolean(int index)
{
    // Looks at the low byte only and does not reduce it to 0 or 1: 0x100 reads as 0, 0x102 as 2.
    return static_cast<int>(vmNativeParameterBase[-index] & 0xFFu);
}

void vmNativeGetParameterObject(int index, JavaRef* slot) { *slot = vmNativeParameterBase[-index]; }

void vmNativeGetThis(JavaRef* slot) { *slot = vmNativeParameterBase[0]; }

void vmNativeReturnInt(std::int32_t value)
{
    VmThread* thread = g_native.current;
    // Once an exception is pending the result is ignored, since InvokeNative pushes none in that
    // case.
    if (!thread || thread->exceptionPending)
        return;
    thread->result[0] = static_cast<vmWord>(value);
}

void vmNativeReturnLong(std::int64_t value)
{
    VmThread* thread = g_native.current;
    if (!thread || thread->exceptionPending)
        return;
    auto bits = static_cast<std::uint64_t>(value);
    thread->result[0] = static_cast<vmWord>(bits);
    thread->result[1] = static_cast<vmWord>(bits >> 32);
}

// The caller owns both the scope record and its slots, and they must outlive the scope. Scopes
// close in reverse order of opening, as vmNativeEndHandleScope accepts only the newest.
void vmNativeBeginHandleScope(std::int32_t capacity, vmHandleScope* scope, JavaRef* slots)
{
    scope->previous = g_native.scopes;
    scope->capacity = capacity < 0 ? 0 : capacity;
    scope->used = 0;
    scope->slots = slots;
    for (std::int32_t i = 0; i < scope->capacity; ++i)
        slots[i] = 0;
    g_native.scopes = scope;
}

JavaRef* vmNativeDeclareHandle(vmHandleScope* scope)
{
    if (scope->used >= scope->capacity)
        vmFatalError("handle scope full");
    JavaRef* slot = &scope->slots[scope->used++];
    *slot = 0;
    return slot;
}

void vmNativeEndHandleScope(vmHandleScope* scope)
{
    if (g_native.scopes != scope)
        vmFatalError("handle scope ended out of order");
    g_native.scopes = scope->previous;
}

// Replaces an exception already pending on the current thread. The call returns normally, so the
// native has to return by itself before InvokeNative reports Threw.
void vmThrowNew(const char* className, const char* message)
{
    VmThread* thread = g_native.current;
    if (!thread || !className)
        return;
    thread->exceptionPending = true;
    CopyText(thread->pendingClass, sizeof thread->pendingClass, className);
    thread->hasMessage = message != nullptr;
    // The shortened copy is made even for a long message: if another thread later takes
    // g_longMessage, PendingMessage falls back to this one.
    CopyText(thread->pendingMessage, sizeof thread->pendingMessage, message);
    if (g_longMessageThread == thread)
        g_longMessageThread = nullptr;
    if (message && std::strlen(message) >= sizeof thread->pendingMessage) {
        // Past the buffer's end the text is cut before a whole character
        std::size_t length = std::strlen(message);
        if (length >= kLongMessageBytes) {
            length = kLongMessageBytes - 1;
            // Steps back over continuation bytes. If a three-byte character starts at 16382, byte
            // 16383 is a continuation, so length becomes 16382 and the whole character is dropped.
            while (length > 0 && (static_cast<unsigned char>(message[length]) & 0xC0) == 0x80)
                --length;
        }
        std::memcpy(g_longMessage, message, length);
        g_longMessage[length] = '\0';
        g_longMessageThread = thread;
    }
}

const char* vmGetCallerClassName()
{
    VmThread* thread = g_native.current;
    if (!thread || !thread->topFrame || !thread->topFrame->method)
        return nullptr;
    return thread->topFrame->method->owner->name;
}

const char* vmGetCallerCallerClassName()
{
    VmThread* thread = g_native.current;
    if (!thread || !thread->topFrame)
        return nullptr;
    const VmFrame* frame = thread->topFrame->caller;
    return frame && frame->method ? frame->method->owner->name : nullptr;
}

// The search begins at the caller of the top frame, so the top frame's own method is not matched.
// Only the method name counts, whatever its class or signature.
int vmFindCallerFrame(const char* methodName)
{
    VmThread* thread = g_native.current;
    if (!thread || !thread->topFrame || !methodName)
        return 0;
    for (const VmFrame* frame = thread->topFrame->caller; frame; frame = frame->caller) {
        if (frame->method && std::strcmp(frame->method->name, methodName) == 0)
            return 1;
    }
    return 0;
}

// A new record replaces the thread's previous one; if allocation fails the old one stays. The
// thread's reentry field is a root that a collection may rewrite, so get the address again through
// vmGetReentryData after anything that allocates.
void* vmAllocReentryData(std::int32_t size)
{
    VmThread* thread = g_native.current;
    if (!thread || size < 0)
        return nullptr;
    JavaRef record = NewRawBlock(size);
    if (!record)
        return nullptr;
    thread->reentry = record;
    thread->reentrySize = size;
    return RefAddress(record) + kRawDataOffset;
}

void* vmGetReentryData(std::int32_t* size)
{
    VmThread* thread = g_native.current;
    if (!thread || !thread->reentry)
        return nullptr;
    if (size)
        *size = thread->reentrySize;
    return RefAddress(thread->reentry) + kRawDataOffset;
}

// blockRequested tells InvokeNative to keep the arguments, while blocked is the state
// vmUnblockThread clears. A native must call this before handing its thread ref to whoever will
// wake it, or this store would overwrite an earlier unblock.
void vmBlockCurrentThread()
{
    if (VmThread* thread = g_native.current) {
        thread->blockRequested = true;
        std::atomic_ref<bool>(thread->blocked).store(true, std::memory_order_release);
    }
}

void vmUnblockThread(vmThread ref)
{
    // Another OS thread may unblock before the native has even returned
    if (VmThread* thread = ThreadFromRef(ref))
        std::atomic_ref<bool>(thread->blocked).store(false, std::memory_order_release);
}

vmThread vmGetCurrentThread() { return ThreadRefOf(g_native.current); }

// The argument is unused, and requests made before ClearYieldRequest merge into one.
void vmRequestYield(std::int32_t)
{
    std::atomic_ref<std::int32_t>(g_native.yieldRequested).store(1, std::memory_order_relaxed);
}

void vmDisableThreadSwitch() { ++g_native.switchDisabled; }

void vmEnableThreadSwitch()
{
    // A surplus enable is ignored; going below 0 would cancel out a later disable.
    if (g_native.switchDisabled > 0)
        --g_native.switchDisabled;
}

void vmNoOp() { }
