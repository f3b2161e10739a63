/*
 * Both directions go through uintptr_t: the range test sees the whole address before it is
 * narrowed, and a word widens with zero upper bits, never sign-extended.
 */
#include "platform/win/Word32.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace platform::win {

std::uint32_t PointerToWord32(const void* address)
{
    auto value = reinterpret_cast<std::uintptr_t>(address);
    if (value > 0xFFFFFFFFu) {
        std::fprintf(
            stderr, "PointerToWord32: address 0x%" PRIxPTR " does not fit in 32 bits\n", value);
        std::abort();
    }
    return static_cast<std::uint32_t>(value);
}

void* Word32ToPointer(std::uint32_t word)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(word));
}

} // namespace platform::win
