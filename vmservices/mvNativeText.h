// Java text in the port's native 8-bit form, for names such as protocol names: through any
// encoder of mvCharConv.h, or the native encoding (7-bit ASCII, "?" for every other character).
// Text of up to 511 bytes from the buffer variants lands in one static buffer, valid until the
// next such call; mvMemory_freeUnlessStatic frees what those variants return. VM run thread.
#pragma once

#include "vmservices/mvCharConv.h"

#include <cstdint>

// NUL-terminated text and its length; on any failure a static empty text and length 0.
char* mvCharCodes_unicode2nativeWithBuffer(const char16_t* chars, int32_t count, int32_t* outLength,
    mvCharEncoder converter, uint32_t flags);
// Always new pointer memory (free with mvMemory_freePointer); NULL and length 0 on failure.
char* mvCharCodes_unicode2nativeWithAlloc(const char16_t* chars, int32_t count, int32_t* outLength,
    mvCharEncoder converter, uint32_t flags);
char* mvCharCodes_unicodeToNative(const char16_t* chars, int32_t count, int32_t* outLength);
char* mvCharCodes_unicodeToNativeAlloc(const char16_t* chars, int32_t count, int32_t* outLength);
// Frees a result of the buffer variants unless it is the static buffer or the empty text.
void mvMemory_freeUnlessStatic(char* text);
