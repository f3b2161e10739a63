// The media layer's streams; see MmapiStreams.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiStreams.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/Bytes.h"

#include <algorithm>
#include <cstring>

using platform::win::ByteOrder;

namespace {

// The same text goes to the log and into the exception: 4 bytes wanted and 1 received ends in
// "expectedBytes=4, actualBytes=1".
[[noreturn]] void ThrowTruncated(const char* where, const char* what, int expected, int actual)
{
    MmapiLogRecord record(kMmapiLogError, where, __LINE__, __FILE__);
    record << what << "expectedBytes=" << expected << ", actualBytes=" << actual;
    throw HResultException(record.GetMessage(), E_FAIL);
}

// Goes through a byte buffer so that the stored order is little-endian whatever `T` is: bytes 02
// 01 read as 16 bits give 0x0102. If the stream ends inside the value, ReadFully throws and the
// bytes already taken are not put back.
template <typename T> T ReadValue(MmapiIInputStream& in)
{
    std::uint8_t bytes[sizeof(T)];
    in.ReadFully(bytes, sizeof bytes);
    return platform::win::Load<T>(bytes, ByteOrder::Little);
}

template <typename T> void WriteValue(MmapiIOutputStream& out, T value)
{
    std::uint8_t bytes[sizeof(T)];
    platform::win::Store<T>(value, bytes, ByteOrder::Little);
    out.WriteFully(bytes, sizeof bytes);
}

} // namespace

// Read may deliver less than asked, so the loop continues where the last piece ended. With 8 bytes
// left and a count of 10, the pieces add up to 8, the next Read returns 0 and the exception
// reports 8. A count of zero or less returns without calling Read.
void MmapiIInputStream::ReadFully(void* target, int count)
{
    int done = 0;
    while (done < count) {
        const int n = Read(static_cast<std::uint8_t*>(target) + done, count - done);
        if (n <= 0)
            ThrowTruncated("MmapiIInputStream::ReadFully", "read data truncated, ", count, done);
        done += n;
    }
}

// Unlike ReadFully this makes a single Write call, so a stream that takes only part of the bytes
// counts as failed. A count of zero or less succeeds without a call, which lets empty strings and
// arrays through.
void MmapiIOutputStream::WriteFully(const void* bytes, int count)
{
    const int n = count > 0 ? Write(bytes, count) : 0;
    if (n != std::max(count, 0))
        ThrowTruncated("MmapiIOutputStream::WriteFully", "write data truncated, ", count, n);
}

// The array is looked at anew on each call, so its size may change while the stream reads; it must
// outlive the stream.
MmapiByteArrayInputStream::MmapiByteArrayInputStream(const MmapiIByteArray& array)
    : m_static(nullptr, 0)
    , m_array(&array)
{
}

// m_array points at this object's own wrapper, so the other methods need not know which
// constructor ran. The const_cast only suits the wrapper's constructor; the stream reads through a
// pointer to const.
MmapiByteArrayInputStream::MmapiByteArrayInputStream(const std::uint8_t* bytes, int count)
    : m_static(const_cast<std::uint8_t*>(bytes), count, count)
    , m_array(&m_static)
{
}

int MmapiByteArrayInputStream::Read(void* target, int count)
{
    if (!target || count < 1)
        return 0;
    const int n = std::min(count, Available());
    if (n <= 0)
        return 0;
    std::memcpy(target, m_array->GetData() + m_position, static_cast<std::size_t>(n));
    m_position += n;
    return n;
}

int MmapiByteArrayInputStream::ReadByte()
{
    if (Available() <= 0)
        return -1;
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for the -1 of the
    // end.
    return m_array->GetData()[m_position++];
}

int MmapiByteArrayInputStream::Skip(int count)
{
    if (count < 1)
        return 0;
    // Returns the distance really moved: at position 8 of 10, Skip(5) moves 2. The lower bound of
    // 0 matters when the borrowed array has shrunk below the position and Available() is negative.
    const int n = std::max(0, std::min(count, Available()));
    m_position += n;
    return n;
}

int MmapiByteArrayInputStream::Seek(int offset, int origin)
{
    // The sums are made in 64 bits, so a large offset cannot overflow before it is brought into
    // range.
    const std::int64_t size = GetSize();
    std::int64_t position = m_position;
    switch (origin) {
    case 0:
        position = offset;
        break;
    case 1:
        position += offset;
        break;
    case 2:
        position = size + offset;
        // A positive offset from the end goes to the start, whereas origins 0 and 1 stop at the
        // end: with size 10, offset 3 from origin 2 gives 0, but offset 13 from origin 0 gives 10.
        if (position > size)
            position = 0;
        break;
    default:
        break;
    }
    if (position > size)
        position = offset < 0 ? 0 : size;
    if (position < 0)
        position = 0;
    m_position = static_cast<int>(position);
    return m_position;
}

