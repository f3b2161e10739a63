// Strings, arrays and fields: the String layout {value, offset, count}, the interned-string
// table (a String[] in the heap, open-addressed by String.hashCode, a root of the collector),
// UTF-8 text in, and the natives' string, array, class and field operations. Every operation
// that allocates keeps its own references in core roots across the allocation.
#include "platform/vm/Heap.h"

#include "platform/win/Utf.h"

#include <string_view>

namespace platform::vm {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr std::int32_t kFirstInternCapacity = 256;

// Class files and natives hand in modified UTF-8 (C0 80 for U+0000, surrogates encoded one by
// one) or standard UTF-8 with four-byte forms; the two- and three-byte forms are taken in any
// length, as class files may write them.
constexpr platform::win::Utf8Rules kVmUtf8 { .longest = 4,
    .highest = 0x10FFFF,
    .shortestOnly = false,
    .surrogates = true,
    .nulPair = true,
    .anyContinuation = false };

// Decodes UTF-8 under kVmUtf8; four-byte sequences become surrogate pairs. A malformed byte
// becomes U+FFFD and decoding goes on at the next byte; a four-byte form outside U+10000 to
// U+10FFFF becomes one U+FFFD. With `out` null only counts. Returns the count of UTF-16 units.
std::int32_t DecodeUtf8(const char* text, std::size_t length, char16_t* out)
{
    using platform::win::Utf8Status;
    std::int32_t count = 0;
    auto put = [&](char16_t unit) {
        if (out)
            out[count] = unit;
        ++count;
    };
    std::string_view rest(text, length);
    while (!rest.empty()) {
        const auto s = platform::win::DecodeUtf8(rest, kVmUtf8);
        const bool read = s.status == Utf8Status::Ok
            || (s.status == Utf8Status::Malformed && s.length == s.expected);
        if (s.status == Utf8Status::Ok && (s.length < 4 || s.value >= 0x10000)) {
            if (s.value >= 0x10000) {
                const char32_t code = s.value - 0x10000;
                put(static_cast<char16_t>(0xD800 + (code >> 10)));
                put(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                put(static_cast<char16_t>(s.value));
            }
        } else {
            put(kReplacement);
        }
        rest.remove_prefix(read ? s.length : 1);
    }
    return count;
}

std::int32_t HashChars(const char16_t* chars, std::int32_t length)
{
    std::uint32_t hash = 0;
    for (std::int32_t i = 0; i < length; ++i)
        hash = hash * 31u + chars[i];
    return static_cast<std::int32_t>(hash);
}

bool StringEquals(JavaRef string, const char16_t* chars, std::int32_t length)
{
    return StringLength(string) == length
        && std::memcmp(StringChars(string), chars, std::size_t(length) * sizeof(char16_t)) == 0;
}

std::int32_t InternCapacity() { return g_heap.internTable ? ArrayLength(g_heap.internTable) : 0; }

// The interned String with these characters, 0 when none.
JavaRef InternLookup(const char16_t* chars, std::int32_t length, std::int32_t hash)
{
    const std::int32_t capacity = InternCapacity();
    if (capacity == 0)
        return 0;
    auto* slots = ArrayElements<JavaRef>(g_heap.internTable);
    for (std::int32_t i = hash & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
        if (slots[i] == 0)
            return 0;
        if (StringEquals(slots[i], chars, length)) {
            KeepForMarking(slots[i]); // the table holds it weakly
            return slots[i];
        }
    }
}

// No write barrier: a young collection reads the whole table, which holds its strings weakly.
void InternPlace(JavaRef table, JavaRef string)
{
    const std::int32_t capacity = ArrayLength(table);
    auto* slots = ArrayElements<JavaRef>(table);
    std::int32_t i = HashChars(StringChars(string), StringLength(string)) & (capacity - 1);
    while (slots[i] != 0)
        i = (i + 1) & (capacity - 1);
    slots[i] = string;
}

// Enters a String known not to be in the table; false when the table is full and cannot grow.
bool InternInsert(JavaRef string)
{
    CoreRoot keep(&string);
    const std::int32_t capacity = InternCapacity();
    if (2 * (g_heap.internCount + 1) > capacity) {
        std::int32_t grown = capacity ? capacity * 2 : kFirstInternCapacity;
        JavaRef table = NewArray(ArrayClassOf(StringClass()), grown);
        if (table) {
            if (g_heap.internTable) {
                auto* old = ArrayElements<JavaRef>(g_heap.internTable);
                for (std::int32_t i = 0; i < capacity; ++i) {
                    if (old[i])
                        InternPlace(table, old[i]);
                }
            }
            g_heap.internTable = table;
        } else if (g_heap.internCount + 1 >= capacity) {
            return false;
        }
    }
    InternPlace(g_heap.internTable, string);
    ++g_heap.internCount;
    return true;
}

// A String over a char[] that holds exactly its characters.
JavaRef StringOver(JavaRef value)
{
    CoreRoot keep(&value);
    JavaRef string = NewInstance(StringClass());
    if (!string)
        return 0;
    StoreWord(string, kStringValueOffset, value);
    StoreWord(string, kStringOffsetOffset, 0);
    StoreWord(string, kStringCountOffset, static_cast<std::uint32_t>(ArrayLength(value)));
    return string;
}

JavaRef Deref(const JavaRef* handle) { return handle ? *handle : 0; }

bool IsReferenceArray(JavaRef array)
{
    const RtClass* cls = ClassOf(array);
    return (cls->flags & kClassArray) && (cls->elementType == 'L' || cls->elementType == '[');
}

} // namespace

std::int32_t StringLength(JavaRef string)
{
    return static_cast<std::int32_t>(LoadWord(string, kStringCountOffset));
}

const char16_t* StringChars(JavaRef string)
{
    JavaRef value = LoadWord(string, kStringValueOffset);
    if (!value)
        return nullptr;
    return ArrayElements<char16_t>(value) + LoadWord(string, kStringOffsetOffset);
}

bool StringToUtf8(JavaRef string, char* out, std::size_t size, std::size_t* used)
{
    std::size_t at = 0;
    bool whole = true;
    const char16_t* chars = StringChars(string);
    for (std::int32_t i = 0, n = chars ? StringLength(string) : 0; i < n; ++i) {
        // Modified UTF-8, each unit on its own
        char bytes[platform::win::kMaxUtf8Encoded];
        const std::size_t need
            = platform::win::EncodeUtf8(chars[i], platform::win::Utf8Encoding::Modified, bytes);
        if (at + need >= size) {
            whole = false;
            break;
        }
        std::memcpy(out + at, bytes, need);
        at += need;
    }
    if (size > 0)
        out[at] = '\0';
    if (used)
        *used = at;
    return whole;
}

JavaRef NewString(const char16_t* chars, std::int32_t length)
{
    if (length < 0 || !StringClass())
        return 0;
    JavaRef value = NewArray(CharArrayClass(), length);
    if (!value)
        return 0;
    if (length > 0)
        std::memcpy(ArrayElements<char16_t>(value), chars, std::size_t(length) * sizeof(char16_t));
    return StringOver(value);
}

JavaRef NewStringUtf8(const char* text, std::size_t lengthBytes)
{
    if (!StringClass() || lengthBytes > 0x7FFFFFFF)
        return 0;
    const std::int32_t length = DecodeUtf8(text, lengthBytes, nullptr);
    JavaRef value = NewArray(CharArrayClass(), length);
    if (!value)
        return 0;
    DecodeUtf8(text, lengthBytes, ArrayElements<char16_t>(value));
    return StringOver(value);
}

JavaRef InternUtf8(const char* text, std::size_t lengthBytes)
{
    if (!StringClass() || lengthBytes > 0x7FFFFFFF)
        return 0;
    const std::int32_t length = DecodeUtf8(text, lengthBytes, nullptr);
    // Short texts are looked up before anything is allocated
    constexpr std::int32_t kShort = 128;
    if (length <= kShort) {
        char16_t chars[kShort];
        DecodeUtf8(text, lengthBytes, chars);
        if (JavaRef found = InternLookup(chars, length, HashChars(chars, length)))
            return found;
    }
    JavaRef value = NewArray(CharArrayClass(), length);
    if (!value)
        return 0;
    DecodeUtf8(text, lengthBytes, ArrayElements<char16_t>(value));
    const char16_t* chars = ArrayElements<char16_t>(value);
    if (JavaRef found = InternLookup(chars, length, HashChars(chars, length)))
        return found;
    JavaRef string = StringOver(value);
    if (string) {
        CoreRoot keep(&string); // growing the table may move it
        InternInsert(string);
    }
    return string;
}

JavaRef InternString(JavaRef string)
{
    if (!string)
        return 0;
    const char16_t* chars = StringChars(string);
    const std::int32_t length = StringLength(string);
    if (JavaRef found = InternLookup(chars, length, HashChars(chars, length)))
        return found;
    CoreRoot keep(&string); // growing the table may move it
    InternInsert(string);
    return string;
}

} // namespace platform::vm

