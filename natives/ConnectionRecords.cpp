/*
 * Thin forwards to the connection handle table for finding, entering and freeing records, plus
 * array pins whose failure stops the run and a range test that looks only at the array's length.
 */
#include "natives/ConnectionRecords.h"

#include "natives/ConnectionHandles.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"

MvConnectionRecord* mvConnectionRecord_of(std::int32_t h, std::int32_t type)
{
    return mvConnectionHandle_lookupType(h, type);
}

std::int32_t mvConnectionRecord_handOut(MvConnectionRecord* record)
{
    return mvConnectionHandle_insert(record);
}

void mvConnectionRecord_release(std::int32_t h, MvConnectionRecord* record)
{
    mvConnectionHandle_freeRecord(h, record);
}

void mvNative_pinOrFail(JavaRef array)
{
    if (array && mvMemory_objectLock(array) != 0)
        mvNativeMethod_fatalError("failed to lock an object.");
}

void mvNative_unpinOrFail(JavaRef array)
{
    if (array && mvMemory_objectUnlock(array) != 0)
        mvNativeMethod_fatalError("failed to unlock an object.");
}

bool mvNative_rangeInside(JavaRef array, std::int32_t offset, std::int32_t length)
{
    if (!array)
        return false;
    const std::int32_t size = mvNativeMethod_getArrayLength(array);
    // Comparing length with size - offset avoids an overflow in offset + length. With size 10 and
    // offset 8, length 2 passes and length 3 fails.
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}
