// The one conversion of a pointer to a 32-bit word. The handset's records and messages carry
// addresses of the VM block (mapped below 2 GiB) in 32-bit words; every such narrowing goes
// through here, and an address that does not fit ends the process with a message instead of
// turning silently into another address.
#pragma once

#include <cstdint>

namespace platform::win {

// Aborts, naming the address, when it lies at or above 4 GiB. A null pointer is 0.
std::uint32_t PointerToWord32(const void* address);
void* Word32ToPointer(std::uint32_t word);

template <typename T> T* Word32ToPointerAs(std::uint32_t word)
{
    return static_cast<T*>(Word32ToPointer(word));
}

} // namespace platform::win
