// The interpreter loop: one dispatch over the bytecodes javac emits (all but invokedynamic), with
// constant-pool resolution cached per class, invocation, returns, class initialisation in the
// JVM's order and exception dispatch through the handler tables. References live only in
// tagged stack slots while anything can allocate: every allocation point reads its operands
// back from the stack after the call that may have moved them. A class's own code (not the
// ROM's, which is read-only) gets fused forms of common runs before it first runs, and its
// instance field accesses their offsets at their first run.
#include "platform/vm/Interpreter.h"

#include "platform/vm/Bindings.h"
#include "platform/vm/Heap.h"
#include "platform/vm/Opcodes.h"
#include "platform/vm/VmHooks.h"
#include "platform/win/Bytes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace platform::vm {

namespace {

// What InitStep, Call and Return report to RunThread. At frame_done the loop tests for Retry
// alone; Next and Threw both go round again and reload whatever frame is then on top, because a
// call, a return or a dispatched exception may have changed it.
enum class Step {
    Next, // the frame changed or the instruction is done; go on
    Retry, // run the same instruction again later (blocked, waiting, init pushed)
    Threw, // an exception was dispatched (the frames may have changed)
};

// The tag array runs parallel to the stack: the slot at stackLow + 5 has its tag in tags[5], and 1
// marks a reference. A stray 1 would make a collection take a plain number for an object, and a
// stray 0 would let it miss a live one, so whoever writes a slot of another kind must write its
// tag too.
inline void SetTag(VmThread* t, vmWord* slot, bool isReference)
{
    t->tags[slot - t->stackLow] = isReference ? 1 : 0;
}
inline bool TagOf(VmThread* t, vmWord* slot) { return t->tags[slot - t->stackLow] != 0; }

// A long or double fills two 4-byte slots, so its address need not be a multiple of 8. Copying
// with memcpy asks for no alignment and breaks no aliasing rule; `low` is the slot at the lower
// address.
inline std::uint64_t Load64(const vmWord* low)
{
    std::uint64_t value;
    std::memcpy(&value, low, sizeof value);
    return value;
}
inline void Store64(vmWord* low, std::uint64_t value) { std::memcpy(low, &value, sizeof value); }
// A two-word value stored at the stack's top; `tos` gets the word at the lower address.
inline void StoreTop64(vmWord* top, vmWord& tos, std::uint64_t value)
{
    // The cached top word must equal the slot at `top`, and which half lies there depends on the
    // byte order: for the value 0x0000000100000002 it is 2 on a little-endian machine and 1 on a
    // big-endian one.
    Store64(top, value);
    if constexpr (std::endian::native == std::endian::little)
        tos = static_cast<vmWord>(value);
    else
        tos = static_cast<vmWord>(value >> 32);
}
// The tags of a two-word value, next to each other in the tag words: one store
inline void ClearTagPair(vmWord* tags)
{
    // Neither half of a long or double is a reference, so both tags become 0. The pointer passed
    // must be the tag of the lower slot, as the eight bytes written run on into the tag of the
    // slot above it.
    const std::uint64_t none = 0;
    std::memcpy(tags, &none, sizeof none);
}

// Slots keep a float as its raw bits, so the bytes are copied and nothing is converted: the word
// 0x3F800000 reads as 1.0f.
inline float AsFloat(vmWord word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}
inline vmWord FloatBits(float value)
{
    vmWord word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
inline double AsDouble(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// An int or float argument is widened to double before its bits are taken; i2d, f2d and the dconst
// instructions rely on that, so DoubleBits(1) gives the bits of 1.0.
inline std::uint64_t DoubleBits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Operands in the code are big-endian.
inline std::int16_t S16(const std::uint8_t* at)
{
    // The result is signed, as jump offsets are: the bytes FF FD give -3, a jump three bytes back.
    // Constant indices go through U16 instead, where the same bytes mean 65533.
    return platform::win::Load<std::int16_t>(at, platform::win::ByteOrder::Big);
}
inline std::uint16_t U16(const std::uint8_t* at)
{
    return platform::win::Load<std::uint16_t>(at, platform::win::ByteOrder::Big);
}
inline std::int32_t S32(const std::uint8_t* at)
{
    return platform::win::Load<std::int32_t>(at, platform::win::ByteOrder::Big);
}

// Java's conversion of a float or double to an int or long: NaN becomes 0 and values out of range
// stick at the nearest limit. C++ leaves such casts undefined, so these cases must be gone before
// the cast at the end.
template <typename Int, typename Real> Int RealToInt(Real value)
{
    if (std::isnan(value))
        return 0;
    // The limit itself is rounded when cast to a float: 2147483647 becomes 2147483648.0f. With >=
    // that value is caught here, and the next smaller float, 2147483520, still fits the cast.
    if (value >= static_cast<Real>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (value <= static_cast<Real>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}

// Orders two numbers as -1, 0 or 1. NaN has no order, so the caller says what it yields: the fcmpl
// and dcmpl instructions pass -1, fcmpg and dcmpg pass 1, which lets the branch after them fail
// for NaN in either direction.
template <typename Real> std::int32_t Compare(Real a, Real b, std::int32_t nanResult)
{
    if (std::isnan(a) || std::isnan(b))
        return nanResult;
    return a < b ? -1 : a > b ? 1 : 0;
}

// ---- Resolution, cached in the class's constant slots ----

RtClass* ResolveClass(VmThread* t, RtClass* cls, std::uint16_t index)
{
    // A slot other than 0 holds the class resolved earlier. A failure is not stored, so the same
    // constant is looked up again the next time an instruction asks for it.
    if (JavaRef cached = cls->constantRefs[index])
        return ClassFromRef(cached);
    const char* name = ConstantClassName(*cls->file, index);
    RtClass* resolved = name ? LoadClass(name, cls) : nullptr;
    if (!resolved) {
        // LoadClass may already have left an exception of its own, which must not be replaced.
        // Either way the exception is only pending when this returns null; the interpreter's RAISE
        // turns it into a throw.
        if (!t->exceptionPending)
            vmThrowNew("java/lang/NoClassDefFoundError", name);
        return nullptr;
    }
    cls->constantRefs[index] = ClassRef(resolved);
    return resolved;
}

// Follows the constant pool from a field or method entry: its second index leads to the
// name-and-type entry, whose two indices lead to the name and the descriptor. The pointers handed
// out refer to the class file's own text, not to copies.
void MemberNames(const RtClass* cls, std::uint16_t index, const char** name, const char** type)
{
    const ClassFile& file = *cls->file;
    const ConstantEntry& nameAndType = file.constants[file.constants[index].second];
    *name = file.constants[nameAndType.first].utf8;
    *type = file.constants[nameAndType.second].utf8;
}

// Leaves an Error pending whose message starts with the kind of failure, for example
// "NoSuchMethodError: run". A long name is cut to the buffer by snprintf. The caller must return
// null afterwards so that the exception gets raised.
void ThrowLinkError(const char* kind, const char* name)
{
    char message[kPendingMessageChars];
    std::snprintf(message, sizeof message, "%s: %s", kind, name);
    vmThrowNew("java/lang/Error", message);
}

const RtField* ResolveField(VmThread* t, RtClass* cls, std::uint16_t index, bool isStatic)
{
    // The slot of a field constant holds the RtField's address, where that of a class constant
    // holds a class. Nothing in the slot tells them apart: the instruction that uses the index
    // decides how the word is read.
    if (JavaRef cached = cls->constantRefs[index])
        return WordAddress<const RtField>(cached);
    RtClass* owner = ResolveClass(t, cls, cls->file->constants[index].first);
    if (!owner)
        return nullptr;
    const char* name;
    const char* type;
    MemberNames(cls, index, &name, &type);
    const RtField* field = FindField(owner, name, type, isStatic);
    if (!field) {
        ThrowLinkError(isStatic ? "NoSuchFieldError (static)" : "NoSuchFieldError", name);
        return nullptr;
    }
    // Stored only once the lookup succeeded, so an instruction that finds a value here can skip
    // both the owner's resolution and the search by name.
    cls->constantRefs[index] = RefOf(field);
    return field;
}

// An instance field's offset and letter in the class's field slots; 0 without memory.
std::uint32_t QuickField(RtClass* cls, std::uint16_t index, const RtField* field)
{
    // The table is made when the class first resolves an instance field, which is why callers must
    // reload their copy of cls->fieldSlots afterwards. It is indexed by constant index, like the
    // class's other constant slots.
    if (!cls->fieldSlots)
        cls->fieldSlots = static_cast<std::uint32_t*>(
            AllocatePermanent(sizeof(std::uint32_t) * (cls->file->constantCount + 1u)));
    if (!cls->fieldSlots)
        return 0;
    // The offset goes above the low byte and the descriptor's first letter into it: an int field
    // at offset 12 gives 12 << 8 | 'I', which is 0xC49. A letter is never 0, so a filled slot
    // differs from an empty one even at offset 0.
    cls->fieldSlots[index] = static_cast<std::uint32_t>(field->offset) << 8
        | static_cast<std::uint8_t>(field->descriptor[0]);
    return cls->fieldSlots[index];
}

// Writes the quick form of a resolved getfield or putfield (`quick` its field slot) over the
// instruction at `at` in a class's own code: words and pairs, and references read; a
// reference stored (with what the collector asks of such stores) and the small kinds keep the
// full instruction.
void QuickenField(const RtClass* cls, const std::uint8_t* at, std::uint32_t quick, bool get)
{
    // ROM code cannot be written, and the instruction has just two operand bytes, so an offset
    // above 65535 finds no room. In both cases the instruction stays as it is and goes through the
    // class's field slots each time.
    const std::uint32_t offset = quick >> 8;
    if ((cls->flags & kClassFromRom) || offset > 0xFFFF)
        return;
    const char kind = static_cast<char>(quick & 0xFF);
    std::uint8_t op;
    if (kind == 'I' || kind == 'F')
        op = get ? kQuickGetfieldWord : kQuickPutfieldWord;
    else if (kind == 'J' || kind == 'D')
        op = get ? kQuickGetfieldPair : kQuickPutfieldPair;
    else if (get && (kind == 'L' || kind == '['))
        op = kQuickGetfieldRef;
    else
        return;
    // The two bytes that held a constant index now hold the offset, high byte first as the quick
    // handlers read it with U16: offset 300 becomes 01 2C. Opcode and operands must change
    // together, since a quick opcode over an index would address a wrong place in the object.
    auto* code = const_cast<std::uint8_t*>(at);
    code[1] = static_cast<std::uint8_t>(offset >> 8);
    code[2] = static_cast<std::uint8_t>(offset);
    code[0] = op;
}

// Counterpart of the memcpy in QuickenEscape: the resolved escapes keep their offset in the
// machine's own order, unlike operands from the class file, so S16 and U16 must not be used on
// them.
inline std::uint16_t Native16(const std::uint8_t* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Writes the resolved variant of a field-reading escape at `at` (its field slot `quick`): the
// field's byte offset, in the machine's order, in place of the constant's index. A field too
// far out, or of a small kind, keeps the unresolved variant (plain code each time).
void QuickenEscape(const RtClass* cls, const std::uint8_t* at, std::uint32_t quick)
{
    const std::uint32_t offset = quick >> 8;
    if ((cls->flags & kClassFromRom) || offset > 0xFFFF)
        return;
    const char kind = static_cast<char>(quick & 0xFF);
    // The unresolved variant tells which run was fused, and the field's letter then picks the
    // resolved form. For the two double runs the variant alone decides, because a dmul or dsub
    // that takes the field as an operand leaves room for doubles only.
    const std::uint8_t variant = at[1];
    int resolved;
    if (variant == kFuseAloadGetfieldDmul)
        resolved = kFuseAloadDmulAt;
    else if (variant == kFuseAloadGetfieldAloadGetfieldDsub)
        resolved = kFuseAloadDsubAt;
    else if (kind == 'I' || kind == 'F')
        resolved = kFuseAloadWord;
    else if (kind == 'J' || kind == 'D')
        resolved = kFuseAloadPair;
    else if (kind == 'L' || kind == '[')
        resolved = kFuseAloadRef;
    else
        return;
    // The aload_0 to aload_3 forms are one byte shorter, as the local is part of the variant's
    // number and no byte names it.
    const bool shortLoad = variant >= kFuseAload0Getfield && variant < kFuseAload0Getfield + 4;
    // The resolved forms of a family come in fives: the first names its local in a byte, the next
    // four stand for locals 0 to 3. An int field read after aload_2 therefore becomes
    // kFuseAloadWord + 3.
    if (resolved < kFuseAloadDmulAt && shortLoad)
        resolved += 1 + variant - kFuseAload0Getfield;
    auto* code = const_cast<std::uint8_t*>(at);
    // The offset goes exactly where the constant index stood: bytes 2 and 3 of the short form, 3
    // and 4 of the one that names its local. After this the index can no longer be read from the
    // code, so the variant has to be changed along with it.
    const auto offset16 = static_cast<std::uint16_t>(offset);
    std::memcpy(code + (shortLoad ? 2 : 3), &offset16, sizeof offset16);
    code[1] = static_cast<std::uint8_t>(resolved);
}

// Every array's public clone: a shallow copy of the same class and length.
void ArrayClone()
{
    // NewArray may collect and move the source array. The CoreRoot keeps `array` pointing at its
    // current place, so its elements are addressed only after the allocation; the class and the
    // length are taken before it.
    JavaRef array = vmNativePopObject();
    CoreRoot root(&array);
    RtClass* arrayClass = ClassOf(array);
    const std::int32_t length = ArrayLength(array);
    const JavaRef copy = NewArray(arrayClass, length);
    if (!copy)
        return vmThrowNew("java/lang/OutOfMemoryError", nullptr);
    // The byte count comes from the class's element size, so one copy serves primitives and
    // references alike. A length of 0 copies nothing and still yields a new array.
    std::memcpy(ArrayElements<std::uint8_t>(copy), ArrayElements<std::uint8_t>(array),
        std::size_t(length) * std::size_t(arrayClass->elementBytes));
    vmNativeReturnInt(static_cast<std::int32_t>(copy));
}

// The one method record behind the clone of arrays of every class; null until a call to it is
// first resolved.
MIVREL_VM_BSS RtMethod* g_arrayClone;

const RtMethod* ArrayCloneMethod()
{
    // Builds the record by hand in permanent memory, because no class file declares this method.
    // Null means there was no memory, and ResolveMethod then reports the method as missing.
    if (!g_arrayClone) {
        auto* method = static_cast<RtMethod*>(AllocatePermanent(sizeof(RtMethod)));
        if (!method)
            return nullptr;
        method->name = "clone";
        method->descriptor = "()Ljava/lang/Object;";
        method->owner = ObjectClass();
        method->accessFlags = kAccPublic | kAccNative;
        method->returnKind = 'L';
        // With a negative index invokevirtual does not look into the receiver's vtable and calls
        // the record itself, so an array receiver ends up in ArrayClone.
        method->vtableIndex = -1;
        method->native = ArrayClone;
        g_arrayClone = method;
    }
    return g_arrayClone;
}

// Works like ResolveField, with the method's address in the constant slot. What is cached is the
// method the constant names; the choice by the receiver's class is made at each call, so the cache
// holds for receivers of different classes.
const RtMethod* ResolveMethod(VmThread* t, RtClass* cls, std::uint16_t index)
{
    if (JavaRef cached = cls->constantRefs[index])
        return WordAddress<const RtMethod>(cached);
    RtClass* owner = ResolveClass(t, cls, cls->file->constants[index].first);
    if (!owner)
        return nullptr;
    const char* name;
    const char* type;
    MemberNames(cls, index, &name, &type);
    // A clone with Object's signature on an array class is answered before the ordinary lookup by
    // name, so that such a call reaches ArrayClone.
    const RtMethod* method = (owner->flags & kClassArray) && std::strcmp(name, "clone") == 0
            && std::strcmp(type, "()Ljava/lang/Object;") == 0
        ? ArrayCloneMethod()
        : FindMethod(owner, name, type);
    if (!method) {
        ThrowLinkError("NoSuchMethodError", name);
        return nullptr;
    }
    cls->constantRefs[index] = RefOf(method);
    return method;
}

// ---- Frames ----

constexpr std::int32_t kFrameWords = (sizeof(Frame) + 7) / 4 + 1;
// A thread's stack starts small and doubles while frames need room, up to this many words.
constexpr std::int32_t kMaxStackWords = 1 << 20;

// Frames of methods that are not synchronized have no monitor slot. The object is read from the
// tagged slot at this moment, since a collection may have moved it after the monitor was entered.
void ReleaseFrameMonitor(VmThread* t, Frame* f)
{
    if (f->monitorSlot)
        MonitorExit(t, *f->monitorSlot);
}

// Pops the top frame; the thread's stack drops to the caller's, arguments taken.
Frame* PopFrame(VmThread* t, Frame* f)
{
    // The monitor must go first: its slot lies in the part of the stack that the next line gives
    // up. Normal returns and exceptions both come through here, so a synchronized method lets go
    // of its monitor either way.
    ReleaseFrameMonitor(t, f);
    // `locals` points at local 0, the highest word of the frame, and the arguments are its first
    // locals. One word above it is therefore the caller's stack with the arguments already taken
    // off.
    t->sp = f->locals + 1;
    t->topFrame = f->caller;
    if (f->kind == FrameKind::ClassInit) {
        RtClass* cls = f->method->owner;
        // Clears the initialising thread in both outcomes. Dispatch marks a class whose <clinit>
        // threw as Erroneous before it pops the frame, and the test of the state below keeps that
        // mark from turning into Initialized.
        cls->initThread = nullptr;
        if (cls->state == ClassState::Initializing)
            cls->state = ClassState::Initialized;
    }
    return static_cast<Frame*>(f->caller);
}

// Moves the thread's stack into a block of at least `needed` more free words; the frames
// keep their places from the stack's top, their links are moved along. False when the
// stack is at its largest or there is no memory.
bool GrowStack(VmThread* t, std::int32_t needed)
{
    // Used words are counted from stackHigh down to sp, because the stack grows towards lower
    // addresses. With 1024 words of which 1000 are used and 100 needed, one doubling to 2048
    // leaves 1048 free and the loop ends.
    const std::int32_t oldWords = static_cast<std::int32_t>(t->stackHigh - t->stackLow);
    const std::int32_t used = static_cast<std::int32_t>(t->stackHigh - t->sp);
    std::int32_t words = oldWords;
    while (words - used < needed && words < kMaxStackWords)
        words = std::min(words * 2, kMaxStackWords);
    if (words - used < needed)
        return false;
    // One block holds both arrays, the stack in its lower half and the tags in its upper half,
    // hence twice the words. The allocation comes before the copy: it may run a collection that
    // updates references in the old stack, and the copy has to carry the updated ones.
    auto* memory
        = static_cast<std::uint8_t*>(AllocatePermanent(std::size_t(words) * 2 * sizeof(vmWord)));
    if (!memory)
        return false;
    auto* low = reinterpret_cast<vmWord*>(memory);
    vmWord* high = low + words;
    vmWord* tags = high;
    // The used part keeps its distance from the top, so it lands at the upper end of the new
    // stack.
    std::memcpy(high - used, t->sp, std::size_t(used) * sizeof(vmWord));
    // Tags are indexed from the low end, so their used part starts at words - used in the new
    // array and at oldWords - used in the old one. Copying them to the same index instead would
    // pair slots with the wrong tags.
    std::memcpy(
        tags + (words - used), t->tags + (oldWords - used), std::size_t(used) * sizeof(vmWord));
    const std::ptrdiff_t delta
        = reinterpret_cast<std::uint8_t*>(high) - reinterpret_cast<std::uint8_t*>(t->stackHigh);
    // Shifts a pointer into the old stack by the distance between the two tops. Null stays null,
    // which the bottom frame's caller and the monitor slot of an unsynchronized frame need.
    auto moved = [delta](auto* pointer) {
        using Pointer = decltype(pointer);
        return pointer ? reinterpret_cast<Pointer>(reinterpret_cast<std::uint8_t*>(pointer) + delta)
                       : pointer;
    };
    t->topFrame = moved(t->topFrame);
    // The links are fixed from the top frame down. Each step reads f->caller after it was shifted,
    // so the walk stays within the new block. Frame pointers that callers still hold refer to the
    // old block and must be read again from the thread.
    for (auto* f = static_cast<Frame*>(t->topFrame); f; f = static_cast<Frame*>(f->caller)) {
        f->caller = moved(f->caller);
        f->locals = moved(f->locals);
        f->monitorSlot = moved(f->monitorSlot);
    }
    t->sp = high - used;
    t->stackLow = low;
    t->stackHigh = high;
    t->tags = tags;
    return true;
}

// The exception comes by address because resolving the catch class can allocate and so move it;
// Dispatch roots that variable, and it is read here only after the resolution.
bool HandlerMatches(VmThread* t, Frame* f, const ExceptionHandler& handler, JavaRef* exception)
{
    // A catch type of 0 is the class file's form of a handler for any exception, as javac writes
    // for finally blocks.
    if (handler.catchType == 0)
        return true;
    RtClass* catchClass = ResolveClass(t, f->method->owner, handler.catchType);
    if (!catchClass) {
        // A catch class that cannot be loaded counts as no match. Its own error is dropped, so the
        // search goes on with the exception that was being thrown.
        ClearPendingException(t);
        return false;
    }
    return IsAssignable(ClassOf(*exception), catchClass);
}

// An exception leaving a <clinit> reaches the class's user as an Error (CLDC's nearest to
// the initializer error), naming the exception; an Error goes on as it is.
JavaRef InitializerError(JavaRef exception)
{
    // Exceptions that are Errors pass unchanged, and so does everything while the class Error is
    // not loaded, because there is then nothing to compare with or wrap in.
    RtClass* error = FindLoadedClass("java/lang/Error");
    if (!error || IsAssignable(ClassOf(exception), error))
        return exception;
    // The extra 40 characters leave room for the 29 of the prefix and the ending zero, on top of a
    // class name and a message of full length.
    char message[kPendingClassChars + kPendingMessageChars + 40];
    std::snprintf(message, sizeof message, "ExceptionInInitializerError: ");
    const std::size_t used = std::strlen(message);
    DescribeThrowable(exception, message + used, sizeof message - used);
    // Turns slashes into dots up to the first colon, so the class name reads as Java writes it and
    // the message behind it is left alone: java/io/IOException: a/b becomes java.io.IOException:
    // a/b.
    for (char* at = message + used; *at && *at != ':'; ++at)
        *at = *at == '/' ? '.' : *at;
    JavaRef wrapped = NewThrowable("java/lang/Error", message);
    return wrapped ? wrapped : exception;
}

// Unwinds to the nearest handler of the exception, or ends the thread.
void Dispatch(VmThread* t, JavaRef exception)
{
    // Resolving catch classes and wrapping an initializer's exception allocate, so the exception
    // is rooted for the whole walk.
    CoreRoot root(&exception);
    auto* f = static_cast<Frame*>(t->topFrame);
    // The frame that threw stands at the instruction; a caller stands at its return
    // address, right after the call, which lies in [start, end) when start < pc <= end
    bool atReturn = false;
    while (f) {
        const MethodInfo* info = f->method->info;
        const std::uint32_t pc = f->pc;
        for (std::uint16_t i = 0; i < info->handlerCount; ++i) {
            const ExceptionHandler& handler = info->handlers[i];
            // Take a call at pc 10 that is three bytes long, in a range [0, 13). The caller's pc
            // is then 13, which counts as inside since 0 < 13 <= 13, while an instruction that
            // throws by itself at 13 lies outside.
            const bool inside = atReturn ? (handler.startPc < pc && pc <= handler.endPc)
                                         : (handler.startPc <= pc && pc < handler.endPc);
            if (!inside || !HandlerMatches(t, f, handler, &exception))
                continue;
            // Operands are pushed below the Frame record, so setting the stack pointer to the
            // record empties the operand stack. The handler then starts with the exception as its
            // single operand.
            t->sp = reinterpret_cast<vmWord*>(f);
            PushRef(t, exception);
            // Handlers are tried in table order and the first that fits wins. The pc is stored in
            // the frame only; the interpreter picks it up when it reloads the top frame.
            f->pc = handler.handlerPc;
            return;
        }
        const bool initializer = f->kind == FrameKind::ClassInit;
        // The class must be marked before PopFrame runs, which would otherwise make it
        // Initialized. From then on Initialize answers requests for this class with
        // NoClassDefFoundError.
        if (initializer) {
            f->method->owner->state = ClassState::Erroneous;
            f->method->owner->initThread = nullptr;
        }
        const bool bottom = f->kind == FrameKind::Bottom;
        // A <clinit> frame's caller runs the instruction that asked for it again
        atReturn = !initializer;
        Frame* caller = PopFrame(t, f);
        // Nothing is left to unwind below the bottom frame: the exception is reported, the stack
        // is emptied and the thread is ended. With topFrame null, RunThread returns at its next
        // turn.
        if (bottom) {
            ReportUncaught(exception);
            t->sp = t->stackHigh;
            t->topFrame = nullptr;
            ThreadEnded(t);
            return;
        }
        if (initializer)
            exception = InitializerError(exception);
        f = caller;
    }
}

} // namespace

// Creates the exception and unwinds to its handler at once. When it returns, the top frame and the
// stack pointer may be different ones, or there may be no frame left, so callers must leave
// without touching the frame they had.
void ThrowJava(VmThread* t, const char* className, const char* message)
{
    JavaRef exception = NewThrowable(className, message);
    // Without room for a new object one of two errors made in advance is thrown. A stack overflow
    // is recognised by the very class and message that PushFrameWith passes; any other exception
    // turns into the out-of-memory error.
    if (!exception)
        exception = std::strcmp(className, "java/lang/Error") == 0 && message
                && std::strcmp(message, "StackOverflowError") == 0
            ? PreallocatedError(PreallocatedKind::StackOverflow)
            : PreallocatedError(PreallocatedKind::OutOfMemory);
    if (!exception)
        vmFatalError("no memory for an exception");
    Dispatch(t, exception);
}

// Turns the exception that native or resolving code left pending into a thrown one. It must be
// called only while one is pending, as the class name is taken from the thread unchecked.
void RaisePending(VmThread* t)
{
    char className[kPendingClassChars];
    // Name and message are copied before the pending state is cleared, because ThrowJava needs
    // them afterwards and its allocation may run other code of the core.
    std::memcpy(className, t->pendingClass, sizeof className);
    const char* pending = PendingMessage(t);
    std::string message(pending ? pending : "");
    // Keeps a missing message apart from an empty one: the first reaches the exception as null,
    // the second as an empty string.
    const bool hasMessage = pending != nullptr;
    ClearPendingException(t);
    ThrowJava(t, className, hasMessage ? message.c_str() : nullptr);
}

namespace {

// Lays out a frame below the arguments, which stay where the caller pushed them and become the
// first locals. Going down come the remaining locals, the monitor word if there is one, and the
// Frame record; the operands grow below that. False means an exception was already dispatched.
bool PushFrameWith(VmThread* t, const RtMethod* method, FrameKind kind, JavaRef monitor)
{
    const MethodInfo* info = method->info;
    const std::int32_t argumentWords
        = method->argumentWords + ((method->accessFlags & kAccStatic) ? 0 : 1);
    // The arguments already fill the first locals, so only the rest is pushed. An instance method
    // with two argument words and maxLocals 5 counts three with its receiver, and two more are
    // added.
    const std::int32_t extra
        = info->maxLocals > argumentWords ? info->maxLocals - argumentWords : 0;
    // Reserves everything the method can use at once: the added locals, one monitor word, the
    // record with room for its alignment, the deepest operand stack and eight spare words. Pushes
    // inside the interpreter loop are not checked because of this.
    const std::int32_t needed = extra + 1 + kFrameWords + info->maxStack + 8;
    if (t->sp - t->stackLow < needed) {
        const bool grown = GrowStack(t, needed);
        // The block may have come from a collection: the receiver is read again
        if (monitor && !(method->accessFlags & kAccStatic))
            monitor = t->sp[argumentWords - 1];
        // Call entered the monitor before the frame existed, so no frame would release it; it has
        // to be let go here before the error is thrown in the caller.
        if (!grown) {
            if (monitor)
                MonitorExit(t, monitor);
            ThrowJava(t, "java/lang/Error", "StackOverflowError");
            return false;
        }
    }
    // Taken from t->sp only now, because GrowStack may have moved the stack. The first argument
    // was pushed first and lies highest: with three argument words at sp[0] to sp[2], local 0 is
    // sp[2].
    vmWord* locals = t->sp + argumentWords - 1;
    for (std::int32_t i = 0; i < extra; ++i) {
        --t->sp;
        *t->sp = 0;
        // Old contents and old tags may still lie here from earlier frames. An uncleared tag would
        // make a collection follow a leftover word as a reference.
        SetTag(t, t->sp, false);
    }
    vmWord* monitorSlot = nullptr;
    if (monitor) {
        --t->sp;
        *t->sp = monitor;
        // Tagged as a reference, so a collection keeps the locked object alive and updates the
        // slot when it moves; the frame releases the monitor through this slot.
        SetTag(t, t->sp, true);
        monitorSlot = t->sp;
    }
    // The record holds pointers and is rounded down to a multiple of 8, which can leave one unused
    // word above it.
    auto address = (reinterpret_cast<std::uintptr_t>(t->sp) - sizeof(Frame)) & ~std::uintptr_t(7);
    auto* frameWords = reinterpret_cast<vmWord*>(address);
    // The record and the padding lie among the tagged slots, but their words are no references.
    // Without this loop a collection could take a pointer or a pc in the record for an object.
    for (vmWord* word = frameWords; word < t->sp; ++word)
        SetTag(t, word, false);
    t->sp = frameWords;
    auto* frame = reinterpret_cast<Frame*>(address);
    frame->caller = t->topFrame;
    frame->method = method;
    frame->locals = locals;
    frame->monitorSlot = monitorSlot;
    frame->pc = 0;
    frame->kind = kind;
    // The frame is linked only once it is complete. The caller's own pc is not changed here; Call
    // sets it after a successful push, so a failed push leaves it at the call instruction.
    t->topFrame = frame;
    return true;
}

// ---- Fused instructions, written over a class's own code ----

// The length of the checked instruction at pc.
std::uint32_t LengthAt(const std::uint8_t* code, std::uint32_t pc)
{
    // Knows the opcodes of the class file format, not the fused or quick ones. Walks over a method
    // must therefore be done with it before the code is rewritten, or step over rewritten runs by
    // their known length.
    const std::uint8_t op = code[pc];
    if (op == kTableswitch || op == kLookupswitch) {
        // Switch operands start at the next multiple of 4 after the opcode: for pc 5 that is 8,
        // for pc 7 also 8, for pc 8 it is 12. The interpreter's switch handlers compute the same
        // base.
        const std::uint32_t base = (pc + 4) & ~3u;
        if (op == kLookupswitch)
            return base + 8 + 8 * static_cast<std::uint32_t>(S32(code + base + 4)) - pc;
        // The count here is high - low, one less than the number of jumps, which the 16 makes up
        // for. At pc 5 with low 1 and high 3 the base is 8, and 8 + 16 + 4 * 2 - 5 gives 27: three
        // bytes of opcode and padding stand before 24 bytes of table.
        const auto cases = static_cast<std::uint32_t>(S32(code + base + 8) - S32(code + base + 4));
        return base + 16 + 4 * cases - pc;
    }
    // wide doubles the index to two bytes; with iinc the constant grows to two bytes as well.
    if (op == kWide)
        return code[pc + 1] == kIinc ? 6 : 4;
    if (op == kInvokeinterface || op == kGotoW || op == kJsrW)
        return 5;
    if (op == kMultianewarray)
        return 4;
    if (op == kBipush || op == kLdc || op == kNewarray || op == kRet
        || (op >= kIload && op <= kAload) || (op >= kIstore && op <= kAstore))
        return 2;
    if (op == kSipush || op == kLdcW || op == kLdc2W || op == kIinc || (op >= kIfeq && op <= kJsr)
        || (op >= kGetstatic && op <= kInvokestatic) || op == kNew || op == kAnewarray
        || op == kCheckcast || op == kInstanceof || op == kIfnull || op == kIfnonnull)
        return 3;
    return 1;
}

// The local an iload (or aload, with `base` kAload and `shortBase` kAload0) at pc reads, and
// the instruction's length; length 0 for any other instruction.
std::uint8_t LocalOf(const std::uint8_t* code, std::uint32_t pc, std::uint8_t base,
    std::uint8_t shortBase, std::uint32_t* length)
{
    // The short forms carry the local in the opcode, so aload_2 gives local 2 and length 1, and
    // aload 7 gives 7 and length 2. With length 0 the returned number means nothing, so callers
    // test the length first.
    const std::uint8_t op = code[pc];
    *length = op == base ? 2 : op >= shortBase && op < shortBase + 4 ? 1 : 0;
    return op == base ? code[pc + 1] : static_cast<std::uint8_t>(op - shortBase);
}

// Marks the places a run must not reach across: jump and switch targets, return addresses of jsr,
// and the edges of the handlers' ranges. It needs the code as the class file has it, so it runs
// before the first byte is rewritten.
void MarkTargets(const MethodInfo* info, std::vector<std::uint8_t>& target)
{
    const std::uint8_t* code = info->code;
    // Places outside the array are ignored. The array has one entry more than the code has bytes,
    // because a handler's range may end exactly at the code's end.
    auto mark = [&target](std::int64_t pc) {
        if (pc >= 0 && pc < static_cast<std::int64_t>(target.size()))
            target[static_cast<std::size_t>(pc)] = 1;
    };
    for (std::uint32_t pc = 0; pc < info->codeLength; pc += LengthAt(code, pc)) {
        const std::uint8_t op = code[pc];
        if ((op >= kIfeq && op <= kJsr) || op == kIfnull || op == kIfnonnull)
            mark(pc + S16(code + pc + 1));
        else if (op == kGotoW || op == kJsrW)
            mark(std::int64_t(pc) + S32(code + pc + 1));
        // A ret comes back to the instruction after the jsr, so that one is a target although no
        // jump names it.
        if (op == kJsr || op == kJsrW) // the return address
            mark(pc + LengthAt(code, pc));
        if (op == kTableswitch || op == kLookupswitch) {
            const std::uint32_t base = (pc + 4) & ~3u;
            mark(std::int64_t(pc) + S32(code + base));
            const bool table = op == kTableswitch;
            const std::int32_t count
                = table ? S32(code + base + 8) - S32(code + base + 4) + 1 : S32(code + base + 4);
            // A table holds bare jumps from base + 12 on. A lookup holds pairs of value and jump
            // from base + 8 on, so its jumps stand at base + 12 and then every 8 bytes. Both count
            // from the switch's own pc.
            for (std::int32_t i = 0; i < count; ++i)
                mark(std::int64_t(pc) + S32(code + base + (table ? 12 + 4 * i : 12 + 8 * i)));
        }
    }
    // The edges of a range are marked, not just the handler's entry. A run across an edge would
    // join instructions inside and outside the range under one start, and the pc compared in
    // Dispatch could fall on the wrong side.
    for (std::uint16_t i = 0; i < info->handlerCount; ++i) {
        mark(info->handlers[i].startPc);
        mark(info->handlers[i].endPc);
        mark(info->handlers[i].handlerPc);
    }
}

// A run's fused form is chosen by the run's length: the numbers of a family follow each other.
static_assert(kQuickIloadIload4 == kQuickIloadIload3 + 1);
static_assert(kQuickAloadIload4 == kQuickAloadIload3 + 1);
static_assert(kQuickIaload5 == kQuickIaload3 + 2 && kQuickBaload5 == kQuickBaload3 + 2);
static_assert(kQuickLloadL2i3 == kQuickLloadL2i2 + 1);
static_assert(kQuickAloadLloadL2i5 == kQuickAloadLloadL2i3 + 2);
static_assert(kQuickIloadI2l3 == kQuickIloadI2l2 + 1);
static_assert(kQuickLloadLloadLadd5 == kQuickLloadLloadLadd3 + 2);
static_assert(kQuickIloadIadd3 == kQuickIloadIadd2 + 1 && kQuickIloadIsub3 == kQuickIloadIsub2 + 1);
// Each comparison takes three numbers in a row, for runs of 5, 6 and 7 bytes. Counted from
// kQuickIfIcmpge5, gt starts at 3, lt at 6 and le at 9, so le with 7 bytes is at 11; the run's
// length minus 5 is added to the family's first number.
static_assert(kQuickIfIcmpgt5 == kQuickIfIcmpge5 + 3 && kQuickIfIcmplt5 == kQuickIfIcmpge5 + 6);
static_assert(kQuickIfIcmple7 == kQuickIfIcmpge5 + 11);
static_assert(kQuickDloadDloadDmul5 == kQuickDloadDloadDmul3 + 2);
static_assert(kQuickIloadIastore3 == kQuickIloadIastore2 + 1);
static_assert(kQuickDloadDmul3 == kQuickDloadDmul2 + 1 && kQuickAloadDup3 == kQuickAloadDup2 + 1);

// The fused compare of two int locals for a branch of this kind, counted from the first of the
// run's lengths (5); -1 for another kind.
int CompareFamily(int op)
{
    // Equality, inequality and reference comparisons have no fused form here and fall to the
    // default, so they stay separate instructions.
    switch (op) {
    case kIfIcmpge:
        return kQuickIfIcmpge5;
    case kIfIcmpgt:
        return kQuickIfIcmpgt5;
    case kIfIcmplt:
        return kQuickIfIcmplt5;
    case kIfIcmple:
        return kQuickIfIcmple5;
    default:
        return -1;
    }
}

// Writes the fused forms over a method's code where no jump lands inside the run: an array
// element read from two locals (aload, iload, iaload or baload), two locals pushed (aload or
// iload, then iload), a reference local pushed twice (aload, dup), an int local added to or
// taken from the top (iload, iadd or isub), an int
// local stored as an element (iload, iastore), an element copied (iaload, iastore), a long local
// cut to an int (lload, l2i, also after an aload), an int local widened (iload, i2l), the sum of
// two long locals (lload, lload, ladd), the product of two double locals (dload, dload, dmul) or
// of the top and a double local (dload, dmul), and a loop's test of two int locals (iload, iload,
// if_icmpge, gt, lt or le, its jump counted from the run's start), and a long loop's test (lcmp,
// ifge or ifgt); behind the escape, a field of an object local read (aload, getfield; also
// times the top with a dmul after it, or less another such field with a dsub). A throwing
// element read or store stands at its own instruction.
void FuseCode(const MethodInfo* info)
{
    // FuseClass skips ROM classes, so the code reached here is writable. The pass goes through the
    // method once, from the front, and replaces the first bytes of a run; the bytes it leaves over
    // are never executed, as the handler steps over the whole run.
    auto* code = const_cast<std::uint8_t*>(info->code);
    const std::uint32_t end = info->codeLength;
    std::vector<std::uint8_t> target(end + 1, 0);
    MarkTargets(info, target);
    // The local that a load of one kind at `at` reads, and the load's length: 0 for another
    // instruction, or (`inside` a run) one that a jump lands on
    auto load = [&](std::uint32_t at, std::uint8_t base, std::uint8_t shortBase, bool inside,
                    std::uint32_t* length) -> std::uint8_t {
        *length = 0;
        // The first instruction of a run may be a jump target, since a jump to it simply runs the
        // fused form. One further in may not: the jump would land on bytes that have become
        // operands.
        if (at >= end || (inside && target[at]))
            return 0;
        return LocalOf(code, at, base, shortBase, length);
    };
    // Gives -1 at the code's end and on a jump target, a value no opcode has, so one comparison
    // checks the instruction, the bound and the target together.
    auto opAt = [&](std::uint32_t at) { return at < end && !target[at] ? int(code[at]) : -1; };
    // A run of two bytes has no third byte to give, and writing it would damage the instruction
    // that follows. The escape forms are longer and pass 3 here to get their first local written,
    // then add further operands by themselves.
    auto write = [code](std::uint32_t at, int op, std::uint8_t first, std::uint8_t second,
                     std::uint32_t run) {
        code[at] = static_cast<std::uint8_t>(op);
        code[at + 1] = first;
        if (run > 2)
            code[at + 2] = second;
    };
    std::uint32_t pc = 0;
    while (pc < end) {
        std::uint32_t run = 0;
        std::uint32_t n1;
        std::uint32_t n2;
        if (const std::uint8_t a = load(pc, kAload, kAload0, false, &n1); n1) {
            const std::uint8_t i = load(pc + n1, kIload, kIload0, true, &n2);
            // the element moves: loads at p3, p4 (and p5) after the first two
            const std::uint32_t p3 = pc + n1 + n2;
            // The loads are read ahead for three longer patterns: a copied element, a copy whose
            // source index is a difference, and a store whose own index is a difference. Lengths
            // that stay 0 show which of the loads was missing.
            std::uint32_t n3 = 0;
            std::uint32_t n4 = 0;
            std::uint32_t n5 = 0;
            const std::uint8_t src = n2 ? load(p3, kAload, kAload0, true, &n3) : 0;
            // After a second aload this is the index into the source array; without one it is the
            // second term of the destination's index. The patterns below tell the two apart by n3.
            const std::uint8_t j = n3 ? load(p3 + n3, kIload, kIload0, true, &n4)
                : n2                  ? load(p3, kIload, kIload0, true, &n4)
                                      : 0;
            const std::uint32_t p5 = p3 + n3 + n4;
            // In the copy the subtracted local follows directly, while in the store the isub comes
            // first and the stored value is one byte further on.
            const std::uint8_t k = n4 ? load(n3 ? p5 : p5 + 1, kIload, kIload0, true, &n5) : 0;
            // An element copied between arrays: aload, iload, aload, iload, iaload, iastore. The
            // four loads take 4 to 8 bytes, so the run has 6 to 10. With aload_1, iload_2,
            // aload_3, iload 4 it has 7 and gets variant kFuseMove6 + 1.
            if (n3 && n4 && opAt(p5) == kIaload && opAt(p5 + 1) == kIastore) {
                run = p5 + 2 - pc;
                write(pc, kQuickEscape, static_cast<std::uint8_t>(kFuseMove6 + int(run) - 6), a, 3);
                code[pc + 3] = i;
                code[pc + 4] = src;
                code[pc + 5] = j;
            } else if (n3 && n5 && opAt(p5 + n5) == kIsub && opAt(p5 + n5 + 1) == kIaload
                && opAt(p5 + n5 + 2) == kIastore) {
                // Five loads of one or two bytes and three more instructions make 8 to 13 bytes,
                // enough for the seven that are written: escape, variant and five locals.
                run = p5 + n5 + 3 - pc;
                write(pc, kQuickEscape, static_cast<std::uint8_t>(kFuseMoveLess8 + int(run) - 8), a,
                    3);
                code[pc + 3] = i;
                code[pc + 4] = src;
                code[pc + 5] = j;
                code[pc + 6] = k;
            } else if (!n3 && n4 && opAt(p5) == kIsub && n5 && opAt(p5 + 1 + n5) == kIastore) {
                // Four loads, the isub and the iastore make 6 to 10 bytes, and exactly six are
                // written. The shortest form therefore fills its run completely.
                run = p5 + n5 + 2 - pc;
                write(pc, kQuickEscape, static_cast<std::uint8_t>(kFuseStoreLess6 + int(run) - 6),
                    a, 3);
                code[pc + 3] = i;
                code[pc + 4] = j;
                code[pc + 5] = k;
            } else if (n2) {
                // The two instructions after the loads decide between a stored constant, an
                // element read and a plain pair of loads, tried in this order so that the longest
                // run wins.
                const int third = opAt(pc + n1 + n2);
                const int store = opAt(pc + n1 + n2 + 1);
                // Five bytes are needed for escape, variant, two locals and the constant. Two
                // one-byte loads with the constant and the store come to four, so that case is
                // left to the element forms or stays as written.
                if (third >= kIconstM1 && third <= kIconst5 && n1 + n2 >= 3
                    && (store == kBastore || store == kIastore)) {
                    run = n1 + n2 + 2;
                    const int variant = store == kBastore ? kFuseByteConstant5 : kFuseIntConstant5;
                    write(
                        pc, kQuickEscape, static_cast<std::uint8_t>(variant + int(run) - 5), a, 3);
                    code[pc + 3] = i;
                    // iconst_m1 gives 255 as a byte; the handler reads the byte as signed and gets
                    // -1 back.
                    code[pc + 4] = static_cast<std::uint8_t>(third - kIconst0);
                } else if (third == kIaload || third == kBaload) {
                    run = n1 + n2 + 1;
                    write(pc, (third == kIaload ? kQuickIaload3 : kQuickBaload3) + int(run) - 3, a,
                        i, run);
                } else if (n1 + n2 >= 3) {
                    // Three bytes are needed for the opcode and two locals, so a pair such as
                    // aload_0, iload_1 stays as it is.
                    run = n1 + n2;
                    write(pc, kQuickAloadIload3 + int(run) - 3, a, i, run);
                }
            } else if (const std::uint8_t x = load(pc + n1, kLload, kLload0, true, &n2);
                       n2 && opAt(pc + n1 + n2) == kL2i) {
                // Reached when the index is a long local cut to an int. Even with two short loads
                // the run with constant and store has the five bytes it needs, unlike the int form
                // above.
                const int value = opAt(pc + n1 + n2 + 1);
                const int store = opAt(pc + n1 + n2 + 2);
                if (value >= kIconstM1 && value <= kIconst5 && n1 + n2 >= 2
                    && (store == kBastore || store == kIastore)) {
                    run = n1 + n2 + 3;
                    const int variant
                        = store == kBastore ? kFuseByteConstantLong5 : kFuseIntConstantLong5;
                    write(
                        pc, kQuickEscape, static_cast<std::uint8_t>(variant + int(run) - 5), a, 3);
                    code[pc + 3] = x;
                    code[pc + 4] = static_cast<std::uint8_t>(value - kIconst0);
                } else {
                    // Without a constant store behind it, the array and the cut index are fused
                    // alone, in 3 to 5 bytes, and whatever follows runs from the stack.
                    run = n1 + n2 + 1;
                    write(pc, kQuickAloadLloadL2i3 + int(run) - 3, a, x, run);
                }
            } else if (opAt(pc + n1) == kDup) {
                run = n1 + 1;
                write(pc, kQuickAloadDup2 + int(run) - 2, a, 0, run);
            } else if (opAt(pc + n1) == kGetfield && n1 == 1) {
                // The escape covers aload_n and the variant covers the getfield opcode, so the
                // constant index stays in bytes 2 and 3. QuickenEscape later overwrites it there.
                run = 4; // the variant over the getfield, its index after it
                write(pc, kQuickEscape, static_cast<std::uint8_t>(kFuseAload0Getfield + a), 0, 2);
            } else if (opAt(pc + n1) == kGetfield) {
                // the local over the getfield, its index where it was; a second load and
                // getfield stay as written
                std::uint32_t n3;
                // Looks for a dmul or for a second field and a dsub behind the first getfield. The
                // second load must be the two-byte form, because the handler expects its local at
                // byte 6 and its getfield at byte 7.
                load(pc + 5, kAload, kAload0, true, &n3);
                if (opAt(pc + 5) == kDmul)
                    run = 6;
                else if (n3 == 2 && opAt(pc + 7) == kGetfield && opAt(pc + 10) == kDsub)
                    run = 11;
                else
                    run = 5;
                // Escape over aload, variant over its local, the local over the getfield opcode:
                // three bytes change and the index stays in bytes 3 and 4. In the run of 11 bytes
                // the second aload and getfield remain intact, so they can also be run by
                // themselves.
                write(pc, kQuickEscape,
                    run == 6        ? kFuseAloadGetfieldDmul
                        : run == 11 ? kFuseAloadGetfieldAloadGetfieldDsub
                                    : kFuseAloadGetfield,
                    a, 3);
            }
        } else if (const std::uint8_t a = load(pc, kIload, kIload0, false, &n1); n1) {
            const std::uint8_t b = load(pc + n1, kIload, kIload0, true, &n2);
            const int family = n2 ? CompareFamily(opAt(pc + n1 + n2)) : -1;
            // A branch counts from its own opcode, while the fused one starts at the first load.
            // The loads' length is added: an offset of 20 behind two one-byte loads becomes 22.
            const std::int32_t jump = family < 0 ? 0 : S16(code + pc + n1 + n2 + 1) + n1 + n2;
            const int arithmetic = n2 ? opAt(pc + n1 + n2) : -1;
            std::uint32_t n3 = 0;
            const std::uint8_t c = arithmetic == kIadd || arithmetic == kIsub
                ? load(pc + n1 + n2 + 1, kIstore, kIstore0, true, &n3)
                : 0;
            // Escape, variant and three locals need five bytes. With four one-byte forms, as in
            // iload_1, iload_2, iadd, istore_3, there are only four, so nothing is fused at the
            // first load and the next round can join the second load with its iadd.
            if (n3 && n1 + n2 + 1 + n3 >= 5) {
                run = n1 + n2 + 1 + n3;
                const int variant = arithmetic == kIadd ? kFuseLocalsAdd5 : kFuseLocalsSub5;
                write(pc, kQuickEscape, static_cast<std::uint8_t>(variant + int(run) - 5), a, 3);
                code[pc + 3] = b;
                code[pc + 4] = c;
            } else if (family >= 0 && jump >= -32768 && jump <= 32767) {
                run = n1 + n2 + 3;
                write(pc, family + int(run) - 5, a, b, run);
                // High byte first, as in the class file, so the handler can read the distance with
                // S16 at byte 3. A run of five bytes is filled exactly by opcode, two locals and
                // this distance.
                code[pc + 3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(jump) >> 8);
                code[pc + 4] = static_cast<std::uint8_t>(jump);
            } else if (n2 && n1 + n2 >= 3) {
                run = n1 + n2;
                write(pc, kQuickIloadIload3 + int(run) - 3, a, b, run);
            } else if (!n2 && opAt(pc + n1) == kI2l) {
                // From here on the second operand is no local: the loaded int is widened, stored
                // or combined with what lies on the stack, and the runs have 2 or 3 bytes.
                run = n1 + 1;
                write(pc, kQuickIloadI2l2 + int(run) - 2, a, 0, run);
            } else if (!n2 && opAt(pc + n1) == kIastore) {
                run = n1 + 1;
                write(pc, kQuickIloadIastore2 + int(run) - 2, a, 0, run);
            } else if (!n2 && (opAt(pc + n1) == kIadd || opAt(pc + n1) == kIsub)) {
                run = n1 + 1;
                write(pc,
                    (opAt(pc + n1) == kIadd ? kQuickIloadIadd2 : kQuickIloadIsub2) + int(run) - 2,
                    a, 0, run);
            }
        } else if (const std::uint8_t a = load(pc, kDload, kDload0, false, &n1); n1) {
            // Doubles are fused for products alone: two locals multiplied, or the value on the
            // stack multiplied by a local.
            const std::uint8_t b = load(pc + n1, kDload, kDload0, true, &n2);
            if (n2 && opAt(pc + n1 + n2) == kDmul) {
                run = n1 + n2 + 1;
                write(pc, kQuickDloadDloadDmul3 + int(run) - 3, a, b, run);
            } else if (!n2 && opAt(pc + n1) == kDmul) {
                run = n1 + 1;
                write(pc, kQuickDloadDmul2 + int(run) - 2, a, 0, run);
            }
        } else if (const std::uint8_t a = load(pc, kLload, kLload0, false, &n1); n1) {
            const std::uint8_t b = load(pc + n1, kLload, kLload0, true, &n2);
            std::uint32_t n3 = 0;
            const std::uint8_t c = n2 && opAt(pc + n1 + n2) == kLadd
                ? load(pc + n1 + n2 + 1, kLstore, kLstore0, true, &n3)
                : 0;
            std::uint32_t ni = 0;
            const std::uint8_t i = load(pc + n1, kIload, kIload0, true, &ni);
            // The pattern is lload, iload, i2l, lcmp and a branch on the result, a loop that
            // compares a long with an int bound. `test` is the pc of that branch.
            const std::uint32_t test = pc + n1 + ni + 2; // the branch after i2l and lcmp
            const int testFamily
                = !ni || opAt(pc + n1 + ni) != kI2l || opAt(pc + n1 + ni + 1) != kLcmp ? -1
                : opAt(test) == kIfgt ? kFuseLongTestGt
                : opAt(test) == kIfge ? kFuseLongTestGe
                : opAt(test) == kIflt ? kFuseLongTestLt
                : opAt(test) == kIfle ? kFuseLongTestLe
                                      : -1;
            // The branch's offset is moved to the run's start. With two one-byte loads the branch
            // stands at pc + 4, so an offset of 30 becomes 34.
            const std::int32_t jump = testFamily < 0 ? 0 : S16(code + test + 1) + int(test - pc);
            if (testFamily >= 0 && jump >= -32768 && jump <= 32767) {
                run = test + 3 - pc;
                write(pc, kQuickEscape, static_cast<std::uint8_t>(testFamily), a, 3);
                code[pc + 3] = i;
                code[pc + 4] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(jump) >> 8);
                code[pc + 5] = static_cast<std::uint8_t>(jump);
                // The length of 7 to 9 bytes is stored in the run, so one variant for each
                // comparison is enough: the handler steps on by this byte when the test fails.
                code[pc + 6] = static_cast<std::uint8_t>(run);
            } else if (n3 && n1 + n2 + 1 + n3 >= 5) {
                // The sum of two long locals stored in a third, tried before the plain sum so that
                // the store is included when there are five bytes for it.
                run = n1 + n2 + 1 + n3;
                write(pc, kQuickEscape,
                    static_cast<std::uint8_t>(kFuseLongLocalsAdd5 + int(run) - 5), a, 3);
                code[pc + 3] = b;
                code[pc + 4] = c;
            } else if (opAt(pc + n1) == kL2i) {
                run = n1 + 1;
                write(pc, kQuickLloadL2i2 + int(run) - 2, a, 0, run);
            } else if (n2 && opAt(pc + n1 + n2) == kLadd) {
                run = n1 + n2 + 1;
                write(pc, kQuickLloadLloadLadd3 + int(run) - 3, a, b, run);
            }
        }
        // Looked at only if no load started a run here. Only the first of the two bytes changes,
        // and the iastore behind it stays as it was.
        if (!run && code[pc] == kIaload && opAt(pc + 1) == kIastore) {
            run = 2;
            code[pc] = kQuickIaloadIastore2;
        }
        // A long loop's test (lcmp, ifge or ifgt), its jump counted from the lcmp.
        if (const int branch = opAt(pc + 1);
            !run && code[pc] == kLcmp && (branch == kIfge || branch == kIfgt)) {
            // One is added for the lcmp in front of the branch. The lower limit needs no test, as
            // the smallest offset, -32768, becomes -32767.
            const std::int32_t jump = S16(code + pc + 2) + 1;
            if (jump <= 32767) {
                run = 4;
                code[pc] = branch == kIfge ? kQuickLcmpIfge4 : kQuickLcmpIfgt4;
                code[pc + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(jump) >> 8);
                code[pc + 2] = static_cast<std::uint8_t>(jump);
            }
        }
        // A fused run is stepped over as a whole, so LengthAt does not see its rewritten bytes.
        // The next run can start right behind it.
        pc += run ? run : LengthAt(code, pc);
    }
}

// A class's own methods get their fused forms before any of them runs; the ROM's code is
// read-only and stays as it is.
void FuseClass(RtClass* cls)
{
    if (cls->flags & kClassFromRom)
        return;
    for (std::int32_t i = 0; i < cls->methodCount; ++i) {
        const MethodInfo* info = cls->methods[i].info;
        if (info && info->code)
            FuseCode(info);
    }
}

// Pushes the <clinit> frame of a class whose superclass is initialised.
bool StartInitialization(VmThread* t, RtClass* cls)
{
    // Must happen once for a class, as a second pass would take fused code for plain instructions.
    // The state guards that: each way out of this function leaves the class Initialized,
    // Initializing or Erroneous, and neither Initialize nor PushInitializationFrames calls it in
    // those states.
    FuseClass(cls);
    const RtMethod* clinit = nullptr;
    for (std::int32_t i = 0; i < cls->methodCount; ++i) {
        if (std::strcmp(cls->methods[i].name, "<clinit>") == 0
            && std::strcmp(cls->methods[i].descriptor, "()V") == 0)
            clinit = &cls->methods[i];
    }
    // With no initializer there is nothing to run, so the class is ready at once. The result is
    // false here as well; callers look at the state to tell this from a failed push.
    if (!clinit || !clinit->info->code) {
        cls->state = ClassState::Initialized;
        return false;
    }
    // State and thread are set before the frame is pushed, so that code running in <clinit> finds
    // its own thread as the initialiser and is let through.
    cls->state = ClassState::Initializing;
    cls->initThread = t;
    if (!PushFrameWith(t, clinit, FrameKind::ClassInit, 0)) {
        // PushFrameWith has already thrown the stack overflow by now, so the state is all that is
        // left to record.
        cls->state = ClassState::Erroneous;
        return false;
    }
    return true;
}

// Ready lets the caller go on, also when this same thread is in the middle of the initialisation.
// In the other three cases the caller must give up its instruction: a <clinit> frame is on top,
// another thread is busy, or an exception was dispatched.
enum class Init {
    Ready,
    Pushed,
    Wait,
    Threw,
};

// Takes one step towards an initialised class and is asked again by the instruction that needs it.
// For C extends B extends A, all with initializers, the first run of the instruction pushes A's,
// the second B's, the third C's, and the fourth finds C ready.
Init Initialize(VmThread* t, RtClass* cls)
{
    switch (cls->state) {
    case ClassState::Initialized:
        return Init::Ready;
    case ClassState::Erroneous:
        ThrowJava(t, "java/lang/NoClassDefFoundError", cls->name);
        return Init::Threw;
    case ClassState::Initializing:
        // The initialising thread may use its class before <clinit> is through, or an initializer
        // that touches its own statics would wait for itself.
        return cls->initThread == t ? Init::Ready : Init::Wait;
    default:
        break;
    }
    if (!EnsureChecked(cls)) {
        RaisePending(t);
        return Init::Threw;
    }
    // A superclass that is not ready stops the work on this class, whatever the cause. Interfaces
    // do not initialise what stands as their superclass.
    if (cls->super && !(cls->flags & kClassInterface)) {
        Init super = Initialize(t, cls->super);
        if (super != Init::Ready)
            return super;
    }
    if (!StartInitialization(t, cls))
        return cls->state == ClassState::Erroneous ? Init::Threw : Init::Ready;
    return Init::Pushed;
}

// Turns the outcome into a step for the loop. `ready` is true in the one case where the
// instruction may go on; otherwise it must leave with its pc unchanged, so that it runs again
// after the initializer or the wait.
Step InitStep(VmThread* t, RtClass* cls, bool* ready)
{
    *ready = false;
    switch (Initialize(t, cls)) {
    case Init::Ready:
        *ready = true;
        return Step::Next;
    case Init::Pushed:
        return Step::Next;
    case Init::Wait: {
        // The class, or the superclass, that another thread initialises
        RtClass* busy = cls;
        // Initialize may have met the busy class further up the chain, so the walk goes up to the
        // first one that another thread initialises, and the thread waits for that one.
        while (busy->super && !(busy->state == ClassState::Initializing && busy->initThread != t))
            busy = busy->super;
        WaitForInitialization(t, busy);
        return Step::Retry;
    }
    case Init::Threw:
        break;
    }
    return Step::Threw;
}

} // namespace

bool PushFrame(VmThread* thread, const RtMethod* method, FrameKind kind)
{
    return PushFrameWith(thread, method, kind, 0);
}

// True only if the class can be used now. False does not mean failure: an initializer may have
// been pushed or the thread may be waiting, as well as an exception thrown.
bool EnsureInitialized(VmThread* thread, RtClass* cls)
{
    return Initialize(thread, cls) == Init::Ready;
}

// Pushes the initializers of a whole chain in one go, where Initialize pushes one and waits to be
// asked again. For C extends B extends A the frames go on in the order C, B, A, and A's runs first
// because it is on top. The walk ends at the first class that is not merely linked.
bool PushInitializationFrames(VmThread* thread, RtClass* cls)
{
    // Superclasses run first, so their frames go on top
    RtClass* chain[64];
    int count = 0;
    for (RtClass* at = cls; at && at->state == ClassState::Linked && count < 64; at = at->super)
        chain[count++] = at;
    for (int i = 0; i < count; ++i) {
        // A class without an initializer also gives false, but its state is then Initialized, and
        // the loop goes on to its superclass.
        if (!StartInitialization(thread, chain[i]) && chain[i]->state == ClassState::Erroneous)
            return false;
    }
    return true;
}

namespace {

// Calls a resolved method whose arguments are on the stack; `nextPc` is where the caller
// goes on after it. A pushed frame may have moved the stack: `f` is then stale.
Step Call(VmThread* t, Frame* f, const RtMethod* method, std::uint32_t nextPc)
{
    const bool isStatic = (method->accessFlags & kAccStatic) != 0;
    if (method->accessFlags & kAccAbstract) {
        // Reached when the method chosen for the receiver has no body. The caller's pc still
        // stands at the call, so its handlers are matched against the call instruction.
        ThrowJava(t, "java/lang/Error", "AbstractMethodError");
        return Step::Threw;
    }
    if (method->accessFlags & kAccNative) {
        if (!method->native) {
            char message[kPendingMessageChars];
            std::snprintf(message, sizeof message, "UnsatisfiedLinkError: %s.%s",
                method->owner->name, method->name);
            ThrowJava(t, "java/lang/Error", message);
            return Step::Threw;
        }
        // A native runs at once, without a frame of its own. Its outcome decides whether the
        // caller moves past the call, throws, or stays at the call to run it again.
        ThreadInfo* info = InfoOf(t);
        NativeOutcome outcome
            = InvokeNative(t, method->native, method->argumentWords, !isStatic, method->returnKind);
        switch (outcome) {
        case NativeOutcome::Returned:
            // The pc moves on only after the native has finished. When it is blocked the pc stays,
            // and the whole call is repeated with its arguments.
            f->pc = nextPc;
            if (const RtMethod* after = info->callAfter) {
                // newInstance: the new object, its constructor called with it
                info->callAfter = nullptr;
                // The native's result is copied on top as the constructor's receiver. The
                // constructor takes that copy away, and the one below remains as the value of the
                // call.
                --t->sp;
                *t->sp = t->sp[1];
                SetTag(t, t->sp, true);
                return Call(t, f, after, nextPc);
            }
            return Step::Next;
        case NativeOutcome::Threw:
            RaisePending(t);
            return Step::Threw;
        case NativeOutcome::Blocked:
            // The native found a class that has to be initialised first. The request is taken from
            // the thread and the block lifted, so that the initializer can run; afterwards the
            // native is called again from the start.
            if (info->initClass) {
                RtClass* cls = info->initClass;
                info->initClass = nullptr;
                t->blocked = false;
                bool ready;
                Step step = InitStep(t, cls, &ready);
                return step == Step::Threw ? step : Step::Retry;
            }
            // A native that set no waiting state of its own gets a general one. While the state is
            // not Runnable, RunThread returns and leaves the thread alone.
            if (info->state == ThreadState::Runnable)
                info->state = ThreadState::NativeBlocked;
            return Step::Retry;
        }
    }
    JavaRef monitor = 0;
    if (method->accessFlags & kAccSynchronized) {
        // A static method locks its class, an instance method its receiver, which lies just above
        // the argument words.
        monitor = isStatic ? ClassRef(method->owner) : t->sp[method->argumentWords];
        // When another thread holds the monitor nothing has been popped or pushed yet, so the call
        // can simply be run again later.
        if (!MonitorEnter(t, monitor))
            return Step::Retry;
        // A larger monitor table may have come from a collection
        monitor = isStatic ? ClassRef(method->owner) : t->sp[method->argumentWords];
    }
    if (!PushFrameWith(t, method, FrameKind::Normal, monitor))
        return Step::Threw;
    // The caller is reached through the new frame, because growing the stack may have moved it and
    // `f` would then point into the old block. The pc is set last, so a failed push is still
    // dispatched from the call instruction.
    static_cast<Frame*>(t->topFrame->caller)->pc = nextPc;
    return Step::Next;
}

// Tells a super.method() call from the other uses of invokespecial. Constructors, private methods
// and methods of the class itself are called exactly as resolved; for a method of an ancestor the
// search has to start again at the direct superclass.
bool IsSuperCall(const RtClass* current, const RtMethod* method)
{
    if (method->name[0] == '<' || (method->accessFlags & kAccPrivate)
        || !(current->accessFlags & kAccSuper) || method->owner == current)
        return false;
    for (const RtClass* at = current->super; at; at = at->super) {
        if (at == method->owner)
            return true;
    }
    return false;
}

// The monitor words of a return: releases, pops the frame, pushes the result.
Step Return(VmThread* t, Frame* f, std::int32_t words)
{
    // The result is saved before PopFrame gives up the frame, because it is pushed again where the
    // arguments were and may land on words the frame used.
    vmWord result[2] = { 0, 0 };
    bool isReference = false;
    if (words > 0) {
        result[0] = t->sp[0];
        // One handler serves int, float and reference returns, so the tag is carried over with the
        // word; it tells the collector what the caller now holds.
        isReference = TagOf(t, t->sp);
        if (words == 2)
            result[1] = t->sp[1];
    }
    const bool bottom = f->kind == FrameKind::Bottom;
    PopFrame(t, f);
    // A bottom frame has no caller to take a result. It is dropped, and the thread ends with an
    // empty stack.
    if (bottom) {
        t->sp = t->stackHigh;
        ThreadEnded(t);
        return Step::Next;
    }
    if (words == 2) {
        t->sp -= 2;
        t->sp[0] = result[0];
        t->sp[1] = result[1];
        SetTag(t, t->sp, false);
        SetTag(t, t->sp + 1, false);
    } else if (words == 1) {
        --t->sp;
        *t->sp = result[0];
        SetTag(t, t->sp, isReference);
    }
    return Step::Next;
}

// Builds a multi-dimensional array on the stack (each level kept there while the next
// allocates); false when memory runs out.
bool NewMultiArray(VmThread* t, RtClass* cls, const std::int32_t* counts, int dims)
{
    JavaRef array = NewArray(cls, counts[0]);
    if (!array)
        return false;
    // The array stays on the stack for the caller, and it must be there before the next level
    // allocates, as a collection updates stack slots but not the variable `array`. On success the
    // stack is one word deeper than on entry.
    PushRef(t, array);
    if (dims > 1) {
        for (std::int32_t i = 0; i < counts[0]; ++i) {
            if (!NewMultiArray(t, cls->componentClass, counts + 1, dims - 1)) {
                // Takes this level's array off again. As each level does so, the stack is back at
                // its first depth when the outermost call returns false.
                PopWords(t, 1);
                return false;
            }
            // After the pop the parent is on top again. It is read from its slot for the store and
            // not from a variable, since making the element may have moved it. For new int[2][3]
            // this runs twice, storing an int[3] each time.
            JavaRef element = t->sp[0];
            PopWords(t, 1);
            NoteReferenceStore(&ArrayElements<JavaRef>(t->sp[0])[i]);
            ArrayElements<JavaRef>(t->sp[0])[i] = element;
        }
    }
    return true;
}

// The target of an invokeinterface (or invokevirtual of an interface method) for a receiver
// class, remembered per call site and class.
struct InterfaceCacheEntry {
    // The address of the call instruction stands for the method it names, so the cache needs no
    // key for that. Entries are found by site and receiver class together.
    const std::uint8_t* site;
    const RtClass* receiver;
    const RtMethod* target;
};
constexpr std::size_t kInterfaceCacheEntries = 1024;
MIVREL_VM_BSS InterfaceCacheEntry g_interfaceCache[kInterfaceCacheEntries];

const RtMethod* InterfaceTarget(
    const std::uint8_t* site, const RtClass* receiver, const RtMethod* method)
{
    // Class records are 8-aligned, so the three low bits of their address are dropped before
    // mixing. Folding the key by 10 bits brings higher address bits into the choice among the 1024
    // entries.
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(site) ^ (RefOf(receiver) >> 3);
    InterfaceCacheEntry& entry = g_interfaceCache[(key ^ (key >> 10)) % kInterfaceCacheEntries];
    // Site and class are both compared in full. Two calls that share an entry therefore replace
    // each other and cost a new search, but cannot get each other's target.
    if (entry.site == site && entry.receiver == receiver)
        return entry.target;
    const RtMethod* found = FindMethod(receiver, method->name, method->descriptor);
    // A failed search is not remembered; the caller gets null and throws.
    if (found)
        entry = { site, receiver, found };
    return found;
}

void ThrowIndex(VmThread* t, std::int32_t index, std::int32_t length)
{
    char message[64];
    std::snprintf(message, sizeof message, "Index %d out of bounds for length %d", index, length);
    ThrowJava(t, "java/lang/ArrayIndexOutOfBoundsException", message);
}

void ThrowNegativeSize(VmThread* t, std::int32_t length)
{
    char message[24];
    std::snprintf(message, sizeof message, "%d", length);
    ThrowJava(t, "java/lang/NegativeArraySizeException", message);
}

// A field value of a small kind, as the natives' byte and half-word writes leave it.
inline vmWord ReadField(const vmWord* slot, char kind)
{
    switch (kind) {
    case 'B':
        return static_cast<vmWord>(
            static_cast<std::int32_t>(*reinterpret_cast<const std::int8_t*>(slot)));
    case 'Z':
        return *reinterpret_cast<const std::uint8_t*>(slot);
    case 'C':
        return *reinterpret_cast<const std::uint16_t*>(slot);
    case 'S':
        return static_cast<vmWord>(
            static_cast<std::int32_t>(*reinterpret_cast<const std::int16_t*>(slot)));
    default:
        return *slot;
    }
}

// Cuts a value to the field's type before the whole slot is written: 300 stored in a byte field
// becomes 44, and a boolean keeps its low bit, so 2 becomes 0. Words and references pass
// unchanged.
inline vmWord NarrowField(vmWord value, char kind)
{
    switch (kind) {
    case 'B':
        return static_cast<vmWord>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
    case 'Z':
        return value & 1u;
    case 'C':
        return static_cast<std::uint16_t>(value);
    case 'S':
        return static_cast<vmWord>(static_cast<std::int32_t>(static_cast<std::int16_t>(value)));
    default:
        return value;
    }
}

} // namespace

// The loop keeps the frame's pc, the stack pointer, the locals and the constant slots in locals
// while it runs straight-line code and writes them back before anything that may allocate,
// throw, call or switch threads; those paths leave for the frame loop, which reloads. Yield and
// exit are polled on calls and returns and on backward branches (the yield request word on
// every 256th of them, a fraction of a microsecond apart).
// The dispatch keeps its own layout, one opcode case to a line, which the formatter would fold.
// clang-format off
void RunThread(VmThread* t)
{
    ThreadInfo* info = InfoOf(t);
    // Calls, returns and backward branches take one from the budget. At 0 the thread gives up its
    // turn, so a loop without calls cannot keep others from running.
    constexpr std::int32_t kPollBudget = 0x10000;
    std::int32_t budget = kPollBudget;
    const std::int32_t* yieldWord = YieldRequestWord();
    auto yieldAsked = [yieldWord] {
        // The word can change while this loop runs, so it is read atomically. Relaxed order is
        // enough, because nothing else is read on the strength of it and a late look merely delays
        // the switch.
        return std::atomic_ref<const std::int32_t>(*yieldWord).load(std::memory_order_relaxed) != 0;
    };

#if defined(__GNUC__) && !defined(MIVREL_SWITCH_DISPATCH)
    // Computed goto: one indirect jump per instruction, from the table of opcode labels (made
    // again in each run, as the VM sections start empty). Other compilers, or a build with
    // MIVREL_SWITCH_DISPATCH, go through the switch.
    MIVREL_VM_BSS static void* const* labels;
    MIVREL_VM_BSS static void* table[256];
    MIVREL_VM_BSS static void* escapes[kFuseVariantCount];
    if (!labels) {
        // The labels must stand in the order of the variants' numbers, as ip[1] indexes this list
        // directly. The assertion below catches a changed count, not two labels swapped.
        void* const variants[kFuseVariantCount] = { &&esc_FuseAloadGetfield,
            &&esc_FuseAload0Getfield0, &&esc_FuseAload0Getfield1, &&esc_FuseAload0Getfield2,
            &&esc_FuseAload0Getfield3, &&esc_FuseAloadGetfieldDmul,
            &&esc_FuseAloadGetfieldAloadGetfieldDsub,
            &&esc_FuseAloadWord0, &&esc_FuseAloadWord1, &&esc_FuseAloadWord2,
            &&esc_FuseAloadWord3, &&esc_FuseAloadWord4,
            &&esc_FuseAloadPair0, &&esc_FuseAloadPair1, &&esc_FuseAloadPair2,
            &&esc_FuseAloadPair3, &&esc_FuseAloadPair4,
            &&esc_FuseAloadRef0, &&esc_FuseAloadRef1, &&esc_FuseAloadRef2,
            &&esc_FuseAloadRef3, &&esc_FuseAloadRef4,
            &&esc_FuseAloadDmulAt, &&esc_FuseAloadDsubAt, &&esc_FuseByteConstant5,
            &&esc_FuseByteConstant6, &&esc_FuseIntConstant5, &&esc_FuseIntConstant6,
            &&esc_FuseLocalsAdd50, &&esc_FuseLocalsAdd51, &&esc_FuseLocalsAdd52,
            &&esc_FuseLocalsSub50, &&esc_FuseLocalsSub51, &&esc_FuseLocalsSub52,
            &&esc_FuseMove60, &&esc_FuseMove61, &&esc_FuseMove62, &&esc_FuseMove63,
            &&esc_FuseMove64, &&esc_FuseMoveLess80, &&esc_FuseMoveLess81, &&esc_FuseMoveLess82,
            &&esc_FuseMoveLess83, &&esc_FuseMoveLess84, &&esc_FuseMoveLess85,
            &&esc_FuseStoreLess60, &&esc_FuseStoreLess61, &&esc_FuseStoreLess62,
            &&esc_FuseStoreLess63, &&esc_FuseStoreLess64, &&esc_FuseByteConstantLong50,
            &&esc_FuseByteConstantLong51, &&esc_FuseByteConstantLong52,
            &&esc_FuseIntConstantLong50, &&esc_FuseIntConstantLong51, &&esc_FuseIntConstantLong52,
            &&esc_FuseLongLocalsAdd50, &&esc_FuseLongLocalsAdd51, &&esc_FuseLongLocalsAdd52,
            &&esc_FuseLongTestGt, &&esc_FuseLongTestGe, &&esc_FuseLongTestLt,
            &&esc_FuseLongTestLe };
        static_assert(kFuseLongTestLe == kFuseVariantCount - 1);
        std::copy(std::begin(variants), std::end(variants), escapes);
        // Opcodes without a handler lead to the error at the end. The lists below then overwrite
        // the entries that do have one.
        for (void*& entry : table)
            entry = &&op_Unknown;
#define MIVREL_OPCODE_LABEL(name, value) table[value] = &&op_##name;
        MIVREL_OPCODES(MIVREL_OPCODE_LABEL)
        MIVREL_QUICK_OPCODES(MIVREL_OPCODE_LABEL)
        MIVREL_FIELD_OPCODES(MIVREL_OPCODE_LABEL)
        MIVREL_ESCAPE_OPCODES(MIVREL_OPCODE_LABEL)
#undef MIVREL_OPCODE_LABEL
        labels = table;
    }
// Gives a handler both a case label for the switch and a label for the table, so the same text
// builds with either dispatch.
#define CASE(name) case k##name: op_##name:
#define DISPATCH() goto* table[*ip]
#else
#define CASE(name) case k##name:
#define DISPATCH() goto dispatch
#endif

    for (;;) {
        // The top of the frame loop. Calls, returns, exceptions and initializers all come back
        // here, and everything cached in local variables is taken afresh from the frame that is
        // now on top.
        auto* f = static_cast<Frame*>(t->topFrame);
        if (!f || info->state != ThreadState::Runnable || ExitRequested())
            return;
        // While switching is disabled the thread goes on in spite of the request, and a used-up
        // budget is filled again below. Otherwise it returns with its state saved in the frame,
        // ready to be run later.
        if ((--budget <= 0 || yieldAsked()) && ThreadSwitchDisableCount() == 0) {
            budget = kPollBudget;
            return;
        }
        if (budget <= 0)
            budget = kPollBudget;
        RtClass* const cls = f->method->owner;
        const std::uint8_t* const code = f->method->info->code;
        JavaRef* const constants = cls->constantRefs;
        // Not const like its neighbours: the class gets this table at its first resolved field,
        // and the handler that causes it must reload the pointer.
        const std::uint32_t* fieldSlots = cls->fieldSlots;
        vmWord* const locals = f->locals;
        // The tag of a slot, tags[slot - stackLow], at a fixed distance from the slot
        const std::uintptr_t tagDistance = reinterpret_cast<std::uintptr_t>(t->tags)
            - reinterpret_cast<std::uintptr_t>(t->stackLow);
        const std::uint8_t* ip = code + f->pc;
        vmWord* sp = t->sp;
        // The top word, also kept in its slot: every handler writes the stack as before, and
        // the next one reads its first operand from here instead of from the slot just stored.
        // A handler that does not set it reads it back (NEXT); one that did goes on (NEXT_TOP).
        // An empty stack reads a word of the frame, never used.
        vmWord tos = *sp;
        // The escape whose getfield runs as plain code (its resolved variant is written there),
        // or null for a getfield of its own
        const std::uint8_t* escapeSite = nullptr;
        Step step = Step::Next;

// Stack and tag words have the same size, so one distance in bytes leads from any slot to its tag
// without an index. GrowStack changes that distance, which is one reason to leave for the frame
// loop after it.
#define TAG(slot) (*reinterpret_cast<vmWord*>(reinterpret_cast<std::uintptr_t>(slot) + tagDistance))
// Sets the slot, its tag and the cached top together, so a handler that ends with a push can go on
// with NEXT_TOP.
#define PUSH_INT(value) (tos = static_cast<vmWord>(value), --sp, *sp = tos, TAG(sp) = 0)
#define PUSH_REF(value) (tos = static_cast<vmWord>(value), --sp, *sp = tos, TAG(sp) = 1)
#define SET_TOP64(value) StoreTop64(sp, tos, static_cast<std::uint64_t>(value))
#define PUSH_LONG(value) (sp -= 2, SET_TOP64(value), ClearTagPair(&TAG(sp)))
// The POP forms do not touch `tos`, which is then out of date. The handler has to push a result,
// use RELOAD, or end with NEXT.
#define POP_INT() static_cast<std::int32_t>(*sp++)
#define POP_REF() static_cast<JavaRef>(*sp++)
#define POP_LONG() (sp += 2, static_cast<std::int64_t>(Load64(sp - 2)))
#define POP_FLOAT() AsFloat(*sp++)
#define POP_DOUBLE() (sp += 2, AsDouble(Load64(sp - 2)))
// Locals go down in memory: local n lies n words below local 0. A long in locals n and n + 1
// therefore has its lower address at LOCAL(n + 1), which is why its loads and stores add 1.
#define LOCAL(n) (locals + -static_cast<std::intptr_t>(n))
#define PC() static_cast<std::uint32_t>(ip - code)
// Needed before anything that reads the thread's state: a collection scans from t->sp, and
// Dispatch matches handlers against f->pc.
#define SYNC() (f->pc = PC(), t->sp = sp)
#define LEAVE() do { SYNC(); goto frame_done; } while (0)
// Saves the pc of the current instruction first, so the fused handlers move `ip` to the
// instruction that would have failed before they use this.
#define THROW(name, message) do { SYNC(); ThrowJava(t, name, message); step = Step::Threw; goto frame_done; } while (0)
#define RAISE() do { SYNC(); RaisePending(t); step = Step::Threw; goto frame_done; } while (0)
#define NULL_CHECK(ref) do { if (!(ref)) THROW("java/lang/NullPointerException", nullptr); } while (0)
// The top read back from its slot; a long or double at the top, always from its slots: an
// eight-byte read of two slots stored one word at a time would wait for both stores
#define RELOAD() (tos = *sp)
#define TOP64() Load64(sp)
#define NEXT(length) do { ip += (length); RELOAD(); DISPATCH(); } while (0)
#define NEXT_TOP(length) do { ip += (length); DISPATCH(); } while (0)
// Expects `tos` to be right for the target, as it dispatches without a reload. Forward jumps are
// free; one of 0 or less costs a unit of the budget. `ip` has already moved when the loop leaves,
// so the saved pc is the jump's target and the branch is not run again.
#define BRANCH(offset) do { const std::int32_t o_ = (offset); ip += o_; \
    if (o_ <= 0 && (--budget <= 0 || ((budget & 0xFF) == 0 && yieldAsked()))) { LEAVE(); } DISPATCH(); } while (0)
// One unsigned comparison covers both ends: an index of -1 becomes 4294967295 and fails against
// any array length.
#define INDEX_CHECK(array, index) do { const std::int32_t n_ = ArrayLength(array); \
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(n_)) { \
        SYNC(); ThrowIndex(t, index, n_); step = Step::Threw; goto frame_done; } } while (0)

#if !defined(__GNUC__) || defined(MIVREL_SWITCH_DISPATCH)
    dispatch:
#else
        // The handlers are entered through the table alone: a switch entry as well would make
        // the compiler set registers up again at every handler
        DISPATCH();
#endif
        switch (ip[0]) {
        CASE(Nop) NEXT_TOP(1);
        CASE(AconstNull) PUSH_REF(0); NEXT_TOP(1);
        // These opcodes are numbered in a row with iconst_m1 just before iconst_0, so the
        // difference is the value, from -1 to 5. The other constant instructions use the same
        // arithmetic.
        CASE(IconstM1) CASE(Iconst0) CASE(Iconst1) CASE(Iconst2) CASE(Iconst3) CASE(Iconst4)
        CASE(Iconst5) PUSH_INT(static_cast<std::int32_t>(ip[0]) - kIconst0); NEXT_TOP(1);
        CASE(Lconst0) CASE(Lconst1) PUSH_LONG(ip[0] - kLconst0); NEXT_TOP(1);
        CASE(Fconst0) CASE(Fconst1) CASE(Fconst2)
            PUSH_INT(FloatBits(static_cast<float>(ip[0] - kFconst0))); NEXT_TOP(1);
        CASE(Dconst0) CASE(Dconst1) PUSH_LONG(DoubleBits(ip[0] - kDconst0)); NEXT_TOP(1);
        CASE(Bipush) PUSH_INT(static_cast<std::int8_t>(ip[1])); NEXT_TOP(2);
        CASE(Sipush) PUSH_INT(S16(ip + 1)); NEXT_TOP(3);
        // Numbers come straight from the constant pool. Strings and classes are resolved at their
        // first use, which may allocate; hence the SYNC in those two cases alone.
        CASE(Ldc) CASE(LdcW) CASE(Ldc2W) {
            const std::uint8_t op = ip[0];
            const std::uint16_t index = op == kLdc ? ip[1] : U16(ip + 1);
            const ConstantEntry& entry = cls->file->constants[index];
            switch (entry.tag) {
            case kConstantInteger:
            case kConstantFloat:
                PUSH_INT(static_cast<vmWord>(entry.bits));
                break;
            case kConstantLong:
            case kConstantDouble:
                PUSH_LONG(entry.bits);
                break;
            case kConstantString: {
                JavaRef string = constants[index];
                // Interned once and then kept in the constant slot. Those slots are roots, so the
                // string stays alive and its address is updated there when it moves.
                if (!string) {
                    SYNC();
                    const ConstantEntry& text = cls->file->constants[entry.first];
                    string = InternUtf8(text.utf8, text.length);
                    if (!string)
                        THROW("java/lang/OutOfMemoryError", nullptr);
                    constants[index] = string;
                }
                PUSH_REF(string);
                break;
            }
            case kConstantClass: {
                SYNC();
                RtClass* target = ResolveClass(t, cls, index);
                if (!target)
                    RAISE();
                PUSH_REF(ClassRef(target));
                break;
            }
            default:
                THROW("java/lang/Error", "VerifyError: bad ldc constant");
            }
            NEXT(op == kLdc ? 2 : 3);
        }
        CASE(Iload) CASE(Fload) PUSH_INT(*LOCAL(ip[1])); NEXT_TOP(2);
        // The operand names the first of the long's two locals. Local 4 means locals 4 and 5,
        // whose lower address is that of local 5.
        CASE(Lload) CASE(Dload) PUSH_LONG(Load64(LOCAL(ip[1] + 1))); NEXT_TOP(2);
        CASE(Aload) PUSH_REF(*LOCAL(ip[1])); NEXT_TOP(2);
        CASE(Iload0) PUSH_INT(*LOCAL(0)); NEXT_TOP(1);
        CASE(Iload1) PUSH_INT(*LOCAL(1)); NEXT_TOP(1);
        CASE(Iload2) PUSH_INT(*LOCAL(2)); NEXT_TOP(1);
        CASE(Iload3) PUSH_INT(*LOCAL(3)); NEXT_TOP(1);
        CASE(Fload0) PUSH_INT(*LOCAL(0)); NEXT_TOP(1);
        CASE(Fload1) PUSH_INT(*LOCAL(1)); NEXT_TOP(1);
        CASE(Fload2) PUSH_INT(*LOCAL(2)); NEXT_TOP(1);
        CASE(Fload3) PUSH_INT(*LOCAL(3)); NEXT_TOP(1);
        CASE(Lload0) CASE(Dload0) PUSH_LONG(Load64(LOCAL(1))); NEXT_TOP(1);
        CASE(Lload1) CASE(Dload1) PUSH_LONG(Load64(LOCAL(2))); NEXT_TOP(1);
        CASE(Lload2) CASE(Dload2) PUSH_LONG(Load64(LOCAL(3))); NEXT_TOP(1);
        CASE(Lload3) CASE(Dload3) PUSH_LONG(Load64(LOCAL(4))); NEXT_TOP(1);
        CASE(Aload0) PUSH_REF(*LOCAL(0)); NEXT_TOP(1);
        CASE(Aload1) PUSH_REF(*LOCAL(1)); NEXT_TOP(1);
        CASE(Aload2) PUSH_REF(*LOCAL(2)); NEXT_TOP(1);
        CASE(Aload3) PUSH_REF(*LOCAL(3)); NEXT_TOP(1);
        CASE(Iaload) CASE(Faload) {
            // The index is on top and the array below it. Both checks come before the stack
            // pointer moves, and the element then takes the array's slot, whose reference tag must
            // be cleared.
            const auto index = static_cast<std::int32_t>(tos);
            const JavaRef array = sp[1];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            ++sp;
            tos = ArrayElements<std::uint32_t>(array)[index];
            *sp = tos;
            TAG(sp) = 0;
            NEXT_TOP(1);
        }
        CASE(Laload) CASE(Daload) {
            // Two words come off and two go on, so the stack pointer stays. The upper slot held
            // the array and needs its tag cleared; the lower one held the index and is 0 already.
            const auto index = static_cast<std::int32_t>(sp[0]);
            const JavaRef array = sp[1];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            std::uint64_t value;
            std::memcpy(&value, ArrayElements<std::uint8_t>(array) + std::size_t(index) * 8, 8);
            SET_TOP64(value);
            TAG(sp + 1) = 0;
            NEXT_TOP(1);
        }
        CASE(Aaload) {
            const auto index = static_cast<std::int32_t>(tos);
            const JavaRef array = sp[1];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            ++sp;
            // The element replaces the array in its slot, and both are references, so the tag is
            // right as it stands. It holds for a null element too.
            tos = ArrayElements<JavaRef>(array)[index];
            *sp = tos;
            NEXT_TOP(1);
        }
        CASE(Baload) CASE(Caload) CASE(Saload) {
            const auto index = static_cast<std::int32_t>(tos);
            const JavaRef array = sp[1];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            ++sp;
            const std::uint8_t op = ip[0];
            // byte and boolean arrays share this instruction and are read with a sign, chars
            // without, shorts with: the byte 0x80 gives -128 and the char 0x8000 gives 32768.
            tos = op == kBaload ? static_cast<vmWord>(static_cast<std::int32_t>(ArrayElements<std::int8_t>(array)[index]))
                : op == kCaload ? ArrayElements<std::uint16_t>(array)[index]
                                : static_cast<vmWord>(static_cast<std::int32_t>(ArrayElements<std::int16_t>(array)[index]));
            *sp = tos;
            TAG(sp) = 0;
            NEXT_TOP(1);
        }
        // A store ends with NEXT, as the new top lies in memory and `tos` still holds the stored
        // value. The local's tag is cleared, since a reference may have lived in the same local
        // before.
        CASE(Istore) CASE(Fstore) {
            vmWord* slot = LOCAL(ip[1]);
            *slot = tos;
            ++sp;
            TAG(slot) = 0;
            NEXT(2);
        }
        CASE(Lstore) CASE(Dstore) {
            vmWord* slot = LOCAL(ip[1] + 1);
            Store64(slot, TOP64());
            ClearTagPair(&TAG(slot));
            sp += 2;
            NEXT(2);
        }
        CASE(Astore) { // also a return address
            vmWord* slot = LOCAL(ip[1]);
            *slot = tos;
            // The tag is copied and not set to 1, because the word may be a return address pushed
            // by jsr, which is a plain number.
            TAG(slot) = TAG(sp);
            ++sp;
            NEXT(2);
        }
        CASE(Istore0) CASE(Istore1) CASE(Istore2) CASE(Istore3) {
            vmWord* slot = LOCAL(ip[0] - kIstore0);
            *slot = tos;
            ++sp;
            TAG(slot) = 0;
            NEXT(1);
        }
        CASE(Fstore0) CASE(Fstore1) CASE(Fstore2) CASE(Fstore3) {
            vmWord* slot = LOCAL(ip[0] - kFstore0);
            *slot = tos;
            ++sp;
            TAG(slot) = 0;
            NEXT(1);
        }
        CASE(Lstore0) CASE(Lstore1) CASE(Lstore2) CASE(Lstore3) {
            vmWord* slot = LOCAL(ip[0] - kLstore0 + 1);
            Store64(slot, TOP64());
            ClearTagPair(&TAG(slot));
            sp += 2;
            NEXT(1);
        }
        CASE(Dstore0) CASE(Dstore1) CASE(Dstore2) CASE(Dstore3) {
            vmWord* slot = LOCAL(ip[0] - kDstore0 + 1);
            Store64(slot, TOP64());
            ClearTagPair(&TAG(slot));
            sp += 2;
            NEXT(1);
        }
        CASE(Astore0) CASE(Astore1) CASE(Astore2) CASE(Astore3) {
            vmWord* slot = LOCAL(ip[0] - kAstore0);
            *slot = tos;
            TAG(slot) = TAG(sp);
            ++sp;
            NEXT(1);
        }
        CASE(Iastore) CASE(Fastore) {
            const auto index = static_cast<std::int32_t>(sp[1]);
            const JavaRef array = sp[2];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            ArrayElements<std::uint32_t>(array)[index] = tos;
            sp += 3;
            NEXT(1);
        }
        CASE(Lastore) CASE(Dastore) {
            const auto index = static_cast<std::int32_t>(sp[2]);
            const JavaRef array = sp[3];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            std::memcpy(ArrayElements<std::uint8_t>(array) + std::size_t(index) * 8, sp, 8);
            sp += 4;
            NEXT(1);
        }
        CASE(Aastore) {
            const auto index = static_cast<std::int32_t>(sp[1]);
            const JavaRef array = sp[2];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            const JavaRef value = sp[0];
            // Null fits any array and skips the check. Other values must match the component class
            // of the array as it really is, which can be narrower than the type the code was
            // compiled against: an Object[] variable may hold a String[].
            if (value && !IsAssignable(ClassOf(value), ClassOf(array)->componentClass)) {
                char message[kPendingMessageChars];
                std::snprintf(message, sizeof message, "%s", ClassOf(value)->name);
                for (char* at = message; *at; ++at)
                    *at = *at == '/' ? '.' : *at;
                THROW("java/lang/ArrayStoreException", message);
            }
            // Must come before the store: it reads the slot's old value for a marking cycle that
            // runs, and marks the card so that the next young collection looks at this array.
            NoteReferenceStore(&ArrayElements<JavaRef>(array)[index]);
            ArrayElements<JavaRef>(array)[index] = value;
            sp += 3;
            NEXT(1);
        }
        CASE(Bastore) {
            const auto index = static_cast<std::int32_t>(sp[1]);
            const JavaRef array = sp[2];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            // a boolean array keeps the low bit alone; 0 and 1 are the same either way, so only
            // other values look at the array's class
            const vmWord value = tos;
            ArrayElements<std::uint8_t>(array)[index] = static_cast<std::uint8_t>(
                value > 1u && ClassOf(array)->elementType == 'Z' ? (value & 1u) : value);
            sp += 3;
            NEXT(1);
        }
        CASE(Castore) CASE(Sastore) {
            const auto index = static_cast<std::int32_t>(sp[1]);
            const JavaRef array = sp[2];
            NULL_CHECK(array);
            INDEX_CHECK(array, index);
            ArrayElements<std::uint16_t>(array)[index] = static_cast<std::uint16_t>(tos);
            sp += 3;
            NEXT(1);
        }
        CASE(Pop) ++sp; NEXT(1);
        CASE(Pop2) sp += 2; NEXT(1);
        CASE(Dup) --sp; sp[0] = tos; TAG(sp) = TAG(sp + 1); NEXT_TOP(1);
        // Table-driven, with the tags moved along, because these instructions do not say whether
        // the words are references.
        CASE(DupX1) CASE(DupX2) CASE(Dup2) CASE(Dup2X1) CASE(Dup2X2) CASE(Swap) {
            // word moves with their tags: the top `taken` words, put back in the order given
            // (index 0 is the top word before the move); no local's address is taken, so the
            // stack pointer stays in a register
            static constexpr std::int8_t kMoves[6][7] = {
                { 2, 0, 1, 0, -1, -1, -1 }, // dup_x1: ..b a -> ..a b a
                { 3, 0, 2, 1, 0, -1, -1 }, // dup_x2
                { 2, 1, 0, 1, 0, -1, -1 }, // dup2
                { 3, 1, 0, 2, 1, 0, -1 }, // dup2_x1
                { 4, 1, 0, 3, 2, 1, 0 }, // dup2_x2
                { 2, 0, 1, -1, -1, -1, -1 }, // swap
            };
            const std::int8_t* move = kMoves[ip[0] - kDupX1];
            vmWord words[4];
            vmWord wordTags[4];
            const int taken = move[0];
            for (int i = 0; i < taken; ++i) {
                words[i] = sp[i];
                wordTags[i] = TAG(sp + i);
            }
            // The words are copied out before the stack is written, since old and new places
            // overlap. dup2_x1 on c b a, with a on top, takes three words and pushes numbers 1, 0,
            // 2, 1, 0, which gives b a c b a.
            sp += taken;
            for (int i = 1; i < 7 && move[i] >= 0; ++i) {
                --sp;
                *sp = words[move[i]];
                TAG(sp) = wordTags[move[i]];
            }
            NEXT(1);
        }
        // The words are unsigned, so sums, differences and products wrap around as Java asks,
        // where signed overflow would be undefined in C++.
        CASE(Iadd) { tos = sp[1] + tos; *++sp = tos; NEXT_TOP(1); }
        CASE(Isub) { tos = sp[1] - tos; *++sp = tos; NEXT_TOP(1); }
        CASE(Imul) { tos = sp[1] * tos; *++sp = tos; NEXT_TOP(1); }
        CASE(Idiv) CASE(Irem) {
            const auto b = static_cast<std::int32_t>(sp[0]);
            const auto a = static_cast<std::int32_t>(sp[1]);
            if (b == 0)
                THROW("java/lang/ArithmeticException", "/ by zero");
            ++sp;
            const bool divide = ip[0] == kIdiv;
            // The smallest int divided by -1 does not fit an int and is undefined in C++. Negating
            // it as unsigned wraps to the same smallest int, which is Java's result, and the
            // remainder is 0.
            if (b == -1)
                *sp = divide ? 0u - static_cast<std::uint32_t>(a) : 0u;
            else
                *sp = static_cast<vmWord>(divide ? a / b : a % b);
            NEXT(1);
        }
        CASE(Ineg) tos = 0u - tos; *sp = tos; NEXT_TOP(1);
        // Java uses the low five bits of the count, so a shift by 33 is a shift by 1; C++ leaves
        // counts of 32 and more undefined.
        CASE(Ishl) { tos = sp[1] << (tos & 31); *++sp = tos; NEXT_TOP(1); }
        CASE(Ishr) {
            tos = static_cast<vmWord>(static_cast<std::int32_t>(sp[1]) >> (tos & 31));
            *++sp = tos;
            NEXT_TOP(1);
        }
        // The word is unsigned and fills with zeros from the left, unlike ishr above, which casts
        // to a signed int first.
        CASE(Iushr) { tos = sp[1] >> (tos & 31); *++sp = tos; NEXT_TOP(1); }
        CASE(Iand) { tos = sp[1] & tos; *++sp = tos; NEXT_TOP(1); }
        CASE(Ior) { tos = sp[1] | tos; *++sp = tos; NEXT_TOP(1); }
        CASE(Ixor) { tos = sp[1] ^ tos; *++sp = tos; NEXT_TOP(1); }
        CASE(Ladd) { const std::uint64_t b = TOP64(); sp += 2; SET_TOP64(Load64(sp) + b); NEXT_TOP(1); }
        CASE(Lsub) { const std::uint64_t b = TOP64(); sp += 2; SET_TOP64(Load64(sp) - b); NEXT_TOP(1); }
        CASE(Lmul) { const std::uint64_t b = TOP64(); sp += 2; SET_TOP64(Load64(sp) * b); NEXT_TOP(1); }
        CASE(Land) { const std::uint64_t b = TOP64(); sp += 2; SET_TOP64(Load64(sp) & b); NEXT_TOP(1); }
        CASE(Lor) { const std::uint64_t b = TOP64(); sp += 2; SET_TOP64(Load64(sp) | b); NEXT_TOP(1); }
        CASE(Lxor) { const std::uint64_t b = TOP64(); sp += 2; SET_TOP64(Load64(sp) ^ b); NEXT_TOP(1); }
        CASE(Ldiv) CASE(Lrem) {
            const auto b = static_cast<std::int64_t>(TOP64());
            const auto a = static_cast<std::int64_t>(Load64(sp + 2));
            if (b == 0)
                THROW("java/lang/ArithmeticException", "/ by zero");
            const bool divide = ip[0] == kLdiv;
            std::uint64_t r;
            // The same escape for the smallest long and -1 as in idiv. The operands are read
            // without popping, so a division by zero leaves the stack as it was.
            if (b == -1)
                r = divide ? 0u - static_cast<std::uint64_t>(a) : 0u;
            else
                r = static_cast<std::uint64_t>(divide ? a / b : a % b);
            sp += 2;
            SET_TOP64(r);
            NEXT_TOP(1);
        }
        CASE(Lneg) SET_TOP64(0u - TOP64()); NEXT_TOP(1);
        // The count of a long shift is a single int word, and the value lies right above it in two
        // words. Six bits of the count are used.
        CASE(Lshl) { const std::uint32_t b = *sp++ & 63; SET_TOP64(Load64(sp) << b); NEXT_TOP(1); }
        CASE(Lshr) {
            const std::uint32_t b = *sp++ & 63;
            SET_TOP64(static_cast<std::uint64_t>(static_cast<std::int64_t>(Load64(sp)) >> b));
            NEXT_TOP(1);
        }
        CASE(Lushr) { const std::uint32_t b = *sp++ & 63; SET_TOP64(Load64(sp) >> b); NEXT_TOP(1); }
        CASE(Fadd) { tos = FloatBits(AsFloat(sp[1]) + AsFloat(tos)); *++sp = tos; NEXT_TOP(1); }
        CASE(Fsub) { tos = FloatBits(AsFloat(sp[1]) - AsFloat(tos)); *++sp = tos; NEXT_TOP(1); }
        CASE(Fmul) { tos = FloatBits(AsFloat(sp[1]) * AsFloat(tos)); *++sp = tos; NEXT_TOP(1); }
        CASE(Fdiv) { tos = FloatBits(AsFloat(sp[1]) / AsFloat(tos)); *++sp = tos; NEXT_TOP(1); }
        // fmod matches Java's remainder, which takes the sign of the dividend: -7.5 and 2 give
        // -1.5.
        CASE(Frem) { const float b = POP_FLOAT(); *sp = FloatBits(std::fmod(AsFloat(*sp), b)); NEXT(1); }
        CASE(Dadd) { const double b = POP_DOUBLE(); SET_TOP64(DoubleBits(AsDouble(Load64(sp)) + b)); NEXT_TOP(1); }
        CASE(Dsub) { const double b = POP_DOUBLE(); SET_TOP64(DoubleBits(AsDouble(Load64(sp)) - b)); NEXT_TOP(1); }
        CASE(Dmul) { const double b = POP_DOUBLE(); SET_TOP64(DoubleBits(AsDouble(Load64(sp)) * b)); NEXT_TOP(1); }
        CASE(Ddiv) { const double b = POP_DOUBLE(); SET_TOP64(DoubleBits(AsDouble(Load64(sp)) / b)); NEXT_TOP(1); }
        CASE(Drem) { const double b = POP_DOUBLE(); SET_TOP64(DoubleBits(std::fmod(AsDouble(Load64(sp)), b))); NEXT_TOP(1); }
        CASE(Fneg) tos = FloatBits(-AsFloat(tos)); *sp = tos; NEXT_TOP(1);
        CASE(Dneg) SET_TOP64(DoubleBits(-AsDouble(TOP64()))); NEXT_TOP(1);
        CASE(Iinc) {
            vmWord* slot = LOCAL(ip[1]);
            *slot = *slot + static_cast<std::uint32_t>(static_cast<std::int8_t>(ip[2]));
            // Looks at the opcode behind the iinc and runs a goto there at once. Nothing in the
            // code is changed, so a jump straight to that goto still works. Its offset counts from
            // the goto, hence the step of 3 first.
            if (ip[3] == kGoto) { // the end of a counted loop: its jump back at the same dispatch
                ip += 3;
                BRANCH(S16(ip + 1));
            }
            NEXT_TOP(3);
        }
        CASE(I2l) { std::int32_t v = POP_INT(); PUSH_LONG(static_cast<std::int64_t>(v)); NEXT_TOP(1); }
        CASE(I2f) tos = FloatBits(static_cast<float>(static_cast<std::int32_t>(tos))); *sp = tos; NEXT_TOP(1);
        CASE(I2d) { std::int32_t v = POP_INT(); PUSH_LONG(DoubleBits(v)); NEXT_TOP(1); }
        CASE(L2i) { std::int64_t v = POP_LONG(); PUSH_INT(static_cast<std::int32_t>(v)); NEXT_TOP(1); }
        CASE(L2f) { std::int64_t v = POP_LONG(); PUSH_INT(FloatBits(static_cast<float>(v))); NEXT(1); }
        CASE(L2d) SET_TOP64(DoubleBits(static_cast<double>(static_cast<std::int64_t>(TOP64()))));  NEXT_TOP(1);
        CASE(F2i) tos = static_cast<vmWord>(RealToInt<std::int32_t>(AsFloat(tos))); *sp = tos; NEXT_TOP(1);
        CASE(F2l) { float v = POP_FLOAT(); PUSH_LONG(RealToInt<std::int64_t>(v)); NEXT_TOP(1); }
        CASE(F2d) { float v = POP_FLOAT(); PUSH_LONG(DoubleBits(v)); NEXT_TOP(1); }
        // Ends with a reload though the push has set the top; the conversions that produce two
        // words go on with NEXT_TOP.
        CASE(D2i) { double v = POP_DOUBLE(); PUSH_INT(RealToInt<std::int32_t>(v)); NEXT(1); }
        CASE(D2l) SET_TOP64(static_cast<std::uint64_t>(RealToInt<std::int64_t>(AsDouble(TOP64())))); NEXT_TOP(1);
        CASE(D2f) { double v = POP_DOUBLE(); PUSH_INT(FloatBits(static_cast<float>(v))); NEXT(1); }
        CASE(I2b) tos = static_cast<vmWord>(static_cast<std::int8_t>(tos)); *sp = tos; NEXT_TOP(1);
        CASE(I2c) tos = static_cast<vmWord>(static_cast<std::uint16_t>(tos)); *sp = tos; NEXT_TOP(1);
        CASE(I2s) tos = static_cast<vmWord>(static_cast<std::int16_t>(tos)); *sp = tos; NEXT_TOP(1);
        // The operands are taken as signed longs, the first pushed lying deeper. Four words come
        // off and the int result is pushed.
        CASE(Lcmp) {
            const auto b = static_cast<std::int64_t>(TOP64());
            const auto a = static_cast<std::int64_t>(Load64(sp + 2));
            sp += 4;
            PUSH_INT(a < b ? -1 : a > b ? 1 : 0);
            NEXT_TOP(1);
        }
        CASE(Fcmpl) CASE(Fcmpg) {
            const float b = POP_FLOAT();
            const float a = POP_FLOAT();
            PUSH_INT(Compare(a, b, ip[0] == kFcmpl ? -1 : 1));
            NEXT_TOP(1);
        }
        CASE(Dcmpl) CASE(Dcmpg) {
            const double b = POP_DOUBLE();
            const double a = POP_DOUBLE();
            PUSH_INT(Compare(a, b, ip[0] == kDcmpl ? -1 : 1));
            NEXT_TOP(1);
        }
        // The operand is popped and the new top read back before the jump, because BRANCH goes on
        // without a reload. Not taken means an offset of 3, the length of the instruction.
        CASE(Ifeq) { const auto v = static_cast<std::int32_t>(tos); ++sp; RELOAD(); BRANCH(v == 0 ? S16(ip + 1) : 3); }
        CASE(Ifne) { const auto v = static_cast<std::int32_t>(tos); ++sp; RELOAD(); BRANCH(v != 0 ? S16(ip + 1) : 3); }
        CASE(Iflt) { const auto v = static_cast<std::int32_t>(tos); ++sp; RELOAD(); BRANCH(v < 0 ? S16(ip + 1) : 3); }
        CASE(Ifge) { const auto v = static_cast<std::int32_t>(tos); ++sp; RELOAD(); BRANCH(v >= 0 ? S16(ip + 1) : 3); }
        CASE(Ifgt) { const auto v = static_cast<std::int32_t>(tos); ++sp; RELOAD(); BRANCH(v > 0 ? S16(ip + 1) : 3); }
        CASE(Ifle) { const auto v = static_cast<std::int32_t>(tos); ++sp; RELOAD(); BRANCH(v <= 0 ? S16(ip + 1) : 3); }
// The second operand is on top, the first below it, so the test reads as a op b in the order they
// were pushed. References are compared by their words, which the same macro does for equality.
#define COMPARE_BRANCH(op) { const auto b = static_cast<std::int32_t>(tos); \
    const auto a = static_cast<std::int32_t>(sp[1]); sp += 2; RELOAD(); BRANCH(a op b ? S16(ip + 1) : 3); }
        CASE(IfIcmpeq) COMPARE_BRANCH(==)
        CASE(IfIcmpne) COMPARE_BRANCH(!=)
        CASE(IfIcmplt) COMPARE_BRANCH(<)
        CASE(IfIcmpge) COMPARE_BRANCH(>=)
        CASE(IfIcmpgt) COMPARE_BRANCH(>)
        CASE(IfIcmple) COMPARE_BRANCH(<=)
        CASE(IfAcmpeq) COMPARE_BRANCH(==)
        CASE(IfAcmpne) COMPARE_BRANCH(!=)
#undef COMPARE_BRANCH
        CASE(Goto) BRANCH(S16(ip + 1));
        // Pushes the pc of the next instruction as an int: a jsr at 20 pushes 23. It is an offset
        // into the code, not an address, so it stays valid when the stack moves and must not be
        // tagged.
        CASE(Jsr) PUSH_INT(PC() + 3); BRANCH(S16(ip + 1));
        // Goes through the frame loop and not straight on, so a ret that leads backwards is polled
        // for a switch there, as it has no offset for BRANCH to judge.
        CASE(Ret) ip = code + *LOCAL(ip[1]); LEAVE();
        CASE(Tableswitch) {
            // Skips the padding in the same way as LengthAt. The default jump stands at the base,
            // then low and high, then the jumps: with low 1 and the value 3 the one at base + 12 +
            // 8 is taken.
            const std::uint32_t base = (PC() + 4) & ~3u;
            const std::int32_t value = POP_INT();
            RELOAD();
            const std::int32_t lowValue = S32(code + base + 4);
            const std::int32_t highValue = S32(code + base + 8);
            if (value < lowValue || value > highValue)
                BRANCH(S32(code + base));
            BRANCH(S32(code + base + 12 + 4 * std::uint32_t(value - lowValue)));
        }
        CASE(Lookupswitch) {
            const std::uint32_t base = (PC() + 4) & ~3u;
            const std::int32_t value = POP_INT();
            RELOAD();
            const std::int32_t pairs = S32(code + base + 4);
            // The pairs are searched from the front, one after another; the default at the base is
            // used when none matches.
            for (std::int32_t i = 0; i < pairs; ++i) {
                if (S32(code + base + 8 + 8 * std::uint32_t(i)) == value)
                    BRANCH(S32(code + base + 12 + 8 * std::uint32_t(i)));
            }
            BRANCH(S32(code + base));
        }
        // The frame is gone after Return, so the loop must not go on with any of its cached
        // pointers.
        CASE(Ireturn) CASE(Freturn) CASE(Areturn) SYNC(); step = Return(t, f, 1); goto frame_done;
        CASE(Lreturn) CASE(Dreturn) SYNC(); step = Return(t, f, 2); goto frame_done;
        CASE(Return) SYNC(); step = Return(t, f, 0); goto frame_done;
        CASE(Getstatic) CASE(Putstatic) {
            const std::uint16_t index = U16(ip + 1);
            const bool get = ip[0] == kGetstatic;
            const RtField* field = constants[index] ? WordAddress<const RtField>(constants[index]) : nullptr;
            // A field that was resolved long ago can still belong to a class whose initializer is
            // running. In its own thread InitStep says ready and the access goes on; other threads
            // leave and come back to this instruction.
            if (!field || field->owner->state != ClassState::Initialized) {
                SYNC();
                if (!field && !(field = ResolveField(t, cls, index, true)))
                    RAISE();
                bool ready;
                step = InitStep(t, field->owner, &ready);
                if (!ready)
                    goto frame_done;
            }
            // Static fields live in the class record itself, at the field's offset from its start,
            // so the address does not depend on any object.
            auto* slot = reinterpret_cast<vmWord*>(reinterpret_cast<std::uint8_t*>(field->owner) + field->offset);
            const char kind = field->descriptor[0];
            if (get) {
                if (kind == 'J' || kind == 'D')
                    PUSH_LONG(Load64(slot));
                else if (kind == 'L' || kind == '[')
                    PUSH_REF(*slot);
                else
                    PUSH_INT(ReadField(slot, kind));
            } else if (kind == 'J' || kind == 'D') {
                Store64(slot, TOP64());
                sp += 2;
            } else {
                // For a slot outside the old part the barrier marks no card, but it still greys
                // the old value when a marking cycle runs, which the cycle needs before the value
                // disappears.
                if (kind == 'L' || kind == '[')
                    NoteReferenceStore(slot);
                *slot = NarrowField(*sp, kind);
                ++sp;
            }
            NEXT(3);
        }
        // A getfield that stands alone; the escapes set `escapeSite` to their own start before
        // they jump to the shared code below.
        CASE(Getfield) escapeSite = nullptr;
        // Shared by the plain getfield and the unresolved escapes. For both, the object is on top
        // and the constant index stands at ip + 1; an escape arranges this by moving `ip` to where
        // its getfield was written.
        getfield_any: {
            const std::uint16_t index = U16(ip + 1);
            std::uint32_t quick = fieldSlots ? fieldSlots[index] : 0;
            // Two instructions that read the same field share the slot, so the second finds it
            // filled and only gets rewritten.
            if (!quick) {
                SYNC();
                const RtField* field = ResolveField(t, cls, index, false);
                if (!field)
                    RAISE();
                if (!(quick = QuickField(cls, index, field)))
                    THROW("java/lang/OutOfMemoryError", nullptr);
                fieldSlots = cls->fieldSlots;
                RELOAD(); // the object may have moved
            }
            // Done on every pass through here, as the instruction may be the kind that keeps its
            // full form. The index has been read already, so writing over it does no harm to this
            // run.
            if (escapeSite)
                QuickenEscape(cls, escapeSite, quick);
            else
                QuickenField(cls, ip, quick, true);
            // Read after the resolution and not before, because loading a class may have collected
            // and moved the object.
            const JavaRef object = tos;
            NULL_CHECK(object);
            auto* slot = reinterpret_cast<vmWord*>(RefAddress(object) + (quick >> 8));
            const char kind = static_cast<char>(quick & 0xFF);
            if (kind == 'J' || kind == 'D') {
                --sp;
                SET_TOP64(Load64(slot));
                ClearTagPair(&TAG(sp));
                NEXT_TOP(3);
            }
            // The object's slot is reused for the value. If that is a reference the tag is already
            // right; any other kind has to clear it.
            if (kind == 'L' || kind == '[') {
                tos = *slot;
            } else {
                tos = ReadField(slot, kind);
                TAG(sp) = 0;
            }
            *sp = tos;
            NEXT_TOP(3);
        }
        CASE(Putfield) {
            const std::uint16_t index = U16(ip + 1);
            std::uint32_t quick = fieldSlots ? fieldSlots[index] : 0;
            if (!quick) {
                SYNC();
                const RtField* field = ResolveField(t, cls, index, false);
                if (!field)
                    RAISE();
                if (!(quick = QuickField(cls, index, field)))
                    THROW("java/lang/OutOfMemoryError", nullptr);
                fieldSlots = cls->fieldSlots;
            }
            QuickenField(cls, ip, quick, false);
            const char kind = static_cast<char>(quick & 0xFF);
            const bool wide = kind == 'J' || kind == 'D';
            // The object lies below the value, which takes one word or two. It is read after the
            // resolution, so a move of the object does no harm.
            const JavaRef object = sp[wide ? 2 : 1];
            NULL_CHECK(object);
            auto* slot = reinterpret_cast<vmWord*>(RefAddress(object) + (quick >> 8));
            if (wide) {
                Store64(slot, TOP64());
                sp += 3;
            } else {
                // References get the barrier before the slot is overwritten. This is also why they
                // have no quick putfield and pass through here each time.
                if (kind == 'L' || kind == '[')
                    NoteReferenceStore(slot);
                *slot = NarrowField(*sp, kind);
                sp += 2;
            }
            NEXT(3);
        }
        CASE(Invokevirtual) CASE(Invokespecial) CASE(Invokestatic) CASE(Invokeinterface) {
            const std::uint8_t op = ip[0];
            const std::uint32_t length = op == kInvokeinterface ? 5 : 3;
            const std::uint16_t index = U16(ip + 1);
            // Saved once for the whole instruction, since resolving, initialising, entering a
            // monitor and pushing a frame can each allocate or throw.
            SYNC();
            const RtMethod* method = constants[index] ? WordAddress<const RtMethod>(constants[index]) : nullptr;
            if (!method && !(method = ResolveMethod(t, cls, index)))
                RAISE();
            if (op == kInvokestatic) {
                // Initialisation comes before the call and leaves the arguments on the stack. When
                // the initializer has run, this instruction starts again and finds the class
                // ready.
                if (method->owner->state != ClassState::Initialized) {
                    bool ready;
                    step = InitStep(t, method->owner, &ready);
                    if (!ready)
                        goto frame_done;
                }
                // Math's pure functions of a double run here, without a native call's frame work
                if ((method->accessFlags & kAccNative) && method->returnKind == 'D'
                    && method->argumentWords == 2) {
                    // The function is called directly on the operand and its result pushed, and
                    // the loop goes on without leaving. Natives that MathDoubleFunction does not
                    // know take the ordinary way below.
                    if (const DoubleFunction function = MathDoubleFunction(method->native)) {
                        const double value = POP_DOUBLE();
                        PUSH_LONG(DoubleBits(function(value)));
                        NEXT_TOP(3);
                    }
                }
                step = Call(t, f, method, PC() + length);
                goto frame_done;
            }
            // The receiver was pushed before the arguments, so it lies behind their words: with
            // two argument words it is sp[2].
            const JavaRef receiver = sp[method->argumentWords];
            NULL_CHECK(receiver);
            const RtClass* actualClass = ClassOf(receiver);
            const bool ofInterface = (method->owner->flags & kClassInterface) != 0;
            // A vtable index is valid for a class's methods; an interface's method can sit at a
            // different place in each class and is searched by name through the cache. A negative
            // index means the resolved method is called as it is.
            if (op == kInvokevirtual && method->vtableIndex >= 0 && !ofInterface) {
                method = actualClass->vtable[method->vtableIndex];
            } else if (op == kInvokeinterface || (op == kInvokevirtual && ofInterface)) {
                const RtMethod* found = InterfaceTarget(ip, actualClass, method);
                if (!found)
                    THROW("java/lang/Error", "IncompatibleClassChangeError");
                method = found;
            } else if (op == kInvokespecial && IsSuperCall(cls, method)) {
                // The search starts at the direct superclass, so an override that is nearer than
                // the class named in the code is found. If nothing is found the resolved method
                // stands.
                const RtMethod* found = FindMethod(cls->super, method->name, method->descriptor);
                if (found)
                    method = found;
            }
            step = Call(t, f, method, PC() + length);
            goto frame_done;
        }
        CASE(New) {
            SYNC();
            RtClass* target = ResolveClass(t, cls, U16(ip + 1));
            if (!target)
                RAISE();
            if (target->flags & (kClassInterface | kClassArray) || (target->accessFlags & kAccAbstract))
                THROW("java/lang/Error", "InstantiationError");
            // The class is initialised before memory is taken. If an initializer was pushed,
            // nothing has changed on the stack and the instruction runs again.
            if (target->state != ClassState::Initialized) {
                bool ready;
                step = InitStep(t, target, &ready);
                if (!ready)
                    goto frame_done;
            }
            const JavaRef object = NewInstance(target);
            if (!object)
                THROW("java/lang/OutOfMemoryError", nullptr);
            PUSH_REF(object);
            NEXT(3);
        }
        CASE(Newarray) CASE(Anewarray) {
            const bool primitive = ip[0] == kNewarray;
            SYNC();
            RtClass* arrayClass = nullptr;
            if (primitive) {
                arrayClass = PrimitiveArrayClass(ip[1]);
            } else {
                RtClass* component = ResolveClass(t, cls, U16(ip + 1));
                if (!component)
                    RAISE();
                arrayClass = ArrayClassOf(component);
            }
            // Read from the stack after the classes were resolved. A length of 0 is allowed; a
            // negative one throws before anything is allocated.
            const auto length = static_cast<std::int32_t>(*sp);
            if (length < 0) {
                ThrowNegativeSize(t, length);
                step = Step::Threw;
                goto frame_done;
            }
            if (!arrayClass)
                THROW("java/lang/OutOfMemoryError", nullptr);
            const JavaRef array = NewArray(arrayClass, length);
            if (!array)
                THROW("java/lang/OutOfMemoryError", nullptr);
            *sp = array;
            // The slot held the length as a number and now holds the array, so its tag turns from
            // 0 to 1. No allocation comes between the two writes.
            TAG(sp) = 1;
            NEXT(primitive ? 2 : 3);
        }
        CASE(Arraylength) {
            const JavaRef array = tos;
            NULL_CHECK(array);
            tos = static_cast<vmWord>(ArrayLength(array));
            *sp = tos;
            TAG(sp) = 0;
            NEXT_TOP(1);
        }
        CASE(Athrow) {
            const JavaRef exception = *sp;
            NULL_CHECK(exception);
            SYNC();
            // The exception object exists already, so it goes straight to the handler search;
            // f->pc stands at the athrow for the comparison with the ranges.
            Dispatch(t, exception);
            step = Step::Threw;
            goto frame_done;
        }
        CASE(Checkcast) CASE(Instanceof) {
            const std::uint16_t index = U16(ip + 1);
            RtClass* target = constants[index] ? ClassFromRef(constants[index]) : nullptr;
            if (!target) {
                SYNC();
                if (!(target = ResolveClass(t, cls, index)))
                    RAISE();
            }
            // Taken from the stack after a possible resolution, which may have moved the object.
            const JavaRef object = *sp;
            // False for null. instanceof turns this into 0, whereas checkcast lets null pass by
            // the separate test below and leaves the stack as it is.
            const bool fits = object && IsAssignable(ClassOf(object), target);
            if (ip[0] == kCheckcast) {
                if (object && !fits) {
                    char message[kPendingMessageChars];
                    std::snprintf(message, sizeof message, "%s cannot be cast to %s",
                        ClassOf(object)->name, target->name);
                    THROW("java/lang/ClassCastException", message);
                }
            } else {
                *sp = fits ? 1 : 0;
                TAG(sp) = 0;
            }
            NEXT(3);
        }
        CASE(Monitorenter) {
            const JavaRef object = *sp;
            NULL_CHECK(object);
            SYNC();
            // The object is popped only after the monitor was entered. While another thread holds
            // it the operand stays, and the instruction is run again.
            if (!MonitorEnter(t, object)) {
                step = Step::Retry;
                goto frame_done;
            }
            ++sp;
            NEXT(1);
        }
        CASE(Monitorexit) {
            const JavaRef object = *sp;
            NULL_CHECK(object);
            if (!MonitorExit(t, object))
                THROW("java/lang/IllegalMonitorStateException", nullptr);
            ++sp;
            NEXT(1);
        }
        CASE(Wide) {
            const std::uint8_t inner = ip[1];
            // The index has two bytes behind the inner opcode. The inner instructions do the same
            // as their short forms, and the 4 or 6 bytes match the lengths in LengthAt.
            const std::uint16_t index = U16(ip + 2);
            switch (inner) {
            case kIload: case kFload: PUSH_INT(*LOCAL(index)); break;
            case kLload: case kDload: PUSH_LONG(Load64(LOCAL(index + 1))); break;
            case kAload: PUSH_REF(*LOCAL(index)); break;
            case kIstore: case kFstore: *LOCAL(index) = *sp++; TAG(LOCAL(index)) = 0; break;
            case kLstore: case kDstore:
                Store64(LOCAL(index + 1), TOP64());
                ClearTagPair(&TAG(LOCAL(index + 1)));
                sp += 2;
                break;
            case kAstore: *LOCAL(index) = *sp; TAG(LOCAL(index)) = TAG(sp); ++sp; break;
            case kIinc:
                *LOCAL(index) = *LOCAL(index) + static_cast<std::uint32_t>(S16(ip + 4));
                NEXT(6);
            case kRet:
                ip = code + *LOCAL(index);
                LEAVE();
            default:
                THROW("java/lang/Error", "VerifyError: bad wide instruction");
            }
            NEXT(4);
        }
        CASE(Multianewarray) {
            SYNC();
            RtClass* arrayClass = ResolveClass(t, cls, U16(ip + 1));
            if (!arrayClass)
                RAISE();
            const int dims = ip[3];
            // The space a frame reserves does not cover the arrays that NewMultiArray keeps, so it
            // is checked here. After growing, the pc is unchanged and the instruction starts again
            // with fresh pointers.
            if (t->sp - t->stackLow < dims + 8) {
                // Each level is held on the stack while the next is made: the stack grows first
                // (and moves, so the instruction runs again over the moved frames)
                if (!GrowStack(t, dims + 8))
                    THROW("java/lang/Error", "StackOverflowError");
                goto frame_done;
            }
            std::int32_t counts[256];
            for (int i = 0; i < dims; ++i) {
                // The last dimension was pushed last and is on top: for new int[2][3] the stack
                // has 3 at sp[0] and 2 at sp[1], and counts becomes 2, 3. The sizes are checked as
                // a whole before the first array is made.
                counts[i] = static_cast<std::int32_t>(sp[dims - 1 - i]);
                if (counts[i] < 0) {
                    ThrowNegativeSize(t, counts[i]);
                    step = Step::Threw;
                    goto frame_done;
                }
            }
            if (!NewMultiArray(t, arrayClass, counts, dims))
                THROW("java/lang/OutOfMemoryError", nullptr);
            // The result lies one word below the counts, at t->sp, while `sp` still points at the
            // last count. Moving up by dims - 1 puts the array in the place of the first count and
            // drops the others.
            const JavaRef array = *t->sp;
            sp += dims - 1;
            *sp = array;
            TAG(sp) = 1;
            NEXT(4);
        }
        CASE(Ifnull) { const JavaRef object = tos; ++sp; RELOAD(); BRANCH(object == 0 ? S16(ip + 1) : 3); }
        CASE(Ifnonnull) { const JavaRef object = tos; ++sp; RELOAD(); BRANCH(object != 0 ? S16(ip + 1) : 3); }
        // The number in a quick name is the length of the code it replaced. Handlers with
        // different numbers do the same work and differ in how far they step, because the original
        // loads were one or two bytes long.
        CASE(QuickIloadIload3) PUSH_INT(*LOCAL(ip[1])); PUSH_INT(*LOCAL(ip[2])); NEXT_TOP(3);
        CASE(QuickIloadIload4) PUSH_INT(*LOCAL(ip[1])); PUSH_INT(*LOCAL(ip[2])); NEXT_TOP(4);
        CASE(QuickAloadIload3) PUSH_REF(*LOCAL(ip[1])); PUSH_INT(*LOCAL(ip[2])); NEXT_TOP(3);
        CASE(QuickAloadDup2) PUSH_REF(*LOCAL(ip[1])); PUSH_REF(tos); NEXT_TOP(2);
        CASE(QuickAloadDup3) PUSH_REF(*LOCAL(ip[1])); PUSH_REF(tos); NEXT_TOP(3);
        CASE(QuickAloadIload4) PUSH_REF(*LOCAL(ip[1])); PUSH_INT(*LOCAL(ip[2])); NEXT_TOP(4);
        // the element read from two locals; a throw stands at the read's own instruction
#define QUICK_ARRAY_LOAD(length, element) { const JavaRef array = *LOCAL(ip[1]); \
    const auto index = static_cast<std::int32_t>(*LOCAL(ip[2])); ip += (length) - 1; \
    NULL_CHECK(array); INDEX_CHECK(array, index); PUSH_INT(element); NEXT_TOP(1); }
#define INT_ELEMENT ArrayElements<std::uint32_t>(array)[index]
#define BYTE_ELEMENT static_cast<std::int32_t>(ArrayElements<std::int8_t>(array)[index])
        // The locals are read through ip[1] and ip[2] before `ip` moves to the last byte, where
        // the array read stood. The length is thus used up in part, and one more byte finishes the
        // run.
        CASE(QuickIaload3) QUICK_ARRAY_LOAD(3, INT_ELEMENT)
        CASE(QuickIaload4) QUICK_ARRAY_LOAD(4, INT_ELEMENT)
        CASE(QuickIaload5) QUICK_ARRAY_LOAD(5, INT_ELEMENT)
        CASE(QuickBaload3) QUICK_ARRAY_LOAD(3, BYTE_ELEMENT)
        CASE(QuickBaload4) QUICK_ARRAY_LOAD(4, BYTE_ELEMENT)
        CASE(QuickBaload5) QUICK_ARRAY_LOAD(5, BYTE_ELEMENT)
#undef QUICK_ARRAY_LOAD
#undef INT_ELEMENT
#undef BYTE_ELEMENT
        CASE(QuickIaloadIastore2) { // an element read and stored in another place at once
            // From the top lie the source index, the source array, the destination index and the
            // destination array. The source is checked first, then `ip` moves to the iastore, so
            // each failure is thrown at the pc of its own instruction.
            const JavaRef from = sp[1];
            const auto fromIndex = static_cast<std::int32_t>(tos);
            NULL_CHECK(from);
            INDEX_CHECK(from, fromIndex);
            const JavaRef to = sp[3];
            const auto toIndex = static_cast<std::int32_t>(sp[2]);
            ++ip;
            NULL_CHECK(to);
            INDEX_CHECK(to, toIndex);
            ArrayElements<std::uint32_t>(to)[toIndex] = ArrayElements<std::uint32_t>(from)[fromIndex];
            sp += 4;
            NEXT(1);
        }
// The array and the index are on the stack and the value comes from a local that was never pushed.
// `ip` is moved to the iastore before the checks for the sake of the pc.
#define ILOAD_IASTORE(length) { const JavaRef array = sp[1]; const auto index = static_cast<std::int32_t>(tos); \
    const vmWord value = *LOCAL(ip[1]); ip += (length) - 1; NULL_CHECK(array); INDEX_CHECK(array, index); \
    ArrayElements<std::uint32_t>(array)[index] = value; sp += 2; NEXT(1); }
        CASE(QuickIloadIastore2) ILOAD_IASTORE(2)
        CASE(QuickIloadIastore3) ILOAD_IASTORE(3)
#undef ILOAD_IASTORE
        // instance fields at their byte offsets, as the first run of the getfield or putfield
        // found them
#define FIELD_SLOT(object) reinterpret_cast<vmWord*>(RefAddress(object) + U16(ip + 1))
        CASE(QuickGetfieldWord) { const JavaRef object = tos; NULL_CHECK(object); tos = *FIELD_SLOT(object); *sp = tos; TAG(sp) = 0; NEXT_TOP(3); }
        // No tag is written, as the object's slot already has one that suits the reference read
        // from it. The word form has to clear it.
        CASE(QuickGetfieldRef) { const JavaRef object = tos; NULL_CHECK(object); tos = *FIELD_SLOT(object); *sp = tos; NEXT_TOP(3); }
        CASE(QuickGetfieldPair) {
            const JavaRef object = tos;
            NULL_CHECK(object);
            --sp;
            SET_TOP64(Load64(FIELD_SLOT(object)));
            ClearTagPair(&TAG(sp));
            NEXT_TOP(3);
        }
        // Ints, floats and pairs need no barrier, as they cannot refer to an object. The null
        // check comes before any popping.
        CASE(QuickPutfieldWord) { const JavaRef object = sp[1]; NULL_CHECK(object); *FIELD_SLOT(object) = tos; sp += 2; NEXT(3); }
        CASE(QuickPutfieldPair) { const JavaRef object = sp[2]; NULL_CHECK(object); Store64(FIELD_SLOT(object), TOP64()); sp += 3; NEXT(3); }
#undef FIELD_SLOT
        // An object local's field read, with what follows it in the variant: while the field is
        // unresolved or the object null, the load and the getfield run as plain code (the
        // getfield resolves, or throws at its own pc) and the run goes on as written after it.
        CASE(QuickEscape) {
#if defined(__GNUC__) && !defined(MIVREL_SWITCH_DISPATCH)
// Names a handler within the escape by its variant; VARIANT_AT adds the place within a family
// whose numbers follow each other.
#define VARIANT(name) esc_##name:
#define VARIANT_AT(name, n) esc_##name##n:
            goto* escapes[ip[1]];
#else
#define VARIANT(name) case k##name:
#define VARIANT_AT(name, n) case k##name + n:
            switch (ip[1]) {
#endif
            // Unresolved, or on a null object: the load and the getfield run as plain code (the
            // getfield resolves and writes the resolved variant, or throws at its own pc), and
            // the run goes on as written after them.
#define ESCAPE_PLAIN(ref, head) do { PUSH_REF(ref); escapeSite = ip; ip += (head) - 3; \
    goto getfield_any; } while (0)
// `at` is the byte of the run where QuickenEscape put the offset, 2 or 3 according to the form.
#define ESCAPE_FIELD(ref, at) reinterpret_cast<const vmWord*>(RefAddress(ref) + Native16(ip + (at)))
// For a null object the stack and the pc are brought to where the plain code would have them at
// its getfield: `head` is the length of load and getfield together, and the getfield is its last
// three bytes.
#define ESCAPE_NULL(ref, head) do { if (!(ref)) { PUSH_REF(ref); ip += (head) - 3; \
    THROW("java/lang/NullPointerException", nullptr); } } while (0)
            // The unresolved variants differ in where the local comes from and in the length of
            // the head. A dmul or dsub behind the getfield is not part of this step and runs as
            // written.
            VARIANT(FuseAloadGetfield) ESCAPE_PLAIN(*LOCAL(ip[2]), 5);
            VARIANT_AT(FuseAload0Getfield, 0) ESCAPE_PLAIN(*LOCAL(0), 4);
            VARIANT_AT(FuseAload0Getfield, 1) ESCAPE_PLAIN(*LOCAL(1), 4);
            VARIANT_AT(FuseAload0Getfield, 2) ESCAPE_PLAIN(*LOCAL(2), 4);
            VARIANT_AT(FuseAload0Getfield, 3) ESCAPE_PLAIN(*LOCAL(3), 4);
            VARIANT(FuseAloadGetfieldDmul) ESCAPE_PLAIN(*LOCAL(ip[2]), 5);
            VARIANT(FuseAloadGetfieldAloadGetfieldDsub) ESCAPE_PLAIN(*LOCAL(ip[2]), 5);
