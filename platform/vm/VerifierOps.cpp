// The verifier's instructions: the length of each one, and what each does to the types of the
// locals and the operand stack, with the checks of its operands (constant-pool tags, local
// indexes, stack depth, types, the rules for constructors and protected members).
#include "platform/vm/VerifierTypes.h"

#include <cstring>

namespace platform::vm::verifier {

namespace {

std::uint16_t U2(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }
std::int32_t S4(const std::uint8_t* at)
{
    return static_cast<std::int32_t>(std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16
        | std::uint32_t(at[2]) << 8 | at[3]);
}

// Lengths of the fixed-size instructions; 0 for the variable ones and for no instruction.
constexpr std::uint8_t kLengths[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 0
    2, 3, 2, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, // 16
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 32
    1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, // 48
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 64
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 80
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 96
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 112
    1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 128
    1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, // 144
    3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 0, 0, 1, 1, 1, 1, // 160
    1, 1, 3, 3, 3, 3, 3, 3, 3, 5, 5, 3, 2, 3, 1, 1, // 176
    3, 3, 1, 1, 0, 4, 3, 3, 5, 5, // 192 .. 201
};

constexpr Kind kFamily[4] = { kInt, kLong, kFloat, kDouble }; // i, l, f, d

class Machine {
public:
    Machine(Check& check, Frame& frame, std::uint32_t pc, std::uint32_t* targets, Flow& flow)
        : c(check)
        , f(frame)
        , pc(pc)
        , at(check.code + pc)
        , targets(targets)
        , flow(flow)
    {
    }
    bool Run();

private:
    Check& c;
    Frame& f;
    const std::uint32_t pc;
    const std::uint8_t* at;
    std::uint32_t* targets;
    Flow& flow;

    bool Fail(const char* why) { return Refuse(c, pc, why); }
    bool Pend() { return Pending(c); }
    bool Expect(Outcome outcome, const char* why)
    {
        if (outcome == Outcome::Pending)
            return Pend();
        return outcome == Outcome::Ok || Fail(why);
    }

