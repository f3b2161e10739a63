// The natives' support API over the core's operations (see mvNativeMethod.h). References that
// an operation makes while it may still allocate sit in a handle scope for the call.
#include "vmservices/mvNativeMethod.h"

#include "platform/win/Word32.h"
#include "vmservices/mvFormat.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeScope.h"
#include "vmservices/mvUtf.h"

#include <cstring>

namespace {

using platform::win::PointerToWord32;
using platform::win::Word32ToPointer;

// Arrays are a header word at 0, the length at 4 and the elements from 8. copyString writes this
// layout by hand, so these offsets and its block size must change together.
constexpr int32_t kArrayLengthOffset = 4;
constexpr int32_t kArrayDataOffset = 8;
constexpr int32_t kStringValueOffset = 4;
// Counted in 16-bit characters, not bytes; getStringChars adds it to a character pointer.
constexpr int32_t kStringOffsetOffset = 8;
constexpr int32_t kStringCountOffset = 12;

uint8_t* At(JavaRef object, int32_t byteOffset)
{
    return static_cast<uint8_t*>(Word32ToPointer(object)) + byteOffset;
}

// The memcpy here and in StoreWord lets the word be read from raw object memory without breaking
// the aliasing rules.
uint32_t LoadWord(JavaRef object, int32_t byteOffset)
{
    uint32_t word;
    std::memcpy(&word, At(object, byteOffset), sizeof word);
    return word;
}

void StoreWord(JavaRef object, int32_t byteOffset, uint32_t word)
{
    std::memcpy(At(object, byteOffset), &word, sizeof word);
}

// Turns the word index from getFieldID back into a byte offset. Index 0 is the word after the
// header, at byte 4; index 2 is at byte 12.
int32_t WordOffset(int32_t fieldId) { return (fieldId + 1) * 4; }

bool IsSmallField(const char* signature)
{
    // The test for an empty signature must come first: strchr also matches the terminating zero,
    // and signature[1] would lie past the end. Array types such as "[B" fail the length test and
    // count as full words.
    return signature && signature[0] != '\0' && signature[1] == '\0'
        && std::strchr("BCSZ", signature[0]);
}

// Returns 0 with an exception thrown for a negative length or a failed allocation. The source is a
// raw address read after the allocation, so it must not point into an object that the collector
// may move.
JavaRef NewArray(int kind, const void* source, int32_t length, int32_t elementBytes)
{
    if (length < 0) {
        mvNativeMethod_throwException("java/lang/NegativeArraySizeException");
        return 0;
    }
    JavaRef array = 0;
    {
        HandleScope<1> scope;
        JavaRef* slot = scope.Declare();
        vmNewArray(kind, length, slot);
        // Read while the scope is still open, since the slot belongs to it. The throws below come
        // after it has closed.
        array = *slot;
    }
    if (!array) {
        mvNativeMethod_throwOutOfMemoryError();
        return 0;
    }
    // The cast widens the length before the multiplication: 0x20000000 ints times 4 would overflow
    // int32_t.
    if (source && length > 0)
        std::memcpy(
            At(array, kArrayDataOffset), source, static_cast<size_t>(length) * elementBytes);
    return array;
}

} // namespace

// ---- Exceptions and the end of the VM --------------------------------------------------------

void mvNativeMethod_throwException(const char* className) { vmThrowNew(className, nullptr); }

void mvNativeMethod_throwExceptionWithMessage(const char* className, const char* message)
{
    vmThrowNew(className, message);
}

void mvNativeMethod_throwOutOfMemoryError()
{
    mvNativeMethod_throwException("java/lang/OutOfMemoryError");
}

void mvNativeMethod_fatalError(const char* message) { vmFatalError(message); }

void mvNativeMethod_fatalOutOfMemory() { mvNativeMethod_fatalError("OutOfMemoryError"); }

void mvNativeMethod_exitVm(int32_t code) { vmExit(code); }

void mvVm_exit(int32_t code) { vmExit(code); }

// ---- Classes and fields ----------------------------------------------------------------------

JavaRef mvNativeMethod_findClass(const char* name) { return vmFindClass(name); }

