// Bytes from and to the outside, in one place: loads and stores of fixed-width values in either
// byte order (independent of the host's), a checked size * count, and a reader whose failure
// sticks, so that a parser reads a whole record and checks once at its end:
//
//     ByteReader in(bytes, ByteOrder::Little);
//     const std::uint32_t size = in.U32(), crc = in.U32();
//     const auto name = in.Take(in.U16());
//     if (in.Failed()) return kCorrupt;  // a short record fails here, once
//
// A read past the end gives 0 (or an empty span), moves nothing and marks the reader failed;
// every later read fails too. Any thread; a reader or writer belongs to its user.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::win {

enum class ByteOrder { Little, Big };

namespace bytes_detail {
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

// The bits of a value as they are in `order`: one load or store and at most one swap, so
// that an operand read in the interpreter's loop costs what a hand-written one does.
template <typename Bits> Bits InOrder(Bits bits, ByteOrder order)
{
    if ((order == ByteOrder::Big) == (std::endian::native == std::endian::big))
        return bits;
    if constexpr (sizeof(Bits) == 1)
        return bits;
    else if constexpr (sizeof(Bits) == 2)
        return __builtin_bswap16(bits);
    else if constexpr (sizeof(Bits) == 4)
        return __builtin_bswap32(bits);
    else
        return __builtin_bswap64(bits);
}
} // namespace bytes_detail

// sizeof(T) bytes at `in`; T is an integer, bool, float or double.
template <typename T> T Load(const std::uint8_t* in, ByteOrder order)
{
    using Bits = bytes_detail::Bits<T>;
    Bits bits;
    std::memcpy(&bits, in, sizeof bits);
    bits = bytes_detail::InOrder(bits, order);
    if constexpr (std::is_same_v<T, bool>)
        return bits != 0;
    else
        return std::bit_cast<T>(bits);
}

template <typename T> void Store(T value, std::uint8_t* out, ByteOrder order)
{
    using Bits = bytes_detail::Bits<T>;
    Bits bits;
    if constexpr (std::is_same_v<T, bool>)
        bits = value ? 1 : 0;
    else
        bits = std::bit_cast<Bits>(value);
    bits = bytes_detail::InOrder(bits, order);
    std::memcpy(out, &bits, sizeof bits);
}

// size * count, or nothing when the product does not fit in T (an unsigned or signed integer;
// a negative factor never fits).
template <typename T> std::optional<T> CheckedMul(T size, T count)
{
    static_assert(std::is_integral_v<T>);
    if constexpr (std::is_signed_v<T>) {
        if (size < 0 || count < 0)
            return std::nullopt;
    }
    if (size != 0 && count > std::numeric_limits<T>::max() / size)
        return std::nullopt;
    return static_cast<T>(size * count);
}

class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> bytes, ByteOrder order = ByteOrder::Little)
        : m_bytes(bytes)
        , m_order(order)
    {
    }
    ByteReader(const std::uint8_t* data, std::size_t size, ByteOrder order = ByteOrder::Little)
        : ByteReader(std::span<const std::uint8_t>(data, size), order)
    {
    }

    std::uint8_t U8() { return Read<std::uint8_t>(); }
    std::uint16_t U16() { return Read<std::uint16_t>(); }
    std::uint32_t U32() { return Read<std::uint32_t>(); }
    std::uint64_t U64() { return Read<std::uint64_t>(); }
    std::int8_t S8() { return Read<std::int8_t>(); }
    std::int16_t S16() { return Read<std::int16_t>(); }
    std::int32_t S32() { return Read<std::int32_t>(); }
    std::int64_t S64() { return Read<std::int64_t>(); }

    template <typename T> T Read()
    {
        if (!Has(sizeof(T)))
            return T {};
        const T value = Load<T>(m_bytes.data() + m_at, m_order);
        m_at += sizeof(T);
        return value;
    }

    // The next n bytes, viewed in place.
    std::span<const std::uint8_t> Take(std::size_t n)
    {
        if (!Has(n))
            return {};
        const auto taken = m_bytes.subspan(m_at, n);
        m_at += n;
        return taken;
    }
    // False when the reader is failed after it.
    bool Skip(std::size_t n)
    {
        Take(n);
        return !m_failed;
    }
    // Moves to an offset from the start; one past the end fails.
    void Seek(std::size_t offset)
    {
        if (offset > m_bytes.size())
            m_failed = true;
        else if (!m_failed)
            m_at = offset;
    }

    // `units` UTF-16 code units in the reader's byte order; on a short read, none.
    std::u16string Utf16(std::size_t units)
    {
        const auto bytes = Take(
            CheckedMul<std::size_t>(units, 2).value_or(std::numeric_limits<std::size_t>::max()));
        std::u16string text(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(Load<std::uint16_t>(bytes.data() + 2 * i, m_order));
        return text;
    }
    // UTF-16 code units up to a zero unit, which is consumed and not kept. Without one, the
    // units before the end, and the reader fails.
    std::u16string Utf16Z()
    {
        std::u16string text;
        for (;;) {
            const std::uint16_t unit = U16();
            if (unit == 0)
                return text;
            text.push_back(static_cast<char16_t>(unit));
        }
    }

    std::size_t Position() const { return m_at; }
    std::size_t Remaining() const { return m_failed ? 0 : m_bytes.size() - m_at; }
    bool Failed() const { return m_failed; }
    // For a value read well that the record's own rules refuse.
    void Fail() { m_failed = true; }

private:
    bool Has(std::size_t n)
    {
        if (m_failed || n > m_bytes.size() - m_at) {
            m_failed = true;
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> m_bytes;
    ByteOrder m_order;
    std::size_t m_at = 0;
    bool m_failed = false;
};

// Appends values in one byte order to a byte vector.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out, ByteOrder order = ByteOrder::Little)
        : m_out(out)
        , m_order(order)
    {
    }

    void U8(std::uint8_t v) { Write(v); }
    void U16(std::uint16_t v) { Write(v); }
    void U32(std::uint32_t v) { Write(v); }
    void U64(std::uint64_t v) { Write(v); }

    template <typename T> void Write(T value)
    {
        const std::size_t at = m_out.size();
        m_out.resize(at + sizeof(T));
        Store(value, m_out.data() + at, m_order);
    }
    void Bytes(std::span<const std::uint8_t> bytes)
    {
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    }
    // UTF-16 code units in the writer's byte order, no terminator.
    void Utf16(std::u16string_view text)
    {
        for (char16_t c : text)
            Write(static_cast<std::uint16_t>(c));
    }

    std::size_t Size() const { return m_out.size(); }
    // Overwrites a value written earlier (a length known only at the end).
    template <typename T> void Patch(std::size_t at, T value)
    {
        Store(value, m_out.data() + at, m_order);
    }

private:
    std::vector<std::uint8_t>& m_out;
    ByteOrder m_order;
};

} // namespace platform::win