    bool Push(Type type)
    {
        if (f.stackSize >= c.maxStack)
            return Fail("operand stack overflow");
        f.stack[f.stackSize++] = type;
        return true;
    }
    bool PushKind(Kind kind)
    {
        if (kind == kLong)
            return Push(kLong) && Push(kLongHalf);
        if (kind == kDouble)
            return Push(kDouble) && Push(kDoubleHalf);
        return Push(kind);
    }
    bool PushTypes(const Type* types, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!Push(types[i]))
                return false;
        }
        return true;
    }
    bool PopAny(Type* out)
    {
        if (f.stackSize == 0)
            return Fail("operand stack underflow");
        *out = f.stack[--f.stackSize];
        return true;
    }
    bool PopKind(Kind kind)
    {
        Type top = kTop;
        if (kind == kLong || kind == kDouble) {
            const Kind half = kind == kLong ? kLongHalf : kDoubleHalf;
            Type low = kTop;
            if (!PopAny(&top) || !PopAny(&low))
                return false;
            return (top == half && low == kind) || Fail("bad type on operand stack");
        }
        if (!PopAny(&top))
            return false;
        return top == kind || Fail("bad type on operand stack");
    }
    // A reference, initialised or not (the comparisons and monitors take either).
    bool PopReference(Type* out)
    {
        if (!PopAny(out))
            return false;
        const Kind kind = KindOf(*out);
        return IsReference(*out) || kind == kUninit || kind == kUninitThis
            || Fail("expected a reference on the operand stack");
    }
    bool PopAssignable(Type expected)
    {
        Type top = kTop;
        if (!PopAny(&top))
            return false;
        return Expect(IsAssignable(c, top, expected), "bad type on operand stack");
    }
    bool PopTypes(const Type* types, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            Type top = kTop;
            if (!PopAny(&top))
                return false;
            if (IsHalf(types[i])) {
                if (top != types[i])
                    return Fail("bad type on operand stack");
                continue;
            }
            if (!Expect(IsAssignable(c, top, types[i]), "bad type on operand stack"))
                return false;
        }
        return true;
    }

    bool LocalIndex(std::uint32_t index, int words)
    {
        return index + std::uint32_t(words) <= c.maxLocals || Fail("local index out of range");
    }
    bool Load(Kind kind, std::uint32_t index)
    {
        const int words = (kind == kLong || kind == kDouble) ? 2 : 1;
        if (!LocalIndex(index, words))
            return false;
        const Type type = f.locals[index];
        if (kind == kRef) {
            const Kind k = KindOf(type);
            if (!IsReference(type) && k != kUninit && k != kUninitThis)
                return Fail("bad type in local variable");
            return Push(type);
        }
        if (type != kind
            || (words == 2 && f.locals[index + 1] != (kind == kLong ? kLongHalf : kDoubleHalf)))
            return Fail("bad type in local variable");
        return PushKind(kind);
    }
    void Written(std::uint32_t index)
    {
        if (f.written)
            f.written[index / 32] |= 1u << (index % 32);
    }
    void SetLocal(std::uint32_t index, Type type)
    {
        // A half of a long or double overwritten spoils the other half
        if (IsHalf(f.locals[index]) && index > 0)
            f.locals[index - 1] = kTop;
        if ((KindOf(f.locals[index]) == kLong || KindOf(f.locals[index]) == kDouble)
            && index + 1 < c.maxLocals)
            f.locals[index + 1] = kTop;
        f.locals[index] = type;
        Written(index);
    }
    bool Store(Kind kind, std::uint32_t index)
    {
        if (kind == kLong || kind == kDouble) {
            if (!LocalIndex(index, 2) || !PopKind(kind))
                return false;
            SetLocal(index, kind);
            SetLocal(index + 1, kind == kLong ? kLongHalf : kDoubleHalf);
            return true;
        }
        Type top = kTop;
        if (!LocalIndex(index, 1) || !PopAny(&top))
            return false;
        if (kind == kRef) {
            const Kind k = KindOf(top);
            if (!IsReference(top) && k != kUninit && k != kUninitThis && k != kReturnAddress)
                return Fail("bad type on operand stack");
        } else if (top != kind) {
            return Fail("bad type on operand stack");
        }
        SetLocal(index, top);
        return true;
    }

    // Stack words are moved as words; a move may not split a long or a double.
    bool Boundary(std::uint32_t depth)
    {
        if (depth > f.stackSize)
            return Fail("operand stack underflow");
        if (depth > 0 && IsHalf(f.stack[f.stackSize - depth]))
            return Fail("a long or double split on the operand stack");
        return true;
    }
    // dup, dup2 and their _x forms: copy the top `words` under the top `words + skip`.
    bool Duplicate(std::uint32_t words, std::uint32_t skip)
    {
        if (!Boundary(words) || !Boundary(words + skip))
            return false;
        if (f.stackSize + words > c.maxStack)
            return Fail("operand stack overflow");
        Type* top = f.stack + f.stackSize;
        Type copied[2] = { top[-static_cast<int>(words)], words == 2 ? top[-1] : 0 };
        std::memmove(top - words - skip + words, top - words - skip, (words + skip) * sizeof(Type));
        std::memcpy(top - words - skip, copied, words * sizeof(Type));
        f.stackSize = static_cast<std::uint16_t>(f.stackSize + words);
        return true;
    }

    bool Branch(std::int32_t offset)
    {
        const std::int64_t target = std::int64_t(pc) + offset;
        if (target < 0 || target >= c.codeLength || !c.starts[target])
            return Fail("branch target not at an instruction");
        targets[flow.targetCount++] = static_cast<std::uint32_t>(target);
        return true;
    }

    const ConstantEntry* Constant(std::uint32_t index)
    {
        if (index == 0 || index >= c.file->constantCount)
            return nullptr;
        return &c.file->constants[index];
    }
    bool Ldc(std::uint32_t index, bool wide)
    {
        const ConstantEntry* entry = Constant(index);
        if (!entry)
            return Fail("bad constant-pool index");
        if (wide) {
            if (entry->tag == kConstantLong)
                return PushKind(kLong);
            if (entry->tag == kConstantDouble)
                return PushKind(kDouble);
            return Fail("ldc2_w of a constant that is no long or double");
        }
        switch (entry->tag) {
        case kConstantInteger:
            return Push(kInt);
        case kConstantFloat:
            return Push(kFloat);
        case kConstantString:
            return Push(MakeType(kRef, c.stringId));
        case kConstantClass:
            if (c.file->majorVersion >= 49)
                return Push(MakeType(kRef, c.classId));
            [[fallthrough]];
        default:
            return Fail("ldc of a constant that cannot be loaded");
        }
    }

    bool ClassRefType(std::uint32_t index, Type* out, const char** name = nullptr)
    {
        const ConstantEntry* entry = Constant(index);
        if (!entry || entry->tag != kConstantClass)
            return Fail("bad constant-pool index (a class expected)");
        const char* text = c.file->constants[entry->first].utf8;
        if (name)
            *name = text;
        return RefOfName(c, text, std::strlen(text), out) || Pend();
    }
    // The array class whose elements are of class `element` (a name).
    bool ArrayOf(const char* element, Type* out)
    {
        char text[1024];
        const std::size_t length = std::strlen(element);
        if (length + 3 > sizeof text)
            return Fail("array class name too long");
        std::size_t used = 0;
        text[used++] = '[';
        if (element[0] != '[')
            text[used++] = 'L';
        std::memcpy(text + used, element, length);
        used += length;
        if (element[0] != '[')
            text[used++] = ';';
        std::size_t dimensions = 0;
        while (dimensions < used && text[dimensions] == '[')
            ++dimensions;
        if (dimensions > 255)
            return Fail("array of more than 255 dimensions");
        return RefOfName(c, text, used, out) || Pend();
    }

    // The array on the stack must be null or have elements of the given letters.
    bool PopArray(const char* letters, Type* element)
    {
        Type array = kTop;
        if (!PopAny(&array))
            return false;
        if (KindOf(array) == kNull) {
            if (element)
                *element = kNull;
            return true;
        }
        if (KindOf(array) != kRef)
            return Fail("expected an array on the operand stack");
        const char* name = c.names->Text(DatumOf(array));
        if (name[0] != '[' || !std::strchr(letters, name[1]))
            return Fail("bad array type on operand stack");
        if (element) {
            const std::size_t length = c.names->Length(DatumOf(array));
            const bool object = name[1] == 'L';
            if (!RefOfName(c, name + (object ? 2 : 1), length - (object ? 3 : 1), element))
                return Pend();
        }
        return true;
    }

    bool ArrayLoad(std::uint8_t op);
    bool ArrayStore(std::uint8_t op);
    bool Field(std::uint8_t op);
    bool Invoke(std::uint8_t op);
    bool Initialise(Type object, const char* className);
    bool ProtectedAccess(
        const char* className, const char* name, const char* descriptor, bool method, Type object);
    bool Return(std::uint8_t op);
    bool Switch(std::uint8_t op);
    bool Wide();
};