// One resolved read: the object comes from its local, is tested, and the field is pushed without
// the object ever being on the stack.
#define ESCAPE_GET(name, k, ref, head, push) VARIANT_AT(name, k) { const JavaRef object_ = (ref); \
    ESCAPE_NULL(object_, head); push; NEXT_TOP(head); }
#define ESCAPE_GETS(name, push) \
    ESCAPE_GET(name, 0, *LOCAL(ip[2]), 5, push(ESCAPE_FIELD(object_, 3))) \
    ESCAPE_GET(name, 1, *LOCAL(0), 4, push(ESCAPE_FIELD(object_, 2))) \
    ESCAPE_GET(name, 2, *LOCAL(1), 4, push(ESCAPE_FIELD(object_, 2))) \
    ESCAPE_GET(name, 3, *LOCAL(2), 4, push(ESCAPE_FIELD(object_, 2))) \
    ESCAPE_GET(name, 4, *LOCAL(3), 4, push(ESCAPE_FIELD(object_, 2)))
// These give the three families their push: a plain word, two words, or a word tagged as a
// reference.
#define PUSH_WORD_AT(slot) PUSH_INT(*(slot))
#define PUSH_PAIR_AT(slot) PUSH_LONG(Load64(slot))
#define PUSH_REF_AT(slot) PUSH_REF(*(slot))
            ESCAPE_GETS(FuseAloadWord, PUSH_WORD_AT)
            ESCAPE_GETS(FuseAloadPair, PUSH_PAIR_AT)
            ESCAPE_GETS(FuseAloadRef, PUSH_REF_AT)
            VARIANT(FuseAloadDmulAt) {
                // The other factor is already on the stack and is replaced by the product. On null
                // the throw stands at the getfield, three bytes before the dmul.
                const JavaRef object = *LOCAL(ip[2]);
                ESCAPE_NULL(object, 5);
                SET_TOP64(DoubleBits(AsDouble(TOP64()) * AsDouble(Load64(ESCAPE_FIELD(object, 3)))));
                NEXT_TOP(6);
            }
            VARIANT(FuseAloadDsubAt) {
                const JavaRef object = *LOCAL(ip[2]);
                ESCAPE_NULL(object, 5);
                const std::uint64_t first = Load64(ESCAPE_FIELD(object, 3));
                // the second getfield ran as plain code at least once, and has its quick form
                // unless its field is too far out
                const JavaRef other = *LOCAL(ip[6]);
                // The second field is read directly only if its object is not null and its
                // getfield has its quick form, whose offset is big-endian, unlike the escape's
                // own. Otherwise the first value is pushed and the second load, getfield and dsub
                // run by themselves, with their own check for null.
                if (other && ip[7] == kQuickGetfieldPair) {
                    const auto* slot = reinterpret_cast<const vmWord*>(RefAddress(other) + U16(ip + 8));
                    PUSH_LONG(DoubleBits(AsDouble(first) - AsDouble(Load64(slot))));
                    NEXT_TOP(11);
                }
                PUSH_LONG(first); // the rest runs as written
                NEXT_TOP(5);
            }
            // A constant stored as an element; a throw stands at the store, with nothing left
            // on the stack that the handler would see
