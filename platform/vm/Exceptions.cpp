// Throwables the core makes itself (NullPointerException, a native's pending exception...),
// and their traces: a Throwable's backtrace is an int[] of (method record, pc) pairs taken when
// it is made, printed as "\tat class.method(File:line)" lines.
#include "platform/vm/Heap.h"
#include "platform/vm/Interpreter.h"

#include "platform/vm/VmHooks.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace platform::vm {

namespace {

// Can be null, so both users in this file test the result before relying on it.
RtClass* ThrowableClass() { return FindLoadedClass("java/lang/Throwable"); }

// 0 means that the field was not found. It cannot be confused with a real field, because offset 0
// of every object holds its class header.
std::int32_t ThrowableFieldOffset(const char* name, const char* descriptor)
{
    RtClass* throwable = ThrowableClass();
    const RtField* field = throwable ? FindField(throwable, name, descriptor, false) : nullptr;
    return field ? field->offset : 0;
}

// The frames a trace shows: the constructors of the throwable itself are left out.
const VmFrame* FirstTracedFrame(const VmThread* thread, const RtClass* thrown)
{
    const VmFrame* frame = thread->topFrame;
    while (frame && frame->method && std::strcmp(frame->method->name, "<init>") == 0
        && IsAssignable(thrown, frame->method->owner))
        frame = frame->caller;
    return frame;
}

std::int32_t LineOf(const RtMethod* method, std::uint32_t pc)
{
    const MethodInfo* info = method->info;
    std::int32_t line = -1;
    std::uint32_t best = 0;
    for (std::uint16_t i = 0; info && i < info->lineNumberCount; ++i) {
        const LineNumber& entry = info->lineNumbers[i];
        if (entry.startPc <= pc && (line < 0 || entry.startPc >= best)) {
            best = entry.startPc;
            line = entry.line;
        }
    }
    return line;
}

} // namespace

// Returns 0 when no object can be made, so callers must test the result. The message and the trace
// are added after the object exists.
JavaRef NewThrowable(const char* className, const char* message)
{
    VmThread* thread = CurrentThread();
    RtClass* cls = LoadClass(className);
    RtClass* throwable = ThrowableClass();
    // Lives to the end of the function because message may point into it after the substitution
    // below.
    std::string combined;
    if (!cls || !throwable || !IsAssignable(cls, throwable)
        || (cls->accessFlags & (kAccAbstract | kAccInterface))) {
        // A class the library lacks: its nearest CLDC relative, named in the message
        if (thread)
            ClearPendingException(thread);
        combined = std::string(className) + (message ? ": " : "") + (message ? message : "");
        message = combined.c_str();
        cls = LoadClass("java/lang/Error");
        if (!cls)
            return 0;
    }
    JavaRef object = NewInstance(cls);
    if (!object)
        return 0;
    // Making the string and the trace can run a collection that moves the new object. The root
    // lets the collector find and update this local.
    CoreRoot root(&object);
    if (message) {
        JavaRef text = NewStringUtf8(message, std::strlen(message));
        if (std::int32_t offset = ThrowableFieldOffset("detailMessage", "Ljava/lang/String;")) {
            // The slot address is computed only after the string was allocated; taken earlier, it
            // could point to where the object used to be.
            NoteReferenceStore(RefAddress(object) + offset);
            StoreWord(object, offset, text);
        }
    }
    FillInStackTrace(&object);
    return object;
}

// These errors are made ahead because there may be no room for them at the moment they are needed.
// Slots already filled are skipped, so a call after a failure goes on with what is missing. No
// backtrace is filled in here.
bool PreallocateErrors()
{
    struct Made {
        PreallocatedKind kind;
        const char* className;
        const char* message;
    };
    for (const Made& made :
        { Made { PreallocatedKind::OutOfMemory, "java/lang/OutOfMemoryError", nullptr },
            Made { PreallocatedKind::StackOverflow, "java/lang/Error", "StackOverflowError" } }) {
        JavaRef& slot = g_heap.preallocated[static_cast<int>(made.kind)];
        if (slot)
            continue;
        RtClass* cls = LoadClass(made.className);
        JavaRef object = cls ? NewInstance(cls) : 0;
        if (!object)
            return false;
        CoreRoot root(&object);
        if (made.message) {
            JavaRef text = NewStringUtf8(made.message, std::strlen(made.message));
            const std::int32_t offset = ThrowableFieldOffset("detailMessage", "Ljava/lang/String;");
            // Stricter than NewThrowable: without its message the second error would be an
            // unmarked java/lang/Error, so a missing text or field fails the whole call.
            if (!text || !offset)
                return false;
            NoteReferenceStore(RefAddress(object) + offset);
            StoreWord(object, offset, text);
        }
        // The slot is filled last, so it never holds an error whose message is still missing.
        slot = object;
    }
    return true;
}

