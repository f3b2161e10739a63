// The class-file parser of the VM core: turns the bytes of one class file (versions 45 to 52)
// into a plain read-only structure that the linker builds its class records from. It runs on
// the VM thread during a run, so it neither throws nor calls malloc: every byte of the result
// comes from the allocator the caller passes (chunk memory during a run), and a refusal is a
// status code. Stack maps are kept for the verifier, which checks the bytecode (Verifier.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::vm {

// Memory for the parsed structure. Must return blocks aligned to 8 bytes that stay where they
// are for as long as the result is used (not in the moving heap), or null when none is left.
// The parser never frees: a refused class leaves its partial blocks with the allocator.
struct ClassFileAllocator {
    void* (*allocate)(void* context, std::size_t sizeBytes);
    void* context;
};

// Constant-pool tags as class files carry them.
enum ConstantTag : std::uint8_t {
    kConstantUnused = 0, // slot 0, and the slot after a Long or Double
    kConstantUtf8 = 1,
    kConstantInteger = 3,
    kConstantFloat = 4,
    kConstantLong = 5,
    kConstantDouble = 6,
    kConstantClass = 7,
    kConstantString = 8,
    kConstantFieldref = 9,
    kConstantMethodref = 10,
    kConstantInterfaceMethodref = 11,
    kConstantNameAndType = 12,
    kConstantMethodHandle = 15, // from version 51; carried, never resolved by the core
    kConstantMethodType = 16,
    kConstantInvokeDynamic = 18,
};

// Access flags of classes, fields and methods.
enum AccessFlag : std::uint16_t {
    kAccPublic = 0x0001,
    kAccPrivate = 0x0002,
    kAccProtected = 0x0004,
    kAccStatic = 0x0008,
    kAccFinal = 0x0010,
    kAccSynchronized = 0x0020, // methods; ACC_SUPER on classes
    kAccSuper = 0x0020,
    kAccVolatile = 0x0040, // fields; ACC_BRIDGE on methods
    kAccBridge = 0x0040,
    kAccTransient = 0x0080, // fields; ACC_VARARGS on methods
    kAccVarargs = 0x0080,
    kAccNative = 0x0100,
    kAccInterface = 0x0200,
    kAccAbstract = 0x0400,
    kAccStrict = 0x0800,
    kAccSynthetic = 0x1000,
    kAccAnnotation = 0x2000,
    kAccEnum = 0x4000,
};

// One constant-pool slot. Which members mean something depends on the tag:
//   Utf8               utf8 (zero-terminated modified UTF-8; never holds a zero byte), length
//   Integer, Float     bits (low 32 bits: the int, or the float's IEEE bits)
//   Long, Double       bits (the 64 bits)
//   Class              first = name (Utf8)
//   String             first = text (Utf8)
//   Field/Method/InterfaceMethodref  first = class (Class), second = NameAndType
//   NameAndType        first = name (Utf8), second = descriptor (Utf8)
//   MethodHandle       first = reference kind (1..9), second = the reference
//   MethodType         first = descriptor (Utf8)
//   InvokeDynamic      first = bootstrap method index, second = NameAndType
// Every index has been checked to point at a slot of the right tag.
struct ConstantEntry {
    std::uint8_t tag;
    std::uint16_t first;
    std::uint16_t second;
    std::uint32_t length;
    union {
        std::uint64_t bits; // the numeric tags
        const char* utf8; // Utf8 only
    };
};
static_assert(sizeof(ConstantEntry) == 24);

struct FieldInfo {
    std::uint16_t accessFlags;
    const char* name;
    const char* descriptor; // checked field descriptor
    std::uint16_t constantValueIndex; // ConstantValue attribute of a static field, 0 when none
};

struct ExceptionHandler {
    std::uint16_t startPc;
    std::uint16_t endPc; // exclusive
    std::uint16_t handlerPc;
    std::uint16_t catchType; // Class entry, 0 for any (finally)
};

struct LineNumber {
    std::uint16_t startPc;
    std::uint16_t line;
};

