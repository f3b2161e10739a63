// The conventions every native of the ROM's classes follows, over the core's native-call
// operations (platform/vm/VmCore.h) and the services layer's native API (mvNativeMethod.h,
// mvNativeScope.h):
//   - arguments: pop style (vmNativePopInt / PopObject / PopLong, last argument first, `this`
//     last; a long is two words, low first) or index style (vmNativeGetParameter*, parameter 0
//     is `this`, the first declared argument is parameter 1 for static methods too);
//   - results: vmNativeReturnInt (ints, booleans and references), vmNativeReturnLong; a void or
//     throwing native stores nothing;
//   - references live only in roots: a TempRoot'ed local, a HandleScope slot or a local entered
//     after a TemporaryRootsMark; every guard undoes itself on each way out;
//   - a throw is the native's last act: throw, then return (the guards restore the roots);
//   - a class whose natives touch fields caches their indexes once per run in its static
//     initialisation native (mvNative_cacheFields), into variables of the VM sections.
// VM run thread only, inside a native call.
#pragma once

#include "platform/vm/VmCore.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvNativeScope.h"

#include <cstdint>
#include <span>
#include <string_view>

// ---- Shared bodies ---------------------------------------------------------------------------

// int or boolean 0.
void mvNative_returnZero();
// void (int): the argument is not looked at.
void mvNative_discardInt();
// void, nothing to do.
void mvNative_empty();

// ---- Throwing --------------------------------------------------------------------------------
// Each makes the exception pending; the native stores nothing afterwards and returns.

void mvNative_throw(const char* className, const char* message = nullptr);
void mvNative_throwNullPointer();
void mvNative_throwArrayIndexOutOfBounds();
void mvNative_throwStringIndexOutOfBounds();
void mvNative_throwIllegalArgument(const char* message = nullptr);
void mvNative_throwIllegalState(const char* message = nullptr);
void mvNative_throwOutOfMemory();
void mvNative_throwIOException(const char* message = nullptr);

// ---- Port resources held by dropped objects --------------------------------------------------

// A port creation that answered -1 (no handle or no memory left) may have been refused for what
// dropped Java objects still hold until their finalizers run: the collector runs them, and the
// creation is tried once more. Only for natives whose Java references are in scopes or pins.
template <typename Create> std::int32_t mvNative_createCollectingOnce(Create create)
{
    std::int32_t result = create();
    if (result == -1) {
        vmCollectFull();
        result = create();
    }
    return result;
}

// ---- Temporary roots -------------------------------------------------------------------------

// Remembers the count of vmTemporaryRoots and sets it back on every way out, for a native that
// enters its locals with vmNativeAddTemporaryRoot as it pops them. The table holds 50 entries
// in all; one more ends the run fatally.
class TemporaryRootsMark {
public:
    TemporaryRootsMark()
        : m_count(vmTemporaryRoots ? vmTemporaryRoots->count : 0)
    {
    }
    ~TemporaryRootsMark()
    {
        if (vmTemporaryRoots)
            vmTemporaryRoots->count = m_count;
    }
    TemporaryRootsMark(const TemporaryRootsMark&) = delete;
    TemporaryRootsMark& operator=(const TemporaryRootsMark&) = delete;

private:
    std::int32_t m_count;
};

// ---- Field indexes ---------------------------------------------------------------------------

struct mvNativeField {
    const char* name;
    const char* signature;
    std::int32_t* index; // the cache variable, in the VM sections
};

// Looks the class up and stores each field's index (mvNativeMethod_getFieldID: the word index
// for int and reference fields, the byte offset for B, C, S and Z; a missing field ends the run
// with "Could not get field. name %s type %s"). A missing class ends the run with "Could not get
// class %s." when it is required; otherwise the indexes stay as they are and the result is 0.
int32_t mvNative_cacheFields(
    const char* className, std::span<const mvNativeField> fields, bool classRequired = true);

// ---- Strings ---------------------------------------------------------------------------------

