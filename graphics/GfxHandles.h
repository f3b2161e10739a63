// Port records that the Java side keeps in int fields (surfaces, contexts, and later images,
// fonts and layers) travel as 32-bit handles of one typed table: slot, generation and type,
// never 0 or -1. A stale, forged or wrong-type handle finds nothing. The table is per VM run,
// like the records it names.
#pragma once

#include <cstdint>

enum class GfxHandleType : uint32_t {
    Surface = 1,
    Context = 2,
    Image = 3,
    Font = 4,
    Layer = 5,
};

// The record's handle, or 0 when the table is full.
int32_t gfxHandleInsert(GfxHandleType type, void* record);
// The record, or null for a handle that is not a live one of this type.
void* gfxHandleLookup(GfxHandleType type, int32_t handle);
// Takes the handle out and returns its record (null as for a lookup).
void* gfxHandleRemove(GfxHandleType type, int32_t handle);
// Every live handle of the type, in slot order; the visitor may remove the handle it is given.
void gfxHandleForEach(
    GfxHandleType type, void (*visit)(int32_t handle, void* context), void* context);
