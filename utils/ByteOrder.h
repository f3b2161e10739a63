// Fixed-width values to and from wire bytes, in either byte order, independent of the host's.
// The data streams and the record builders read and write every field through these.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace wire {

template <std::size_t Size> struct UnsignedOf;
template <> struct UnsignedOf<1> {
    using Type = std::uint8_t;
};
template <> struct UnsignedOf<2> {
    using Type = std::uint16_t;
};
template <> struct UnsignedOf<4> {
    using Type = std::uint32_t;
};
template <> struct UnsignedOf<8> {
    using Type = std::uint64_t;
};

template <typename T> using Bits = typename UnsignedOf<sizeof(T)>::Type;

template <typename T> Bits<T> ToBits(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else
        return std::bit_cast<Bits<T>>(value);
}

template <typename T> T FromBits(Bits<T> bits)
{
    if constexpr (std::is_same_v<T, bool>)
        return bits != 0;
    else
        return std::bit_cast<T>(bits);
}

// Writes sizeof(T) bytes at out, least significant first (bigEndian: most significant first).
template <typename T> void Store(T value, std::uint8_t* out, bool bigEndian)
{
    Bits<T> bits = ToBits(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        std::size_t at = bigEndian ? sizeof(T) - 1 - i : i;
        out[at] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

template <typename T> T Load(const std::uint8_t* in, bool bigEndian)
{
    Bits<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        std::size_t at = bigEndian ? sizeof(T) - 1 - i : i;
        bits = static_cast<Bits<T>>(
            bits | static_cast<Bits<T>>(static_cast<Bits<T>>(in[at]) << (8 * i)));
    }
    return FromBits<T>(bits);
}

} // namespace wire