// The result has two units. One-letter B, C, S and Z fields give their byte offset, the others a
// word index: an int at byte 12 gives 12 / 4 - 1 = 2, a byte at 13 gives 13. An id therefore fits
// only the accessors of its own kind.
int32_t mvNativeMethod_getFieldID(const char* name, const char* signature, JavaRef cls)
{
    int32_t offset = vmGetFieldOffset(&cls, name, signature);
    // Offset 0 is the header word, so it can stand for a field that was not found.
    if (offset == 0) {
        char message[512];
        mvSnprintf(message, sizeof message, "Could not get field. name %s type %s\n",
            name ? name : "", signature ? signature : "");
        mvNativeMethod_fatalError(message);
    }
    return IsSmallField(signature) ? offset : offset / 4 - 1;
}

int32_t mvNativeMethod_getIntField(int32_t fieldId, JavaRef object)
{
    return static_cast<int32_t>(LoadWord(object, WordOffset(fieldId)));
}

void mvNativeMethod_setIntField(int32_t fieldId, JavaRef object, int32_t value)
{
    StoreWord(object, WordOffset(fieldId), static_cast<uint32_t>(value));
}

int32_t mvNativeMethod_getByteField(int32_t byteOffset, JavaRef object)
{
    // The byte is zero-extended: a stored 0xFF comes back as 255, not -1.
    return *At(object, byteOffset);
}

void mvNativeMethod_setByteField(int32_t byteOffset, JavaRef object, int32_t value)
{
    *At(object, byteOffset) = static_cast<uint8_t>(value);
}

// Takes a byte offset where setIntField takes a word index: offset 8 here is id 1 there.
void mvField_setInt(const JavaRef* objectSlot, int32_t byteOffset, int32_t value)
{
    StoreWord(*objectSlot, byteOffset, static_cast<uint32_t>(value));
}

void mvNativeMethod_setFieldByName(
    const char* name, const char* signature, JavaRef object, int32_t value)
{
    JavaRef cls = 0;
    vmGetObjectClass(&object, &cls); // class records never move
    int32_t id = mvNativeMethod_getFieldID(name, signature, cls);
    if (!IsSmallField(signature)) {
        mvNativeMethod_setIntField(id, object, value);
        return;
    }
    // For a small field the id is already a byte offset. The store is as wide as the field, so its
    // neighbours in the same word survive; 300 put into a byte field leaves 44.
    if (signature[0] == 'B' || signature[0] == 'Z') {
        *At(object, id) = static_cast<uint8_t>(value);
    } else {
        auto half = static_cast<uint16_t>(value);
        std::memcpy(At(object, id), &half, sizeof half);
    }
}

void mvNativeMethod_setObjectField(int32_t fieldId, JavaRef object, JavaRef reference)
{
    vmSetObjectField(&object, WordOffset(fieldId), &reference);
}

JavaRef mvNativeMethod_getStaticObjectField(
    const char* fieldName, const char* signature, const char* className)
{
    HandleScope<2> scope;
    JavaRef* cls = scope.Declare();
    vmFindClassHandle(className, cls);
    // A class that is not found gives 0, while a missing field is fatal.
    if (!*cls)
        return 0;
    int32_t offset = vmFindField(cls, fieldName, signature, 1);
    if (offset == 0)
        mvNativeMethod_fatalError("mvNativeMethod_getStaticObjectField: no such field");
    // The offset applies to the class record itself, which holds the static's value.
    return LoadWord(*cls, offset);
}

// ---- Arrays ----------------------------------------------------------------------------------

void* mvNativeMethod_getArrayData(JavaRef array) { return At(array, kArrayDataOffset); }

int32_t mvNativeMethod_getArrayLength(JavaRef array)
{
    return static_cast<int32_t>(LoadWord(array, kArrayLengthOffset));
}

int32_t mvNativeMethod_getIntArrayElement(JavaRef array, int32_t index)
{
    // Neither null nor the index is checked here. Index 3 reads the word at 8 + 3 * 4 = 20.
    return static_cast<int32_t>(LoadWord(array, kArrayDataOffset + index * 4));
}

void mvNativeMethod_setIntArrayElement(JavaRef array, int32_t index, int32_t value)
{
    StoreWord(array, kArrayDataOffset + index * 4, static_cast<uint32_t>(value));
}

void mvNativeMethod_setObjectArrayElement(JavaRef array, int32_t index, JavaRef reference)
{
    vmSetObjectArrayElement(&array, index, &reference);
}

JavaRef mvNativeMethod_newByteArray(const void* source, int32_t length)
{
    return NewArray(kVmArrayByte, source, length, 1);
}