#define INT_INDEX static_cast<std::int32_t>(*LOCAL(ip[3]))
// Cuts the long index to its low 32 bits as l2i does, before the bounds are checked: 4294967297
// addresses element 1.
#define LONG_INDEX static_cast<std::int32_t>(static_cast<std::uint32_t>(Load64(LOCAL(ip[3] + 1))))
// The fast test covers null and both bounds at once. If it fails, `ip` moves to the store and the
// two checks are repeated to find out which exception is due. The constant is read as a signed
// byte, so 255 stores -1.
#define STORE_CONSTANT(length, byteStore, indexValue) { const JavaRef array = *LOCAL(ip[2]); \
    const auto index = indexValue; \
    const auto value = static_cast<vmWord>(static_cast<std::int8_t>(ip[4])); \
    if (!array || static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(ArrayLength(array))) { \
        ip += (length) - 1; NULL_CHECK(array); INDEX_CHECK(array, index); } \
    if (byteStore) ArrayElements<std::uint8_t>(array)[index] = static_cast<std::uint8_t>( \
        value > 1u && ClassOf(array)->elementType == 'Z' ? (value & 1u) : value); \
    else ArrayElements<std::uint32_t>(array)[index] = value; \
    NEXT_TOP(length); }
            VARIANT(FuseByteConstant5) STORE_CONSTANT(5, true, INT_INDEX)
            VARIANT(FuseByteConstant6) STORE_CONSTANT(6, true, INT_INDEX)
            VARIANT(FuseIntConstant5) STORE_CONSTANT(5, false, INT_INDEX)
            VARIANT(FuseIntConstant6) STORE_CONSTANT(6, false, INT_INDEX)
            VARIANT_AT(FuseByteConstantLong5, 0) STORE_CONSTANT(5, true, LONG_INDEX)
            VARIANT_AT(FuseByteConstantLong5, 1) STORE_CONSTANT(6, true, LONG_INDEX)
            VARIANT_AT(FuseByteConstantLong5, 2) STORE_CONSTANT(7, true, LONG_INDEX)
            VARIANT_AT(FuseIntConstantLong5, 0) STORE_CONSTANT(5, false, LONG_INDEX)
            VARIANT_AT(FuseIntConstantLong5, 1) STORE_CONSTANT(6, false, LONG_INDEX)
            VARIANT_AT(FuseIntConstantLong5, 2) STORE_CONSTANT(7, false, LONG_INDEX)