using namespace platform::vm;

std::int32_t vmGetStringLength(const JavaRef* string)
{
    JavaRef ref = Deref(string);
    return ref ? StringLength(ref) : -1;
}

void vmGetStringRegion(
    const JavaRef* string, std::int32_t start, std::int32_t count, char16_t* buffer)
{
    JavaRef ref = Deref(string);
    if (!ref || !buffer || start < 0 || count <= 0 || start > StringLength(ref) - count)
        return;
    std::memcpy(buffer, StringChars(ref) + start, std::size_t(count) * sizeof(char16_t));
}

void vmNewStringFromUnicode(const char16_t* chars, std::int32_t length, JavaRef* slot)
{
    *slot = 0;
    if (length > 0 && !chars)
        return;
    *slot = NewString(chars, length);
}

void vmNewStringFromUtf(const char* text, JavaRef* slot)
{
    *slot = 0;
    if (text)
        *slot = InternUtf8(text, std::strlen(text));
}

void vmNewArray(int kind, std::int32_t length, JavaRef* slot)
{
    *slot = 0;
    if (!HeapStarted() || length < 0)
        return;
    RtClass* cls = kind == kVmArrayObject ? ArrayClassOf(ObjectClass()) : PrimitiveArrayClass(kind);
    if (cls)
        *slot = NewArray(cls, length);
}

