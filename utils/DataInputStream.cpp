// Typed readers of both byte orders; see DataInputStream.h.
#include "utils/DataInputStream.h"

#include "platform/win/Errors.h"
#include "utils/ByteOrder.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <vector>

namespace {

// The truncation report of the throwing readers: traced, then thrown with ERROR_READ_FAULT.
[[noreturn]] void ThrowTruncated(const char* function, int expected, int actual)
{
    std::u16string message;
    {
        LogRecord record(kTraceError, function, __LINE__, __FILE__);
        record << "read data truncated, expectedBytes=" << expected << ", actualBytes=" << actual;
        message = record.GetMessage();
    }
    // The exception's constructor turns the positive Win32 code 30 into an HRESULT, so GetCode
    // returns 0x8007001E, not 30.
    throw IOException(message, static_cast<LONG>(ERROR_READ_FAULT));
}

void TraceBadLength(const char* function, int length, int maxUnits, int unitBytes)
{
    TraceA(kTraceError, function, __LINE__, 1, 1, "length=%d is out of range 0..%d (unit %d bytes)",
        length, maxUnits, unitBytes);
}

} // namespace

// The fixed-width readers all end here. ReadFully is virtual, so the derived class decides how a
// short read is reported; it must throw, since the bytes are decoded without a further check.
template <bool BigEndian> template <typename T> T DataInputStreamBase<BigEndian>::ReadValue()
{
    BYTE bytes[sizeof(T)];
    ReadFully(bytes, static_cast<int>(sizeof(T)));
    return wire::Load<T>(bytes, BigEndian);
}

#define MIVREL_DEFINE_READER(Name, Chain, Type)                                                    \
    template <bool BigEndian> Type DataInputStreamBase<BigEndian>::Read##Name()                    \
    {                                                                                              \
        return ReadValue<Type>();                                                                  \
    }
// The same list declares the overrides in the header, which keeps declarations and definitions in
// step. Chain is unused here; it names the Get form.
MIVREL_DATA_STREAM_VALUES(MIVREL_DEFINE_READER)
#undef MIVREL_DEFINE_READER

template <bool BigEndian>
int DataInputStreamBase<BigEndian>::ReadLength(int unitBytes, int maxUnits)
{
    // The prefix is signed: bytes FF FF FF FF read as -1 and fail the lower bound. A refused
    // prefix is already consumed, so the stream no longer stands at the start of the text.
    int length = ReadInt();
    if (length >= 0 && length <= maxUnits)
        return length;
    TraceBadLength("DataInputStream::ReadLength", length, maxUnits, unitBytes);
    ThrowIOException(nullptr, u"invalid arg", E_INVALIDARG);
}

template <bool BigEndian> std::u16string DataInputStreamBase<BigEndian>::ReadWString()
{
    // The prefix counts UTF-16 units, not bytes, so the limit is halved; that also keeps length *
    // 2 within kMaxStreamTextBytes.
    int length = ReadLength(2, kMaxStreamTextBytes / 2);
    std::u16string text;
    if (length == 0)
        return text;
    std::vector<BYTE> bytes(static_cast<std::size_t>(length) * 2);
    ReadFully(bytes.data(), length * 2);
    text.resize(static_cast<std::size_t>(length));
    // Each unit is decoded by itself because the wire's order may differ from the host's: bytes 00
    // 41 give 0x0041 big-endian and 0x4100 little-endian.
    for (int i = 0; i < length; ++i)
        text[static_cast<std::size_t>(i)]
            = wire::Load<char16_t>(&bytes[2 * static_cast<std::size_t>(i)], BigEndian);
    return text;
}

template <bool BigEndian> std::string DataInputStreamBase<BigEndian>::ReadString()
{
    int length = ReadLength(1, kMaxStreamTextBytes);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length != 0)
        ReadFully(text.data(), length);
    return text;
}

template <bool BigEndian>
int DataInputStreamBase<BigEndian>::ReadCString(char* buffer, int capacity)
{
    // One byte is kept for the terminator: capacity 8 accepts lengths 0 to 7. A capacity of 0 or
    // less makes the limit -1, which no length meets, so the call throws before buffer is touched.
    int length = ReadLength(1, capacity > 0 ? capacity - 1 : -1);
    if (length != 0)
        ReadFully(buffer, length);
    buffer[length] = '\0';
    return length;
}