#undef STORE_CONSTANT
#undef LONG_INDEX
#undef INT_INDEX
            // a long local set to the sum of two
#define LONG_LOCALS(length) { vmWord* slot_ = LOCAL(ip[4] + 1); \
    Store64(slot_, Load64(LOCAL(ip[2] + 1)) + Load64(LOCAL(ip[3] + 1))); ClearTagPair(&TAG(slot_)); \
    NEXT_TOP(length); }
            VARIANT_AT(FuseLongLocalsAdd5, 0) LONG_LOCALS(5)
            VARIANT_AT(FuseLongLocalsAdd5, 1) LONG_LOCALS(6)
            VARIANT_AT(FuseLongLocalsAdd5, 2) LONG_LOCALS(7)
#undef LONG_LOCALS
            // a long loop's test, nothing pushed; the jump counts from the run's start
#define LONG_TEST(op) { const auto a_ = static_cast<std::int64_t>(Load64(LOCAL(ip[2] + 1))); \
    const auto b_ = static_cast<std::int64_t>(static_cast<std::int32_t>(*LOCAL(ip[3]))); \
    BRANCH(a_ op b_ ? S16(ip + 4) : ip[6]); }
            VARIANT(FuseLongTestGt) LONG_TEST(>)
            VARIANT(FuseLongTestGe) LONG_TEST(>=)
            VARIANT(FuseLongTestLt) LONG_TEST(<)
            VARIANT(FuseLongTestLe) LONG_TEST(<=)