bool Machine::ArrayLoad(std::uint8_t op)
{
    static const char* const kLetters[8] = { "I", "J", "F", "D", "L[", "BZ", "C", "S" };
    const int k = op - 46;
    Type element = kTop;
    if (!PopKind(kInt) || !PopArray(kLetters[k], k == 4 ? &element : nullptr))
        return false;
    if (k == 4)
        return Push(element);
    return PushKind(k == 1 ? kLong : k == 2 ? kFloat : k == 3 ? kDouble : kInt);
}

bool Machine::ArrayStore(std::uint8_t op)
{
    static const char* const kLetters[8] = { "I", "J", "F", "D", "L[", "BZ", "C", "S" };
    const int k = op - 79;
    if (k == 4) {
        Type value = kTop;
        if (!PopAny(&value))
            return false;
        if (!IsReference(value))
            return Fail("bad type on operand stack");
    } else if (!PopKind(k == 1 ? kLong : k == 2 ? kFloat : k == 3 ? kDouble : kInt)) {
        return false;
    }
    return PopKind(kInt) && PopArray(kLetters[k], nullptr);
}

bool Machine::ProtectedAccess(
    const char* className, const char* name, const char* descriptor, bool method, Type object)
{
    if (std::strcmp(className, c.cls->name) == 0 || className[0] == '[')
        return true;
    const RtClass* super = c.cls->super;
    while (super && std::strcmp(super->name, className) != 0)
        super = super->super;
    if (!super)
        return true; // not a superclass: the rule does not apply
    std::uint16_t flags = 0;
    const char* owner = nullptr;
    if (method) {
        if (const RtMethod* found = FindMethod(super, name, descriptor)) {
            flags = found->accessFlags;
            owner = found->owner->name;
        }
    } else if (const RtField* found = FindField(super, name, descriptor, false)) {
        flags = found->accessFlags;
        owner = found->owner->name;
    }
    if (!(flags & kAccProtected) || SamePackageNames(owner, c.cls->name))
        return true;
    return Expect(IsAssignable(c, object, c.thisType), "bad access to a protected member");
}