template <bool BigEndian>
IDataInputStream& DataInputStreamBase<BigEndian>::ReadObject(ISerializable& object)
{
    // The object reads its own fields back through this stream, so they get the same byte order
    // and truncation report.
    object.Deserialize(*this);
    return *this;
}

template <bool BigEndian>
IDataInputStream& DataInputStreamBase<BigEndian>::GetWString(std::u16string& text)
{
    text = ReadWString();
    return *this;
}

template <bool BigEndian>
IDataInputStream& DataInputStreamBase<BigEndian>::GetString(std::string& text)
{
    text = ReadString();
    return *this;
}

template <bool BigEndian>
IDataInputStream& DataInputStreamBase<BigEndian>::GetCString(char* buffer, int capacity)
{
    ReadCString(buffer, capacity);
    return *this;
}

// The member templates are defined only in this file, so both byte orders are instantiated here,
// after the definitions; the header's extern declarations rely on it.
template class DataInputStreamBase<false>;
template class DataInputStreamBase<true>;

void DataInputStream::ReadFully(void* buffer, int n)
{
    int read = ReadAsMuch(Underlying(), buffer, n);
    if (read < n)
        ThrowTruncated("DataInputStream::ReadFully", n, read);
}

void ByteOrderReversedDataInputStream::ReadFully(void* buffer, int n)
{
    int read = ReadAsMuch(Underlying(), buffer, n);
    if (read < n)
        ThrowTruncated(nullptr, n, read);
}

// After a short read the bytes that did arrive are consumed and may already lie in buffer, so its
// content counts only when the answer is true.
bool NoThrowByteOrderReversedDataInputStream::ReadFully(void* buffer, int n)
{
    int read = ReadAsMuch(m_stream, buffer, n);
    if (read >= n)
        return true;
    LogRecord(kTraceError, "NoThrowByteOrderReversedDataInputStream::ReadFully", __LINE__, __FILE__)
        << "Expected to read bufLen=" << n << ", but actual read is " << read;
    return false;
}

template <typename T> bool NoThrowByteOrderReversedDataInputStream::ReadValue(T& value)
{
    BYTE bytes[sizeof(T)];
    if (!ReadFully(bytes, static_cast<int>(sizeof(T))))
        return false;
    // Reached only with all bytes present, so a failed read leaves value as it was.
    value = wire::Load<T>(bytes, true);
    return true;
}

#define MIVREL_DEFINE_NOTHROW_READER(Name, Chain, Type)                                            \
    bool NoThrowByteOrderReversedDataInputStream::Read##Name(Type& value)                          \
    {                                                                                              \
        return ReadValue<Type>(value);                                                             \
    }
MIVREL_DATA_STREAM_VALUES(MIVREL_DEFINE_NOTHROW_READER)
#undef MIVREL_DEFINE_NOTHROW_READER

bool NoThrowByteOrderReversedDataInputStream::ReadLength(int unitBytes, int& length)
{
    if (!ReadInt(length))
        return false;
    // The limit is in bytes, so 2-byte units are allowed half as many. length is already
    // overwritten when this check fails; use it only after true.
    if (length >= 0 && length <= kMaxStreamTextBytes / unitBytes)
        return true;
    TraceBadLength("NoThrowByteOrderReversedDataInputStream::ReadLength", length,
        kMaxStreamTextBytes / unitBytes, unitBytes);
    return false;
}

bool NoThrowByteOrderReversedDataInputStream::ReadWString(std::u16string& text)
{
    int length = 0;
    if (!ReadLength(2, length))
        return false;
    std::vector<BYTE> bytes(static_cast<std::size_t>(length) * 2);
    // An empty text asks for no bytes and needs only its prefix. text is not touched before this
    // read succeeds, so a short read leaves the old value.
    if (length != 0 && !ReadFully(bytes.data(), length * 2))
        return false;
    text.resize(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = wire::Load<char16_t>(&bytes[2 * i], true);
    return true;
}

bool NoThrowByteOrderReversedDataInputStream::ReadString(std::string& text)
{
    int length = 0;
    if (!ReadLength(1, length))
        return false;
    // Filled as a local and moved out at the end, so a short read cannot leave the caller a
    // half-filled text.
    std::string read(static_cast<std::size_t>(length), '\0');
    if (length != 0 && !ReadFully(read.data(), length))
        return false;
    text = std::move(read);
    return true;
}
