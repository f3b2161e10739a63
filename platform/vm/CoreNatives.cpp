// The core's own natives of the ROM's java.lang classes and its console stream, and the table
// that binds them. Those that need the interpreter's threads, monitors, frames or class
// initialisation are bound to one body that ends the run, until the interpreter brings them.
#include "platform/vm/Bindings.h"
#include "platform/vm/ClassPath.h"
#include "platform/vm/Heap.h"
#include "platform/vm/VmHooks.h"

#include <cmath>

namespace platform::vm {

namespace {

// Each caller in this file returns straight after this call, so a native that throws sets no
// result.
void ThrowNull() { vmThrowNew("java/lang/NullPointerException", nullptr); }

// References are 32-bit addresses in the VM block, so they travel back through the int return; 0
// is Java's null.
void ReturnReference(JavaRef ref) { vmNativeReturnInt(static_cast<std::int32_t>(ref)); }

// Takes the bits rather than a float, so no trip through a float value can alter a NaN's payload.
void ReturnFloatBits(std::uint32_t bits) { vmNativeReturnInt(static_cast<std::int32_t>(bits)); }

// The operand arrives as a 64-bit integer; memcpy reinterprets it without breaking the aliasing
// rules and without converting the number.
double PopDouble()
{
    auto bits = static_cast<std::uint64_t>(vmNativePopLong());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The inverse of PopDouble: the bit pattern goes back through the long return unchanged.
void ReturnDouble(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    vmNativeReturnLong(static_cast<std::int64_t>(bits));
}

// Puts the count of vmTemporaryRoots back on every way out of a native.
class TemporaryRootsRestore {
public:
    // The root table can be absent, in which case the count is taken as 0 and the destructor
    // leaves it alone.
    TemporaryRootsRestore()
        : m_count(vmTemporaryRoots ? vmTemporaryRoots->count : 0)
    {
    }
    ~TemporaryRootsRestore()
    {
        // A root registered by a native points at one of its C++ locals. Dropping it here, even on
        // an early return, keeps the collector from following a pointer into a dead stack frame.
        if (vmTemporaryRoots)
            vmTemporaryRoots->count = m_count;
    }
    TemporaryRootsRestore(const TemporaryRootsRestore&) = delete;
    TemporaryRootsRestore& operator=(const TemporaryRootsRestore&) = delete;

private:
    std::int32_t m_count;
};

// Pops no arguments and sets no result, so it fits a binding of any signature, but only because
// the run is meant to end in vmFatalError.
void NeedsInterpreter() { vmFatalError("this native needs the interpreter"); }

// ---- com/ostrel/cldc/io/ConsoleOutputStream ----

// System.err writes in the hook's stdout mode, which the tools send to stderr.
void ConsoleWrite(const char* bytes, std::int32_t length, bool error)
{
    if (error)
        mvHook_setStdoutMode(1);
    // The mode is shared by everything that writes through this hook, so it is switched for this
    // one write and put back to 0; otherwise later System.out text would follow System.err.
    mvHook_writeStdout(bytes, length);
    if (error)
        mvHook_setStdoutMode(0);
}

void ConsoleWriteByte()
{
    // Arguments come off the stack last first: for (IZ)V the boolean is popped before the int.
    // Every native here with several arguments follows this order.
    const bool error = vmNativePopInt() != 0;
    // Only the low eight bits of the Java int are written, as OutputStream.write(int) asks.
    char byte = static_cast<char>(vmNativePopInt());
    ConsoleWrite(&byte, 1, error);
}

void ConsoleWriteBytes()
{
    const bool error = vmNativePopInt() != 0;
    std::int32_t length = vmNativePopInt();
    std::int32_t offset = vmNativePopInt();
    JavaRef bytes = vmNativePopObject();
    if (!bytes)
        return ThrowNull();
    // Comparing with ArrayLength - length avoids the overflow that offset + length could have. For
    // an array of 10, offset 8 with length 3 gives 8 > 7 and throws, while offset 10 with length 0
    // passes and writes nothing.
    if (offset < 0 || length < 0 || offset > ArrayLength(bytes) - length)
        return vmThrowNew("java/lang/IndexOutOfBoundsException", nullptr);
    if (length > 0)
        ConsoleWrite(ArrayElements<char>(bytes) + offset, length, error);
}

// ---- java/lang/Object, Class, String ----

void ObjectGetClass()
{
    JavaRef self = vmNativePopObject();
    ReturnReference(ClassRef(ClassOf(self)));
}

void ClassIsInstance()
{
    JavaRef object = vmNativePopObject();
    const RtClass* self = ClassFromRef(vmNativePopObject());
    // A null object is an instance of nothing, so the answer is 0 before its class is asked for.
    vmNativeReturnInt(object && IsAssignable(ClassOf(object), self) ? 1 : 0);
}

void ClassIsAssignableFrom()
{
    JavaRef other = vmNativePopObject();
    const RtClass* self = ClassFromRef(vmNativePopObject());
    if (!other)
        return ThrowNull();
    // The argument's class is the source and the receiver the target:
    // Object.class.isAssignableFrom(String.class) asks whether String can be assigned to Object.
    vmNativeReturnInt(IsAssignable(ClassFromRef(other), self) ? 1 : 0);
}

void ClassIsInterface()
{
    vmNativeReturnInt((ClassFromRef(vmNativePopObject())->flags & kClassInterface) ? 1 : 0);
}

void ClassIsArray()
{
    vmNativeReturnInt((ClassFromRef(vmNativePopObject())->flags & kClassArray) ? 1 : 0);
}

// Class records hold names with slashes, while Java expects dots: "java/lang/String" is returned
// as "java.lang.String". A name beyond 1023 characters is cut; the length is passed on, so no
// terminator is needed.
void ClassGetName()
{
    const RtClass* self = ClassFromRef(vmNativePopObject());
    char name[1024];
    std::size_t length = 0;
    for (const char* at = self->name; *at && length + 1 < sizeof name; ++at)
        name[length++] = *at == '/' ? '.' : *at;
    ReturnReference(NewStringUtf8(name, length));
}

// The bytes of a resource of the MIDlet's JAR, or null when there is none.
void ClassGetResourceBytes()
{
    // Declared before the first return so that it covers them all; the root added below must not
    // outlive the local it points to.
    TemporaryRootsRestore restore;
    JavaRef path = vmNativePopObject();
    char name[512];
    if (!path)
        return ThrowNull();
    const char* entry = name;
    // A path that cannot be turned into UTF-8 within the buffer counts as a resource that is not
    // there: the result is null, not an exception.
    if (!StringToUtf8(path, name, sizeof name))
        return ReturnReference(0);
    // Leading slashes are dropped before the lookup in the JAR: "/img/a.png" is looked up as
    // "img/a.png".
    while (*entry == '/')
        ++entry;
    JavaRef bytes = 0;
    vmNativeAddTemporaryRoot(&bytes);
    // The entry is read into a byte array of its own size, pinned while the reader fills it
    struct Target {
        JavaRef* array;
    } target { &bytes };
    ClassFileAllocator allocator { [](void* context, std::size_t size) -> void* {
                                      auto* target = static_cast<Target*>(context);
                                      // Java array lengths are signed 32-bit ints, so a larger
                                      // size is refused before the cast below could make it
                                      // negative.
                                      if (size > 0x7FFFFFF0u)
                                          return nullptr;
                                      *target->array = NewArray(PrimitiveArrayClass(kVmArrayByte),
                                          static_cast<std::int32_t>(size));
                                      if (!*target->array)
                                          return nullptr;
                                      // The reader gets a raw pointer into the array, which a
                                      // collection could otherwise move. Pinning comes before the
                                      // address is taken, and the pin lasts until ReadAppJarEntry
                                      // has returned.
                                      vmObjectPin(*target->array);
                                      return ArrayElements<std::uint8_t>(*target->array);
                                  },
        &target };
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    // The data pointer and length are not used afterwards, since the content is already in the
    // array that the allocator stored in bytes.
    JarStatus status = ReadAppJarEntry(entry, allocator, &data, &length);
    // Unpinned whatever the status, because a read can fail after the array was made. Without this
    // the array would stay fixed in the heap.
    if (bytes)
        vmObjectUnpin(bytes);
    if (status == JarStatus::OutOfMemory)
        return vmThrowNew("java/lang/OutOfMemoryError", nullptr);
    // Any other failure gives null, even when an array was already allocated; that array is then
    // left to the collector.
    ReturnReference(status == JarStatus::Ok ? bytes : 0);
}

void StringIntern() { ReturnReference(InternString(vmNativePopObject())); }

// ---- java/lang/ref/Reference ----

// The referent is a weak slot: a marking cycle that runs must keep what the program takes out
void ReferenceGet()
{
    // The field constant counts words, while LoadWord takes a byte offset, hence the factor of 4.
    const JavaRef referent = LoadWord(vmNativePopObject(), kReferentWord * 4);
    KeepForMarking(referent);
    ReturnReference(referent);
}

// ---- java/lang/System, Runtime, Thread, Throwable ----

void SystemCurrentTimeMillis() { vmNativeReturnLong(mvHook_currentTimeMillis()); }

// The element type is a descriptor letter: 'L' marks an array of objects and '[' an array of
// arrays, so int[][] is a reference array while int[] is not.
bool IsReferenceArrayClass(const RtClass* cls)
{
    return cls->elementType == 'L' || cls->elementType == '[';
}

// Checks run in a fixed order, nulls, then array types, then bounds, and nothing is written until
// all have passed. Primitive arrays must be of the same class, so int[] to float[] throws although
// the elements have equal size. Reference arrays of different classes are let through here and
// sorted out below.
void SystemArraycopy()
{
    std::int32_t length = vmNativePopInt();
    std::int32_t dstPosition = vmNativePopInt();
    JavaRef dst = vmNativePopObject();
    std::int32_t srcPosition = vmNativePopInt();
    JavaRef src = vmNativePopObject();
    if (!src || !dst)
        return ThrowNull();
    const RtClass* from = ClassOf(src);
    const RtClass* to = ClassOf(dst);
    if (!(from->flags & kClassArray) || !(to->flags & kClassArray)
        || IsReferenceArrayClass(from) != IsReferenceArrayClass(to)
        || (!IsReferenceArrayClass(from) && from != to))
        return vmThrowNew("java/lang/ArrayStoreException", nullptr);
    // The subtraction form cannot overflow once length is known not to be negative. Copying 3
    // elements from position 8 of a 10-element array fails as 8 > 7.
    if (length < 0 || srcPosition < 0 || dstPosition < 0 || srcPosition > ArrayLength(src) - length
        || dstPosition > ArrayLength(dst) - length)
        return vmThrowNew("java/lang/ArrayIndexOutOfBoundsException", nullptr);
    const std::int32_t size = from->elementBytes;
    // The position is widened to size_t before the multiplication, so the byte offset is not
    // computed in 32-bit signed arithmetic.
    std::uint8_t* source = RefAddress(src) + kArrayDataOffset + std::size_t(srcPosition) * size;
    std::uint8_t* target = RefAddress(dst) + kArrayDataOffset + std::size_t(dstPosition) * size;
    // When the source array's class fits the target's, every element fits too and no per-element
    // check is needed. Primitive arrays always come this way, as their classes were found equal
    // above.
    if (!IsReferenceArrayClass(from) || IsAssignable(from, to)) {
        if (IsReferenceArrayClass(from))
            NoteReferenceStores(target, std::size_t(length));
        // memmove, since source and target may be overlapping ranges of the same array, as when
        // elements are shifted by one place.
        std::memmove(target, source, std::size_t(length) * size);
        return;
    }
    // Elements are checked one by one; those before a misfit are stored
    auto* sourceRefs = reinterpret_cast<JavaRef*>(source);
    auto* targetRefs = reinterpret_cast<JavaRef*>(target);
    // Reached only when the two classes differ, so these are two distinct arrays and a forward
    // copy cannot overwrite elements still to be read.
    for (std::int32_t i = 0; i < length; ++i) {
        JavaRef element = sourceRefs[i];
        // Copying an Object[] holding a String and then another type into a String[] stores the
        // String, then throws at the second element. Null fits any component class and skips the
        // check.
        if (element && !IsAssignable(ClassOf(element), to->componentClass))
            return vmThrowNew("java/lang/ArrayStoreException", nullptr);
        // The collector is told of the slot before it is written, the same order as in the bulk
        // path above; a store it is not told of could be missed by a young collection.
        NoteReferenceStore(&targetRefs[i]);
        targetRefs[i] = element;
    }
}

void SystemGetProperty()
{
    JavaRef key = vmNativePopObject();
    char name[256];
    if (!key)
        return ThrowNull();
    // A key too long for the buffer is treated like an unknown property and gives null.
    if (!StringToUtf8(key, name, sizeof name))
        return ReturnReference(0);
    const char* value = CoreProperty(name);
    ReturnReference(value ? NewStringUtf8(value, std::strlen(value)) : 0);
}

// vmExit records the code and requests a yield; it does not end the process from inside this
// native.
void RuntimeExit() { vmExit(vmNativePopInt()); }

void RuntimeFreeMemory()
{
    // The free runs a sweep left in the old part are free too: promotions fill them
    HeapInfo heap = GetHeapInfo();
    // The object area grows up to top and permanent memory grows down to permanentBottom, so the
    // gap between them is free for both. With top at 300 KiB, permanentBottom at 1000 KiB and 20
    // KiB of free runs the result is 720 KiB.
    vmNativeReturnLong(
        static_cast<std::int64_t>(heap.permanentBottom - heap.top + heap.freeRunBytes));
}

// The whole span fixed when the heap was started, permanent memory included, so the value does not
// change as objects are allocated.
void RuntimeTotalMemory()
{
    HeapInfo heap = GetHeapInfo();
    vmNativeReturnLong(static_cast<std::int64_t>(heap.end - heap.start));
}

void RuntimeGc() { vmCollectFull(); }

void ThreadYield() { vmRequestYield(0); }

// ---- java/lang/Math, Float, Double ----

template <double (*Function)(double)> void MathFunction() { ReturnDouble(Function(PopDouble())); }

// The std functions are overloaded for several types; these wrappers give each one a single double
// version whose address can be a template argument and a table entry.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }

void FloatToIntBits()
{
    auto bits = static_cast<std::uint32_t>(vmNativePopInt());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // Java requires one canonical pattern for every NaN: 0x7F800001 becomes 0x7FC00000, while 1.0f
    // keeps its bits 0x3F800000.
    ReturnFloatBits(std::isnan(value) ? 0x7FC00000u : bits);
}

// A float already travels in an int slot, so the bits pass through unchanged, NaN payloads
// included.
void IntBitsToFloat() { ReturnFloatBits(static_cast<std::uint32_t>(vmNativePopInt())); }

void DoubleToLongBits()
{
    double value = PopDouble();
    // The same NaN rule as in FloatToIntBits, with the 64-bit canonical pattern; infinities and
    // both zeros keep their own bits.
    if (std::isnan(value))
        return vmNativeReturnLong(0x7FF8000000000000);
    ReturnDouble(value);
}

void LongBitsToDouble() { vmNativeReturnLong(vmNativePopLong()); }

// The descriptor is part of the key: the two write0 entries differ only by it. It also fixes what
// a body must pop, so a changed descriptor needs a matching change in the native.
constexpr NativeBinding kCoreBindings[] = {
    { "com/ostrel/cldc/io/ConsoleOutputStream", "write0", "(IZ)V", ConsoleWriteByte },
    { "com/ostrel/cldc/io/ConsoleOutputStream", "write0", "([BIIZ)V", ConsoleWriteBytes },
    { "java/lang/Class", "forName", "(Ljava/lang/String;)Ljava/lang/Class;", NeedsInterpreter },
    { "java/lang/Class", "newInstance", "()Ljava/lang/Object;", NeedsInterpreter },
    { "java/lang/Class", "isInstance", "(Ljava/lang/Object;)Z", ClassIsInstance },
    { "java/lang/Class", "isAssignableFrom", "(Ljava/lang/Class;)Z", ClassIsAssignableFrom },
    { "java/lang/Class", "isInterface", "()Z", ClassIsInterface },
    { "java/lang/Class", "isArray", "()Z", ClassIsArray },
    { "java/lang/Class", "getName", "()Ljava/lang/String;", ClassGetName },
    { "java/lang/Class", "getResourceBytes", "(Ljava/lang/String;)[B", ClassGetResourceBytes },
    { "java/lang/Double", "toString", "(D)Ljava/lang/String;", NeedsInterpreter },
    { "java/lang/Double", "parseDouble", "(Ljava/lang/String;)D", NeedsInterpreter },
    { "java/lang/Double", "doubleToLongBits", "(D)J", DoubleToLongBits },
    { "java/lang/Double", "longBitsToDouble", "(J)D", LongBitsToDouble },
    { "java/lang/Float", "toString", "(F)Ljava/lang/String;", NeedsInterpreter },
    { "java/lang/Float", "parseFloat", "(Ljava/lang/String;)F", NeedsInterpreter },
    { "java/lang/Float", "floatToIntBits", "(F)I", FloatToIntBits },
    { "java/lang/Float", "intBitsToFloat", "(I)F", IntBitsToFloat },
    { "java/lang/Math", "sin", "(D)D", MathFunction<Sin> },
    { "java/lang/Math", "cos", "(D)D", MathFunction<Cos> },
    { "java/lang/Math", "tan", "(D)D", MathFunction<Tan> },
    { "java/lang/Math", "sqrt", "(D)D", MathFunction<Sqrt> },
    { "java/lang/Math", "ceil", "(D)D", MathFunction<Ceil> },
    { "java/lang/Math", "floor", "(D)D", MathFunction<Floor> },
    { "java/lang/Object", "getClass", "()Ljava/lang/Class;", ObjectGetClass },
    { "java/lang/Object", "hashCode", "()I", NeedsInterpreter },
    { "java/lang/Object", "notify", "()V", NeedsInterpreter },
    { "java/lang/Object", "notifyAll", "()V", NeedsInterpreter },
    { "java/lang/Object", "wait", "(J)V", NeedsInterpreter },
    { "java/lang/Runtime", "exit", "(I)V", RuntimeExit },
    { "java/lang/Runtime", "freeMemory", "()J", RuntimeFreeMemory },
    { "java/lang/Runtime", "totalMemory", "()J", RuntimeTotalMemory },
    { "java/lang/Runtime", "gc", "()V", RuntimeGc },
    { "java/lang/String", "intern", "()Ljava/lang/String;", StringIntern },
    { "java/lang/ref/Reference", "get", "()Ljava/lang/Object;", ReferenceGet },
    { "java/lang/System", "currentTimeMillis", "()J", SystemCurrentTimeMillis },
    { "java/lang/System", "arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V",
        SystemArraycopy },
    { "java/lang/System", "identityHashCode", "(Ljava/lang/Object;)I", NeedsInterpreter },
    { "java/lang/System", "getProperty0", "(Ljava/lang/String;)Ljava/lang/String;",
        SystemGetProperty },
    { "java/lang/Thread", "currentThread", "()Ljava/lang/Thread;", NeedsInterpreter },
    { "java/lang/Thread", "yield", "()V", ThreadYield },
    { "java/lang/Thread", "sleep", "(J)V", NeedsInterpreter },
    { "java/lang/Thread", "start", "()V", NeedsInterpreter },
    { "java/lang/Thread", "isAlive", "()Z", NeedsInterpreter },
    { "java/lang/Thread", "activeCount", "()I", NeedsInterpreter },
    { "java/lang/Thread", "setPriority0", "(I)V", NeedsInterpreter },
    { "java/lang/Thread", "interrupt0", "()V", NeedsInterpreter },
    { "java/lang/Throwable", "fillInStackTrace", "()V", NativeDiscard },
    { "java/lang/Throwable", "printStackTrace0", "(Ljava/lang/String;)V", NativeDiscard },
};

} // namespace

// The span views a static constant array, so it stays valid for the whole run and has no owner.
std::span<const NativeBinding> CoreNativeBindings() { return kCoreBindings; }

// Lets a caller go from a bound native to the plain double function behind it and compute without
// the operand stack. A native that is not in the list gives nullptr; a new MathFunction binding
// needs an entry here as well to be recognised.
DoubleFunction MathDoubleFunction(vmNativeFunction native)
{
    static constexpr struct {
        vmNativeFunction native;
        DoubleFunction function;
    } kMath[] = { { MathFunction<Sqrt>, Sqrt }, { MathFunction<Sin>, Sin },
        { MathFunction<Cos>, Cos }, { MathFunction<Tan>, Tan }, { MathFunction<Ceil>, Ceil },
        { MathFunction<Floor>, Floor } };
    for (const auto& entry : kMath) {
        if (entry.native == native)
            return entry.function;
    }
    return nullptr;
}

} // namespace platform::vm