#undef LONG_TEST
            // one int local set to the sum or difference of two, the stack as it was
#define LOCALS(op, length) { vmWord* slot_ = LOCAL(ip[4]); \
    *slot_ = *LOCAL(ip[2]) op *LOCAL(ip[3]); TAG(slot_) = 0; NEXT_TOP(length); }
            VARIANT_AT(FuseLocalsAdd5, 0) LOCALS(+, 5)
            VARIANT_AT(FuseLocalsAdd5, 1) LOCALS(+, 6)
            VARIANT_AT(FuseLocalsAdd5, 2) LOCALS(+, 7)
            VARIANT_AT(FuseLocalsSub5, 0) LOCALS(-, 5)
            VARIANT_AT(FuseLocalsSub5, 1) LOCALS(-, 6)
            VARIANT_AT(FuseLocalsSub5, 2) LOCALS(-, 7)
#undef LOCALS
            // Int elements moved: the source is checked at the iaload's pc (the run's last but
            // one instruction), then the destination at the iastore's (the last)
#define ELEMENT_FITS(array, index) ((array) && static_cast<std::uint32_t>(index) \
    < static_cast<std::uint32_t>(ArrayLength(array)))
#define MOVE(length, sourceIndex) { const JavaRef dst = *LOCAL(ip[2]); \
    const auto i = static_cast<std::int32_t>(*LOCAL(ip[3])); const JavaRef src = *LOCAL(ip[4]); \
    const auto j = static_cast<std::int32_t>(sourceIndex); \
    if (!ELEMENT_FITS(src, j) || !ELEMENT_FITS(dst, i)) { \
        ip += (length) - 2; NULL_CHECK(src); INDEX_CHECK(src, j); \
        ip += 1; NULL_CHECK(dst); INDEX_CHECK(dst, i); } \
    ArrayElements<std::uint32_t>(dst)[i] = ArrayElements<std::uint32_t>(src)[j]; NEXT_TOP(length); }
