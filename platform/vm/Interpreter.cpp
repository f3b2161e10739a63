// The interpreter loop: one switch over the bytecodes javac emits (all but invokedynamic), with
// constant-pool resolution cached per class, invocation, returns, class initialisation in the
// JVM's order and exception dispatch through the handler tables. References live only in
// tagged stack slots while anything can allocate: every allocation point reads its operands
// back from the stack after the call that may have moved them.
#include "platform/vm/Interpreter.h"

#include "platform/vm/VmHooks.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform::vm {

namespace {

    enum class Step {
        Next, // the frame changed or the instruction is done; go on
        Retry, // run the same instruction again later (blocked, waiting, init pushed)
        Threw, // an exception was dispatched (the frames may have changed)
    };

    inline void SetTag(VmThread* t, vmWord* slot, bool isReference)
    {
        t->tags[slot - t->stackLow] = isReference ? 1 : 0;
    }
    inline bool TagOf(VmThread* t, vmWord* slot) { return t->tags[slot - t->stackLow] != 0; }

    inline std::uint64_t Load64(const vmWord* low)
    {
        std::uint64_t value;
        std::memcpy(&value, low, sizeof value);
        return value;
    }
    inline void Store64(vmWord* low, std::uint64_t value) { std::memcpy(low, &value, sizeof value); }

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
    inline std::uint64_t DoubleBits(double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    inline std::int16_t S16(const std::uint8_t* at)
    {
        return static_cast<std::int16_t>((at[0] << 8) | at[1]);
    }
    inline std::uint16_t U16(const std::uint8_t* at)
    {
        return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
    }
    inline std::int32_t S32(const std::uint8_t* at)
    {
        return static_cast<std::int32_t>((std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16)
            | (std::uint32_t(at[2]) << 8) | at[3]);
    }

    template <typename Int, typename Real> Int RealToInt(Real value)
    {
        if (std::isnan(value))
            return 0;
        if (value >= static_cast<Real>(std::numeric_limits<Int>::max()))
            return std::numeric_limits<Int>::max();
        if (value <= static_cast<Real>(std::numeric_limits<Int>::min()))
            return std::numeric_limits<Int>::min();
        return static_cast<Int>(value);
    }

    template <typename Real> std::int32_t Compare(Real a, Real b, std::int32_t nanResult)
    {
        if (std::isnan(a) || std::isnan(b))
            return nanResult;
        return a < b ? -1 : a > b ? 1 : 0;
    }

    // ---- Resolution, cached in the class's constant slots ----

    RtClass* ResolveClass(VmThread* t, RtClass* cls, std::uint16_t index)
    {
        if (JavaRef cached = cls->constantRefs[index])
            return ClassFromRef(cached);
        const char* name = ConstantClassName(*cls->file, index);
        RtClass* resolved = name ? LoadClass(name, cls) : nullptr;
        if (!resolved) {
            if (!t->exceptionPending)
                vmThrowNew("java/lang/NoClassDefFoundError", name);
            return nullptr;
        }
        cls->constantRefs[index] = ClassRef(resolved);
        return resolved;
    }

    void MemberNames(const RtClass* cls, std::uint16_t index, const char** name, const char** type)
    {
        const ClassFile& file = *cls->file;
        const ConstantEntry& nameAndType = file.constants[file.constants[index].second];
        *name = file.constants[nameAndType.first].utf8;
        *type = file.constants[nameAndType.second].utf8;
    }

    void ThrowLinkError(const char* kind, const char* name)
    {
        char message[kPendingMessageChars];
        std::snprintf(message, sizeof message, "%s: %s", kind, name);
        vmThrowNew("java/lang/Error", message);
    }

    const RtField* ResolveField(VmThread* t, RtClass* cls, std::uint16_t index, bool isStatic)
    {
        if (JavaRef cached = cls->constantRefs[index])
            return static_cast<const RtField*>(platform::win::Word32ToPointer(cached));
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
        cls->constantRefs[index] = RefOf(field);
        return field;
    }

    const RtMethod* ResolveMethod(VmThread* t, RtClass* cls, std::uint16_t index)
    {
        if (JavaRef cached = cls->constantRefs[index])
            return static_cast<const RtMethod*>(platform::win::Word32ToPointer(cached));
        RtClass* owner = ResolveClass(t, cls, cls->file->constants[index].first);
        if (!owner)
            return nullptr;
        const char* name;
        const char* type;
        MemberNames(cls, index, &name, &type);
        const RtMethod* method = FindMethod(owner, name, type);
        if (!method) {
            ThrowLinkError("NoSuchMethodError", name);
            return nullptr;
        }
        cls->constantRefs[index] = RefOf(method);
        return method;
    }

    // ---- Frames ----

    constexpr std::int32_t kFrameWords = (sizeof(Frame) + 7) / 4 + 1;

    void ReleaseFrameMonitor(VmThread* t, Frame* f)
    {
        if (f->monitorSlot)
            MonitorExit(t, *f->monitorSlot);
    }

    // Pops the top frame; the thread's stack drops to the caller's, arguments taken.
    Frame* PopFrame(VmThread* t, Frame* f)
    {
        ReleaseFrameMonitor(t, f);
        t->sp = f->locals + 1;
        t->topFrame = f->caller;
        if (f->kind == FrameKind::ClassInit) {
            RtClass* cls = f->method->owner;
            cls->initThread = nullptr;
            if (cls->state == ClassState::Initializing)
                cls->state = ClassState::Initialized;
        }
        return static_cast<Frame*>(f->caller);
    }

    bool HandlerMatches(VmThread* t, Frame* f, const ExceptionHandler& handler, JavaRef* exception)
    {
        if (handler.catchType == 0)
            return true;
        RtClass* catchClass = ResolveClass(t, f->method->owner, handler.catchType);
        if (!catchClass) {
            ClearPendingException(t);
            return false;
        }
        return IsAssignable(ClassOf(*exception), catchClass);
    }

    // Unwinds to the nearest handler of the exception, or ends the thread.
    void Dispatch(VmThread* t, JavaRef exception)
    {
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
                const bool inside = atReturn ? (handler.startPc < pc && pc <= handler.endPc)
                                             : (handler.startPc <= pc && pc < handler.endPc);
                if (!inside || !HandlerMatches(t, f, handler, &exception))
                    continue;
                t->sp = f->stackBase;
                PushRef(t, exception);
                f->pc = handler.handlerPc;
                return;
            }
            if (f->kind == FrameKind::ClassInit) {
                f->method->owner->state = ClassState::Erroneous;
                f->method->owner->initThread = nullptr;
            }
            const bool bottom = f->kind == FrameKind::Bottom;
            // A <clinit> frame's caller runs the instruction that asked for it again
            atReturn = f->kind != FrameKind::ClassInit;
            Frame* caller = PopFrame(t, f);
            if (bottom) {
                ReportUncaught(exception);
                t->sp = t->stackHigh;
                t->topFrame = nullptr;
                ThreadEnded(t);
                return;
            }
            f = caller;
        }
    }

} // namespace

