// QginArray: a growable array of 32-bit values (handles in practice) in a movable object, its
// elements in a second movable block whose capacity doubles when an insertion finds it full.
#pragma once

#include <cstdint>

struct QginArrayObject {
    uint32_t tag; // ARRY
    int32_t capacity;
    int32_t count;
    int32_t elements; // handle of capacity words
};

constexpr int32_t kQginArrayFirstCapacity = 8;
constexpr int32_t kQginArrayMaxCapacity = 0x1FFFFFFF;

// A new empty array, or -1 when memory runs out.
int32_t QginArrayCreate();
void QginArrayDelete(int32_t array);
int32_t QginArrayGetCount(int32_t array);
// Error 3 and 0 outside 0..count-1.
int32_t QginArrayGetAt(int32_t array, int32_t index);
// 0, or -1 when the array cannot grow (nothing changed); error 3 (and -1) outside 0..count.
int32_t QginArrayInsertAt(int32_t array, int32_t value, int32_t index);
int32_t QginArrayAppend(int32_t array, int32_t value);
// Error 3 outside 0..count-1.
void QginArrayRemoveAt(int32_t array, int32_t index);
// Count 0; the capacity stays.
void QginArrayClear(int32_t array);