bool Machine::Field(std::uint8_t op)
{
    const ConstantEntry* entry = Constant(U2(at + 1));
    if (!entry || entry->tag != kConstantFieldref)
        return Fail("bad constant-pool index (a field expected)");
    const char* className = ConstantClassName(*c.file, entry->first);
    const ConstantEntry& nameAndType = c.file->constants[entry->second];
    const char* name = c.file->constants[nameAndType.first].utf8;
    const char* descriptor = c.file->constants[nameAndType.second].utf8;
    if (!className || !IsFieldDescriptor(descriptor))
        return Fail("bad field reference");
    Type types[2] = {};
    const int words = TypesOfDescriptor(c, descriptor, types);
    if (words == 0)
        return Pend();
    Type owner = kTop;
    if (!RefOfName(c, className, std::strlen(className), &owner))
        return Pend();
    switch (op) {
    case 178: // getstatic
        return PushTypes(types, words);
    case 179: // putstatic
        return PopTypes(types, words);
    case 180: { // getfield
        Type object = kTop;
        if (!PopAny(&object))
            return false;
        return Expect(IsAssignable(c, object, owner), "bad type on operand stack")
            && ProtectedAccess(className, name, descriptor, false, object)
            && PushTypes(types, words);
    }
    default: { // putfield
        Type object = kTop;
        if (!PopTypes(types, words) || !PopAny(&object))
            return false;
        // A constructor may set its own fields before the super call (outer instances)
        if (KindOf(object) == kUninitThis && owner == c.thisType
            && platform::vm::FindField(*c.file, name, descriptor))
            return true;
        return Expect(IsAssignable(c, object, owner), "bad type on operand stack")
            && ProtectedAccess(className, name, descriptor, false, object);
    }
    }
}

// The super or own constructor call on `this`, or the constructor of a `new`: every copy
// of the uninitialised value becomes the initialised class.
bool Machine::Initialise(Type object, const char* className)
{
    Type initialised = kTop;
    if (KindOf(object) == kUninitThis) {
        const bool own = std::strcmp(className, c.cls->name) == 0;
        const bool super = c.cls->super && std::strcmp(className, c.cls->super->name) == 0;
        if (!own && !super)
            return Fail("bad constructor call on this");
        initialised = c.thisType;
        f.thisUninit = false;
    } else if (KindOf(object) == kUninit) {
        const std::uint32_t newPc = DatumOf(object);
        const ConstantEntry* entry = Constant(U2(c.code + newPc + 1));
        const char* made = entry && entry->tag == kConstantClass
            ? c.file->constants[entry->first].utf8
            : nullptr;
        if (!made || std::strcmp(made, className) != 0)
            return Fail("constructor of another class than the new object's");
        if (!RefOfName(c, className, std::strlen(className), &initialised))
            return Pend();
    } else {
        return Fail("constructor call on an initialised object");
    }
    for (std::uint32_t i = 0; i < c.maxLocals; ++i) {
        if (f.locals[i] == object)
            f.locals[i] = initialised;
    }
    for (std::uint32_t i = 0; i < f.stackSize; ++i) {
        if (f.stack[i] == object)
            f.stack[i] = initialised;
    }
    return true;
}

