// Byte sinks over memory; see OutputStreams.h.
#include "utils/OutputStreams.h"

#include "platform/win/Errors.h"
#include "utils/ByteOrder.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <climits>

namespace {

// Collects bytes or bit fields and passes them to another stream or a byte array.
// BufferedOutputStream holds everything until Flush, GeneralBitOutputStream holds back fewer than
// 32 bits, and GeneralByteArrayOutputStream writes straight through and keeps only a position. The
// two that hold data flush in their destructors, where a failure is merely traced, so a caller
// that must learn of it calls Flush first. Each refers to its target without owning it, and the
// target must outlive the stream because of that last flush.
[[noreturn]] void ThrowInvalidArg() { ThrowIOException(nullptr, u"invalid arg", E_INVALIDARG); }

// Destructors flush; a failure there is traced and goes no further.
template <typename Stream> void FlushInDestructor(Stream& stream, const char* functionName)
{
    // Destructors are noexcept by default, so an exception leaving one would end the program.
    try {
        stream.Flush();
    } catch (const HresultException& e) {
        LogRecord(kTraceError, functionName, __LINE__, __FILE__) << "Flush() failed, " << e;
    } catch (const CppException& e) {
        LogRecord(kTraceError, functionName, __LINE__, __FILE__) << "Flush() failed, " << e;
    } catch (const std::exception& e) {
        LogRecord(kTraceError, functionName, __LINE__, __FILE__) << "Flush() failed, " << e;
    }
}

} // namespace

BufferedOutputStream::~BufferedOutputStream()
{
    FlushInDestructor(*this, "BufferedOutputStream::~BufferedOutputStream");
}

int BufferedOutputStream::Write(const void* buffer, int n)
{
    if (n <= 0)
        return 0;
    m_buffer.Append(buffer, n);
    return n;
}

int BufferedOutputStream::WriteByte(BYTE value)
{
    m_buffer.PushBack(&value);
    return 1;
}

void BufferedOutputStream::Flush()
{
    int size = m_buffer.GetSize();
    if (size == 0)
        return;
    int written = WriteAsMuch(m_stream, m_buffer.GetData(), size);
    if (written >= size) {
        m_buffer.Resize(0);
        return;
    }
    // The part that went out is gone; keeping it would send it twice.
    ByteArray rest(size - written, m_buffer.GetData() + written);
    // The remainder goes through a second array because its bytes lie inside m_buffer. With 60 of
    // 100 bytes written, the last 40 stay and the next Flush continues from there.
    m_buffer.Assign(rest);
    ThrowIOException(nullptr, u"write data truncated", static_cast<LONG>(ERROR_WRITE_FAULT));
}

// Never shrinks the target. A gap of 600 bytes is filled in chunks of 256, 256 and 88.
void GeneralByteArrayOutputStream::GrowTo(int size)
{
    static constexpr BYTE kZeros[256] = {};
    while (m_target.GetSize() < size) {
        int chunk = std::min(size - m_target.GetSize(), static_cast<int>(sizeof kZeros));
        m_target.Append(kZeros, chunk);
    }
}

int GeneralByteArrayOutputStream::Write(const void* buffer, int n)
{
    if (n <= 0)
        return 0;
    // Written as a subtraction because m_position + n could itself overflow; m_position is never
    // negative.
    if (n > INT_MAX - m_position)
        ThrowInvalidArg();
    const auto* bytes = static_cast<const BYTE*>(buffer);
    int end = m_position + n;
    if (m_target.GetSize() < end) {
        // Resize can leave the position beyond the end; filling that gap first keeps inside from
        // going negative. With size 10, position 8 and n 5, two bytes are overwritten and three
        // appended.
        GrowTo(m_position);
        int inside = m_target.GetSize() - m_position;
        m_target.WriteAt(m_position, bytes, inside);
        m_target.Append(bytes + inside, n - inside);
    } else {
        m_target.WriteAt(m_position, bytes, n);
    }
    m_position = end;
    return n;
}

// The position is not moved, even when the target becomes shorter than it.
void GeneralByteArrayOutputStream::Resize(int newSize)
{
    auto* resizable = dynamic_cast<IResizable*>(&m_target);
    if (resizable) {
        resizable->Resize(newSize);
        return;
    }
    if (newSize < m_target.GetSize())
        ThrowIOException(
            "GeneralByteArrayOutputStream::Resize", u"target cannot shrink", E_NOTIMPL);
    GrowTo(newSize);
}

int GeneralByteArrayOutputStream::Seek(int offset, int origin)
{
    long long base = 0;
    switch (origin) {
    case kSeekBegin:
        base = 0;
        break;
    case kSeekCurrent:
        base = m_position;
        break;
    case kSeekEnd:
        base = m_target.GetSize();
        break;
    default:
        ThrowInvalidArg();
    }
    // Summed as long long, so two large int values cannot overflow before the range check.
    long long position = std::max(base + offset, 0LL);
    if (position > INT_MAX)
        ThrowInvalidArg();
    // Growing comes first, so the position stays as it was if that throws.
    GrowTo(static_cast<int>(position));
    m_position = static_cast<int>(position);
    return m_position;
}

GeneralBitOutputStream::~GeneralBitOutputStream()
{
    FlushInDestructor(*this, "GeneralBitOutputStream::~GeneralBitOutputStream");
}

void GeneralBitOutputStream::WriteBits(std::uint32_t value, int bitCount)
{
    if (bitCount < 1)
        return;
    if (bitCount > 32)
        ThrowInvalidArg();
    // Stray high bits would spill into the next field. A full 32 bits needs no mask, and shifting
    // by 32 would be undefined.
    if (bitCount < 32)
        value &= (1u << bitCount) - 1;
    // At most 31 pending and 32 new bits meet here, so 64 bits suffice and one 4-byte store is
    // enough. The 7-bit values 0x68 and 0x65 combine to 0x32E8 with 14 bits pending, which Flush
    // writes as E8 32.
    std::uint64_t bits = m_accumulator | (static_cast<std::uint64_t>(value) << m_pendingBits);
    int count = m_pendingBits + bitCount;
    if (count >= 32) {
        BYTE bytes[4];
        wire::Store(static_cast<std::uint32_t>(bits), bytes, false);
        m_target.Append(bytes, 4);
        bits >>= 32;
        count -= 32;
    }
    m_accumulator = static_cast<std::uint32_t>(bits);
    m_pendingBits = count;
}

// Padding ends the current byte, so bits written afterwards start on a new one. With nothing
// pending it does nothing, which makes the destructor's call after an explicit Flush harmless.
void GeneralBitOutputStream::Flush()
{
    if (m_pendingBits == 0)
        return;
    BYTE bytes[4];
    wire::Store(m_accumulator, bytes, false);
    m_target.Append(bytes, (m_pendingBits + 7) / 8);
    m_pendingBits = 0;
    m_accumulator = 0;
}

// Padding counts once flushed: 14 pending bits become 16. Bytes already in the target beforehand
// are included.
int GeneralBitOutputStream::GetSize() const { return m_target.GetSize() * 8 + m_pendingBits; }
