// Little-endian words in byte buffers, for what the window layer carries between processes and
// between threads: field by field, never by casting a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::user {

// Turns integers, raw bytes and UTF-16 text into a flat byte sequence and back, the same on any
// host byte order. The writer appends to a vector it does not own; the reader walks a buffer it
// does not own, so both must outlive them. Nothing records types or lengths, so fields must be
// read in the order and widths they were written, and text of unmarked length has to come last for
// RestAsText. The reader's failure mark stays set, so a caller can read several fields and check
// Failed once.
class WireWriter {
public:
    explicit WireWriter(std::vector<std::uint8_t>& out)
        : m_out(out)
    {
    }
    void U8(std::uint8_t value) { m_out.push_back(value); }
    void U32(std::uint32_t value)
    {
        // Lowest byte first: 0x12345678 is appended as 78 56 34 12.
        for (int i = 0; i < 4; ++i)
            m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void U64(std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // Signed values travel as their two's complement bits: -3 becomes FD FF FF FF, and I32 of the
    // reader restores it.
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
    void Bytes(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_out.insert(m_out.end(), bytes, bytes + size);
    }
    // UTF-16 code units, each as two bytes, without a terminator.
    void Text(std::u16string_view text)
    {
        for (char16_t c : text) {
            m_out.push_back(static_cast<std::uint8_t>(c));
            m_out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    }

private:
    std::vector<std::uint8_t>& m_out;
};

// Reads past the end give 0 and mark the reader failed.
class WireReader {
public:
    WireReader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    explicit WireReader(const std::vector<std::uint8_t>& bytes)
        : WireReader(bytes.data(), bytes.size())
    {
    }

    std::uint8_t U8() { return Has(1) ? m_data[m_at++] : 0; }
    std::uint32_t U32()
    {
        // The whole word is checked before any byte is taken, so a cut-off value gives 0 and not a
        // partial number.
        if (!Has(4))
            return 0;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(m_data[m_at++]) << (8 * i);
        return value;
    }
    std::uint64_t U64()
    {
        if (!Has(8))
            return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<std::uint64_t>(m_data[m_at++]) << (8 * i);
        return value;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
    // The rest of the buffer as UTF-16 text (an odd last byte is dropped).
    std::u16string RestAsText()
    {
        std::u16string text;
        while (m_size - m_at >= 2) {
            text.push_back(static_cast<char16_t>(m_data[m_at] | (m_data[m_at + 1] << 8)));
            m_at += 2;
        }
        // Skips an odd last byte too, so Remaining is 0 afterwards; the reader is not marked
        // failed for it.
        m_at = m_size;
        return text;
    }
    // Returns a pointer into the buffer itself, not a copy, valid only as long as that buffer is.
    const std::uint8_t* Take(std::size_t size)
    {
        if (!Has(size))
            return nullptr;
        const std::uint8_t* at = m_data + m_at;
        m_at += size;
        return at;
    }
    std::size_t Remaining() const { return m_size - m_at; }
    bool Failed() const { return m_failed; }

private:
    bool Has(std::size_t n)
    {
        // Comparing with what is left, not adding `n` to the position, cannot overflow for a huge
        // `n`; it relies on m_at never exceeding m_size.
        if (m_size - m_at >= n)
            return true;
        m_failed = true;
        // Moving to the end makes later reads fail as well: after a U32 with 3 bytes left, a U8
        // gives 0 and not one of those bytes.
        m_at = m_size;
        return false;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    bool m_failed = false;
};

} // namespace platform::user
