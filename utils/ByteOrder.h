// Fixed-width values to and from wire bytes, in either byte order, independent of the host's.
// The data streams and the record builders read and write every field through these, over the
// platform's loads and stores.
#pragma once

#include "platform/win/Bytes.h"

#include <cstdint>

namespace wire {

// Writes sizeof(T) bytes at out, least significant first (bigEndian: most significant first).
template <typename T> void Store(T value, std::uint8_t* out, bool bigEndian)
{
    platform::win::Store(
        value, out, bigEndian ? platform::win::ByteOrder::Big : platform::win::ByteOrder::Little);
}

template <typename T> T Load(const std::uint8_t* in, bool bigEndian)
{
    return platform::win::Load<T>(
        in, bigEndian ? platform::win::ByteOrder::Big : platform::win::ByteOrder::Little);
}

} // namespace wire
