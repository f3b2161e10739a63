// Typed little-endian readers; see DataInputStream.h.
#include "utils/DataInputStream.h"

#include "platform/win/Errors.h"
#include "utils/ByteOrder.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <vector>

template <typename T> T DataInputStream::ReadValue()
{
    BYTE bytes[sizeof(T)];
    ReadFully(bytes, static_cast<int>(sizeof(T)));
    return wire::Load<T>(bytes, false);
}

#define MIVREL_DEFINE_READER(Name, Chain, Type)                                                    \
    Type DataInputStream::Read##Name() { return ReadValue<Type>(); }
MIVREL_DATA_STREAM_VALUES(MIVREL_DEFINE_READER)
#undef MIVREL_DEFINE_READER

int DataInputStream::ReadLength(int unitBytes, int maxUnits)
{
    int length = ReadInt();
    if (length >= 0 && length <= maxUnits)
        return length;
    TraceA(kTraceError, "DataInputStream::ReadLength", __LINE__, 1, 1,
        "length=%d is out of range 0..%d (unit %d bytes)", length, maxUnits, unitBytes);
    ThrowIOException(nullptr, u"invalid arg", E_INVALIDARG);
}

std::u16string DataInputStream::ReadWString()
{
    int length = ReadLength(2, kMaxStreamTextBytes / 2);
    std::u16string text;
    if (length == 0)
        return text;
    std::vector<BYTE> bytes(static_cast<std::size_t>(length) * 2);
    ReadFully(bytes.data(), length * 2);
    text.resize(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        text[static_cast<std::size_t>(i)]
            = wire::Load<char16_t>(&bytes[2 * static_cast<std::size_t>(i)], false);
    return text;
}

std::string DataInputStream::ReadString()
{
    int length = ReadLength(1, kMaxStreamTextBytes);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length != 0)
        ReadFully(text.data(), length);
    return text;
}

int DataInputStream::ReadCString(char* buffer, int capacity)
{
    int length = ReadLength(1, capacity > 0 ? capacity - 1 : -1);
    if (length != 0)
        ReadFully(buffer, length);
    buffer[length] = '\0';
    return length;
}

IDataInputStream& DataInputStream::ReadObject(ISerializable& object)
{
    object.Deserialize(*this);
    return *this;
}

IDataInputStream& DataInputStream::GetWString(std::u16string& text)
{
    text = ReadWString();
    return *this;
}

IDataInputStream& DataInputStream::GetString(std::string& text)
{
    text = ReadString();
    return *this;
}

IDataInputStream& DataInputStream::GetCString(char* buffer, int capacity)
{
    ReadCString(buffer, capacity);
    return *this;
}

void DataInputStream::ReadFully(void* buffer, int n)
{
    int read = ReadAsMuch(m_stream, buffer, n);
    if (read >= n)
        return;
    std::u16string message;
    {
        LogRecord record(kTraceError, "DataInputStream::ReadFully", __LINE__, __FILE__);
        record << "read data truncated, expectedBytes=" << n << ", actualBytes=" << read;
        message = record.GetMessage();
    }
    throw IOException(message, static_cast<LONG>(ERROR_READ_FAULT));
}