bool Machine::Invoke(std::uint8_t op)
{
    const ConstantEntry* entry = Constant(U2(at + 1));
    const bool interfaceOk = op == 185 || (op != 182 && c.file->majorVersion >= 52);
    if (op == 186) {
        if (!entry || entry->tag != kConstantInvokeDynamic || at[3] || at[4])
            return Fail("bad invokedynamic");
    } else if (!entry
        || !(entry->tag == kConstantMethodref
            || (interfaceOk && entry->tag == kConstantInterfaceMethodref))
        || (op == 185 && entry->tag != kConstantInterfaceMethodref)) {
        return Fail("bad constant-pool index (a method expected)");
    }
    const ConstantEntry& nameAndType = c.file->constants[entry->second];
    const char* name = c.file->constants[nameAndType.first].utf8;
    const char* descriptor = c.file->constants[nameAndType.second].utf8;
    const char* className = op == 186 ? nullptr : ConstantClassName(*c.file, entry->first);
    const int argumentWords = MethodArgumentWords(descriptor);
    if (argumentWords < 0 || argumentWords > 255 || (op != 186 && !className))
        return Fail("bad method reference");
    const bool constructor = std::strcmp(name, "<init>") == 0;
    if (name[0] == '<' && !(constructor && op == 183))
        return Fail("bad call of a constructor or initialiser");
    if (op == 185 && (at[3] != argumentWords + 1 || at[4] != 0))
        return Fail("bad invokeinterface count");

    // The arguments, last first
    Type arguments[256];
    int count = 0;
    const char* walk = descriptor + 1;
    while (*walk != ')') {
        const int words = TypesOfDescriptor(c, walk, arguments + count);
        if (words == 0)
            return Pend();
        count += words;
        while (*walk == '[')
            ++walk;
        walk = *walk == 'L' ? std::strchr(walk, ';') + 1 : walk + 1;
    }
    if (!PopTypes(arguments, count))
        return false;
    if (op != 184 && op != 186) {
        Type object = kTop;
        if (!PopAny(&object))
            return false;
        if (constructor) {
            if (!Initialise(object, className))
                return false;
        } else {
            Type owner = kTop;
            if (!RefOfName(c, className, std::strlen(className), &owner))
                return Pend();
            if (!Expect(IsAssignable(c, object, owner), "bad type on operand stack"))
                return false;
            if (op == 183) {
                if (!Expect(IsAssignable(c, object, c.thisType),
                        "invokespecial on another class's object"))
                    return false;
                if (!Expect(IsAssignable(c, c.thisType, owner),
                        "invokespecial of a method outside the superclasses"))
                    return false;
            } else if (op == 182
                && !(std::strcmp(name, "clone") == 0 && KindOf(object) == kRef
                    && c.names->Text(DatumOf(object))[0] == '[')) {
                if (!ProtectedAccess(className, name, descriptor, true, object))
                    return false;
            }
        }
    }
    const char* result = walk + 1;
    if (*result == 'V')
        return true;
    Type types[2] = {};
    const int words = TypesOfDescriptor(c, result, types);
    return words ? PushTypes(types, words) : Pend();
}

bool Machine::Return(std::uint8_t op)
{
    flow.fallsThrough = false;
    const char kind = c.method->returnKind;
    switch (op) {
    case 172:
        return (kind == 'I' || Fail("return type does not match the method")) && PopKind(kInt);
    case 173:
        return (kind == 'J' || Fail("return type does not match the method")) && PopKind(kLong);
    case 174:
        return (kind == 'F' || Fail("return type does not match the method")) && PopKind(kFloat);
    case 175:
        return (kind == 'D' || Fail("return type does not match the method")) && PopKind(kDouble);
    case 176: {
        if (kind != 'L')
            return Fail("return type does not match the method");
        Type declared[2] = {};
        const char* result = std::strchr(c.method->descriptor, ')') + 1;
        if (!TypesOfDescriptor(c, result, declared))
            return Pend();
        return PopAssignable(declared[0]);
    }
    default:
        if (kind != 'V')
            return Fail("return type does not match the method");
        if (c.isConstructor && f.thisUninit)
            return Fail("constructor returns before initialising this");
        return true;
    }
}

