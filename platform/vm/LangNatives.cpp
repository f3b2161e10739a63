// The java.lang natives that need the interpreter: Class.forName and newInstance (which run
// Java code: a class's initialisation, a constructor), the threads' and monitors' natives, the
// traces of Throwable and the text forms of float and double. Registered over the core's table
// before a run starts.
#include "platform/vm/Bindings.h"
#include "platform/vm/Interpreter.h"
#include "platform/vm/VmHooks.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform::vm {

namespace {

// Gives Java code class lookup and instantiation, stack traces and the text forms of
// floating-point numbers. The natives pop their arguments from the current thread's operand stack,
// the last one first, then return through the vmNativeReturn calls or raise an exception with
// vmThrowNew; a reference goes back as a 32-bit int. A native that needs a class initialised
// stores it in the thread's ThreadInfo, blocks and is later entered again from its start, so it
// does nothing lasting before that point. RegisterLangNatives puts the table at the end in force,
// which also binds the thread and monitor natives declared in Interpreter.h.
void ReturnReference(JavaRef ref) { vmNativeReturnInt(static_cast<std::int32_t>(ref)); }

// The text of a String as 8-bit characters (others become '?'); false when too long.
bool StringToAscii(JavaRef string, char* out, std::size_t size)
{
    // The terminator needs a place too, so a 512-byte buffer takes at most 511 characters.
    const std::int32_t length = StringLength(string);
    if (length < 0 || std::size_t(length) >= size)
        return false;
    // This pointer is used only while nothing allocates, as an allocation may collect and move
    // objects.
    const char16_t* chars = StringChars(string);
    for (std::int32_t i = 0; i < length; ++i)
        out[i] = chars[i] < 0x80 ? static_cast<char>(chars[i]) : '?';
    out[length] = '\0';
    return true;
}

void ClassForName()
{
    const JavaRef nameRef = vmNativePopObject();
    char name[512];
    if (!nameRef)
        return vmThrowNew("java/lang/NullPointerException", nullptr);
    if (!StringToAscii(nameRef, name, sizeof name))
        return vmThrowNew("java/lang/ClassNotFoundException", nullptr);
    char dotted[sizeof name];
    // Keeps the name as the program wrote it for the exception message, while `name` becomes the
    // slash form that LoadClass takes: com.example.Game is looked up as com/example/Game. From
    // here on only these copies are used, not nameRef, so loading may move the String.
    std::memcpy(dotted, name, sizeof name);
    for (char* at = name; *at; ++at)
        *at = *at == '.' ? '/' : *at;
    VmThread* thread = CurrentThread();
    // Natives get no frame of their own, so the top frame is the Java method that called forName.
    // Its class is passed on as the one asking; null when there is none.
    const RtClass* caller
        = thread->topFrame && thread->topFrame->method ? thread->topFrame->method->owner : nullptr;
    RtClass* cls = LoadClass(name, caller);
    if (!cls) {
        // A class that is there but cannot be linked (its class file refused) keeps its error;
        // only a class that is not there is not found.
        if (thread->exceptionPending && std::strcmp(thread->pendingClass, "java/lang/Error") == 0)
            return;
        // The loader's exception is replaced by the one forName is declared to throw, so it has to
        // be cleared first.
        ClearPendingException(thread);
        return vmThrowNew("java/lang/ClassNotFoundException", dotted);
    }
    if (cls->state != ClassState::Initialized) {
        // Initialised by the interpreter first; then this native runs again
        ThreadInfo* info = InfoOf(thread);
        if (cls->state == ClassState::Erroneous)
            return vmThrowNew("java/lang/NoClassDefFoundError", name);
        // A class whose initialisation this very thread is running is returned as it is. Otherwise
        // a <clinit> that calls forName on its own class would wait for itself. In the other cases
        // the native leaves without a result, because it will be called again.
        if (!(cls->state == ClassState::Initializing && cls->initThread == thread)) {
            info->initClass = cls;
            vmBlockCurrentThread();
            return;
        }
    }
    ReturnReference(ClassRef(cls));
}

void ClassNewInstance()
{
    RtClass* cls = ClassFromRef(vmNativePopObject());
    VmThread* thread = CurrentThread();
    if (cls->flags & (kClassInterface | kClassArray) || (cls->accessFlags & kAccAbstract))
        return vmThrowNew("java/lang/InstantiationException", cls->name);
    // Only the class's own methods are searched, as constructors are not inherited. The descriptor
    // ()V picks the one without arguments.
    const RtMethod* constructor = nullptr;
    for (std::int32_t i = 0; i < cls->methodCount; ++i) {
        if (std::strcmp(cls->methods[i].name, "<init>") == 0
            && std::strcmp(cls->methods[i].descriptor, "()V") == 0)
            constructor = &cls->methods[i];
    }
    if (!constructor)
        return vmThrowNew("java/lang/InstantiationException", cls->name);
    if (!(constructor->accessFlags & kAccPublic) || !(cls->accessFlags & kAccPublic))
        return vmThrowNew("java/lang/IllegalAccessException", cls->name);
    // Comes before the allocation, so the repeated call does not leave an extra object behind. As
    // in ClassForName, the thread that is already initialising the class goes straight on.
    if (cls->state != ClassState::Initialized
        && !(cls->state == ClassState::Initializing && cls->initThread == thread)) {
        InfoOf(thread)->initClass = cls;
        vmBlockCurrentThread();
        return;
    }
    const JavaRef object = NewInstance(cls);
    if (!object)
        return vmThrowNew("java/lang/OutOfMemoryError", nullptr);
    // The object is still unconstructed. The interpreter calls the noted constructor on the
    // returned reference, as Java code cannot be run from inside a native. Nothing allocates
    // between NewInstance and the return, so the plain reference stays good.
    InfoOf(thread)->callAfter = constructor;
    ReturnReference(object);
}

void ThrowableFillInStackTrace()
{
    JavaRef self = vmNativePopObject();
    // Rooted and passed by address, so that a collection during the call can keep the Throwable
    // alive and correct the reference if it moves.
    CoreRoot root(&self);
    FillInStackTrace(&self);
}

// The trace's first line (the throwable's text, made in Java) and its frames, all through
// the same stream.
void ThrowablePrintStackTrace()
{
    // The text was pushed last and therefore comes off before the Throwable itself.
    const JavaRef text = vmNativePopObject();
    const JavaRef self = vmNativePopObject();
    mvHook_setStdoutMode(1);
    char line[kPendingClassChars + kPendingMessageChars];
    std::size_t used = 0;
    // One byte is held back for the newline. A null text gives an empty first line, and the frames
    // still follow.
    if (text)
        StringToUtf8(text, line, sizeof line - 1, &used);
    line[used++] = '\n';
    mvHook_writeStdout(line, static_cast<int>(used));
    PrintStackTrace(self);
    mvHook_setStdoutMode(0);
}

// Java's text of a double or float: the shortest digits that read back the same, in plain
// notation for 1e-3 <= |v| < 1e7, else as d.dddE[-]n.
template <typename Real> void FormatReal(Real value, char* out, std::size_t size)
{
    // NaN, the infinities and zero are settled first, because the code below takes the text apart
    // as digits and an exponent.
    if (std::isnan(value)) {
        std::snprintf(out, size, "NaN");
        return;
    }
    if (std::isinf(value)) {
        std::snprintf(out, size, value > 0 ? "Infinity" : "-Infinity");
        return;
    }
    // Both zeros compare equal to 0, so only the sign bit tells -0.0 from 0.0.
    if (value == 0) {
        std::snprintf(out, size, std::signbit(value) ? "-0.0" : "0.0");
        return;
    }
    // to_chars without a precision gives the shortest text that reads back as the same value of
    // type Real, so the template must be used with the type the Java value has. One byte is kept
    // back for the terminator.
    char scientific[64];
    auto result = std::to_chars(
        scientific, scientific + sizeof scientific - 1, value, std::chars_format::scientific);
    // A subnormal whose shortest text has one digit gets two, as Java prints it (4.9E-324)
    if (std::fpclassify(value) == FP_SUBNORMAL
        && !std::memchr(scientific, '.', std::size_t(result.ptr - scientific)))
        result = std::to_chars(scientific, scientific + sizeof scientific - 1, value,
            std::chars_format::scientific, 1);
    *result.ptr = '\0';
    // "-d.ddde+XX": the digits and the exponent
    const bool negative = scientific[0] == '-';
    const char* at = scientific + (negative ? 1 : 0);
    char digits[40];
    std::size_t count = 0;
    // Stops at the 'e' and drops the point: 123.45 arrives as 1.2345e+02 and leaves the digits
    // 12345 and the exponent 2.
    for (; *at && *at != 'e'; ++at) {
        if (*at != '.')
            digits[count++] = *at;
    }
    digits[count] = '\0';
    const int exponent = std::atoi(at + 1);
    std::size_t used = 0;
    // Characters beyond the buffer are dropped, and one place always stays free for the terminator
    // written at the end.
    auto put = [&](char c) {
        if (used + 1 < size)
            out[used++] = c;
    };
    if (negative)
        put('-');
    // The exponent is that of the first digit, so -3 to 6 is exactly the plain range: 0.001 has
    // -3, and 1e7 already has 7.
    if (exponent >= -3 && exponent < 7) {
        if (exponent < 0) {
            put('0');
            put('.');
            // 0.00123 has the digits 123 and exponent -3: two zeros follow the point, then the
            // digits.
            for (int i = -1; i > exponent; --i)
                put('0');
            for (std::size_t i = 0; i < count; ++i)
                put(digits[i]);
        } else {
            // Whole places without a digit are filled with zeros, and at least one digit follows
            // the point. 100 has the single digit 1 and exponent 2 and becomes 100.0; 12345 with
            // exponent 2 becomes 123.45.
            for (int i = 0; i <= exponent; ++i)
                put(std::size_t(i) < count ? digits[i] : '0');
            put('.');
            if (std::size_t(exponent + 1) >= count)
                put('0');
            for (std::size_t i = std::size_t(exponent + 1); i < count; ++i)
                put(digits[i]);
        }
    } else {
        // 1e7 becomes 1.0E7. Printing the exponent anew with %d removes the plus sign and leading
        // zero of the to_chars form.
        put(digits[0]);
        put('.');
        if (count == 1)
            put('0');
        for (std::size_t i = 1; i < count; ++i)
            put(digits[i]);
        put('E');
        char number[16];
        std::snprintf(number, sizeof number, "%d", exponent);
        for (const char* n = number; *n; ++n)
            put(*n);
    }
    out[used] = '\0';
}

void DoubleToString()
{
    // The value travels as its raw bits in a long; memcpy reinterprets them without a numeric
    // conversion.
    const auto bits = static_cast<std::uint64_t>(vmNativePopLong());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    char text[64];
    FormatReal(value, text, sizeof text);
    ReturnReference(NewStringUtf8(text, std::strlen(text)));
}

void FloatToString()
{
    const auto bits = static_cast<std::uint32_t>(vmNativePopInt());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    char text[64];
    // Formatted as a float, not widened: 0.1f gives 0.1, where its double value would print as
    // 0.10000000149011612.
    FormatReal(value, text, sizeof text);
    ReturnReference(NewStringUtf8(text, std::strlen(text)));
}

// Java's number syntax: optional sign, digits with a point and exponent, a d/f suffix,
// blanks around it; NaN and Infinity by name.
template <typename Real> bool ParseReal(JavaRef string, Real* value)
{
    char text[128];
    if (!StringToAscii(string, text, sizeof text))
        return false;
    char* begin = text;
    // Every character up to the space counts as blank, control characters included, as in
    // String.trim.
    while (*begin && static_cast<unsigned char>(*begin) <= ' ')
        ++begin;
    char* end = begin + std::strlen(begin);
    while (end > begin && static_cast<unsigned char>(end[-1]) <= ' ')
        --end;
    *end = '\0';
    // Moves `end` along with the cut, since the final test compares against it. 1.5f is read as
    // 1.5 by both parsers.
    if (end > begin && std::strchr("dDfF", end[-1]))
        *--end = '\0';
    const char* body = begin + (*begin == '+' || *begin == '-' ? 1 : 0);
    if (std::strcmp(body, "NaN") == 0 || std::strcmp(body, "Infinity") == 0) {
        *value = body[0] == 'N' ? NAN : (*begin == '-' ? -INFINITY : INFINITY);
        return true;
    }
    bool digit = false;
    // strtod alone would also take hexadecimal numbers and names such as inf. Letting only these
    // characters through refuses them, and with them the '?' that stands for a non-ASCII
    // character.
    for (const char* at = body; *at; ++at) {
        if (*at >= '0' && *at <= '9')
            digit = true;
        else if (!std::strchr(".eE+-", *at))
            return false;
    }
    // Needed for empty or blank text: strtod would stop at once, where `end` also is, and the last
    // test would accept it.
    if (!digit)
        return false;
    // One correctly rounded conversion to the result's own precision
    char* stop = nullptr;
    // Going through double for a float would round twice and could miss the nearest float.
    if constexpr (sizeof(Real) == sizeof(float))
        *value = std::strtof(begin, &stop);
    else
        *value = std::strtod(begin, &stop);
    // The whole text must have been used. For 1e or 1-2 the conversion stops after the 1, and the
    // text is refused.
    return stop == end;
}

void DoubleParse()
{
    const JavaRef string = vmNativePopObject();
    if (!string)
        return vmThrowNew("java/lang/NullPointerException", nullptr);
    double value;
    if (!ParseReal(string, &value))
        return vmThrowNew("java/lang/NumberFormatException", nullptr);
    // Returned as raw bits: 1.0 leaves as 0x3FF0000000000000, not as the integer 1.
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    vmNativeReturnLong(static_cast<std::int64_t>(bits));
}

void FloatParse()
{
    const JavaRef string = vmNativePopObject();
    if (!string)
        return vmThrowNew("java/lang/NullPointerException", nullptr);
    float value;
    if (!ParseReal(string, &value))
        return vmThrowNew("java/lang/NumberFormatException", nullptr);
    // The same transfer in 32 bits: 1.0f leaves as 0x3F800000.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    vmNativeReturnInt(static_cast<std::int32_t>(bits));
}

// A binding is identified by slash class name, method name and descriptor together, so all three
// must be spelled as in the class file.
constexpr NativeBinding kLangBindings[] = {
    { "java/lang/Class", "forName", "(Ljava/lang/String;)Ljava/lang/Class;", ClassForName },
    { "java/lang/Class", "newInstance", "()Ljava/lang/Object;", ClassNewInstance },
    { "java/lang/Double", "toString", "(D)Ljava/lang/String;", DoubleToString },
    { "java/lang/Double", "parseDouble", "(Ljava/lang/String;)D", DoubleParse },
    { "java/lang/Float", "toString", "(F)Ljava/lang/String;", FloatToString },
    { "java/lang/Float", "parseFloat", "(Ljava/lang/String;)F", FloatParse },
    { "java/lang/Object", "hashCode", "()I", ObjectHashCode },
    { "java/lang/Object", "notify", "()V", ObjectNotify },
    { "java/lang/Object", "notifyAll", "()V", ObjectNotifyAll },
    { "java/lang/Object", "wait", "(J)V", ObjectWait },
    { "java/lang/System", "identityHashCode", "(Ljava/lang/Object;)I", SystemIdentityHashCode },
    { "java/lang/Thread", "currentThread", "()Ljava/lang/Thread;", ThreadCurrentThread },
    { "java/lang/Thread", "yield", "()V", ThreadYieldNow },
    { "java/lang/Thread", "sleep", "(J)V", ThreadSleep },
    { "java/lang/Thread", "start", "()V", ThreadStart },
    { "java/lang/Thread", "isAlive", "()Z", ThreadIsAlive },
    { "java/lang/Thread", "activeCount", "()I", ThreadActiveCount },
    { "java/lang/Thread", "setPriority0", "(I)V", ThreadSetPriority },
    { "java/lang/Thread", "interrupt0", "()V", ThreadInterrupt },
    { "java/lang/Throwable", "fillInStackTrace", "()V", ThrowableFillInStackTrace },
    { "java/lang/Throwable", "printStackTrace0", "(Ljava/lang/String;)V",
        ThrowablePrintStackTrace },
};

} // namespace

// Puts the interpreter's natives in force (once per process, again after a test reset).
void RegisterLangNatives()
{
    // Thread.start stands for the whole table, which is registered in one go. If it is already
    // bound to this function, a repeated call changes nothing.
    if (FindNativeBinding("java/lang/Thread", "start", "()V") != ThreadStart)
        RegisterNativeBindings(kLangBindings);
}

} // namespace platform::vm
