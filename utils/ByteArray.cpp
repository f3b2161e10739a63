// Byte arrays and fixed-capacity wide strings; see ByteArray.h.
#include "utils/ByteArray.h"

#include "platform/win/Errors.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Keeps bytes and wide text in owned or borrowed storage behind common interfaces. Positioned
// reads and writes clip their range and return a count, while byte appends and resizes throw an IO
// exception when the new size is not possible. Both byte array classes share one serial form, a
// length followed by the bytes, so either can read what the other wrote, within its capacity.
constexpr LONG kErrorBufferOverflow = static_cast<LONG>(ERROR_BUFFER_OVERFLOW);
constexpr LONG kErrorNotEnoughMemory = static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);

[[noreturn]] void ThrowBufferOverflow()
{
    ThrowIOException(nullptr, u"buffer overflow", kErrorBufferOverflow);
}
[[noreturn]] void ThrowNotEnoughMemory()
{
    ThrowIOException(nullptr, u"not enough memory", kErrorNotEnoughMemory);
}
[[noreturn]] void ThrowNegativeSize()
{
    ThrowIOException(nullptr, u"newSize cannot be negative", E_INVALIDARG);
}

// Bytes that ReadAt/WriteAt move at `offset` of an array of `size`: min(size, offset + n) -
// offset, never negative, and nothing for a negative offset or count.
int RangeCount(int size, int offset, int n)
{
    // Testing the offset first keeps size - offset positive, and no offset + n is formed that
    // could overflow. With size 10, offset 8 and n 5 the count is 2.
    if (offset < 0 || n <= 0 || offset >= size)
        return 0;
    return std::min(size - offset, n);
}

// The size an array grows to when n bytes are appended; beyond 32 bits is out of memory.
int GrownSize(int size, int n)
{
    // Compared by subtraction because size + n could overflow before the test; callers pass a
    // positive n.
    if (n > INT_MAX - size)
        ThrowNotEnoughMemory();
    return size + n;
}

void SerializeBytes(const IByteArray& array, IDataOutputStream& stream)
{
    stream.WriteInt(array.GetSize());
    // An empty array writes only its length; a ByteArray has a null data pointer then.
    if (array.GetSize() > 0)
        IOutputStream::WriteFully(stream, array.GetData(), array.GetSize());
}

// The size read from a peer is checked before the array is sized to it.
template <typename Array> void DeserializeBytes(Array& array, IDataInputStream& stream)
{
    int size = stream.ReadInt();
    if (size < 0 || size > kMaxSerializedBytes) {
        TraceA(kTraceError, "ByteArray::Deserialize", __LINE__, 1, 1,
            "size=%d is out of range 0..%d", size, kMaxSerializedBytes);
        ThrowIOException(nullptr, u"invalid arg", E_INVALIDARG);
    }
    // Resize comes before GetData because growing can move a ByteArray's storage. On a fixed
    // buffer it throws when the size exceeds the capacity, before any content is read. If the read
    // then throws, the array keeps its new size.
    array.Resize(size);
    if (size > 0)
        IInputStream::ReadFully(stream, array.GetData(), size);
}

} // namespace

ByteArray::ByteArray(int size, const void* source)
{
    if (size < 0)
        ThrowNegativeSize();
    const auto* bytes = static_cast<const BYTE*>(source);
    // A null source is allowed only with size 0.
    m_bytes.assign(bytes, bytes + size);
}

int ByteArray::ReadAt(int offset, void* destination, int n) const
{
    int count = RangeCount(GetSize(), offset, n);
    if (count > 0)
        std::memcpy(destination, m_bytes.data() + offset, static_cast<std::size_t>(count));
    return count;
}

int ByteArray::WriteAt(int offset, const void* source, int n)
{
    int count = RangeCount(GetSize(), offset, n);
    // memmove lets the source lie inside this same array; ReadAt uses memcpy, so its destination
    // must not overlap the array.
    if (count > 0)
        std::memmove(m_bytes.data() + offset, source, static_cast<std::size_t>(count));
    return count;
}

void ByteArray::Reserve(int n)
{
    // Changes the capacity only, never the size; zero and negative requests are ignored.
    if (n > 0)
        m_bytes.reserve(static_cast<std::size_t>(n));
}

void ByteArray::PushBack(const BYTE* value)
{
    // Called only for its throw: the size has to stay within int, which GetSize returns.
    GrownSize(GetSize(), 1);
    m_bytes.push_back(*value);
}

void ByteArray::Append(const void* source, int n)
{
    if (n <= 0)
        return;
    GrownSize(GetSize(), n);
    const auto* bytes = static_cast<const BYTE*>(source);
    // The source must lie outside this array, since the vector may move its storage while
    // inserting.
    m_bytes.insert(m_bytes.end(), bytes, bytes + n);
}

void ByteArray::Assign(const IByteArray& other)
{
    // A vector cannot be assigned from a range of its own elements, so self-assignment stops here.
    if (&other == this)
        return;
    const BYTE* data = other.GetData();
    m_bytes.assign(data, data + other.GetSize());
}

void ByteArray::Resize(int newSize)
{
    if (newSize < 0)
        ThrowNegativeSize();
    m_bytes.resize(static_cast<std::size_t>(newSize), 0);
}

void ByteArray::Serialize(IDataOutputStream& stream) const { SerializeBytes(*this, stream); }

void ByteArray::Deserialize(IDataInputStream& stream) { DeserializeBytes(*this, stream); }

std::u16string ByteArray::ToString() const
{
    // Twenty bytes go on a line; an empty array gives "{}".
    return u"{" + FormatBytesAsHex(*this, u' ', 20) + u"}";
}

