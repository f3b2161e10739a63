// Class-file parsing: a bounded big-endian reader, the constant pool with its cross-checks, the
// members with their attributes. Everything the caller may later trust (indices, tags, names,
// descriptors, code ranges) is checked here once, so the linker and the interpreter need not.
#include "platform/vm/ClassFile.h"

#include "platform/win/Bytes.h"

#include <algorithm>
#include <cstring>

namespace platform::vm {

namespace {

constexpr std::uint32_t kMagic = 0xCAFEBABE;
constexpr std::uint16_t kOldestMajor = 45;
constexpr std::uint16_t kNewestMajor = 52;
constexpr std::uint16_t kFirstInvokeDynamicMajor = 51;
constexpr int kMaxArgumentWords = 255;
constexpr int kMaxArrayDimensions = 255;

// Class files are big-endian; a read past the end yields 0 and fails the reader, so a
// caller checks once after a group of reads.
using platform::win::ByteOrder;
using platform::win::ByteReader;

// Modified UTF-8: no zero byte, no byte 0xF0..0xFF, every lead followed by its
// continuation bytes.
bool IsModifiedUtf8(const std::uint8_t* bytes, std::size_t length)
{
    std::size_t i = 0;
    while (i < length) {
        std::uint8_t b = bytes[i];
        std::size_t extra;
        if (b == 0 || b >= 0xF0)
            return false;
        if (b < 0x80)
            extra = 0;
        else if ((b & 0xE0) == 0xC0)
            extra = 1;
        else if ((b & 0xF0) == 0xE0)
            extra = 2;
        else
            return false;
        if (length - i - 1 < extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

bool IsUnqualifiedName(const char* name, bool isMethod)
{
    if (*name == 0)
        return false;
    if (isMethod && (std::strcmp(name, "<init>") == 0 || std::strcmp(name, "<clinit>") == 0))
        return true;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (c == '.' || c == ';' || c == '[' || c == '/')
            return false;
        if (isMethod && (c == '<' || c == '>'))
            return false;
    }
    return true;
}

// A binary class name in internal form: identifiers separated by single slashes. Reads up
// to `stop` (';' inside descriptors, 0 for a whole text) and returns the end, or null.
const char* ScanClassName(const char* p, char stop)
{
    bool segmentEmpty = true;
    for (; *p && *p != stop; ++p) {
        char c = *p;
        if (c == '/') {
            if (segmentEmpty)
                return nullptr;
            segmentEmpty = true;
            continue;
        }
        if (c == '.' || c == ';' || c == '[')
            return nullptr;
        segmentEmpty = false;
    }
    if (segmentEmpty || *p != stop)
        return nullptr;
    return p;
}

// One field type at p; returns the character after it, or null. Adds its words.
const char* ScanFieldType(const char* p, int* words)
{
    int dimensions = 0;
    while (*p == '[') {
        if (++dimensions > kMaxArrayDimensions)
            return nullptr;
        ++p;
    }
    int size = 1;
    switch (*p) {
    case 'B':
    case 'C':
    case 'F':
    case 'I':
    case 'S':
    case 'Z':
        ++p;
        break;
    case 'D':
    case 'J':
        size = 2;
        ++p;
        break;
    case 'L':
        p = ScanClassName(p + 1, ';');
        if (!p)
            return nullptr;
        ++p;
        break;
    default:
        return nullptr;
    }
    if (words)
        *words += dimensions ? 1 : size;
    return p;
}

bool IsClassConstantName(const char* name)
{
    if (*name == '[') {
        const char* end = ScanFieldType(name, nullptr);
        return end && *end == 0;
    }
    return ScanClassName(name, 0) != nullptr;
}

struct Parser {
    ByteReader in;
    const std::uint8_t* bytes; // what `in` reads
    const ClassFileAllocator& allocator;
    const ClassFileParseOptions& options;
    ClassFile* result = nullptr;
    ConstantEntry* constants = nullptr;
    ClassFileStatus status = ClassFileStatus::Ok;

    bool Fail(ClassFileStatus why)
    {
        if (status == ClassFileStatus::Ok)
            status = why;
        return false;
    }
    bool CheckRead() { return in.Failed() ? Fail(ClassFileStatus::Truncated) : true; }

    template <typename T> T* Allocate(std::size_t count)
    {
        if (count == 0)
            return nullptr;
        void* block = allocator.allocate(allocator.context, count * sizeof(T));
        if (!block) {
            Fail(ClassFileStatus::OutOfMemory);
            return nullptr;
        }
        std::memset(block, 0, count * sizeof(T));
        return static_cast<T*>(block);
    }

    const ConstantEntry* Constant(std::uint16_t index, std::uint8_t tag) const
    {
        if (index == 0 || index >= result->constantCount || constants[index].tag != tag)
            return nullptr;
        return &constants[index];
    }
    const char* Utf8(std::uint16_t index) const
    {
        const ConstantEntry* entry = Constant(index, kConstantUtf8);
        return entry ? entry->utf8 : nullptr;
    }

    bool ReadHeader();
    bool ReadConstantPool();
    bool CheckConstantPool();
    bool CheckConstant(const ConstantEntry& entry);
    bool ReadClassInfo();
    bool ReadFields();
    bool ReadMethods();
    bool ReadMethodAttributes(MethodInfo& method);
    bool ReadCode(MethodInfo& method, std::uint32_t attributeLength);
    bool ReadClassAttributes();
    bool CheckMethodFlags(const MethodInfo& method) const;
    template <typename Member> bool CheckNoDuplicates(const Member* members, std::uint16_t count);
};

bool Parser::ReadHeader()
{
    std::uint32_t magic = in.U32();
    result->minorVersion = in.U16();
    result->majorVersion = in.U16();
    if (!CheckRead())
        return false;
    if (magic != kMagic)
        return Fail(ClassFileStatus::BadMagic);
    std::uint16_t major = result->majorVersion;
    if (major < kOldestMajor || major > kNewestMajor
        || (major == kNewestMajor && result->minorVersion != 0))
        return Fail(ClassFileStatus::UnsupportedVersion);
    return true;
}

// First pass: tags, values and where each Utf8 text lies; then one block for all texts.
bool Parser::ReadConstantPool()
{
    std::uint16_t count = in.U16();
    if (!CheckRead())
        return false;
    if (count == 0)
        return Fail(ClassFileStatus::BadConstantIndex);
    result->constantCount = count;
    constants = Allocate<ConstantEntry>(count);
    if (!constants)
        return false;
    result->constants = constants;

    const std::uint8_t* start = bytes + in.Position();
    std::size_t textBytes = 0;
    for (std::uint32_t i = 1; i < count; ++i) {
        ConstantEntry& entry = constants[i];
        entry.tag = in.U8();
        switch (entry.tag) {
        case kConstantUtf8: {
            entry.length = in.U16();
            const std::size_t textAt = in.Position();
            const auto text = in.Take(entry.length);
            if (in.Failed())
                break;
            if (!IsModifiedUtf8(text.data(), entry.length))
                return Fail(ClassFileStatus::BadUtf8);
            entry.bits = static_cast<std::uint64_t>(bytes + textAt - start);
            textBytes += entry.length + 1;
            break;
        }
        case kConstantInteger:
        case kConstantFloat:
            entry.bits = in.U32();
            break;
        case kConstantLong:
        case kConstantDouble:
            entry.bits = std::uint64_t(in.U32()) << 32;
            entry.bits |= in.U32();
            // The slot after a long takes no entry of its own and must exist.
            if (++i >= count)
                return CheckRead() && Fail(ClassFileStatus::BadConstantIndex);
            break;
        case kConstantClass:
        case kConstantString:
        case kConstantMethodType:
            entry.first = in.U16();
            break;
        case kConstantFieldref:
        case kConstantMethodref:
        case kConstantInterfaceMethodref:
        case kConstantNameAndType:
        case kConstantInvokeDynamic:
            entry.first = in.U16();
            entry.second = in.U16();
            break;
        case kConstantMethodHandle:
            entry.first = in.U8();
            entry.second = in.U16();
            break;
        default:
            if (!CheckRead())
                return false;
            return Fail(ClassFileStatus::UnknownConstantTag);
        }
        if (!CheckRead())
            return false;
        if (entry.tag >= kConstantMethodHandle && result->majorVersion < kFirstInvokeDynamicMajor)
            return Fail(ClassFileStatus::UnknownConstantTag);
    }

    char* text = Allocate<char>(textBytes);
    if (textBytes && !text)
        return false;
    for (std::uint32_t i = 1; i < count; ++i) {
        ConstantEntry& entry = constants[i];
        if (entry.tag != kConstantUtf8)
            continue;
        std::memcpy(text, start + entry.bits, entry.length);
        text[entry.length] = 0;
        entry.utf8 = text; // replaces the input offset kept in bits
        text += entry.length + 1;
    }
    return CheckConstantPool();
}

// Names and types first, so that the references checked after them can rely on them.
bool Parser::CheckConstantPool()
{
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t i = 1; i < result->constantCount; ++i) {
            std::uint8_t tag = constants[i].tag;
            bool refers = (tag >= kConstantFieldref && tag <= kConstantInterfaceMethodref)
                || tag == kConstantMethodHandle || tag == kConstantInvokeDynamic;
            if (refers == (pass == 1) && !CheckConstant(constants[i]))
                return false;
        }
    }
    return true;
}

bool Parser::CheckConstant(const ConstantEntry& entry)
{
    auto refersTo
        = [this](std::uint16_t index, std::uint8_t tag) { return Constant(index, tag) != nullptr; };
    const char* text;
    switch (entry.tag) {
    case kConstantClass:
        text = Utf8(entry.first);
        if (!text)
            return Fail(ClassFileStatus::BadConstantIndex);
        if (!IsClassConstantName(text))
            return Fail(ClassFileStatus::BadName);
        return true;
    case kConstantString:
        return refersTo(entry.first, kConstantUtf8) || Fail(ClassFileStatus::BadConstantIndex);
    case kConstantMethodType:
        text = Utf8(entry.first);
        if (!text)
            return Fail(ClassFileStatus::BadConstantIndex);
        return MethodArgumentWords(text) >= 0 || Fail(ClassFileStatus::BadDescriptor);
    case kConstantNameAndType: {
        const char* name = Utf8(entry.first);
        const char* descriptor = Utf8(entry.second);
        if (!name || !descriptor)
            return Fail(ClassFileStatus::BadConstantIndex);
        bool isMethod = descriptor[0] == '(';
        if (!IsUnqualifiedName(name, isMethod))
            return Fail(ClassFileStatus::BadName);
        if (isMethod ? MethodArgumentWords(descriptor) < 0 : !IsFieldDescriptor(descriptor))
            return Fail(ClassFileStatus::BadDescriptor);
        return true;
    }
    case kConstantFieldref:
    case kConstantMethodref:
    case kConstantInterfaceMethodref: {
        const ConstantEntry* nameAndType = Constant(entry.second, kConstantNameAndType);
        if (!refersTo(entry.first, kConstantClass) || !nameAndType)
            return Fail(ClassFileStatus::BadConstantIndex);
        bool isMethod = Utf8(nameAndType->second)[0] == '(';
        if (isMethod != (entry.tag != kConstantFieldref))
            return Fail(ClassFileStatus::BadDescriptor);
        const char* name = Utf8(nameAndType->first);
        if (std::strcmp(name, "<clinit>") == 0
            || (std::strcmp(name, "<init>") == 0 && entry.tag != kConstantMethodref))
            return Fail(ClassFileStatus::BadName);
        return true;
    }
    case kConstantInvokeDynamic:
        return refersTo(entry.second, kConstantNameAndType)
            || Fail(ClassFileStatus::BadConstantIndex);
    case kConstantMethodHandle: {
        std::uint8_t kind = static_cast<std::uint8_t>(entry.first);
        if (kind < 1 || kind > 9)
            return Fail(ClassFileStatus::BadConstantIndex);
        bool ok;
        if (kind <= 4)
            ok = refersTo(entry.second, kConstantFieldref);
        else if (kind == 9)
            ok = refersTo(entry.second, kConstantInterfaceMethodref);
        else
            ok = refersTo(entry.second, kConstantMethodref)
                || (kind != 5 && kind != 8 && result->majorVersion >= 52
                    && refersTo(entry.second, kConstantInterfaceMethodref));
        return ok || Fail(ClassFileStatus::BadConstantIndex);
    }
    default:
        return true;
    }
}

bool Parser::ReadClassInfo()
{
    result->accessFlags = in.U16();
    std::uint16_t thisIndex = in.U16();
    std::uint16_t superIndex = in.U16();
    result->interfaceCount = in.U16();
    if (!CheckRead())
        return false;

    std::uint16_t flags = result->accessFlags;
    if (flags & kAccInterface) {
        if (!(flags & kAccAbstract) || (flags & (kAccFinal | kAccEnum)))
            return Fail(ClassFileStatus::BadAccessFlags);
    } else if ((flags & kAccFinal) && (flags & kAccAbstract)) {
        return Fail(ClassFileStatus::BadAccessFlags);
    } else if (flags & kAccAnnotation) {
        return Fail(ClassFileStatus::BadAccessFlags);
    }

    const ConstantEntry* thisClass = Constant(thisIndex, kConstantClass);
    if (!thisClass)
        return Fail(ClassFileStatus::BadConstantIndex);
    result->name = Utf8(thisClass->first);
    if (result->name[0] == '[')
        return Fail(ClassFileStatus::BadName);
    if (superIndex == 0) {
        if (std::strcmp(result->name, "java/lang/Object") != 0)
            return Fail(ClassFileStatus::BadConstantIndex);
    } else {
        const ConstantEntry* superClass = Constant(superIndex, kConstantClass);
        if (!superClass)
            return Fail(ClassFileStatus::BadConstantIndex);
        result->superName = Utf8(superClass->first);
        if (result->superName[0] == '[')
            return Fail(ClassFileStatus::BadName);
    }
    if ((flags & kAccInterface)
        && (!result->superName || std::strcmp(result->superName, "java/lang/Object") != 0))
        return Fail(ClassFileStatus::BadConstantIndex);

    const char** names = Allocate<const char*>(result->interfaceCount);
    if (result->interfaceCount && !names)
        return false;
    result->interfaceNames = names;
    for (std::uint16_t i = 0; i < result->interfaceCount; ++i) {
        const ConstantEntry* entry = Constant(in.U16(), kConstantClass);
        if (!CheckRead())
            return false;
        if (!entry)
            return Fail(ClassFileStatus::BadConstantIndex);
        names[i] = Utf8(entry->first);
        if (names[i][0] == '[')
            return Fail(ClassFileStatus::BadName);
    }
    return true;
}

bool ExactlyOneVisibility(std::uint16_t flags)
{
    int count = !!(flags & kAccPublic) + !!(flags & kAccPrivate) + !!(flags & kAccProtected);
    return count <= 1;
}

// The ConstantValue's slot must hold the type the field declares.
bool ConstantFitsField(std::uint8_t tag, const char* descriptor)
{
    switch (descriptor[0]) {
    case 'I':
    case 'S':
    case 'C':
    case 'B':
    case 'Z':
        return tag == kConstantInteger;
    case 'F':
        return tag == kConstantFloat;
    case 'J':
        return tag == kConstantLong;
    case 'D':
        return tag == kConstantDouble;
    default:
        return tag == kConstantString && std::strcmp(descriptor, "Ljava/lang/String;") == 0;
    }
}

bool Parser::ReadFields()
{
    result->fieldCount = in.U16();
    if (!CheckRead())
        return false;
    FieldInfo* fields = Allocate<FieldInfo>(result->fieldCount);
    if (result->fieldCount && !fields)
        return false;
    result->fields = fields;
    bool inInterface = result->accessFlags & kAccInterface;

    for (std::uint16_t i = 0; i < result->fieldCount; ++i) {
        FieldInfo& field = fields[i];
        field.accessFlags = in.U16();
        field.name = Utf8(in.U16());
        field.descriptor = Utf8(in.U16());
        std::uint16_t attributeCount = in.U16();
        if (!CheckRead())
            return false;
        if (!field.name || !field.descriptor)
            return Fail(ClassFileStatus::BadConstantIndex);
        if (!IsUnqualifiedName(field.name, false))
            return Fail(ClassFileStatus::BadName);
        if (!IsFieldDescriptor(field.descriptor))
            return Fail(ClassFileStatus::BadDescriptor);
        std::uint16_t flags = field.accessFlags;
        if (!ExactlyOneVisibility(flags) || ((flags & kAccFinal) && (flags & kAccVolatile))
            || (inInterface
                && (flags & (kAccPublic | kAccStatic | kAccFinal))
                    != (kAccPublic | kAccStatic | kAccFinal)))
            return Fail(ClassFileStatus::BadAccessFlags);

        for (std::uint16_t a = 0; a < attributeCount; ++a) {
            const char* attributeName = Utf8(in.U16());
            std::uint32_t length = in.U32();
            if (!CheckRead())
                return false;
            if (!attributeName)
                return Fail(ClassFileStatus::BadConstantIndex);
            if (std::strcmp(attributeName, "ConstantValue") == 0 && (flags & kAccStatic)) {
                if (length != 2)
                    return Fail(ClassFileStatus::BadAttribute);
                std::uint16_t index = in.U16();
                if (!CheckRead())
                    return false;
                if (index == 0 || index >= result->constantCount
                    || !ConstantFitsField(constants[index].tag, field.descriptor))
                    return Fail(ClassFileStatus::BadConstantIndex);
                field.constantValueIndex = index;
            } else if (!in.Skip(length)) {
                return CheckRead();
            }
        }
    }
    return CheckNoDuplicates(fields, result->fieldCount);
}

template <typename Member>
bool Parser::CheckNoDuplicates(const Member* members, std::uint16_t count)
{
    if (count < 2)
        return true;
    std::uint16_t* order = Allocate<std::uint16_t>(count);
    if (!order)
        return false;
    for (std::uint16_t i = 0; i < count; ++i)
        order[i] = i;
    auto compare = [members](std::uint16_t a, std::uint16_t b) {
        int byName = std::strcmp(members[a].name, members[b].name);
        if (byName != 0)
            return byName < 0;
        return std::strcmp(members[a].descriptor, members[b].descriptor) < 0;
    };
    std::sort(order, order + count, compare);
    for (std::uint16_t i = 1; i < count; ++i) {
        if (!compare(order[i - 1], order[i]))
            return Fail(ClassFileStatus::DuplicateMember);
    }
    return true;
}

bool Parser::CheckMethodFlags(const MethodInfo& method) const
{
    std::uint16_t flags = method.accessFlags;
    if (std::strcmp(method.name, "<clinit>") == 0) {
        // Only ACC_STATIC counts here, and only from version 51 on.
        return result->majorVersion < 51 || (flags & kAccStatic);
    }
    if (!ExactlyOneVisibility(flags))
        return false;
    bool isInterface = result->accessFlags & kAccInterface;
    if (flags & kAccAbstract) {
        if (flags
            & (kAccFinal | kAccNative | kAccPrivate | kAccStatic | kAccSynchronized | kAccStrict))
            return false;
    }
    if (isInterface) {
        if (flags & (kAccProtected | kAccFinal | kAccSynchronized | kAccNative))
            return false;
        if (result->majorVersion < 52
            && (flags & (kAccPublic | kAccAbstract)) != (kAccPublic | kAccAbstract))
            return false;
    }
    if (std::strcmp(method.name, "<init>") == 0) {
        if (isInterface
            || (flags & (kAccStatic | kAccFinal | kAccSynchronized | kAccNative | kAccAbstract)))
            return false;
    }
    return true;
}

bool Parser::ReadMethods()
{
    result->methodCount = in.U16();
    if (!CheckRead())
        return false;
    MethodInfo* methods = Allocate<MethodInfo>(result->methodCount);
    if (result->methodCount && !methods)
        return false;
    result->methods = methods;

    for (std::uint16_t i = 0; i < result->methodCount; ++i) {
        MethodInfo& method = methods[i];
        method.accessFlags = in.U16();
        method.name = Utf8(in.U16());
        method.descriptor = Utf8(in.U16());
        if (!CheckRead())
            return false;
        if (!method.name || !method.descriptor)
            return Fail(ClassFileStatus::BadConstantIndex);
        if (!IsUnqualifiedName(method.name, true))
            return Fail(ClassFileStatus::BadName);
        int words = MethodArgumentWords(method.descriptor);
        if (words < 0)
            return Fail(ClassFileStatus::BadDescriptor);
        bool isStatic = method.accessFlags & kAccStatic;
        if (words + (isStatic ? 0 : 1) > kMaxArgumentWords)
            return Fail(ClassFileStatus::BadDescriptor);
        method.argumentWords = static_cast<std::uint16_t>(words);
        const char* returnType = std::strchr(method.descriptor, ')') + 1;
        switch (*returnType) {
        case 'Z':
        case 'B':
        case 'C':
        case 'S':
            method.returnKind = 'I';
            break;
        case '[':
            method.returnKind = 'L';
            break;
        default:
            method.returnKind = *returnType;
        }
        bool special = method.name[0] == '<';
        if (special
            && (method.returnKind != 'V'
                || (method.name[1] == 'c' && std::strcmp(method.descriptor, "()V") != 0)))
            return Fail(ClassFileStatus::BadDescriptor);
        if (!CheckMethodFlags(method))
            return Fail(ClassFileStatus::BadAccessFlags);
        if (!ReadMethodAttributes(method))
            return false;
    }
    return CheckNoDuplicates(methods, result->methodCount);
}

bool Parser::ReadMethodAttributes(MethodInfo& method)
{
    std::uint16_t attributeCount = in.U16();
    if (!CheckRead())
        return false;
    bool haveCode = false;
    bool haveThrown = false;
    for (std::uint16_t a = 0; a < attributeCount; ++a) {
        const char* attributeName = Utf8(in.U16());
        std::uint32_t length = in.U32();
        if (!CheckRead())
            return false;
        if (!attributeName)
            return Fail(ClassFileStatus::BadConstantIndex);
        if (std::strcmp(attributeName, "Code") == 0) {
            if (haveCode)
                return Fail(ClassFileStatus::BadAttribute);
            haveCode = true;
            if (!ReadCode(method, length))
                return false;
        } else if (std::strcmp(attributeName, "Exceptions") == 0) {
            if (haveThrown)
                return Fail(ClassFileStatus::BadAttribute);
            haveThrown = true;
            const auto body = in.Take(length);
            if (in.Failed())
                return CheckRead();
            ByteReader attribute(body, ByteOrder::Big);
            std::uint16_t count = attribute.U16();
            if (length != 2 + 2u * count)
                return Fail(ClassFileStatus::BadAttribute);
            std::uint16_t* thrown = Allocate<std::uint16_t>(count);
            if (count && !thrown)
                return false;
            for (std::uint16_t k = 0; k < count; ++k) {
                thrown[k] = attribute.U16();
                if (!Constant(thrown[k], kConstantClass))
                    return Fail(ClassFileStatus::BadConstantIndex);
            }
            method.thrownCount = count;
            method.thrown = thrown;
        } else if (!in.Skip(length)) {
            return CheckRead();
        }
    }
    bool wantsCode = !(method.accessFlags & (kAccNative | kAccAbstract));
    if (wantsCode != haveCode)
        return Fail(ClassFileStatus::BadCode);
    return true;
}

bool Parser::ReadCode(MethodInfo& method, std::uint32_t attributeLength)
{
    const auto body = in.Take(attributeLength);
    if (in.Failed())
        return CheckRead();
    // Read the attribute through its own bounds, so a wrong length cannot reach past it.
    ByteReader code(body, ByteOrder::Big);

    method.maxStack = code.U16();
    method.maxLocals = code.U16();
    method.codeLength = code.U32();
    if (code.Failed())
        return Fail(ClassFileStatus::BadAttribute);
    if (method.codeLength == 0 || method.codeLength > 65535)
        return Fail(ClassFileStatus::BadCode);
    int localsNeeded = method.argumentWords + ((method.accessFlags & kAccStatic) ? 0 : 1);
    if (method.maxLocals < localsNeeded)
        return Fail(ClassFileStatus::BadCode);
    const std::uint8_t* codeBytes = code.Take(method.codeLength).data();
    if (code.Failed())
        return Fail(ClassFileStatus::BadAttribute);
    if (options.borrowCode) {
        method.code = codeBytes;
    } else {
        std::uint8_t* copy = Allocate<std::uint8_t>(method.codeLength);
        if (!copy)
            return false;
        std::memcpy(copy, codeBytes, method.codeLength);
        method.code = copy;
    }

    method.handlerCount = code.U16();
    if (code.Failed() || code.Remaining() < 8u * method.handlerCount)
        return Fail(ClassFileStatus::BadAttribute);
    ExceptionHandler* handlers = Allocate<ExceptionHandler>(method.handlerCount);
    if (method.handlerCount && !handlers)
        return false;
    method.handlers = handlers;
    for (std::uint16_t k = 0; k < method.handlerCount; ++k) {
        ExceptionHandler& handler = handlers[k];
        handler.startPc = code.U16();
        handler.endPc = code.U16();
        handler.handlerPc = code.U16();
        handler.catchType = code.U16();
        if (handler.startPc >= handler.endPc || handler.endPc > method.codeLength
            || handler.handlerPc >= method.codeLength)
            return Fail(ClassFileStatus::BadCode);
        if (handler.catchType && !Constant(handler.catchType, kConstantClass))
            return Fail(ClassFileStatus::BadConstantIndex);
    }

    std::uint16_t attributeCount = code.U16();
    for (std::uint16_t a = 0; a < attributeCount && !code.Failed(); ++a) {
        const char* attributeName = Utf8(code.U16());
        std::uint32_t length = code.U32();
        if (code.Failed())
            break;
        if (!attributeName)
            return Fail(ClassFileStatus::BadConstantIndex);
        const auto body = code.Take(length);
        if (code.Failed())
            break;
        // Files of version 50 and later carry StackMapTable; older ones the preverifier's
        // StackMap. The other kind is an attribute like any unknown one.
        const bool mapTable = result->majorVersion >= 50;
        if (std::strcmp(attributeName, mapTable ? "StackMapTable" : "StackMap") == 0) {
            if (method.stackMap)
                return Fail(ClassFileStatus::BadAttribute);
            if (options.borrowCode) {
                method.stackMap = body.data();
            } else {
                std::uint8_t* copy = Allocate<std::uint8_t>(length ? length : 1);
                if (!copy)
                    return false;
                std::memcpy(copy, body.data(), length);
                method.stackMap = copy;
            }
            method.stackMapLength = length;
            method.stackMapIsPreverified = !mapTable;
            continue;
        }
        if (std::strcmp(attributeName, "LineNumberTable") != 0 || method.lineNumbers)
            continue; // local-variable tables and the rest are not used
        ByteReader table(body, ByteOrder::Big);
        std::uint16_t count = table.U16();
        if (length != 2 + 4u * count)
            return Fail(ClassFileStatus::BadAttribute);
        LineNumber* lines = Allocate<LineNumber>(count);
        if (count && !lines)
            return false;
        for (std::uint16_t k = 0; k < count; ++k) {
            lines[k].startPc = table.U16();
            lines[k].line = table.U16();
            if (lines[k].startPc >= method.codeLength)
                return Fail(ClassFileStatus::BadAttribute);
        }
        method.lineNumberCount = count;
        method.lineNumbers = lines;
    }
    if (code.Failed() || code.Remaining() != 0)
        return Fail(ClassFileStatus::BadAttribute);
    return true;
}

bool Parser::ReadClassAttributes()
{
    std::uint16_t attributeCount = in.U16();
    if (!CheckRead())
        return false;
    for (std::uint16_t a = 0; a < attributeCount; ++a) {
        const char* attributeName = Utf8(in.U16());
        std::uint32_t length = in.U32();
        if (!CheckRead())
            return false;
        if (!attributeName)
            return Fail(ClassFileStatus::BadConstantIndex);
        if (std::strcmp(attributeName, "SourceFile") == 0) {
            if (length != 2)
                return Fail(ClassFileStatus::BadAttribute);
            result->sourceFile = Utf8(in.U16());
            if (!CheckRead())
                return false;
            if (!result->sourceFile)
                return Fail(ClassFileStatus::BadConstantIndex);
        } else if (!in.Skip(length)) {
            return CheckRead();
        }
    }
    if (in.Remaining() != 0)
        return Fail(ClassFileStatus::TrailingBytes);
    return true;
}

} // namespace

ClassFileStatus ParseClassFile(const std::uint8_t* bytes, std::size_t length,
    const ClassFileAllocator& allocator, const ClassFile** out,
    const ClassFileParseOptions& options)
{
    *out = nullptr;
    Parser parser { ByteReader(bytes, length, ByteOrder::Big), bytes, allocator, options };
    parser.result = parser.Allocate<ClassFile>(1);
    if (!parser.result)
        return parser.status;
    bool ok = parser.ReadHeader() && parser.ReadConstantPool() && parser.ReadClassInfo()
        && parser.ReadFields() && parser.ReadMethods() && parser.ReadClassAttributes();
    if (!ok)
        return parser.status;
    *out = parser.result;
    return ClassFileStatus::Ok;
}

const char* ClassFileStatusText(ClassFileStatus status)
{
    switch (status) {
    case ClassFileStatus::Ok:
        return "ok";
    case ClassFileStatus::Truncated:
        return "truncated class file";
    case ClassFileStatus::BadMagic:
        return "bad magic number";
    case ClassFileStatus::UnsupportedVersion:
        return "unsupported class file version";
    case ClassFileStatus::UnknownConstantTag:
        return "unknown constant pool tag";
    case ClassFileStatus::BadConstantIndex:
        return "bad constant pool index";
    case ClassFileStatus::BadUtf8:
        return "bad UTF-8 constant";
    case ClassFileStatus::BadName:
        return "illegal name";
    case ClassFileStatus::BadDescriptor:
        return "illegal descriptor";
    case ClassFileStatus::BadAccessFlags:
        return "illegal access flags";
    case ClassFileStatus::BadAttribute:
        return "bad attribute length";
    case ClassFileStatus::BadCode:
        return "bad code attribute";
    case ClassFileStatus::DuplicateMember:
        return "duplicate field or method";
    case ClassFileStatus::TrailingBytes:
        return "extra bytes at the end of the class file";
    case ClassFileStatus::OutOfMemory:
        return "out of memory";
    }
    return "unknown class file error";
}

int MethodArgumentWords(const char* descriptor)
{
    if (*descriptor != '(')
        return -1;
    const char* p = descriptor + 1;
    int words = 0;
    while (*p != ')') {
        p = ScanFieldType(p, &words);
        if (!p)
            return -1;
    }
    ++p;
    if (*p == 'V')
        ++p;
    else
        p = ScanFieldType(p, nullptr);
    if (!p || *p != 0)
        return -1;
    return words;
}

bool IsFieldDescriptor(const char* descriptor)
{
    const char* end = ScanFieldType(descriptor, nullptr);
    return end && *end == 0;
}

const MethodInfo* FindMethod(const ClassFile& classFile, const char* name, const char* descriptor)
{
    for (std::uint16_t i = 0; i < classFile.methodCount; ++i) {
        const MethodInfo& method = classFile.methods[i];
        if (std::strcmp(method.name, name) == 0 && std::strcmp(method.descriptor, descriptor) == 0)
            return &method;
    }
    return nullptr;
}

const FieldInfo* FindField(const ClassFile& classFile, const char* name, const char* descriptor)
{
    for (std::uint16_t i = 0; i < classFile.fieldCount; ++i) {
        const FieldInfo& field = classFile.fields[i];
        if (std::strcmp(field.name, name) == 0 && std::strcmp(field.descriptor, descriptor) == 0)
            return &field;
    }
    return nullptr;
}

const char* ConstantUtf8(const ClassFile& classFile, std::uint16_t index)
{
    if (index == 0 || index >= classFile.constantCount
        || classFile.constants[index].tag != kConstantUtf8)
        return nullptr;
    return classFile.constants[index].utf8;
}

const char* ConstantClassName(const ClassFile& classFile, std::uint16_t index)
{
    if (index == 0 || index >= classFile.constantCount
        || classFile.constants[index].tag != kConstantClass)
        return nullptr;
    return ConstantUtf8(classFile, classFile.constants[index].first);
}

} // namespace platform::vm