#define SOURCE_INDEX *LOCAL(ip[5])
#define SOURCE_LESS (*LOCAL(ip[5]) - *LOCAL(ip[6]))
            VARIANT_AT(FuseMove6, 0) MOVE(6, SOURCE_INDEX)
            VARIANT_AT(FuseMove6, 1) MOVE(7, SOURCE_INDEX)
            VARIANT_AT(FuseMove6, 2) MOVE(8, SOURCE_INDEX)
            VARIANT_AT(FuseMove6, 3) MOVE(9, SOURCE_INDEX)
            VARIANT_AT(FuseMove6, 4) MOVE(10, SOURCE_INDEX)
            VARIANT_AT(FuseMoveLess8, 0) MOVE(8, SOURCE_LESS)
            VARIANT_AT(FuseMoveLess8, 1) MOVE(9, SOURCE_LESS)
            VARIANT_AT(FuseMoveLess8, 2) MOVE(10, SOURCE_LESS)
            VARIANT_AT(FuseMoveLess8, 3) MOVE(11, SOURCE_LESS)
            VARIANT_AT(FuseMoveLess8, 4) MOVE(12, SOURCE_LESS)
            VARIANT_AT(FuseMoveLess8, 5) MOVE(13, SOURCE_LESS)
#define STORE_LESS(length) { const JavaRef dst = *LOCAL(ip[2]); \
    const auto i = static_cast<std::int32_t>(*LOCAL(ip[3]) - *LOCAL(ip[4])); \
    if (!ELEMENT_FITS(dst, i)) { ip += (length) - 1; NULL_CHECK(dst); INDEX_CHECK(dst, i); } \
    ArrayElements<std::uint32_t>(dst)[i] = *LOCAL(ip[5]); NEXT_TOP(length); }
            VARIANT_AT(FuseStoreLess6, 0) STORE_LESS(6)
            VARIANT_AT(FuseStoreLess6, 1) STORE_LESS(7)
            VARIANT_AT(FuseStoreLess6, 2) STORE_LESS(8)
            VARIANT_AT(FuseStoreLess6, 3) STORE_LESS(9)
            VARIANT_AT(FuseStoreLess6, 4) STORE_LESS(10)