int MmapiByteArrayOutputStream::Write(const void* bytes, int count)
{
    if (!bytes || count < 1)
        return 0;
    m_array.Append(bytes, count);
    return count;
}

void MmapiByteArrayOutputStream::WriteByte(int value)
{
    // Only the low 8 bits are kept: 0x1FF is written as 0xFF.
    const auto byte = static_cast<std::uint8_t>(value);
    m_array.Append(&byte, 1);
}

std::uint8_t MmapiDataInputStream::ReadU8() { return ReadValue<std::uint8_t>(m_in); }
std::uint16_t MmapiDataInputStream::ReadU16() { return ReadValue<std::uint16_t>(m_in); }
std::uint32_t MmapiDataInputStream::ReadU32() { return ReadValue<std::uint32_t>(m_in); }
std::uint64_t MmapiDataInputStream::ReadU64() { return ReadValue<std::uint64_t>(m_in); }

int MmapiDataInputStream::ReadCount()
{
    // The count is stored as 32 bits and reinterpreted as signed, so FF FF FF FF becomes -1 and is
    // refused before any caller loops or allocates by it.
    const auto count = static_cast<std::int32_t>(ReadU32());
    if (count < 0) {
        MmapiLogRecord record(
            kMmapiLogError, "MmapiDataInputStream::ReadCount", __LINE__, __FILE__);
        record << "negative count, "
               << "count"
               << "=" << count;
        throw HResultException(record.GetMessage(), E_FAIL);
    }
    return count;
}

std::string MmapiDataInputStream::ReadString()
{
    const int count = ReadCount();
    std::string text;
    // grown as bytes arrive, so that a forged count cannot ask for memory up front
    for (int done = 0; done < count;) {
        // A count of 10000 is read in pieces of 4096, 4096 and 1808 bytes; a stream that ends
        // early throws after at most one piece too many was allocated.
        const int piece = std::min(count - done, 4096);
        text.resize(static_cast<std::size_t>(done + piece));
        m_in.ReadFully(text.data() + done, piece);
        done += piece;
    }
    return text;
}

std::u16string MmapiDataInputStream::ReadWString()
{
    // The count is in UTF-16 units, not bytes, so 3 stands for 6 bytes. The text grows unit by
    // unit, again without trusting the count for its memory.
    const int count = ReadCount();
    std::u16string text;
    for (int i = 0; i < count; ++i)
        text.push_back(static_cast<char16_t>(ReadU16()));
    return text;
}

void MmapiDataInputStream::ReadByteArray(MmapiIByteArray& target)
{
    // Everything is read before the target is touched, so a truncated stream leaves its old
    // content in place. The layout is that of ReadString.
    const std::string bytes = ReadString();
    target.Resize(0);
    target.Append(bytes.data(), static_cast<int>(bytes.size()));
}

// The parameter's type selects the template's `T` and with it the number of bytes written;
// changing a parameter changes the stream's format.
void MmapiDataOutputStream::WriteU8(std::uint8_t value) { WriteValue(m_out, value); }
void MmapiDataOutputStream::WriteU16(std::uint16_t value) { WriteValue(m_out, value); }
void MmapiDataOutputStream::WriteU32(std::uint32_t value) { WriteValue(m_out, value); }
void MmapiDataOutputStream::WriteU64(std::uint64_t value) { WriteValue(m_out, value); }

void MmapiDataOutputStream::WriteString(const std::string& text)
{
    // The size is narrowed to the int32 prefix before any byte goes out. "abc" becomes 03 00 00 00
    // 61 62 63, the form ReadString expects, with no terminating zero.
    const int count = MmapiCheckedSize(
        static_cast<std::int64_t>(text.size()), "MmapiDataOutputStream::WriteString");
    WriteU32(static_cast<std::uint32_t>(count));
    m_out.WriteFully(text.data(), count);
}

void MmapiDataOutputStream::WriteWString(const std::u16string& text)
{
    const int count = MmapiCheckedSize(
        static_cast<std::int64_t>(text.size()), "MmapiDataOutputStream::WriteWString");
    // The prefix counts units: "ab" becomes 02 00 00 00 61 00 62 00.
    WriteU32(static_cast<std::uint32_t>(count));
    for (char16_t unit : text)
        WriteU16(unit);
}

void MmapiDataOutputStream::WriteByteArray(const MmapiIByteArray& bytes)
{
    const int count = bytes.GetSize();
    WriteU32(static_cast<std::uint32_t>(count));
    m_out.WriteFully(bytes.GetData(), count);
}