struct MethodInfo {
    std::uint16_t accessFlags;
    const char* name;
    const char* descriptor; // checked method descriptor
    // Argument words the descriptor takes, without `this` (long and double count two).
    std::uint16_t argumentWords;
    // First letter of the return type: 'V', 'I' (also Z, B, C, S), 'J', 'F', 'D', 'L' (also '[').
    char returnKind;
    // Code attribute; code is null for native and abstract methods.
    std::uint16_t maxStack;
    std::uint16_t maxLocals;
    std::uint32_t codeLength;
    const std::uint8_t* code;
    std::uint16_t handlerCount;
    const ExceptionHandler* handlers;
    std::uint16_t lineNumberCount;
    const LineNumber* lineNumbers;
    // Exceptions attribute: Class entries of the checked exceptions the method declares.
    std::uint16_t thrownCount;
    const std::uint16_t* thrown;
    // Stack maps for the verifier: the body of the StackMapTable attribute, or of the StackMap
    // attribute that the preverifier writes for older files (stackMapIsPreverified); null when
    // the method has none.
    const std::uint8_t* stackMap;
    std::uint32_t stackMapLength;
    bool stackMapIsPreverified;
};

struct ClassFile {
    std::uint16_t minorVersion;
    std::uint16_t majorVersion;
    // constant_pool_count: slots 1 .. constantCount - 1 are valid; slot 0 is unused.
    std::uint16_t constantCount;
    const ConstantEntry* constants;
    std::uint16_t accessFlags;
    const char* name; // this class, slash form ("java/lang/Object")
    const char* superName; // null only for java/lang/Object
    std::uint16_t interfaceCount;
    const char* const* interfaceNames;
    std::uint16_t fieldCount;
    const FieldInfo* fields;
    std::uint16_t methodCount;
    const MethodInfo* methods;
    const char* sourceFile; // SourceFile attribute, null when absent
};

enum class ClassFileStatus {
    Ok,
    Truncated, // the bytes end inside a structure
    BadMagic,
    UnsupportedVersion, // outside 45.0 .. 52.x
    UnknownConstantTag,
    BadConstantIndex, // an index out of range or to a slot of the wrong tag
    BadUtf8, // not modified UTF-8
    BadName, // a class, field or method name that is not legal
    BadDescriptor,
    BadAccessFlags, // a combination the class-file format forbids
    BadAttribute, // an attribute whose length disagrees with its content
    BadCode, // code length 0 or above 65535, handler outside the code
    DuplicateMember, // two fields or two methods with the same name and descriptor
    TrailingBytes, // bytes after the last attribute
    OutOfMemory, // the allocator gave null
};

struct ClassFileParseOptions {
    // The input outlives the result (the ROM blob): code arrays point into it instead of being
    // copied.
    bool borrowCode = false;
};

// Parses length bytes at `bytes`. On Ok *out points at the result (allocator memory). Reads no
// byte outside [bytes, bytes + length).
ClassFileStatus ParseClassFile(const std::uint8_t* bytes, std::size_t length,
    const ClassFileAllocator& allocator, const ClassFile** out,
    const ClassFileParseOptions& options = {});

// A short English text for a status, for the core's error messages ("truncated class file").
const char* ClassFileStatusText(ClassFileStatus status);

// Descriptor helpers, usable on any descriptor text (zero-terminated).
// Argument words of a method descriptor, or -1 when it is not a legal method descriptor.
int MethodArgumentWords(const char* descriptor);
bool IsFieldDescriptor(const char* descriptor);

// Lookups over a parsed class (linear; the linker makes its own tables).
const MethodInfo* FindMethod(const ClassFile& classFile, const char* name, const char* descriptor);
const FieldInfo* FindField(const ClassFile& classFile, const char* name, const char* descriptor);

// The Utf8 text of a constant slot, or null when the slot is not Utf8 (index checked).
const char* ConstantUtf8(const ClassFile& classFile, std::uint16_t index);
// The name of a Class constant, or null when the slot is not a Class.
const char* ConstantClassName(const ClassFile& classFile, std::uint16_t index);

} // namespace platform::vm
