// The toolkit's array of handles. The object and its element block are locked only while one
// call works on them; the element block is looked up again after every allocation, which may
// move unlocked blocks.
#include "toolkit/QginArray.h"

#include "toolkit/QginObject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Holds a list of 32-bit values behind two handles, one for the header and one for the elements,
// so either block may move between calls. A call that touches the elements first has the header's
// tag checked and the header locked, then locks the element block, works, and unlocks the elements
// before the header. Only insertion can replace the element block, and appending is an insertion
// at the current count. Index errors are thrown after the header is unlocked.
QginArrayObject* Lock(int32_t array)
{
    return static_cast<QginArrayObject*>(QginHandleLockTyped(array, 0, kQginTagArray));
}

// A new element block of twice the capacity with the elements copied; false (nothing changed)
// when the capacity cannot double or memory runs out. The array is locked by the caller.
bool Grow(QginArrayObject*& object)
{
    // The limit keeps the byte size below within int32_t: half of it is 0x0FFFFFFF, which doubles
    // to 0x1FFFFFFE words or 0x7FFFFFF8 bytes. Starting from 8, the largest capacity reached is
    // 0x10000000.
    if (object->capacity > kQginArrayMaxCapacity / 2 || object->count == INT32_MAX)
        return false;
    const int32_t capacity = object->capacity * 2;
    // The allocation may move every unlocked block; the array itself is locked
    const int32_t block = QginHandleAlloc(capacity * static_cast<int32_t>(sizeof(int32_t)));
    if (block == -1)
        return false;
    auto* to = static_cast<int32_t*>(QginHandleLock(block));
    const auto* from = static_cast<const int32_t*>(QginHandleLock(object->elements));
    if (!to || !from)
        return false;
    // Only the elements in use are copied; the rest of the new block stays uninitialised, which
    // the index checks against the count keep from being read.
    std::memcpy(to, from, static_cast<size_t>(object->count) * sizeof(int32_t));
    QginHandleUnlock(object->elements);
    QginHandleUnlock(block);
    QginHandleFree(object->elements);
    // The header now names the new block, so a pointer into the old elements is dead; the caller
    // has to lock object->elements afresh.
    object->elements = block;
    object->capacity = capacity;
    return true;
}

} // namespace

int32_t QginArrayCreate()
{
    const int32_t array = QginHandleAlloc(sizeof(QginArrayObject));
    if (array == -1)
        return -1;
    const int32_t elements
        = QginHandleAlloc(kQginArrayFirstCapacity * static_cast<int32_t>(sizeof(int32_t)));
    if (elements == -1) {
        QginHandleFree(array);
        return -1;
    }
    auto* object = static_cast<QginArrayObject*>(QginHandleLock(array));
    if (!object)
        return -1;
    *object = { kQginTagArray, kQginArrayFirstCapacity, 0, elements };
    QginHandleUnlock(array);
    return array;
}

void QginArrayDelete(int32_t array)
{
    QginArrayObject* object = Lock(array);
    if (!object)
        return;
    // With the tag gone, a stale handle that still reaches this memory fails the tag check.
    object->tag = 0;
    // The element handle is fetched before the unlock, because the header may move afterwards and
    // object would dangle.
    const int32_t elements = object->elements;
    QginHandleUnlock(array);
    QginHandleFree(elements);
    QginHandleFree(array);
}

int32_t QginArrayGetCount(int32_t array)
{
    return QginObjectGetWord(array, 0, kQginTagArray, offsetof(QginArrayObject, count));
}

int32_t QginArrayGetAt(int32_t array, int32_t index)
{
    QginArrayObject* object = Lock(array);
    if (!object)
        return 0;
    int32_t value = 0;
    if (index < 0 || index >= object->count) {
        QginHandleUnlock(array);
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    if (const auto* elements = static_cast<const int32_t*>(QginHandleLock(object->elements))) {
        value = elements[index];
        QginHandleUnlock(object->elements);
    }
    QginHandleUnlock(array);
    return value;
}

int32_t QginArrayInsertAt(int32_t array, int32_t value, int32_t index)
{
    QginArrayObject* object = Lock(array);
    if (!object)
        return -1;
    // An index equal to the count is valid here, unlike in the read and the removal: it adds at
    // the end.
    if (index < 0 || index > object->count) {
        QginHandleUnlock(array);
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    if (object->count == object->capacity && !Grow(object)) {
        QginHandleUnlock(array);
        return -1;
    }
    auto* elements = static_cast<int32_t*>(QginHandleLock(object->elements));
    if (!elements) {
        QginHandleUnlock(array);
        return -1;
    }
    // The ranges overlap, hence memmove. Inserting 9 at index 1 of 5, 6, 7 moves two words and
    // gives 5, 9, 6, 7; at the end zero words move.
    std::memmove(elements + index + 1, elements + index,
        static_cast<size_t>(object->count - index) * sizeof(int32_t));
    elements[index] = value;
    ++object->count;
    QginHandleUnlock(object->elements);
    QginHandleUnlock(array);
    return 0;
}

int32_t QginArrayAppend(int32_t array, int32_t value)
{
    return QginArrayInsertAt(array, value, QginArrayGetCount(array));
}

void QginArrayRemoveAt(int32_t array, int32_t index)
{
    QginArrayObject* object = Lock(array);
    if (!object)
        return;
    if (index < 0 || index >= object->count) {
        QginHandleUnlock(array);
        QginThrowError(kQginErrorArgument);
        return;
    }
    if (auto* elements = static_cast<int32_t*>(QginHandleLock(object->elements))) {
        // Closes the gap: removing index 1 of 5, 6, 7 moves one word and leaves 5, 7. Removing the
        // last element moves nothing.
        std::memmove(elements + index, elements + index + 1,
            static_cast<size_t>(object->count - index - 1) * sizeof(int32_t));
        QginHandleUnlock(object->elements);
    }
    --object->count;
    QginHandleUnlock(array);
}

void QginArrayClear(int32_t array)
{
    // The element block is not touched, so whatever the stored handles refer to stays the caller's
    // to delete.
    QginObjectSetWord(array, 0, kQginTagArray, offsetof(QginArrayObject, count), 0);
}
