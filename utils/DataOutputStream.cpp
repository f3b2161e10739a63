// Typed writers of both byte orders; see DataOutputStream.h.
#include "utils/DataOutputStream.h"

#include "platform/win/Errors.h"
#include "utils/ByteOrder.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// A text longer than a 32-bit length can say cannot be written.
int TextLength(std::size_t units, std::size_t unitBytes)
{
    // Dividing the limit avoids an overflow in units * unitBytes. For 2-byte units the largest
    // accepted count is 1073741823, so length * 2 in WriteWString is at most 2147483646 and fits
    // an int.
    if (units > static_cast<std::size_t>(INT_MAX) / unitBytes)
        ThrowIOException(nullptr, u"invalid arg", E_INVALIDARG);
    return static_cast<int>(units);
}

} // namespace

template <bool BigEndian>
template <typename T>
void DataOutputStreamBase<BigEndian>::WriteValue(T value)
{
    // WriteFully is virtual, so the derived class's truncation report applies to the fixed-width
    // values and to the length prefixes alike.
    BYTE bytes[sizeof(T)];
    wire::Store(value, bytes, BigEndian);
    WriteFully(bytes, static_cast<int>(sizeof(T)));
}

#define MIVREL_DEFINE_WRITER(Name, Chain, Type)                                                    \
    template <bool BigEndian> void DataOutputStreamBase<BigEndian>::Write##Name(Type value)        \
    {                                                                                              \
        WriteValue<Type>(value);                                                                   \
    }
MIVREL_DATA_STREAM_VALUES(MIVREL_DEFINE_WRITER)
#undef MIVREL_DEFINE_WRITER

template <bool BigEndian>
void DataOutputStreamBase<BigEndian>::WriteWString(std::u16string_view text)
{
    // The length is checked before anything goes out, so a refused text leaves no stray prefix on
    // the sink.
    int length = TextLength(text.size(), 2);
    WriteInt(length);
    if (length == 0)
        return;
    // The units are put in wire order first and sent with one WriteFully. With its prefix, "AB"
    // goes out as 00 00 00 02 00 41 00 42 big-endian and 02 00 00 00 41 00 42 00 little-endian.
    std::vector<BYTE> bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i)
        wire::Store(text[i], &bytes[2 * i], BigEndian);
    WriteFully(bytes.data(), length * 2);
}

template <bool BigEndian> void DataOutputStreamBase<BigEndian>::WriteString(std::string_view text)
{
    int length = TextLength(text.size(), 1);
    WriteInt(length);
    // The bytes go out unchanged and without a terminator; only the prefix depends on the byte
    // order.
    if (length != 0)
        WriteFully(text.data(), length);
}

template <bool BigEndian> void DataOutputStreamBase<BigEndian>::WriteCString(const char* text)
{
    // A null pointer is written as an empty text, a zero prefix alone, so the reading side cannot
    // tell the two apart.
    WriteString(text ? std::string_view(text) : std::string_view());
}

template <bool BigEndian>
IDataOutputStream& DataOutputStreamBase<BigEndian>::WriteObject(const ISerializable& object)
{
    object.Serialize(*this);
    return *this;
}

template <bool BigEndian>
IDataOutputStream& DataOutputStreamBase<BigEndian>::PutWString(std::u16string_view text)
{
    WriteWString(text);
    return *this;
}

template <bool BigEndian>
IDataOutputStream& DataOutputStreamBase<BigEndian>::PutString(std::string_view text)
{
    WriteString(text);
    return *this;
}

template <bool BigEndian>
IDataOutputStream& DataOutputStreamBase<BigEndian>::PutCString(const char* text)
{
    WriteCString(text);
    return *this;
}

template class DataOutputStreamBase<false>;
template class DataOutputStreamBase<true>;

void DataOutputStream::WriteFully(const void* buffer, int n)
{
    // Bytes accepted before a shortfall are not taken back: after the throw the sink may hold part
    // of a value.
    int written = WriteAsMuch(Underlying(), buffer, n);
    if (written >= n)
        return;
    std::u16string message;
    {
        LogRecord record(kTraceError, "DataOutputStream::WriteFully", __LINE__, __FILE__);
        record << "write data truncated, expectedBytes=" << n << ", actualWrittenBytes=" << written;
        message = record.GetMessage();
    }
    throw IOException(message, static_cast<LONG>(ERROR_WRITE_FAULT));
}

void ByteOrderReversedDataOutputStream::WriteFully(const void* buffer, int n)
{
    // This report carries no counts. Error 29 reaches the catcher as 0x8007001D.
    if (WriteAsMuch(Underlying(), buffer, n) < n)
        ThrowIOException(nullptr, u"write data truncated", static_cast<LONG>(ERROR_WRITE_FAULT));
}
