// The conventions' helpers: shared bodies, throws, the field-index cache, the string copy and
// the blocking of a Java thread.
#include "natives/mvNative.h"

#include "platform/win/Word32.h"
#include "vmservices/mvFormat.h"

// Small helpers that the native methods share: ready-made bodies for trivial methods, exception
// throwing, field index lookup, a scoped copy of a Java string, and the record that carries a
// blocked thread's state from one call to the next. A blocking native first asks
// mvNative_isWakeUpCall whether it is being resumed, and otherwise calls mvNative_blockOn.
void mvNative_returnZero() { vmNativeReturnInt(0); }

void mvNative_discardInt() { vmNativePopInt(); }

void mvNative_empty() { }

// ---- Throwing --------------------------------------------------------------------------------

void mvNative_throw(const char* className, const char* message)
{
    if (message)
        mvNativeMethod_throwExceptionWithMessage(className, message);
    else
        mvNativeMethod_throwException(className);
}

void mvNative_throwNullPointer() { mvNative_throw("java/lang/NullPointerException"); }

void mvNative_throwArrayIndexOutOfBounds()
{
    mvNative_throw("java/lang/ArrayIndexOutOfBoundsException");
}

void mvNative_throwStringIndexOutOfBounds()
{
    mvNative_throw("java/lang/StringIndexOutOfBoundsException");
}

void mvNative_throwIllegalArgument(const char* message)
{
    mvNative_throw("java/lang/IllegalArgumentException", message);
}

void mvNative_throwIllegalState(const char* message)
{
    mvNative_throw("java/lang/IllegalStateException", message);
}

void mvNative_throwOutOfMemory() { mvNativeMethod_throwOutOfMemoryError(); }

void mvNative_throwIOException(const char* message)
{
    mvNative_throw("java/io/IOException", message);
}

// ---- Field indexes ---------------------------------------------------------------------------

int32_t mvNative_cacheFields(
    const char* className, std::span<const mvNativeField> fields, bool classRequired)
{
    JavaRef cls = mvNativeMethod_findClass(className);
    if (!cls) {
        // An absent optional class gives 0 and leaves the caller's indexes untouched; a required
        // one is fatal.
        if (!classRequired)
            return 0;
        char message[320];
        mvSnprintf(message, sizeof message, "Could not get class %s.", className);
        mvNativeMethod_fatalError(message);
    }
    // A class record never moves, so cls stays valid across the lookups
    for (const mvNativeField& field : fields)
        *field.index = mvNativeMethod_getFieldID(field.name, field.signature, cls);
    return 1;
}

// ---- Strings ---------------------------------------------------------------------------------

NativeStringCopy::NativeStringCopy(JavaRef string)
{
    if (!string) {
        // Kept apart from a failed copy, since both leave m_copy at 0 but CheckOrThrow must raise
        // different exceptions for them.
        m_null = true;
        return;
    }
    m_copy = mvNativeMethod_copyString(string);
}

NativeStringCopy::~NativeStringCopy()
{
    if (m_copy)
        mvMemory_freeBuffer(platform::win::Word32ToPointer(m_copy));
}

bool NativeStringCopy::CheckOrThrow() const
{
    if (m_null) {
        mvNative_throwNullPointer();
        return false;
    }
    if (!m_copy) {
        mvNative_throwOutOfMemory();
        return false;
    }
    return true;
}

// The characters belong to the copy, so the pointer must not outlive this object. Without a copy
// it gives an empty string, matching Length's 0.
const char16_t* NativeStringCopy::Chars() const
{
    return m_copy ? mvNativeMethod_getStringChars(m_copy) : u"";
}

std::int32_t NativeStringCopy::Length() const
{
    return m_copy ? mvNativeMethod_getStringLength(m_copy) : 0;
}

// ---- Blocking --------------------------------------------------------------------------------

std::int32_t* mvNative_reentryWords(std::int32_t words)
{
    std::int32_t size = 0;
    auto* record = static_cast<std::int32_t*>(vmGetReentryData(&size));
    // The size is in bytes: asking for 3 words needs at least 12. A shorter record is treated as
    // absent.
    if (!record || size < words * 4)
        return nullptr;
    return record;
}

bool mvNative_isWakeUpCall(std::int32_t markerWord)
{
    std::int32_t* record = mvNative_reentryWords(markerWord + 1);
    if (!record || record[markerWord] == 0)
        return false;
    // Clearing the marker lets one block count as one wake-up; asking again gives false.
    record[markerWord] = 0;
    return true;
}

// The marker must be nonzero, or the wake-up isn't recognised, and markerWord must lie from 1 to
// words - 1, because word 0 holds the source.
std::int32_t* mvNative_blockOn(std::int32_t source, std::int32_t words, std::int32_t markerWord,
    std::int32_t marker, const char* fatalMessage)
{
    auto* record = static_cast<std::int32_t*>(vmAllocReentryData(words * 4));
    if (!record)
        mvNativeMethod_fatalError(fatalMessage);
    record[0] = source;
    record[markerWord] = marker;
    // The record is filled before the thread is blocked. Control still returns here, so the caller
    // can store its own words in the record.
    vmBlockCurrentThread();
    return record;
}