#undef STORE_LESS
#undef SOURCE_LESS
#undef SOURCE_INDEX
#undef MOVE
#undef ELEMENT_FITS
#if !defined(__GNUC__) || defined(MIVREL_SWITCH_DISPATCH)
            default:
                goto op_unknown;
            }
#endif
#undef PUSH_WORD_AT
#undef PUSH_PAIR_AT
#undef PUSH_REF_AT
#undef ESCAPE_GETS
#undef ESCAPE_GET
#undef ESCAPE_NULL
#undef ESCAPE_FIELD
#undef ESCAPE_PLAIN
#undef VARIANT_AT
#undef VARIANT
        }
// Takes the number of the first of the two locals and reads from the second, which has the lower
// address.
#define LONG_LOCAL(n) Load64(LOCAL((n) + 1))
        // Cutting a long to an int keeps its low half, so 4294967298 gives 2.
        CASE(QuickLloadL2i2) PUSH_INT(static_cast<std::uint32_t>(LONG_LOCAL(ip[1]))); NEXT_TOP(2);
        CASE(QuickLloadL2i3) PUSH_INT(static_cast<std::uint32_t>(LONG_LOCAL(ip[1]))); NEXT_TOP(3);
// Pushes the array and its index as the plain code would and leaves the element access to the
// instruction that follows.
#define ALOAD_LLOAD_L2I(length) PUSH_REF(*LOCAL(ip[1])); \
    PUSH_INT(static_cast<std::uint32_t>(LONG_LOCAL(ip[2]))); NEXT_TOP(length);
        CASE(QuickAloadLloadL2i3) ALOAD_LLOAD_L2I(3)
        CASE(QuickAloadLloadL2i4) ALOAD_LLOAD_L2I(4)
        CASE(QuickAloadLloadL2i5) ALOAD_LLOAD_L2I(5)
