// Typed readers over a byte source in the handset's own byte order (little-endian): the reading
// side of DataOutputStream, used on the daemon's local protocol. Lengths come from the peer, so
// they are checked against the text and array limits before anything is allocated.
#pragma once

#include "utils/IIOInterfaces.h"

class DataInputStream final : public IDataInputStream {
public:
    explicit DataInputStream(IInputStream& stream)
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

    // Short: IOException (error 30) "[DataInputStream::ReadFully]read data truncated, ...".
    void ReadFully(void* buffer, int n) override;
    using IDataInputStream::ReadFully;

private:
    template <typename T> T ReadValue();
    // The length prefix of a text of `unitBytes`-byte units, within 0..maxUnits.
    int ReadLength(int unitBytes, int maxUnits);

    IInputStream& m_stream;
};
