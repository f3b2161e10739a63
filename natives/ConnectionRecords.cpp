#include "natives/ConnectionRecords.h"

#include "platform/win/Word32.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"

MvConnectionRecord* mvConnectionRecord_of(std::int32_t h)
{
    return h ? platform::win::Word32ToPointerAs<MvConnectionRecord>(static_cast<std::uint32_t>(h))
             : nullptr;
}

std::int32_t mvConnectionRecord_word(const MvConnectionRecord* record)
{
    return static_cast<std::int32_t>(platform::win::PointerToWord32(record));
}

void mvConnectionRecord_release(MvConnectionRecord* record)
{
    mvConnection_unregister(record);
    mvMemory_freePointer(record);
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
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}
