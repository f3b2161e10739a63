// Typed writers over a byte sink. DataOutputStream writes every value in the handset's own byte
// order (little-endian), the order of the daemon's local protocol;
// ByteOrderReversedDataOutputStream writes every multi-byte value, length prefixes and UTF-16 code
// units included, big-endian, the order of SMS headers and of the daemon's test relay. Neither
// keeps state of its own.
#pragma once

#include "utils/IIOInterfaces.h"

// The writers of both classes; only the byte order and the truncation report differ.
template <bool BigEndian> class DataOutputStreamBase : public IDataOutputStream {
public:
    explicit DataOutputStreamBase(IOutputStream& stream)
        : m_stream(stream)
    {
    }

    int Write(const void* buffer, int n) override { return m_stream.Write(buffer, n); }
    int WriteByte(BYTE value) override { return m_stream.WriteByte(value); }

#define MIVREL_OVERRIDE_WRITER(Name, Chain, Type)                                                  \
    void Write##Name(Type value) override;                                                         \
    IDataOutputStream& Put##Chain(Type value) override                                             \
    {                                                                                              \
        Write##Name(value);                                                                        \
        return *this;                                                                              \
    }
    MIVREL_DATA_STREAM_VALUES(MIVREL_OVERRIDE_WRITER)
#undef MIVREL_OVERRIDE_WRITER

    void WriteWString(std::u16string_view text) override;
    void WriteString(std::string_view text) override;
    void WriteCString(const char* text) override;
    IDataOutputStream& WriteObject(const ISerializable& object) override;
    IDataOutputStream& PutWString(std::u16string_view text) override;
    IDataOutputStream& PutString(std::string_view text) override;
    IDataOutputStream& PutCString(const char* text) override;

protected:
    IOutputStream& Underlying() { return m_stream; }

private:
    template <typename T> void WriteValue(T value);

    IOutputStream& m_stream;
};

extern template class DataOutputStreamBase<false>;
extern template class DataOutputStreamBase<true>;

class DataOutputStream final : public DataOutputStreamBase<false> {
public:
    using DataOutputStreamBase::DataOutputStreamBase;
    // Short: IOException (error 29) "[DataOutputStream::WriteFully]write data truncated, ...".
    void WriteFully(const void* buffer, int n) override;
};

class ByteOrderReversedDataOutputStream final : public DataOutputStreamBase<true> {
public:
    using DataOutputStreamBase::DataOutputStreamBase;
    // Short: IOException (error 29) "write data truncated".
    void WriteFully(const void* buffer, int n) override;
};
