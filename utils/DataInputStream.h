// Typed readers over a byte source: DataInputStream reads every value in the handset's own byte
// order (little-endian), the order of the daemon's SMS requests; ByteOrderReversedDataInputStream
// reads every multi-byte value, length prefixes and UTF-16 code units included, big-endian, the
// order of the daemon's test relay. Each is the reading side of its DataOutputStream twin.
// Lengths come from the peer, so they are checked against the text limit before anything is
// allocated. NoThrowByteOrderReversedDataInputStream reads the same values and answers false
// where the others throw.
#pragma once

#include "utils/IIOInterfaces.h"

// The readers of both classes; only the byte order and the truncation report differ.
template <bool BigEndian> class DataInputStreamBase : public IDataInputStream {
public:
    explicit DataInputStreamBase(IInputStream& stream)
        : m_stream(stream)
    {
    }

    int Read(void* buffer, int n) override { return m_stream.Read(buffer, n); }
    int ReadByte() override { return m_stream.ReadByte(); }
    int Skip(int n) override { return m_stream.Skip(n); }
    int Available() override { return m_stream.Available(); }

#define MIVREL_OVERRIDE_READER(Name, Chain, Type)                                                  \
    Type Read##Name() override;                                                                    \
    IDataInputStream& Get##Chain(Type& value) override                                             \
    {                                                                                              \
        value = Read##Name();                                                                      \
        return *this;                                                                              \
    }
    MIVREL_DATA_STREAM_VALUES(MIVREL_OVERRIDE_READER)
#undef MIVREL_OVERRIDE_READER

    std::u16string ReadWString() override;
    std::string ReadString() override;
    int ReadCString(char* buffer, int capacity) override;
    IDataInputStream& ReadObject(ISerializable& object) override;
    IDataInputStream& GetWString(std::u16string& text) override;
    IDataInputStream& GetString(std::string& text) override;
    IDataInputStream& GetCString(char* buffer, int capacity) override;

    using IDataInputStream::ReadFully;

protected:
    IInputStream& Underlying() { return m_stream; }

private:
    template <typename T> T ReadValue();
    // The length prefix of a text of `unitBytes`-byte units, within 0..maxUnits.
    int ReadLength(int unitBytes, int maxUnits);

    IInputStream& m_stream;
};

extern template class DataInputStreamBase<false>;
extern template class DataInputStreamBase<true>;

class DataInputStream final : public DataInputStreamBase<false> {
public:
    using DataInputStreamBase::DataInputStreamBase;
    // Short: IOException (error 30) "[DataInputStream::ReadFully]read data truncated, ...".
    void ReadFully(void* buffer, int n) override;
    using DataInputStreamBase::ReadFully;
};

class ByteOrderReversedDataInputStream final : public DataInputStreamBase<true> {
public:
    using DataInputStreamBase::DataInputStreamBase;
    // Short: IOException (error 30) "read data truncated".
    void ReadFully(void* buffer, int n) override;
    using DataInputStreamBase::ReadFully;
};

// The big-endian reads for callers that must not throw (a filter inside another program): each
// answers whether it read its value. A short read is traced as "Expected to read bufLen=...".
class NoThrowByteOrderReversedDataInputStream {
public:
    explicit NoThrowByteOrderReversedDataInputStream(IInputStream& stream)
        : m_stream(stream)
    {
    }

#define MIVREL_DECLARE_NOTHROW_READER(Name, Chain, Type) bool Read##Name(Type& value);
    MIVREL_DATA_STREAM_VALUES(MIVREL_DECLARE_NOTHROW_READER)
#undef MIVREL_DECLARE_NOTHROW_READER
    // A length outside 0..kMaxStreamTextBytes (in bytes) is traced and answers false.
    bool ReadWString(std::u16string& text);
    bool ReadString(std::string& text);
    bool ReadFully(void* buffer, int n);

private:
    template <typename T> bool ReadValue(T& value);
    bool ReadLength(int unitBytes, int& length);

    IInputStream& m_stream;
};
