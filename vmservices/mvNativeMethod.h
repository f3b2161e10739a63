// The small API through which natives, the toolkit and the services layer reach Java objects:
// exceptions and the end of the VM, classes and fields, arrays and strings. It stands on the
// core's operations and on the object layout they share: field n in word n+1 (small fields at
// a byte offset of their own), String {value, offset, count} in words 1-3, array length in
// word 1 and elements from byte 8. VM run thread only, inside a native call; the accessors
// check nothing (a null object or a bad index is the calling native's fault).
//
// Keeping references valid (the collector moves objects at any allocation):
// 1. A JavaRef in a C++ local is stale after any call that may allocate, unless it is a root.
// 2. Roots are the slots of a HandleScope<N> and locals entered with TempRoot (mvNativeScope.h).
// 3. Read a root again after each such call; never keep a copy of it across one.
// 4. Addresses inside objects (array data, string characters) hold only while pinned: PinnedArray.
// 5. Guards undo themselves on every way out; never return inside a scope you opened by hand.
// 6. Test every native under the stress collector (vmservices/tests/NativeTest.h does so).
#pragma once

#include "platform/vm/VmCore.h"

#include <cstdint>

// ---- Exceptions and the end of the VM --------------------------------------------------------

// Pending when the native returns; className in slash form.
void mvNativeMethod_throwException(const char* className);
void mvNativeMethod_throwExceptionWithMessage(const char* className, const char* message);
void mvNativeMethod_throwOutOfMemoryError();
// "Fatal error: <message>", then the run ends through the fatal-exit hook.
[[noreturn]] void mvNativeMethod_fatalError(const char* message);
[[noreturn]] void mvNativeMethod_fatalOutOfMemory();
void mvNativeMethod_exitVm(int32_t code);
void mvVm_exit(int32_t code);

// ---- Classes and fields ----------------------------------------------------------------------

// By slash name, loading it when needed; 0 when there is none.
JavaRef mvNativeMethod_findClass(const char* name);
// The byte offset for signatures "B", "C", "S" and "Z", else the word index (offset / 4 - 1);
// a missing field is fatal.
int32_t mvNativeMethod_getFieldID(const char* name, const char* signature, JavaRef cls);
int32_t mvNativeMethod_getIntField(int32_t fieldId, JavaRef object);
void mvNativeMethod_setIntField(int32_t fieldId, JavaRef object, int32_t value);
// 0..255.
int32_t mvNativeMethod_getByteField(int32_t byteOffset, JavaRef object);
void mvNativeMethod_setByteField(int32_t byteOffset, JavaRef object, int32_t value);
void mvField_setInt(const JavaRef* objectSlot, int32_t byteOffset, int32_t value);
// Stores by the field's signature: a byte, a boolean byte, 16 bits or the whole word.
void mvNativeMethod_setFieldByName(
    const char* name, const char* signature, JavaRef object, int32_t value);
void mvNativeMethod_setObjectField(int32_t fieldId, JavaRef object, JavaRef reference);
// 0 when the class is absent; a missing field is fatal.
JavaRef mvNativeMethod_getStaticObjectField(
    const char* fieldName, const char* signature, const char* className);

// ---- Arrays ----------------------------------------------------------------------------------

void* mvNativeMethod_getArrayData(JavaRef array);
int32_t mvNativeMethod_getArrayLength(JavaRef array);
// Also reads reference arrays.
int32_t mvNativeMethod_getIntArrayElement(JavaRef array, int32_t index);
void mvNativeMethod_setIntArrayElement(JavaRef array, int32_t index, int32_t value);
void mvNativeMethod_setObjectArrayElement(JavaRef array, int32_t index, JavaRef reference);
// A new array filled from source (when not NULL), or 0 with NegativeArraySizeException or
// OutOfMemoryError pending.
JavaRef mvNativeMethod_newByteArray(const void* source, int32_t length);
JavaRef mvNativeMethod_newIntArray(const int32_t* source, int32_t length);

// ---- Strings ---------------------------------------------------------------------------------

int32_t mvNativeMethod_getStringLength(JavaRef string);
// The first character; valid while the string holds still (pin it with mvMemory_objectLock).
const char16_t* mvNativeMethod_getStringChars(JavaRef string);
// A copy in pointer memory laid out like a String, which the two functions above read as one;
// 0 when no memory is left. Freed with mvMemory_freeBuffer(platform::win::Word32ToPointer(copy)).
JavaRef mvNativeMethod_copyString(JavaRef string);
// New Strings; running out of memory is fatal.
JavaRef mvNativeMethod_newString(const char16_t* chars, int32_t length);
// Bad sequences become U+FFFD.
JavaRef mvNativeMethod_newStringUtf8(const char* utf8, int32_t length);
