// Text conversion of the natives that hand Java text to the services layer's C-string
// registries and tables. VM run thread.
#pragma once

#include <cstdint>

// New zero-terminated UTF-8 of the characters in pointer memory (mvMemory_allocPointer; free
// with mvMemory_freePointer): a buffer of two bytes a character plus one first, one more byte a
// character for a second and last try; null when memory runs out or both tries fail. An empty
// text gives an empty buffer.
char* mvCharCodes_unicodeToUtf8Alloc(const char16_t* chars, int32_t length);