JavaRef PreallocatedError(PreallocatedKind kind)
{
    return g_heap.preallocated[static_cast<int>(kind)];
}

// Takes the address of the reference, not its value, because allocating the trace can move the
// throwable; the caller must have rooted that variable, as NewThrowable does. When the trace
// cannot be allocated the throwable is left as it is.
void FillInStackTrace(JavaRef* throwable)
{
    VmThread* thread = CurrentThread();
    const std::int32_t offset = ThrowableFieldOffset("backtrace", "Ljava/lang/Object;");
    if (!thread || !offset || !*throwable)
        return;
    std::int32_t depth = 0;
    for (const VmFrame* frame = FirstTracedFrame(thread, ClassOf(*throwable)); frame;
         frame = frame->caller)
        ++depth;
    // Two words per frame, so three frames need an int[6]. The frames are counted first because
    // the array's size is fixed once it is made.
    JavaRef trace = NewArray(PrimitiveArrayClass(kVmArrayInt), depth * 2);
    if (!trace)
        return;
    auto* words = ArrayElements<std::uint32_t>(trace);
    std::int32_t i = 0;
    // Walks the same frames again from the same starting rule, reading the throwable's class anew
    // since the object may have moved; the bound on i keeps the writes within the array.
    for (const VmFrame* frame = FirstTracedFrame(thread, ClassOf(*throwable)); frame && i < depth;
         frame = frame->caller, ++i) {
        words[2 * i] = RefOf(frame->method);
        words[2 * i + 1] = static_cast<const Frame*>(frame)->pc;
    }
    NoteReferenceStore(RefAddress(*throwable) + offset);
    StoreWord(*throwable, offset, trace);
}

// Prints only the "\tat" lines, from the innermost frame outwards; the throwable's own description
// comes from DescribeThrowable. Without a stored trace nothing is written.
void PrintStackTrace(JavaRef throwable)
{
    const std::int32_t offset = ThrowableFieldOffset("backtrace", "Ljava/lang/Object;");
    if (!throwable || !offset)
        return;
    JavaRef trace = LoadWord(throwable, offset);
    if (!trace)
        return;
    const std::int32_t pairs = ArrayLength(trace) / 2;
    for (std::int32_t i = 0; i < pairs; ++i) {
        const auto* words = ArrayElements<std::uint32_t>(trace);
        // Turns the 32-bit word stored by FillInStackTrace back into the method record's address,
        // so those records must still be in place when the trace is printed.
        const auto* method = WordAddress<const RtMethod>(words[2 * i]);
        char name[512];
        std::size_t length = 0;
        for (const char* at = method->owner->name; *at && length + 1 < sizeof name; ++at)
            name[length++] = *at == '/' ? '.' : *at;
        name[length] = '\0';
        char line[800];
        const char* source = method->owner->file ? method->owner->file->sourceFile : nullptr;
        const std::int32_t number = LineOf(method, words[2 * i + 1]);
        // Native methods are told apart first, as they have no line to show. The others print file
        // and line when both are known, for example "\tat a.B.run(B.java:12)", and else only the
        // file or "Unknown Source".
        if (method->accessFlags & kAccNative)
            std::snprintf(line, sizeof line, "\tat %s.%s(Native Method)\n", name, method->name);
        else if (source && number >= 0)
            std::snprintf(
                line, sizeof line, "\tat %s.%s(%s:%d)\n", name, method->name, source, number);
        else
            std::snprintf(line, sizeof line, "\tat %s.%s(%s)\n", name, method->name,
                source ? source : "Unknown Source");
        mvHook_writeStdout(line, static_cast<int>(std::strlen(line)));
    }
}

// Writes the class name, with its slashes kept, and then ": " and the message if there is one, as
// in "java/lang/Error: StackOverflowError".
void DescribeThrowable(JavaRef throwable, char* out, std::size_t size)
{
    if (!throwable) {
        std::snprintf(out, size, "null");
        return;
    }
    std::size_t used
        = static_cast<std::size_t>(std::snprintf(out, size, "%s", ClassOf(throwable)->name));
    const std::int32_t offset = ThrowableFieldOffset("detailMessage", "Ljava/lang/String;");
    JavaRef message = offset ? LoadWord(throwable, offset) : 0;
    // snprintf returns the full length even when it cut the name, so this test also stops the
    // appending after a cut: with size 8 and a 15-character name, 18 >= 8 returns. Otherwise there
    // is room for the separator, some text and a terminator.
    if (!message || used + 3 >= size)
        return;
    out[used++] = ':';
    out[used++] = ' ';
    StringToUtf8(message, out + used, size - used);
}

} // namespace platform::vm