bool Machine::Switch(std::uint8_t op)
{
    const std::uint32_t base = (pc + 4) & ~3u;
    const std::uint8_t* table = c.code + base;
    if (!PopKind(kInt) || !Branch(S4(table)))
        return false;
    if (op == 170) {
        const std::int32_t low = S4(table + 4), high = S4(table + 8);
        for (std::int64_t i = 0; i <= std::int64_t(high) - low; ++i) {
            if (!Branch(S4(table + 12 + 4 * i)))
                return false;
        }
    } else {
        const std::int32_t pairs = S4(table + 4);
        for (std::int32_t i = 0; i < pairs; ++i) {
            if (i > 0 && S4(table + 8 + 8 * i) <= S4(table + 8 + 8 * (i - 1)))
                return Fail("lookupswitch keys not in order");
            if (!Branch(S4(table + 12 + 8 * i)))
                return false;
        }
    }
    flow.fallsThrough = false;
    return true;
}

bool Machine::Wide()
{
    const std::uint8_t op = at[1];
    const std::uint32_t index = U2(at + 2);
    if (op >= 21 && op <= 25)
        return Load(op == 25 ? kRef : kFamily[op - 21], index);
    if (op >= 54 && op <= 58)
        return Store(op == 58 ? kRef : kFamily[op - 54], index);
    if (op == 132) {
        if (!LocalIndex(index, 1))
            return false;
        if (f.locals[index] != kInt)
            return Fail("bad type in local variable");
        Written(index);
        return true;
    }
    // ret
    if (!LocalIndex(index, 1))
        return false;
    flow.isRet = true;
    flow.retLocal = index;
    flow.fallsThrough = false;
    return true;
}