void ThrowJava(VmThread* t, const char* className, const char* message)
{
    JavaRef exception = NewThrowable(className, message);
    if (!exception)
        vmFatalError("no memory for an exception");
    Dispatch(t, exception);
}

void RaisePending(VmThread* t)
{
    char className[kPendingClassChars];
    char message[kPendingMessageChars];
    std::memcpy(className, t->pendingClass, sizeof className);
    std::memcpy(message, t->pendingMessage, sizeof message);
    const bool hasMessage = t->hasMessage;
    ClearPendingException(t);
    ThrowJava(t, className, hasMessage ? message : nullptr);
}

namespace {

    bool PushFrameWith(VmThread* t, const RtMethod* method, FrameKind kind, JavaRef monitor)
    {
        const MethodInfo* info = method->info;
        const std::int32_t argumentWords
            = method->argumentWords + ((method->accessFlags & kAccStatic) ? 0 : 1);
        const std::int32_t extra = info->maxLocals > argumentWords ? info->maxLocals - argumentWords : 0;
        const std::int32_t needed = extra + 1 + kFrameWords + info->maxStack + 8;
        if (t->sp - t->stackLow < needed) {
            if (monitor)
                MonitorExit(t, monitor);
            ThrowJava(t, "java/lang/Error", "StackOverflowError");
            return false;
        }
        vmWord* locals = t->sp + argumentWords - 1;
        for (std::int32_t i = 0; i < extra; ++i) {
            --t->sp;
            *t->sp = 0;
            SetTag(t, t->sp, false);
        }
        vmWord* monitorSlot = nullptr;
        if (monitor) {
            --t->sp;
            *t->sp = monitor;
            SetTag(t, t->sp, true);
            monitorSlot = t->sp;
        }
        auto address = (reinterpret_cast<std::uintptr_t>(t->sp) - sizeof(Frame)) & ~std::uintptr_t(7);
        auto* frameWords = reinterpret_cast<vmWord*>(address);
        for (vmWord* word = frameWords; word < t->sp; ++word)
            SetTag(t, word, false);
        t->sp = frameWords;
        auto* frame = reinterpret_cast<Frame*>(address);
        frame->caller = t->topFrame;
        frame->method = method;
        frame->locals = locals;
        frame->stackBase = t->sp;
        frame->monitorSlot = monitorSlot;
        frame->code = info->code;
        frame->pc = 0;
        frame->kind = kind;
        t->topFrame = frame;
        return true;
    }

    // Pushes the <clinit> frame of a class whose superclass is initialised.
    bool StartInitialization(VmThread* t, RtClass* cls)
    {
        const RtMethod* clinit = nullptr;
        for (std::int32_t i = 0; i < cls->methodCount; ++i) {
            if (std::strcmp(cls->methods[i].name, "<clinit>") == 0
                && std::strcmp(cls->methods[i].descriptor, "()V") == 0)
                clinit = &cls->methods[i];
        }
        if (!clinit || !clinit->info->code) {
            cls->state = ClassState::Initialized;
            return false;
        }
        cls->state = ClassState::Initializing;
        cls->initThread = t;
        if (!PushFrameWith(t, clinit, FrameKind::ClassInit, 0)) {
            cls->state = ClassState::Erroneous;
            return false;
        }
        return true;
    }

    enum class Init {
        Ready,
        Pushed,
        Wait,
        Threw,
    };

    Init Initialize(VmThread* t, RtClass* cls)
    {
        switch (cls->state) {
        case ClassState::Initialized:
            return Init::Ready;
        case ClassState::Erroneous:
            ThrowJava(t, "java/lang/NoClassDefFoundError", cls->name);
            return Init::Threw;
        case ClassState::Initializing:
            return cls->initThread == t ? Init::Ready : Init::Wait;
        default:
            break;
        }
        if (cls->super && !(cls->flags & kClassInterface)) {
            Init super = Initialize(t, cls->super);
            if (super != Init::Ready)
                return super;
        }
        if (!StartInitialization(t, cls))
            return cls->state == ClassState::Erroneous ? Init::Threw : Init::Ready;
        return Init::Pushed;
    }