void* vmArrayData(const JavaRef* array)
{
    JavaRef ref = Deref(array);
    return ref ? RefAddress(ref) + kArrayDataOffset : nullptr;
}

std::int32_t vmGetArrayLength(const JavaRef* array)
{
    JavaRef ref = Deref(array);
    return ref ? ArrayLength(ref) : -1;
}

void vmGetObjectArrayElement(const JavaRef* array, std::int32_t index, JavaRef* slot)
{
    JavaRef ref = Deref(array);
    *slot = 0;
    if (ref && IsReferenceArray(ref) && index >= 0 && index < ArrayLength(ref))
        *slot = ArrayElements<JavaRef>(ref)[index];
}

void vmSetObjectArrayElement(const JavaRef* array, std::int32_t index, const JavaRef* value)
{
    JavaRef ref = Deref(array);
    JavaRef element = Deref(value);
    if (!ref || !IsReferenceArray(ref) || index < 0 || index >= ArrayLength(ref))
        return;
    const RtClass* component = ClassOf(ref)->componentClass;
    if (element && component && !IsAssignable(ClassOf(element), component))
        return;
    NoteReferenceStore(&ArrayElements<JavaRef>(ref)[index]);
    ArrayElements<JavaRef>(ref)[index] = element;
}

JavaRef vmFindClass(const char* name)
{
    VmThread* thread = CurrentThread();
    const bool hadPending = thread && thread->exceptionPending;
    RtClass* cls = name ? LoadClass(name) : nullptr;
    // Absence is the answer here, not an exception for the native's caller
    if (!cls && thread && !hadPending)
        ClearPendingException(thread);
    return ClassRef(cls);
}

void vmFindClassHandle(const char* name, JavaRef* slot)
{
    *slot = 0;
    *slot = vmFindClass(name);
}

std::int32_t vmFindField(
    const JavaRef* classHandle, const char* name, const char* signature, int isStatic)
{
    JavaRef ref = Deref(classHandle);
    if (!ref || !name || !signature)
        return 0;
    const RtField* field = FindField(ClassFromRef(ref), name, signature, isStatic != 0);
    if (!field)
        return 0;
    if (!isStatic)
        return field->offset;
    // An inherited static lives after its own class's record: the offset counts from the
    // class the caller holds
    return static_cast<std::int32_t>(ClassRef(field->owner) - ref) + field->offset;
}

std::int32_t vmGetFieldOffset(const JavaRef* classHandle, const char* name, const char* signature)
{
    return vmFindField(classHandle, name, signature, 0);
}

void vmGetObjectClass(const JavaRef* object, JavaRef* slot)
{
    JavaRef ref = Deref(object);
    *slot = ref ? ClassRef(ClassOf(ref)) : 0;
}

int vmIsInstanceOf(const JavaRef* object, const JavaRef* classHandle)
{
    JavaRef ref = Deref(object);
    if (!ref)
        return 1;
    JavaRef cls = Deref(classHandle);
    return cls && IsAssignable(ClassOf(ref), ClassFromRef(cls)) ? 1 : 0;
}

void vmSetObjectField(const JavaRef* object, std::int32_t offset, const JavaRef* value)
{
    JavaRef ref = Deref(object);
    if (!ref || offset < kHeaderBytes || (offset & 3) != 0)
        return;
    const RtClass* cls = ClassOf(ref);
    if (cls->flags & kClassArray || offset > cls->instanceBytes - 4)
        return;
    NoteReferenceStore(RefAddress(ref) + offset);
    StoreWord(ref, offset, Deref(value));
}