RefStaticByteArray::RefStaticByteArray(BYTE* buffer, int capacity)
    : m_buffer(buffer)
    , m_capacity(buffer && capacity > 0 ? capacity : 0)
{
}

int RefStaticByteArray::ReadAt(int offset, void* destination, int n) const
{
    int count = RangeCount(m_size, offset, n);
    if (count > 0)
        std::memcpy(destination, m_buffer + offset, static_cast<std::size_t>(count));
    return count;
}

int RefStaticByteArray::WriteAt(int offset, const void* source, int n)
{
    int count = RangeCount(m_size, offset, n);
    if (count > 0)
        std::memmove(m_buffer + offset, source, static_cast<std::size_t>(count));
    return count;
}

void RefStaticByteArray::Reserve(int n)
{
    if (n > m_capacity)
        ThrowBufferOverflow();
}

void RefStaticByteArray::PushBack(const BYTE* value)
{
    // A full buffer reports "buffer overflow" here, while Append reports "not enough memory"
    // through Resize.
    if (m_size >= m_capacity)
        ThrowBufferOverflow();
    m_buffer[m_size++] = *value;
}

void RefStaticByteArray::Append(const void* source, int n)
{
    if (n <= 0)
        return;
    int oldSize = m_size;
    // The size grows first because WriteAt clips to the current size and would otherwise copy
    // nothing. With capacity 8, size 6 and n 3, Resize throws and the size stays 6.
    Resize(GrownSize(oldSize, n));
    WriteAt(oldSize, source, n);
}

void RefStaticByteArray::Assign(const IByteArray& other)
{
    if (&other == this)
        return;
    Resize(other.GetSize());
    WriteAt(0, other.GetData(), other.GetSize());
}

void RefStaticByteArray::Resize(int newSize)
{
    if (newSize < 0)
        ThrowNegativeSize();
    if (newSize > m_capacity)
        ThrowNotEnoughMemory();
    m_size = newSize;
}

void RefStaticByteArray::Serialize(IDataOutputStream& stream) const
{
    SerializeBytes(*this, stream);
}

void RefStaticByteArray::Deserialize(IDataInputStream& stream) { DeserializeBytes(*this, stream); }

std::u16string RefStaticByteArray::ToString() const
{
    return u"{" + FormatBytesAsHex(*this, u' ', 20) + u"}";
}

RefStaticWString::RefStaticWString(char16_t* buffer, int capacity, int length)
    : m_buffer(buffer)
{
    if (length < 0) {
        length = 0;
        // The scan is not bounded by the capacity, so a negative length requires text that ends in
        // a NUL.
        while (buffer && buffer[length] != 0)
            ++length;
    }
    m_length = buffer ? length : 0;
    // Needs the length settled above, since a negative capacity takes its value; only then can the
    // length be cut to the capacity. Text of 4 characters with capacity 2 is seen as 2 characters.
    m_capacity = capacity < 0 ? m_length : std::max(capacity, 0);
    m_length = std::min(m_length, m_capacity);
}

void RefStaticWString::PushBack(char16_t c)
{
    if (m_length >= m_capacity)
        ThrowBufferOverflow();
    m_buffer[m_length++] = c;
}

void RefStaticWString::Reserve(int n)
{
    if (n > m_capacity)
        ThrowBufferOverflow();
}

void RefStaticWString::Resize(int newSize)
{
    if (newSize < 0)
        ThrowNegativeSize();
    if (newSize > m_capacity)
        ThrowBufferOverflow();
    m_length = newSize;
}

int RefStaticWString::Read(int index, char16_t* destination, int n) const
{
    int count = RangeCount(m_length, index, n);
    // The count is in characters, so memcpy needs it scaled to bytes.
    if (count > 0)
        std::memcpy(
            destination, m_buffer + index, static_cast<std::size_t>(count) * sizeof(char16_t));
    return count;
}

void RefStaticWString::Append(const char16_t* text, int n)
{
    // With capacity 10 and length 8, five characters offered become two. A negative n gives a
    // negative count, and the loop does not run.
    int count = text ? std::min(n, m_capacity - m_length) : 0;
    for (int i = 0; i < count; ++i)
        m_buffer[m_length++] = text[i];
}

void RefStaticWString::AppendNarrow(const char* text, int n)
{
    int count = text ? std::min(n, m_capacity - m_length) : 0;
    // Going through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (int i = 0; i < count; ++i)
        m_buffer[m_length++] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

std::u16string FormatBytesAsHex(const BYTE* data, int length, int separator, int bytesPerLine)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    if (!data || length <= 0)
        return text;
    // Counting from 1 makes i the number of bytes written so far, which the line break test needs.
    // Bytes 01 and AB with a blank separator give "0x01, 0xAB".
    for (int i = 1; i <= length; ++i) {
        BYTE b = data[i - 1];
        if (separator != 0)
            text += u"0x";
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
        if (separator != 0 && i < length) {
            if (separator == u' ')
                text += u", ";
            else
                text += static_cast<char16_t>(separator);
        }
        // The last byte is not exempt: 20 bytes at 20 per line end in a line feed, which ToString
        // then puts before its closing brace.
        if (separator == u' ' && bytesPerLine > 0 && i % bytesPerLine == 0)
            text += u'\n';
    }
    return text;
}

std::u16string FormatBytesAsHex(const IByteArray& array, int separator, int bytesPerLine)
{
    // An empty ByteArray passes null data here, which gives empty text.
    return FormatBytesAsHex(array.GetData(), array.GetSize(), separator, bytesPerLine);
}