JavaRef mvNativeMethod_newIntArray(const int32_t* source, int32_t length)
{
    return NewArray(kVmArrayInt, source, length, 4);
}

// ---- Strings ---------------------------------------------------------------------------------

int32_t mvNativeMethod_getStringLength(JavaRef string)
{
    return static_cast<int32_t>(LoadWord(string, kStringCountOffset));
}

// The result points into the character array, so it holds only until that array moves. Fetch it
// again after an allocation, or pin the array.
const char16_t* mvNativeMethod_getStringChars(JavaRef string)
{
    JavaRef value = LoadWord(string, kStringValueOffset);
    auto offset = static_cast<int32_t>(LoadWord(string, kStringOffsetOffset));
    return reinterpret_cast<const char16_t*>(At(value, kArrayDataOffset)) + offset;
}

// Builds a String and its array in one block of pointer memory, which stays until
// mvMemory_freePointer gets the returned address. Five characters take 16 + 8 + 10 + 2 = 36 bytes,
// with the array at byte 16.
JavaRef mvNativeMethod_copyString(JavaRef string)
{
    // {header, value, offset 0, count}, then the array {header, length, characters} and the
    // terminating zero character natives may rely on (the block is zeroed)
    constexpr int32_t kStringBytes = 16;
    int32_t count = mvNativeMethod_getStringLength(string);
    // Keeps the size below within int32_t: the largest count passed, 1073741810, needs 2147483646
    // bytes.
    if (count < 0 || count > (INT32_MAX - kStringBytes - kArrayDataOffset) / 2 - 1)
        return 0;
    HandleScope<1> scope;
    JavaRef* held = scope.Declare();
    *held = string; // the allocations below may move it
    JavaRef stringClass = vmFindClass("java/lang/String");
    JavaRef charArrayClass = vmFindClass("[C");
    auto* copy = static_cast<uint8_t*>(
        mvMemory_allocPointer(kStringBytes + kArrayDataOffset + count * 2 + 2));
    if (!copy)
        return 0;
    JavaRef self = PointerToWord32(copy);
    JavaRef array = self + kStringBytes;
    StoreWord(self, 0, stringClass);
    StoreWord(self, kStringValueOffset, array);
    StoreWord(self, kStringOffsetOffset, 0);
    StoreWord(self, kStringCountOffset, static_cast<uint32_t>(count));
    StoreWord(array, 0, charArrayClass);
    StoreWord(array, kArrayLengthOffset, static_cast<uint32_t>(count));
    // The source address is taken from the held slot only now, after the last allocation.
    std::memcpy(At(array, kArrayDataOffset), mvNativeMethod_getStringChars(*held),
        static_cast<size_t>(count) * 2);
    return self;
}

JavaRef mvNativeMethod_newString(const char16_t* chars, int32_t length)
{
    HandleScope<1> scope;
    JavaRef* slot = scope.Declare();
    vmNewStringFromUnicode(chars, length, slot);
    if (!*slot)
        mvNativeMethod_fatalOutOfMemory();
    return *slot;
}

// Converts in two passes, one to count the characters and one to fill a buffer of that size. Null
// text or a length below 1 gives the empty string.
JavaRef mvNativeMethod_newStringUtf8(const char* utf8, int32_t length)
{
    int32_t count = 0;
    if (utf8 && length > 0)
        mvUtf8ToUtf16(utf8, 0, length, nullptr, 0, 0, &count, nullptr, nullptr, kMvUtfCount);
    if (count == 0)
        return mvNativeMethod_newString(u"", 0);
    // Pointer memory does not move, so the characters stay in place while the string is allocated
    // from them.
    auto* chars = static_cast<char16_t*>(mvMemory_allocPointer(count * 2));
    if (!chars)
        mvNativeMethod_fatalOutOfMemory();
    int32_t written = 0;
    mvUtf8ToUtf16(utf8, 0, length, chars, 0, count, &written, nullptr, nullptr, kMvUtfReplace);
    JavaRef string = 0;
    {
        HandleScope<1> scope;
        JavaRef* slot = scope.Declare();
        vmNewStringFromUnicode(chars, written, slot);
        string = *slot;
    }
    // Freed before the result is tested, so the buffer is returned on failure too.
    mvMemory_freePointer(chars);
    if (!string)
        mvNativeMethod_fatalOutOfMemory();
    return string;
}