// A native copy of a String (mvNativeMethod_copyString), which does not move and ends in a zero
// character; freed when the guard goes. Take it before any work that may allocate.
class NativeStringCopy {
public:
    explicit NativeStringCopy(JavaRef string);
    ~NativeStringCopy();
    NativeStringCopy(const NativeStringCopy&) = delete;
    NativeStringCopy& operator=(const NativeStringCopy&) = delete;

    // Throws NullPointerException for a null String, OutOfMemoryError for a failed copy, and
    // answers false then.
    bool CheckOrThrow() const;
    bool IsNull() const { return m_null; }
    bool Copied() const { return m_copy != 0; }
    // Zero-terminated; empty for a null String or a failed copy.
    const char16_t* Chars() const;
    std::int32_t Length() const;
    std::u16string_view View() const { return { Chars(), static_cast<std::size_t>(Length()) }; }

private:
    JavaRef m_copy = 0;
    bool m_null = false;
};

// ---- Arrays ----------------------------------------------------------------------------------

// Pins an array for the native's work on elements [offset, offset + length), which must lie
// inside it; the address holds while the guard lives, however the collector runs meanwhile.
template <class T> class PinnedRange {
public:
    PinnedRange(JavaRef array, std::int32_t offset, std::int32_t length)
    {
        if (!array) {
            m_status = Status::Null;
            return;
        }
        const std::int32_t size = mvNativeMethod_getArrayLength(array);
        if (offset < 0 || length < 0 || offset > size || length > size - offset) {
            m_status = Status::OutOfRange;
            return;
        }
        if (mvMemory_objectLock(array) != 0) {
            m_status = Status::NotPinned;
            return;
        }
        m_array = array;
        m_elements = std::span<T>(static_cast<T*>(mvNativeMethod_getArrayData(array)) + offset,
            static_cast<std::size_t>(length));
        m_status = Status::Ok;
    }
    // The whole array.
    explicit PinnedRange(JavaRef array)
        : PinnedRange(array, 0, array ? mvNativeMethod_getArrayLength(array) : 0)
    {
    }
    ~PinnedRange()
    {
        if (m_array)
            mvMemory_objectUnlock(m_array);
    }
    PinnedRange(const PinnedRange&) = delete;
    PinnedRange& operator=(const PinnedRange&) = delete;

    enum class Status { Ok, Null, OutOfRange, NotPinned };
    Status State() const { return m_status; }
    // NullPointerException for null, ArrayIndexOutOfBoundsException for a range outside the
    // array, OutOfMemoryError when it cannot be pinned; false then.
    bool CheckOrThrow() const
    {
        switch (m_status) {
        case Status::Ok:
            return true;
        case Status::Null:
            mvNative_throwNullPointer();
            return false;
        case Status::OutOfRange:
            mvNative_throwArrayIndexOutOfBounds();
            return false;
        case Status::NotPinned:
            mvNative_throwOutOfMemory();
            return false;
        }
        return false;
    }
    std::span<T> Elements() const { return m_elements; }

private:
    JavaRef m_array = 0;
    std::span<T> m_elements;
    Status m_status = Status::Null;
};

// ---- Blocking the Java thread ----------------------------------------------------------------
// A native that waits blocks only its Java thread: it writes the number of the event source
// that will wake it (mvEventSource_register) into word 0 of its re-entry record and a marker of
// its own into another word, and blocks. Once the source has called vmUnblockThread the core
// calls the native again with the same arguments; that call finds its marker, clears it and
// stores the final result.

// True for the call after the wake-up: the current thread's record has a non-zero word
// `markerWord`, which is cleared.
bool mvNative_isWakeUpCall(std::int32_t markerWord);
// The current thread's record (at least `words` words), null when there is none or a smaller
// one.
std::int32_t* mvNative_reentryWords(std::int32_t words);
// Blocks the current thread on the source: a record of `words` words with word 0 = source and
// word `markerWord` = marker (not 0), which it returns for the native's further words. No
// record to be had ends the run with `fatalMessage`.
std::int32_t* mvNative_blockOn(std::int32_t source, std::int32_t words, std::int32_t markerWord,
    std::int32_t marker, const char* fatalMessage);
