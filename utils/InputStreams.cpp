// Byte and bit sources over memory; see InputStreams.h.
#include "utils/InputStreams.h"

#include "platform/win/Errors.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

#include <algorithm>

int GeneralByteArrayInputStream::Read(void* buffer, int n)
{
    // A request past the end is cut to what is left; a negative n gives a count below 0 and reads
    // nothing.
    const int count = std::min(n, Available());
    if (!buffer || count <= 0)
        return 0;
    m_source.ReadAt(m_position, buffer, count);
    m_position += count;
    return count;
}

int GeneralByteArrayInputStream::ReadByte()
{
    if (Available() <= 0)
        return -1;
    return m_source.GetAt(m_position++);
}

int GeneralByteArrayInputStream::Skip(int n)
{
    // The lower bound of 0 means Skip cannot move back; Seek does that.
    const int count = std::max(0, std::min(n, Available()));
    m_position += count;
    return count;
}

int GeneralByteArrayInputStream::Seek(int offset, int origin)
{
    long long base = 0;
    switch (origin) {
    case kSeekBegin:
        break;
    case kSeekCurrent:
        base = m_position;
        break;
    case kSeekEnd:
        base = GetSize();
        break;
    default:
        ThrowIOException("GeneralByteArrayInputStream::Seek", u"invalid arg", E_INVALIDARG);
    }
    // Added in 64 bits, so base plus offset cannot overflow, then clamped rather than refused:
    // with 10 bytes and position 8, moving 5 from the current position gives 10.
    m_position = static_cast<int>(std::clamp<long long>(base + offset, 0, GetSize()));
    return m_position;
}

GeneralBitInputStream::GeneralBitInputStream(const IByteArray& source, int limitBytes)
    : m_source(source)
    , m_limitBytes(limitBytes)
{
    // A limit of 0 is accepted; the first ReadBits then throws EOFException.
    if (limitBytes < 0 || source.GetSize() < limitBytes)
        ThrowIOException("GeneralBitInputStream::GeneralBitInputStream", u"", E_INVALIDARG);
}

std::uint32_t GeneralBitInputStream::ReadBits(int bitCount)
{
    if (bitCount < 1 || bitCount > 32)
        ThrowIOException("GeneralBitInputStream::ReadBits", u"invalid arg", E_INVALIDARG);
    const int bytePosition = m_bitPosition / 8;
    // Only the byte holding the first bit has to be inside the limit. Bits asked for beyond it
    // come back as 0: 12 bits from a 1-byte source give that byte with four zero bits above.
    if (bytePosition >= m_limitBytes) {
        TraceA(kTraceError, "GeneralBitInputStream::ReadBits", __LINE__, 1, 1,
            "no byte left, bitPosition=%d, limit=%d", m_bitPosition, m_limitBytes);
        throw EOFException(u"end of file");
    }
    // Up to 8 bytes joined least significant first cover any 32 bits at any bit offset.
    const int count = std::min(8, m_limitBytes - bytePosition);
    std::uint64_t joined = 0;
    for (int i = 0; i < count; ++i)
        joined |= static_cast<std::uint64_t>(m_source.GetAt(bytePosition + i)) << (8 * i);
    joined >>= m_bitPosition % 8;
    m_bitPosition += bitCount;
    // The 64-bit 1 is needed for bitCount 32, where a 32-bit shift would be undefined.
    const std::uint64_t mask = (std::uint64_t { 1 } << bitCount) - 1;
    return static_cast<std::uint32_t>(joined & mask);
}