#define WIDENED_LOCAL static_cast<std::int64_t>(static_cast<std::int32_t>(*LOCAL(ip[1])))
        CASE(QuickIloadI2l2) PUSH_LONG(WIDENED_LOCAL); NEXT_TOP(2);
        CASE(QuickIloadI2l3) PUSH_LONG(WIDENED_LOCAL); NEXT_TOP(3);
        // The sum is formed in unsigned words and wraps like ladd; neither local passes over the
        // stack.
        CASE(QuickLloadLloadLadd3) PUSH_LONG(LONG_LOCAL(ip[1]) + LONG_LOCAL(ip[2])); NEXT_TOP(3);
        CASE(QuickLloadLloadLadd4) PUSH_LONG(LONG_LOCAL(ip[1]) + LONG_LOCAL(ip[2])); NEXT_TOP(4);
        CASE(QuickLloadLloadLadd5) PUSH_LONG(LONG_LOCAL(ip[1]) + LONG_LOCAL(ip[2])); NEXT_TOP(5);
        // The top is changed in place: the local is added without being pushed, so the depth and
        // the tag stay as they were.
        CASE(QuickIloadIadd2) tos += *LOCAL(ip[1]); *sp = tos; NEXT_TOP(2);
        CASE(QuickIloadIadd3) tos += *LOCAL(ip[1]); *sp = tos; NEXT_TOP(3);
        CASE(QuickIloadIsub2) tos -= *LOCAL(ip[1]); *sp = tos; NEXT_TOP(2);
        CASE(QuickIloadIsub3) tos -= *LOCAL(ip[1]); *sp = tos; NEXT_TOP(3);
// Both factors come from locals and just the product is pushed; ip[1] and ip[2] name the first
// local of each.
#define DOUBLE_PRODUCT DoubleBits(AsDouble(LONG_LOCAL(ip[1])) * AsDouble(LONG_LOCAL(ip[2])))
        CASE(QuickDloadDloadDmul3) PUSH_LONG(DOUBLE_PRODUCT); NEXT_TOP(3);
        CASE(QuickDloadDloadDmul4) PUSH_LONG(DOUBLE_PRODUCT); NEXT_TOP(4);
        CASE(QuickDloadDloadDmul5) PUSH_LONG(DOUBLE_PRODUCT); NEXT_TOP(5);
#undef DOUBLE_PRODUCT
// Multiplies the double on the stack by a local and writes the product over it, so no tag has to
// change.
#define TIMES_LOCAL DoubleBits(AsDouble(TOP64()) * AsDouble(LONG_LOCAL(ip[1])))
        CASE(QuickDloadDmul2) SET_TOP64(TIMES_LOCAL); NEXT_TOP(2);
        CASE(QuickDloadDmul3) SET_TOP64(TIMES_LOCAL); NEXT_TOP(3);
#undef TIMES_LOCAL
        // a loop's test of two int locals, nothing pushed; the jump counts from the run's start
#define QUICK_COMPARE(op, length) { const auto a_ = static_cast<std::int32_t>(*LOCAL(ip[1])); \
    const auto b_ = static_cast<std::int32_t>(*LOCAL(ip[2])); BRANCH(a_ op b_ ? S16(ip + 3) : (length)); }
        CASE(QuickIfIcmpge5) QUICK_COMPARE(>=, 5)
        CASE(QuickIfIcmpge6) QUICK_COMPARE(>=, 6)
        CASE(QuickIfIcmpge7) QUICK_COMPARE(>=, 7)
        CASE(QuickIfIcmpgt5) QUICK_COMPARE(>, 5)
        CASE(QuickIfIcmpgt6) QUICK_COMPARE(>, 6)
        CASE(QuickIfIcmpgt7) QUICK_COMPARE(>, 7)
        CASE(QuickIfIcmplt5) QUICK_COMPARE(<, 5)
        CASE(QuickIfIcmplt6) QUICK_COMPARE(<, 6)
        CASE(QuickIfIcmplt7) QUICK_COMPARE(<, 7)
        CASE(QuickIfIcmple5) QUICK_COMPARE(<=, 5)
        CASE(QuickIfIcmple6) QUICK_COMPARE(<=, 6)
        CASE(QuickIfIcmple7) QUICK_COMPARE(<=, 7)
#undef QUICK_COMPARE
#define QUICK_LCMP(op) { const auto b_ = static_cast<std::int64_t>(TOP64()); \
    const auto a_ = static_cast<std::int64_t>(Load64(sp + 2)); sp += 4; RELOAD(); \
    BRANCH(a_ op b_ ? S16(ip + 1) : 4); }
        CASE(QuickLcmpIfge4) QUICK_LCMP(>=)
        CASE(QuickLcmpIfgt4) QUICK_LCMP(>)
#undef QUICK_LCMP
#undef LONG_LOCAL
#undef ALOAD_LLOAD_L2I
#undef WIDENED_LOCAL
        CASE(GotoW) BRANCH(S32(ip + 1));
        // One operand of four bytes makes the instruction five bytes long, so the return address
        // is the pc plus 5.
        CASE(JsrW) PUSH_INT(PC() + 5); BRANCH(S32(ip + 1));
        default:
#if defined(__GNUC__) && !defined(MIVREL_SWITCH_DISPATCH)
        op_Unknown:
#else
        op_unknown:
#endif
        {
            char message[64];
            // The number shown is the byte at the current pc, which can also be that of a quick
            // form if the run was entered at an unexpected place.
            std::snprintf(message, sizeof message, "VerifyError: bad opcode %d", ip[0]);
            THROW("java/lang/Error", message);
        }
        }
    frame_done:
        // Without the return the same instruction would be run again and again until the budget
        // was used up. A Retry that pushed an initializer has a new top frame and goes on, and a
        // blocked thread is caught by the state test at the top of the loop.
        if (step == Step::Retry && info->state == ThreadState::Runnable && !t->blocked
            && t->topFrame == f && f->pc == PC())
            return; // asked to yield (a class initialised by another thread)
#undef TAG
#undef PUSH_INT
#undef PUSH_REF
#undef PUSH_LONG
#undef SET_TOP64
#undef POP_INT
#undef POP_REF
#undef POP_LONG
#undef POP_FLOAT
#undef POP_DOUBLE
#undef RELOAD
#undef TOP64
#undef LOCAL
#undef PC
#undef SYNC
#undef LEAVE
#undef THROW
#undef RAISE
#undef NULL_CHECK
#undef NEXT
#undef NEXT_TOP
#undef BRANCH
#undef INDEX_CHECK
    }
#undef CASE
#undef DISPATCH
}
// clang-format on

} // namespace platform::vm