bool Machine::Run()
{
    const std::uint8_t op = *at;
    flow = Flow { true, 0, false, false, 0 };
    switch (op) {
    case 0: // nop
        return true;
    case 1:
        return Push(kNull);
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 16:
    case 17:
        return Push(kInt);
    case 9:
    case 10:
        return PushKind(kLong);
    case 11:
    case 12:
    case 13:
        return Push(kFloat);
    case 14:
    case 15:
        return PushKind(kDouble);
    case 18:
        return Ldc(at[1], false);
    case 19:
        return Ldc(U2(at + 1), false);
    case 20:
        return Ldc(U2(at + 1), true);
    case 21:
    case 22:
    case 23:
    case 24:
        return Load(kFamily[op - 21], at[1]);
    case 25:
        return Load(kRef, at[1]);
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
        return ArrayLoad(op);
    case 54:
    case 55:
    case 56:
    case 57:
        return Store(kFamily[op - 54], at[1]);
    case 58:
        return Store(kRef, at[1]);
    case 79:
    case 80:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
        return ArrayStore(op);
    case 87: { // pop
        Type top = kTop;
        return Boundary(1) && PopAny(&top);
    }
    case 88: // pop2
        if (!Boundary(2))
            return false;
        f.stackSize = static_cast<std::uint16_t>(f.stackSize - 2);
        return true;
    case 89:
        return Duplicate(1, 0);
    case 90:
        return Duplicate(1, 1);
    case 91:
        return Duplicate(1, 2);
    case 92:
        return Duplicate(2, 0);
    case 93:
        return Duplicate(2, 1);
    case 94:
        return Duplicate(2, 2);
    case 95: { // swap
        if (!Boundary(1) || !Boundary(2))
            return false;
        Type* top = f.stack + f.stackSize;
        const Type t = top[-1];
        top[-1] = top[-2];
        top[-2] = t;
        return true;
    }
    case 132: // iinc
        if (!LocalIndex(at[1], 1))
            return false;
        if (f.locals[at[1]] != kInt)
            return Fail("bad type in local variable");
        Written(at[1]);
        return true;
    case 148:
        return PopKind(kLong) && PopKind(kLong) && Push(kInt);
    case 149:
    case 150:
        return PopKind(kFloat) && PopKind(kFloat) && Push(kInt);
    case 151:
    case 152:
        return PopKind(kDouble) && PopKind(kDouble) && Push(kInt);
    case 153:
    case 154:
    case 155:
    case 156:
    case 157:
    case 158:
        return PopKind(kInt) && Branch(static_cast<std::int16_t>(U2(at + 1)));
    case 159:
    case 160:
    case 161:
    case 162:
    case 163:
    case 164:
        return PopKind(kInt) && PopKind(kInt) && Branch(static_cast<std::int16_t>(U2(at + 1)));
    case 165:
    case 166: {
        Type a = kTop, b = kTop;
        return PopReference(&a) && PopReference(&b)
            && Branch(static_cast<std::int16_t>(U2(at + 1)));
    }
    case 167: // goto
        flow.fallsThrough = false;
        return Branch(static_cast<std::int16_t>(U2(at + 1)));
    case 200:
        flow.fallsThrough = false;
        return Branch(S4(at + 1));
    case 168:
    case 201: // jsr
        if (!c.inferring)
            return Fail("jsr in a method with stack maps");
        flow.isJsr = true;
        flow.fallsThrough = false;
        return Branch(op == 168 ? static_cast<std::int16_t>(U2(at + 1)) : S4(at + 1));
    case 169: // ret
        if (!c.inferring)
            return Fail("ret in a method with stack maps");
        if (!LocalIndex(at[1], 1))
            return false;
        flow.isRet = true;
        flow.retLocal = at[1];
        flow.fallsThrough = false;
        return true;
    case 170:
    case 171:
        return Switch(op);
    case 172:
    case 173:
    case 174:
    case 175:
    case 176:
    case 177:
        return Return(op);
    case 178:
    case 179:
    case 180:
    case 181:
        return Field(op);
    case 182:
    case 183:
    case 184:
    case 185:
    case 186:
        return Invoke(op);
    case 187: { // new
        Type type = kTop;
        const char* name = nullptr;
        if (!ClassRefType(U2(at + 1), &type, &name))
            return false;
        if (name[0] == '[')
            return Fail("new of an array class");
        // An object this `new` made earlier (in a loop) must not pass for the new one
        const Type made = MakeType(kUninit, pc);
        for (std::uint32_t i = 0; i < f.stackSize; ++i) {
            if (f.stack[i] == made)
                return Fail("uninitialised object of this new already on the operand stack");
        }
        for (std::uint32_t i = 0; i < c.maxLocals; ++i) {
            if (f.locals[i] == made)
                f.locals[i] = kTop;
        }
        return Push(made);
    }
    case 188: { // newarray
        static const char* const kNames[8] = { "[Z", "[C", "[F", "[D", "[B", "[S", "[I", "[J" };
        if (at[1] < 4 || at[1] > 11)
            return Fail("bad newarray type");
        Type type = kTop;
        return PopKind(kInt) && (RefOfName(c, kNames[at[1] - 4], 2, &type) || Pend()) && Push(type);
    }
    case 189: { // anewarray
        Type element = kTop, array = kTop;
        const char* name = nullptr;
        return ClassRefType(U2(at + 1), &element, &name) && ArrayOf(name, &array) && PopKind(kInt)
            && Push(array);
    }
    case 190: { // arraylength
        Type array = kTop;
        if (!PopAny(&array))
            return false;
        if (KindOf(array) != kNull
            && (KindOf(array) != kRef || c.names->Text(DatumOf(array))[0] != '['))
            return Fail("arraylength of no array");
        return Push(kInt);
    }
    case 191: // athrow
        flow.fallsThrough = false;
        return PopAssignable(MakeType(kRef, c.throwableId));
    case 192: { // checkcast
        Type type = kTop, object = kTop;
        return ClassRefType(U2(at + 1), &type) && PopAny(&object)
            && (IsReference(object) || Fail("checkcast of no reference")) && Push(type);
    }
    case 193: { // instanceof
        Type type = kTop, object = kTop;
        return ClassRefType(U2(at + 1), &type) && PopAny(&object)
            && (IsReference(object) || Fail("instanceof of no reference")) && Push(kInt);
    }
    case 194:
    case 195: { // monitorenter, monitorexit
        Type object = kTop;
        return PopAny(&object) && (IsReference(object) || Fail("monitor on no reference"));
    }
    case 196:
        return Wide();
    case 197: { // multianewarray
        Type type = kTop;
        const char* name = nullptr;
        if (!ClassRefType(U2(at + 1), &type, &name))
            return false;
        std::uint32_t dimensions = 0;
        while (name[dimensions] == '[')
            ++dimensions;
        if (at[3] == 0 || at[3] > dimensions)
            return Fail("bad multianewarray dimensions");
        for (int i = 0; i < at[3]; ++i) {
            if (!PopKind(kInt))
                return false;
        }
        return Push(type);
    }
    case 198:
    case 199: {
        Type object = kTop;
        return PopReference(&object) && Branch(static_cast<std::int16_t>(U2(at + 1)));
    }
    default:
        break;
    }
    if (op >= 26 && op <= 45) {
        const int k = (op - 26) / 4;
        return Load(k == 4 ? kRef : kFamily[k], (op - 26) % 4);
    }
    if (op >= 59 && op <= 78) {
        const int k = (op - 59) / 4;
        return Store(k == 4 ? kRef : kFamily[k], (op - 59) % 4);
    }
    if (op >= 96 && op <= 115) { // add, sub, mul, div, rem
        const Kind kind = kFamily[(op - 96) % 4];
        return PopKind(kind) && PopKind(kind) && PushKind(kind);
    }
    if (op >= 116 && op <= 119) { // neg
        const Kind kind = kFamily[op - 116];
        return PopKind(kind) && PushKind(kind);
    }
    if (op >= 120 && op <= 125) { // shifts: the count is an int
        const Kind kind = (op % 2) ? kLong : kInt;
        return PopKind(kInt) && PopKind(kind) && PushKind(kind);
    }
    if (op >= 126 && op <= 131) { // and, or, xor
        const Kind kind = (op % 2) ? kLong : kInt;
        return PopKind(kind) && PopKind(kind) && PushKind(kind);
    }
    if (op >= 133 && op <= 147) { // conversions
        static constexpr Kind kFrom[15] = { kInt, kInt, kInt, kLong, kLong, kLong, kFloat, kFloat,
            kFloat, kDouble, kDouble, kDouble, kInt, kInt, kInt };
        static constexpr Kind kTo[15] = { kLong, kFloat, kDouble, kInt, kFloat, kDouble, kInt,
            kLong, kDouble, kInt, kLong, kFloat, kInt, kInt, kInt };
        return PopKind(kFrom[op - 133]) && PushKind(kTo[op - 133]);
    }
    return Fail("bad opcode");
}

} // namespace