    Step InitStep(VmThread* t, RtClass* cls, bool* ready)
    {
        *ready = false;
        switch (Initialize(t, cls)) {
        case Init::Ready:
            *ready = true;
            return Step::Next;
        case Init::Pushed:
            return Step::Next;
        case Init::Wait:
            ThreadYieldNow();
            return Step::Retry;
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

bool EnsureInitialized(VmThread* thread, RtClass* cls)
{
    return Initialize(thread, cls) == Init::Ready;
}

bool PushInitializationFrames(VmThread* thread, RtClass* cls)
{
    // Superclasses run first, so their frames go on top
    RtClass* chain[64];
    int count = 0;
    for (RtClass* at = cls; at && at->state == ClassState::Linked && count < 64; at = at->super)
        chain[count++] = at;
    for (int i = 0; i < count; ++i) {
        if (!StartInitialization(thread, chain[i]) && chain[i]->state == ClassState::Erroneous)
            return false;
    }
    return true;
}

namespace {

    // Calls a resolved method whose arguments are on the stack; `nextPc` is where the caller
    // goes on after it.
    Step Call(VmThread* t, Frame* f, const RtMethod* method, std::uint32_t nextPc)
    {
        const bool isStatic = (method->accessFlags & kAccStatic) != 0;
        if (method->accessFlags & kAccAbstract) {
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
            ThreadInfo* info = InfoOf(t);
            NativeOutcome outcome
                = InvokeNative(t, method->native, method->argumentWords, !isStatic, method->returnKind);
            switch (outcome) {
            case NativeOutcome::Returned:
                f->pc = nextPc;
                if (const RtMethod* after = info->callAfter) {
                    // newInstance: the new object, its constructor called with it
                    info->callAfter = nullptr;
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
                if (info->initClass) {
                    RtClass* cls = info->initClass;
                    info->initClass = nullptr;
                    t->blocked = false;
                    bool ready;
                    Step step = InitStep(t, cls, &ready);
                    return step == Step::Threw ? step : Step::Retry;
                }
                if (info->state == ThreadState::Runnable)
                    info->state = ThreadState::NativeBlocked;
                return Step::Retry;
            }
        }
        JavaRef monitor = 0;
        if (method->accessFlags & kAccSynchronized) {
            monitor = isStatic ? ClassRef(method->owner) : t->sp[method->argumentWords];
            if (!MonitorEnter(t, monitor))
                return Step::Retry;
        }
        if (!PushFrameWith(t, method, FrameKind::Normal, monitor))
            return Step::Threw;
        f->pc = nextPc;
        return Step::Next;
    }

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
        vmWord result[2] = { 0, 0 };
        bool isReference = false;
        if (words > 0) {
            result[0] = t->sp[0];
            isReference = TagOf(t, t->sp);
            if (words == 2)
                result[1] = t->sp[1];
        }
        const bool bottom = f->kind == FrameKind::Bottom;
        Frame* caller = PopFrame(t, f);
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
        (void)caller;
        return Step::Next;
    }

    // Builds a multi-dimensional array on the stack (each level kept there while the next
    // allocates); false when memory runs out.
    bool NewMultiArray(VmThread* t, RtClass* cls, const std::int32_t* counts, int dims)
    {
        JavaRef array = NewArray(cls, counts[0]);
        if (!array)
            return false;
        PushRef(t, array);
        if (dims > 1) {
            for (std::int32_t i = 0; i < counts[0]; ++i) {
                if (!NewMultiArray(t, cls->componentClass, counts + 1, dims - 1)) {
                    PopWords(t, 1);
                    return false;
                }
                JavaRef element = t->sp[0];
                PopWords(t, 1);
                ArrayElements<JavaRef>(t->sp[0])[i] = element;
            }
        }
        return true;
    }

} // namespace

void RunThread(VmThread* t)
{
    ThreadInfo* info = InfoOf(t);
    std::uint32_t budget = 0;
    for (;;) {
        auto* f = static_cast<Frame*>(t->topFrame);
        if (!f || info->state != ThreadState::Runnable || ExitRequested())
            return;
        if (((++budget & 0x3FFFF) == 0 || YieldRequested()) && ThreadSwitchDisableCount() == 0)
            return;
        const std::uint8_t* code = f->code;
        std::uint32_t pc = f->pc;
        f->pc = pc;
        vmWord*& sp = t->sp;
        vmWord* const low = t->stackLow;
        std::uint8_t* const tags = t->tags;
        RtClass* const cls = f->method->owner;
        vmWord* const locals = f->locals;
        const std::uint8_t op = code[pc];
        Step step = Step::Next;

#define PUSH_INT(value) (--sp, *sp = static_cast<vmWord>(value), tags[sp - low] = 0)
#define PUSH_REF(value) (--sp, *sp = static_cast<vmWord>(value), tags[sp - low] = 1)
#define PUSH_LONG(value) (sp -= 2, Store64(sp, static_cast<std::uint64_t>(value)), \
    tags[sp - low] = 0, tags[sp + 1 - low] = 0)
#define POP_INT() static_cast<std::int32_t>(*sp++)
#define POP_REF() static_cast<JavaRef>(*sp++)
#define POP_LONG() (sp += 2, static_cast<std::int64_t>(Load64(sp - 2)))
#define POP_FLOAT() AsFloat(*sp++)
#define POP_DOUBLE() (sp += 2, AsDouble(Load64(sp - 2)))
#define LOCAL(n) (locals - (n))
#define THROW(name, message) do { ThrowJava(t, name, message); step = Step::Threw; goto done; } while (0)
#define NULL_CHECK(ref) do { if (!(ref)) THROW("java/lang/NullPointerException", nullptr); } while (0)
#define NEXT(length) do { f->pc = pc + (length); goto done; } while (0)

        switch (op) {
        case 0x00: // nop
            NEXT(1);
        case 0x01: // aconst_null
            PUSH_REF(0);
            NEXT(1);
        case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: // iconst_m1..5
            PUSH_INT(op - 0x03);
            NEXT(1);
        case 0x09: case 0x0a: // lconst_0, lconst_1
            PUSH_LONG(op - 0x09);
            NEXT(1);
        case 0x0b: case 0x0c: case 0x0d: // fconst_0..2
            PUSH_INT(FloatBits(static_cast<float>(op - 0x0b)));
            NEXT(1);
        case 0x0e: case 0x0f: // dconst_0, dconst_1
            PUSH_LONG(DoubleBits(op - 0x0e));
            NEXT(1);
        case 0x10: // bipush
            PUSH_INT(static_cast<std::int8_t>(code[pc + 1]));
            NEXT(2);
        case 0x11: // sipush
            PUSH_INT(S16(code + pc + 1));
            NEXT(3);
        case 0x12: case 0x13: case 0x14: { // ldc, ldc_w, ldc2_w
            const std::uint16_t index = op == 0x12 ? code[pc + 1] : U16(code + pc + 1);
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
                JavaRef string = cls->constantRefs[index];
                if (!string) {
                    const ConstantEntry& text = cls->file->constants[entry.first];
                    string = InternUtf8(text.utf8, text.length);
                    if (!string)
                        THROW("java/lang/OutOfMemoryError", nullptr);
                    cls->constantRefs[index] = string;
                }
                PUSH_REF(string);
                break;
            }
            case kConstantClass: {
                RtClass* target = ResolveClass(t, cls, index);
                if (!target) {
                    RaisePending(t);
                    step = Step::Threw;
                    goto done;
                }
                PUSH_REF(ClassRef(target));
                break;
            }
            default:
                THROW("java/lang/Error", "VerifyError: bad ldc constant");
            }
            NEXT(op == 0x12 ? 2 : 3);
        }
        case 0x15: case 0x17: // iload, fload
            PUSH_INT(*LOCAL(code[pc + 1]));
            NEXT(2);
        case 0x16: case 0x18: // lload, dload
            PUSH_LONG(Load64(LOCAL(code[pc + 1] + 1)));
            NEXT(2);
        case 0x19: // aload
            PUSH_REF(*LOCAL(code[pc + 1]));
            NEXT(2);
        case 0x1a: case 0x1b: case 0x1c: case 0x1d: // iload_n
            PUSH_INT(*LOCAL(op - 0x1a));
            NEXT(1);
        case 0x1e: case 0x1f: case 0x20: case 0x21: // lload_n
            PUSH_LONG(Load64(LOCAL(op - 0x1e + 1)));
            NEXT(1);
        case 0x22: case 0x23: case 0x24: case 0x25: // fload_n
            PUSH_INT(*LOCAL(op - 0x22));
            NEXT(1);
        case 0x26: case 0x27: case 0x28: case 0x29: // dload_n
            PUSH_LONG(Load64(LOCAL(op - 0x26 + 1)));
            NEXT(1);
        case 0x2a: case 0x2b: case 0x2c: case 0x2d: // aload_n
            PUSH_REF(*LOCAL(op - 0x2a));
            NEXT(1);
        case 0x2e: case 0x2f: case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: {
            // iaload laload faload daload aaload baload caload saload
            const std::int32_t index = static_cast<std::int32_t>(sp[0]);
            const JavaRef array = sp[1];
            NULL_CHECK(array);
            if (index < 0 || index >= ArrayLength(array))
                THROW("java/lang/ArrayIndexOutOfBoundsException", nullptr);
            sp += 2;
            switch (op) {
            case 0x2e: case 0x30:
                PUSH_INT(ArrayElements<std::uint32_t>(array)[index]);
                break;
            case 0x2f: case 0x31: {
                std::uint64_t value;
                std::memcpy(&value, ArrayElements<std::uint8_t>(array) + std::size_t(index) * 8, 8);
                PUSH_LONG(value);
                break;
            }
            case 0x32:
                PUSH_REF(ArrayElements<JavaRef>(array)[index]);
                break;
            case 0x33:
                PUSH_INT(ArrayElements<std::int8_t>(array)[index]);
                break;
            case 0x34:
                PUSH_INT(ArrayElements<std::uint16_t>(array)[index]);
                break;
            default:
                PUSH_INT(ArrayElements<std::int16_t>(array)[index]);
                break;
            }
            NEXT(1);
        }
        case 0x36: case 0x38: // istore, fstore
            *LOCAL(code[pc + 1]) = *sp;
            tags[LOCAL(code[pc + 1]) - low] = 0;
            ++sp;
            NEXT(2);
        case 0x37: case 0x39: { // lstore, dstore
            vmWord* slot = LOCAL(code[pc + 1] + 1);
            Store64(slot, Load64(sp));
            tags[slot - low] = tags[slot + 1 - low] = 0;
            sp += 2;
            NEXT(2);
        }
        case 0x3a: // astore (also a return address)
            *LOCAL(code[pc + 1]) = *sp;
            tags[LOCAL(code[pc + 1]) - low] = tags[sp - low];
            ++sp;
            NEXT(2);
        case 0x3b: case 0x3c: case 0x3d: case 0x3e: // istore_n
        case 0x43: case 0x44: case 0x45: case 0x46: { // fstore_n
            vmWord* slot = LOCAL(op >= 0x43 ? op - 0x43 : op - 0x3b);
            *slot = *sp++;
            tags[slot - low] = 0;
            NEXT(1);
        }
        case 0x3f: case 0x40: case 0x41: case 0x42: // lstore_n
        case 0x47: case 0x48: case 0x49: case 0x4a: { // dstore_n
            vmWord* slot = LOCAL((op >= 0x47 ? op - 0x47 : op - 0x3f) + 1);
            Store64(slot, Load64(sp));
            tags[slot - low] = tags[slot + 1 - low] = 0;
            sp += 2;
            NEXT(1);
        }
        case 0x4b: case 0x4c: case 0x4d: case 0x4e: { // astore_n
            vmWord* slot = LOCAL(op - 0x4b);
            *slot = *sp;
            tags[slot - low] = tags[sp - low];
            ++sp;
            NEXT(1);
        }
        case 0x4f: case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: {
            // iastore lastore fastore dastore aastore bastore castore sastore
            const bool wide = op == 0x50 || op == 0x52;
            const std::int32_t valueWords = wide ? 2 : 1;
            const std::int32_t index = static_cast<std::int32_t>(sp[valueWords]);
            const JavaRef array = sp[valueWords + 1];
            NULL_CHECK(array);
            if (index < 0 || index >= ArrayLength(array))
                THROW("java/lang/ArrayIndexOutOfBoundsException", nullptr);
            switch (op) {
            case 0x4f: case 0x51:
                ArrayElements<std::uint32_t>(array)[index] = sp[0];
                break;
            case 0x50: case 0x52:
                std::memcpy(ArrayElements<std::uint8_t>(array) + std::size_t(index) * 8, sp, 8);
                break;
            case 0x53: {
                const JavaRef value = sp[0];
                const RtClass* arrayClass = ClassOf(array);
                if (value && !IsAssignable(ClassOf(value), arrayClass->componentClass))
                    THROW("java/lang/ArrayStoreException", nullptr);
                ArrayElements<JavaRef>(array)[index] = value;
                break;
            }
            case 0x54:
                ArrayElements<std::uint8_t>(array)[index] = static_cast<std::uint8_t>(
                    ClassOf(array)->elementType == 'Z' ? (sp[0] & 1u) : sp[0]);
                break;
            default:
                ArrayElements<std::uint16_t>(array)[index] = static_cast<std::uint16_t>(sp[0]);
                break;
            }
            sp += valueWords + 2;
            NEXT(1);
        }
        case 0x57: // pop
            ++sp;
            NEXT(1);
        case 0x58: // pop2
            sp += 2;
            NEXT(1);
        case 0x59: // dup
            --sp;
            sp[0] = sp[1];
            tags[sp - low] = tags[sp + 1 - low];
            NEXT(1);
        case 0x5a: case 0x5b: case 0x5c: case 0x5d: case 0x5e: case 0x5f: {
            // dup_x1 dup_x2 dup2 dup2_x1 dup2_x2 swap, as word moves with their tags
            vmWord words[4];
            std::uint8_t wordTags[4];
            auto take = [&](int n) {
                for (int i = 0; i < n; ++i) {
                    words[i] = sp[i];
                    wordTags[i] = tags[sp + i - low];
                }
                sp += n;
            };
            auto put = [&](int from) {
                --sp;
                *sp = words[from];
                tags[sp - low] = wordTags[from];
            };
            switch (op) {
            case 0x5a: take(2); put(0); put(1); put(0); break; // ..b a -> ..a b a
            case 0x5b: take(3); put(0); put(2); put(1); put(0); break;
            case 0x5c: take(2); put(1); put(0); put(1); put(0); break;
            case 0x5d: take(3); put(1); put(0); put(2); put(1); put(0); break;
            case 0x5e: take(4); put(1); put(0); put(3); put(2); put(1); put(0); break;
            default: take(2); put(0); put(1); break; // swap
            }
            NEXT(1);
        }
        case 0x60: { std::uint32_t b = *sp++; *sp = *sp + b; NEXT(1); } // iadd
        case 0x64: { std::uint32_t b = *sp++; *sp = *sp - b; NEXT(1); } // isub
        case 0x68: { std::uint32_t b = *sp++; *sp = *sp * b; NEXT(1); } // imul
        case 0x6c: case 0x70: { // idiv, irem
            const std::int32_t b = static_cast<std::int32_t>(sp[0]);
            const std::int32_t a = static_cast<std::int32_t>(sp[1]);
            if (b == 0)
                THROW("java/lang/ArithmeticException", "/ by zero");
            sp += 2;
            if (b == -1)
                PUSH_INT(op == 0x6c ? 0u - static_cast<std::uint32_t>(a) : 0u);
            else
                PUSH_INT(op == 0x6c ? a / b : a % b);
            NEXT(1);
        }
        case 0x74: *sp = 0u - *sp; NEXT(1); // ineg
        case 0x78: { std::uint32_t b = *sp++; *sp = *sp << (b & 31); NEXT(1); } // ishl
        case 0x7a: { // ishr
            std::uint32_t b = *sp++;
            *sp = static_cast<vmWord>(static_cast<std::int32_t>(*sp) >> (b & 31));
            NEXT(1);
        }
        case 0x7c: { std::uint32_t b = *sp++; *sp = *sp >> (b & 31); NEXT(1); } // iushr
        case 0x7e: { std::uint32_t b = *sp++; *sp &= b; NEXT(1); } // iand
        case 0x80: { std::uint32_t b = *sp++; *sp |= b; NEXT(1); } // ior
        case 0x82: { std::uint32_t b = *sp++; *sp ^= b; NEXT(1); } // ixor
        case 0x61: case 0x65: case 0x69: case 0x7f: case 0x81: case 0x83: {
            // ladd lsub lmul land lor lxor
            const std::uint64_t b = Load64(sp);
            const std::uint64_t a = Load64(sp + 2);
            std::uint64_t r = op == 0x61 ? a + b : op == 0x65 ? a - b : op == 0x69 ? a * b
                : op == 0x7f ? (a & b) : op == 0x81 ? (a | b) : (a ^ b);
            sp += 2;
            Store64(sp, r);
            NEXT(1);
        }
        case 0x6d: case 0x71: { // ldiv, lrem
            const auto b = static_cast<std::int64_t>(Load64(sp));
            const auto a = static_cast<std::int64_t>(Load64(sp + 2));
            if (b == 0)
                THROW("java/lang/ArithmeticException", "/ by zero");
            std::uint64_t r;
            if (b == -1)
                r = op == 0x6d ? 0u - static_cast<std::uint64_t>(a) : 0u;
            else
                r = static_cast<std::uint64_t>(op == 0x6d ? a / b : a % b);
            sp += 2;
            Store64(sp, r);
            NEXT(1);
        }
        case 0x75: Store64(sp, 0u - Load64(sp)); NEXT(1); // lneg
        case 0x79: case 0x7b: case 0x7d: { // lshl lshr lushr
            const std::uint32_t b = *sp++ & 63;
            const std::uint64_t a = Load64(sp);
            Store64(sp, op == 0x79 ? a << b
                    : op == 0x7b   ? static_cast<std::uint64_t>(static_cast<std::int64_t>(a) >> b)
                                   : a >> b);
            NEXT(1);
        }
        case 0x62: case 0x66: case 0x6a: case 0x6e: case 0x72: { // fadd fsub fmul fdiv frem
            const float b = POP_FLOAT();
            const float a = AsFloat(*sp);
            *sp = FloatBits(op == 0x62 ? a + b : op == 0x66 ? a - b : op == 0x6a ? a * b
                    : op == 0x6e ? a / b : std::fmod(a, b));
            NEXT(1);
        }
        case 0x63: case 0x67: case 0x6b: case 0x6f: case 0x73: { // dadd dsub dmul ddiv drem
            const double b = POP_DOUBLE();
            const double a = AsDouble(Load64(sp));
            Store64(sp, DoubleBits(op == 0x63 ? a + b : op == 0x67 ? a - b : op == 0x6b ? a * b
                    : op == 0x6f ? a / b : std::fmod(a, b)));
            NEXT(1);
        }
        case 0x76: *sp = FloatBits(-AsFloat(*sp)); NEXT(1); // fneg
        case 0x77: Store64(sp, DoubleBits(-AsDouble(Load64(sp)))); NEXT(1); // dneg
        case 0x84: { // iinc
            vmWord* slot = LOCAL(code[pc + 1]);
            *slot = *slot + static_cast<std::uint32_t>(static_cast<std::int8_t>(code[pc + 2]));
            NEXT(3);
        }
        case 0x85: { std::int32_t v = POP_INT(); PUSH_LONG(static_cast<std::int64_t>(v)); NEXT(1); } // i2l
        case 0x86: *sp = FloatBits(static_cast<float>(static_cast<std::int32_t>(*sp))); NEXT(1); // i2f
        case 0x87: { std::int32_t v = POP_INT(); PUSH_LONG(DoubleBits(v)); NEXT(1); } // i2d
        case 0x88: { std::int64_t v = POP_LONG(); PUSH_INT(static_cast<std::int32_t>(v)); NEXT(1); } // l2i
        case 0x89: { std::int64_t v = POP_LONG(); PUSH_INT(FloatBits(static_cast<float>(v))); NEXT(1); } // l2f
        case 0x8a: Store64(sp, DoubleBits(static_cast<double>(static_cast<std::int64_t>(Load64(sp))))); NEXT(1); // l2d
        case 0x8b: *sp = static_cast<vmWord>(RealToInt<std::int32_t>(AsFloat(*sp))); NEXT(1); // f2i
        case 0x8c: { float v = POP_FLOAT(); PUSH_LONG(RealToInt<std::int64_t>(v)); NEXT(1); } // f2l
        case 0x8d: { float v = POP_FLOAT(); PUSH_LONG(DoubleBits(v)); NEXT(1); } // f2d
        case 0x8e: { double v = POP_DOUBLE(); PUSH_INT(RealToInt<std::int32_t>(v)); NEXT(1); } // d2i
        case 0x8f: Store64(sp, static_cast<std::uint64_t>(RealToInt<std::int64_t>(AsDouble(Load64(sp))))); NEXT(1); // d2l
        case 0x90: { double v = POP_DOUBLE(); PUSH_INT(FloatBits(static_cast<float>(v))); NEXT(1); } // d2f
        case 0x91: *sp = static_cast<vmWord>(static_cast<std::int8_t>(*sp)); NEXT(1); // i2b
        case 0x92: *sp = static_cast<vmWord>(static_cast<std::uint16_t>(*sp)); NEXT(1); // i2c
        case 0x93: *sp = static_cast<vmWord>(static_cast<std::int16_t>(*sp)); NEXT(1); // i2s
        case 0x94: { // lcmp
            const auto b = static_cast<std::int64_t>(Load64(sp));
            const auto a = static_cast<std::int64_t>(Load64(sp + 2));
            sp += 4;
            PUSH_INT(a < b ? -1 : a > b ? 1 : 0);
            NEXT(1);
        }
        case 0x95: case 0x96: { // fcmpl fcmpg
            const float b = POP_FLOAT();
            const float a = POP_FLOAT();
            PUSH_INT(Compare(a, b, op == 0x95 ? -1 : 1));
            NEXT(1);
        }
        case 0x97: case 0x98: { // dcmpl dcmpg
            const double b = POP_DOUBLE();
            const double a = POP_DOUBLE();
            PUSH_INT(Compare(a, b, op == 0x97 ? -1 : 1));
            NEXT(1);
        }
        case 0x99: case 0x9a: case 0x9b: case 0x9c: case 0x9d: case 0x9e: { // if<cond>
            const std::int32_t v = POP_INT();
            const bool taken = op == 0x99 ? v == 0 : op == 0x9a ? v != 0 : op == 0x9b ? v < 0
                : op == 0x9c ? v >= 0 : op == 0x9d ? v > 0 : v <= 0;
            NEXT(taken ? S16(code + pc + 1) : 3);
        }
        case 0x9f: case 0xa0: case 0xa1: case 0xa2: case 0xa3: case 0xa4: { // if_icmp<cond>
            const std::int32_t b = POP_INT();
            const std::int32_t a = POP_INT();
            const bool taken = op == 0x9f ? a == b : op == 0xa0 ? a != b : op == 0xa1 ? a < b
                : op == 0xa2 ? a >= b : op == 0xa3 ? a > b : a <= b;
            NEXT(taken ? S16(code + pc + 1) : 3);
        }
        case 0xa5: case 0xa6: { // if_acmpeq, if_acmpne
            const JavaRef b = POP_REF();
            const JavaRef a = POP_REF();
            NEXT(((a == b) == (op == 0xa5)) ? S16(code + pc + 1) : 3);
        }
        case 0xa7: // goto
            NEXT(S16(code + pc + 1));
        case 0xa8: // jsr
            PUSH_INT(pc + 3);
            NEXT(S16(code + pc + 1));
        case 0xa9: // ret
            f->pc = *LOCAL(code[pc + 1]);
            goto done;
        case 0xaa: { // tableswitch
            const std::uint32_t base = (pc + 4) & ~3u;
            const std::int32_t value = POP_INT();
            const std::int32_t lowValue = S32(code + base + 4);
            const std::int32_t highValue = S32(code + base + 8);
            if (value < lowValue || value > highValue)
                NEXT(S32(code + base));
            NEXT(S32(code + base + 12 + 4 * std::uint32_t(value - lowValue)));
        }
        case 0xab: { // lookupswitch
            const std::uint32_t base = (pc + 4) & ~3u;
            const std::int32_t value = POP_INT();
            const std::int32_t pairs = S32(code + base + 4);
            for (std::int32_t i = 0; i < pairs; ++i) {
                if (S32(code + base + 8 + 8 * std::uint32_t(i)) == value)
                    NEXT(S32(code + base + 12 + 8 * std::uint32_t(i)));
            }
            NEXT(S32(code + base));
        }
        case 0xac: case 0xae: case 0xb0: // ireturn freturn areturn
            step = Return(t, f, 1);
            goto done;
        case 0xad: case 0xaf: // lreturn dreturn
            step = Return(t, f, 2);
            goto done;
        case 0xb1: // return
            step = Return(t, f, 0);
            goto done;
        case 0xb2: case 0xb3: { // getstatic putstatic
            const RtField* field = ResolveField(t, cls, U16(code + pc + 1), true);
            if (!field) {
                RaisePending(t);
                step = Step::Threw;
                goto done;
            }
            bool ready;
            step = InitStep(t, field->owner, &ready);
            if (!ready)
                goto done;
            auto* slot = reinterpret_cast<vmWord*>(reinterpret_cast<std::uint8_t*>(field->owner) + field->offset);
            const char kind = field->descriptor[0];
            const bool wide = kind == 'J' || kind == 'D';
            const bool isReference = kind == 'L' || kind == '[';
            if (op == 0xb2) {
                if (wide)
                    PUSH_LONG(Load64(slot));
                else if (isReference)
                    PUSH_REF(*slot);
                else
                    PUSH_INT(*slot);
            } else if (wide) {
                Store64(slot, Load64(sp));
                sp += 2;
            } else {
                *slot = kind == 'Z' ? (*sp & 1u) : *sp;
                ++sp;
            }
            NEXT(3);
        }
        case 0xb4: case 0xb5: { // getfield putfield
            const RtField* field = ResolveField(t, cls, U16(code + pc + 1), false);
            if (!field) {
                RaisePending(t);
                step = Step::Threw;
                goto done;
            }
            const char kind = field->descriptor[0];
            const bool wide = kind == 'J' || kind == 'D';
            const bool isReference = kind == 'L' || kind == '[';
            const std::int32_t valueWords = op == 0xb4 ? 0 : wide ? 2 : 1;
            const JavaRef object = sp[valueWords];
            NULL_CHECK(object);
            auto* slot = reinterpret_cast<vmWord*>(RefAddress(object) + field->offset);
            if (op == 0xb4) {
                ++sp;
                if (wide)
                    PUSH_LONG(Load64(slot));
                else if (isReference)
                    PUSH_REF(*slot);
                else
                    PUSH_INT(*slot);
            } else {
                if (wide)
                    Store64(slot, Load64(sp));
                else
                    *slot = kind == 'Z' ? (*sp & 1u) : *sp;
                sp += valueWords + 1;
            }
            NEXT(3);
        }
        case 0xb6: case 0xb7: case 0xb8: case 0xb9: { // invokevirtual special static interface
            const std::uint32_t length = op == 0xb9 ? 5 : 3;
            const RtMethod* method = ResolveMethod(t, cls, U16(code + pc + 1));
            if (!method) {
                RaisePending(t);
                step = Step::Threw;
                goto done;
            }
            if (op == 0xb8) {
                bool ready;
                step = InitStep(t, method->owner, &ready);
                if (!ready)
                    goto done;
                step = Call(t, f, method, pc + length);
                goto done;
            }
            const JavaRef receiver = sp[method->argumentWords];
            NULL_CHECK(receiver);
            const RtClass* actualClass = ClassOf(receiver);
            if (op == 0xb6 && method->vtableIndex >= 0 && !(method->owner->flags & kClassInterface)) {
                method = actualClass->vtable[method->vtableIndex];
            } else if (op == 0xb9 || (op == 0xb6 && (method->owner->flags & kClassInterface))) {
                const RtMethod* found = FindMethod(actualClass, method->name, method->descriptor);
                if (!found)
                    THROW("java/lang/Error", "IncompatibleClassChangeError");
                method = found;
            } else if (op == 0xb7 && IsSuperCall(cls, method)) {
                const RtMethod* found = FindMethod(cls->super, method->name, method->descriptor);
                if (found)
                    method = found;
            }
            step = Call(t, f, method, pc + length);
            goto done;
        }
        case 0xbb: { // new
            RtClass* target = ResolveClass(t, cls, U16(code + pc + 1));
            if (!target) {
                RaisePending(t);
                step = Step::Threw;
                goto done;
            }
            if (target->flags & (kClassInterface | kClassArray) || (target->accessFlags & kAccAbstract))
                THROW("java/lang/Error", "InstantiationError");
            bool ready;
            step = InitStep(t, target, &ready);
            if (!ready)
                goto done;
            const JavaRef object = NewInstance(target);
            if (!object)
                THROW("java/lang/OutOfMemoryError", nullptr);
            PUSH_REF(object);
            NEXT(3);
        }
        case 0xbc: case 0xbd: { // newarray anewarray
            RtClass* arrayClass = nullptr;
            if (op == 0xbc) {
                arrayClass = PrimitiveArrayClass(code[pc + 1]);
            } else {
                RtClass* component = ResolveClass(t, cls, U16(code + pc + 1));
                if (!component) {
                    RaisePending(t);
                    step = Step::Threw;
                    goto done;
                }
                arrayClass = ArrayClassOf(component);
            }
            const std::int32_t length = static_cast<std::int32_t>(*sp);
            if (length < 0)
                THROW("java/lang/NegativeArraySizeException", nullptr);
            if (!arrayClass)
                THROW("java/lang/OutOfMemoryError", nullptr);
            const JavaRef array = NewArray(arrayClass, length);
            if (!array)
                THROW("java/lang/OutOfMemoryError", nullptr);
            ++sp;
            PUSH_REF(array);
            NEXT(op == 0xbc ? 2 : 3);
        }
        case 0xbe: { // arraylength
            const JavaRef array = *sp;
            NULL_CHECK(array);
            ++sp;
            PUSH_INT(ArrayLength(array));
            NEXT(1);
        }
        case 0xbf: { // athrow
            const JavaRef exception = *sp;
            NULL_CHECK(exception);
            Dispatch(t, exception);
            step = Step::Threw;
            goto done;
        }
        case 0xc0: case 0xc1: { // checkcast instanceof
            RtClass* target = ResolveClass(t, cls, U16(code + pc + 1));
            if (!target) {
                RaisePending(t);
                step = Step::Threw;
                goto done;
            }
            const JavaRef object = *sp;
            const bool fits = object && IsAssignable(ClassOf(object), target);
            if (op == 0xc0) {
                if (object && !fits) {
                    char message[kPendingMessageChars];
                    std::snprintf(message, sizeof message, "%s cannot be cast to %s",
                        ClassOf(object)->name, target->name);
                    THROW("java/lang/ClassCastException", message);
                }
            } else {
                ++sp;
                PUSH_INT(fits ? 1 : 0);
            }
            NEXT(3);
        }
        case 0xc2: { // monitorenter
            const JavaRef object = *sp;
            NULL_CHECK(object);
            if (!MonitorEnter(t, object)) {
                step = Step::Retry;
                goto done;
            }
            ++sp;
            NEXT(1);
        }
        case 0xc3: { // monitorexit
            const JavaRef object = *sp;
            NULL_CHECK(object);
            if (!MonitorExit(t, object))
                THROW("java/lang/IllegalMonitorStateException", nullptr);
            ++sp;
            NEXT(1);
        }
        case 0xc4: { // wide
            const std::uint8_t inner = code[pc + 1];
            const std::uint16_t index = U16(code + pc + 2);
            switch (inner) {
            case 0x15: case 0x17: PUSH_INT(*LOCAL(index)); break;
            case 0x16: case 0x18: PUSH_LONG(Load64(LOCAL(index + 1))); break;
            case 0x19: PUSH_REF(*LOCAL(index)); break;
            case 0x36: case 0x38: *LOCAL(index) = *sp++; tags[LOCAL(index) - low] = 0; break;
            case 0x37: case 0x39:
                Store64(LOCAL(index + 1), Load64(sp));
                tags[LOCAL(index + 1) - low] = tags[LOCAL(index) - low] = 0;
                sp += 2;
                break;
            case 0x3a: *LOCAL(index) = *sp; tags[LOCAL(index) - low] = tags[sp - low]; ++sp; break;
            case 0x84:
                *LOCAL(index) = *LOCAL(index) + static_cast<std::uint32_t>(S16(code + pc + 4));
                NEXT(6);
            case 0xa9:
                f->pc = *LOCAL(index);
                goto done;
            default:
                THROW("java/lang/Error", "VerifyError: bad wide instruction");
            }
            NEXT(4);
        }
        case 0xc5: { // multianewarray
            RtClass* arrayClass = ResolveClass(t, cls, U16(code + pc + 1));
            if (!arrayClass) {
                RaisePending(t);
                step = Step::Threw;
                goto done;
            }
            const int dims = code[pc + 3];
            std::int32_t counts[256];
            for (int i = 0; i < dims; ++i) {
                counts[i] = static_cast<std::int32_t>(sp[dims - 1 - i]);
                if (counts[i] < 0)
                    THROW("java/lang/NegativeArraySizeException", nullptr);
            }
            if (!NewMultiArray(t, arrayClass, counts, dims))
                THROW("java/lang/OutOfMemoryError", nullptr);
            const JavaRef array = *sp;
            sp += dims + 1;
            PUSH_REF(array);
            NEXT(4);
        }
        case 0xc6: case 0xc7: { // ifnull ifnonnull
            const JavaRef object = POP_REF();
            NEXT(((object == 0) == (op == 0xc6)) ? S16(code + pc + 1) : 3);
        }
        case 0xc8: // goto_w
            NEXT(S32(code + pc + 1));
        case 0xc9: // jsr_w
            PUSH_INT(pc + 5);
            NEXT(S32(code + pc + 1));
        default: {
            char message[64];
            std::snprintf(message, sizeof message, "VerifyError: bad opcode %d", op);
            THROW("java/lang/Error", message);
        }
        }
    done:
        if (step == Step::Retry && info->state == ThreadState::Runnable && !t->blocked
            && t->topFrame == f && f->pc == pc)
            return; // asked to yield (a class initialised by another thread)
#undef PUSH_INT
#undef PUSH_REF
#undef PUSH_LONG
#undef POP_INT
#undef POP_REF
#undef POP_LONG
#undef POP_FLOAT
#undef POP_DOUBLE
#undef LOCAL
#undef THROW
#undef NULL_CHECK
#undef NEXT
    }
}

} // namespace platform::vm