std::uint32_t InstructionLength(const Check& check, std::uint32_t pc)
{
    const std::uint8_t op = check.code[pc];
    const std::uint32_t left = check.codeLength - pc;
    std::uint32_t length = op <= 201 ? kLengths[op] : 0;
    if (op == 186 && check.file->majorVersion < 51)
        return 0;
    if (op == 196) {
        if (left < 2)
            return 0;
        const std::uint8_t inner = check.code[pc + 1];
        if ((inner >= 21 && inner <= 25) || (inner >= 54 && inner <= 58) || inner == 169)
            length = 4;
        else if (inner == 132)
            length = 6;
        else
            return 0;
    } else if (op == 170 || op == 171) {
        const std::uint32_t base = ((pc + 4) & ~3u) - pc;
        if (left < base + 12)
            return 0;
        const std::uint8_t* table = check.code + pc + base;
        std::int64_t entries;
        if (op == 170) {
            const std::int32_t low = S4(table + 4), high = S4(table + 8);
            if (high < low)
                return 0;
            entries = (std::int64_t(high) - low + 1) * 4;
        } else {
            const std::int32_t pairs = S4(table + 4);
            if (pairs < 0)
                return 0;
            entries = std::int64_t(pairs) * 8 - 4;
        }
        if (entries > std::int64_t(left) - base - 12)
            return 0;
        length = static_cast<std::uint32_t>(base + 12 + entries);
    }
    return length <= left ? length : 0;
}

bool Execute(Check& check, Frame& frame, std::uint32_t pc, std::uint32_t* targets, Flow& flow)
{
    return Machine(check, frame, pc, targets, flow).Run();
}

} // namespace platform::vm::verifier
