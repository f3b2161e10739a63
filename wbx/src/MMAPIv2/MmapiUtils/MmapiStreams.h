// The media layer's streams: the interfaces, the byte-array input and output streams, and the
// typed data streams in the host's byte order (little-endian). Failures throw HResultException.
// One thread each.
#pragma once

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiByteArray.h"

#include <cstdint>
#include <string>

class MmapiIInputStream {
public:
    virtual ~MmapiIInputStream() = default;
    // Bytes read, 0 at the end.
    virtual int Read(void* target, int count) = 0;
    // The byte (0-255), or -1 at the end.
    virtual int ReadByte() = 0;
    // Exactly `count` bytes, or "read data truncated, expectedBytes=".
    void ReadFully(void* target, int count);
};

class MmapiIOutputStream {
public:
    virtual ~MmapiIOutputStream() = default;
    virtual int Write(const void* bytes, int count) = 0;
    virtual void WriteByte(int value) = 0;
    // Exactly `count` bytes, or "write data truncated, expectedBytes=".
    void WriteFully(const void* bytes, int count);
};

class MmapiISeekable {
public:
    virtual ~MmapiISeekable() = default;
    // Origin 0 from the start, 1 from the position, 2 from the end; the result lies in 0..size.
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() const = 0;
};

class MmapiByteArrayInputStream final : public MmapiIInputStream,
                                        public MmapiISeekable,
                                        public MmapiIGetSizable {
public:
    // Reads `array`, which it borrows.
    explicit MmapiByteArrayInputStream(const MmapiIByteArray& array);
    // Reads `count` bytes the caller keeps.
    MmapiByteArrayInputStream(const std::uint8_t* bytes, int count);

    int Read(void* target, int count) override;
    int ReadByte() override;
    int Skip(int count);
    int Available() const { return GetSize() - m_position; }
    int Seek(int offset, int origin) override;
    int Tell() const override { return m_position; }
    int GetSize() const override { return m_array->GetSize(); }

private:
    MmapiRefStaticByteArray m_static;
    const MmapiIByteArray* m_array;
    int m_position = 0;
};

class MmapiByteArrayOutputStream final : public MmapiIOutputStream,
                                         public MmapiIGetSizable,
                                         public MmapiIResizable {
public:
    int Write(const void* bytes, int count) override;
    void WriteByte(int value) override;
    int GetSize() const override { return m_array.GetSize(); }
    void Resize(std::int64_t newSize) override { m_array.Resize(newSize); }
    const MmapiByteArray& GetArray() const { return m_array; }

private:
    MmapiByteArray m_array;
};

class MmapiDataInputStream {
public:
    explicit MmapiDataInputStream(MmapiIInputStream& in)
        : m_in(in)
    {
    }
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::uint64_t ReadU64();
    // An int32 byte count and the bytes.
    std::string ReadString();
    // An int32 unit count and the UTF-16 units.
    std::u16string ReadWString();
    void ReadByteArray(MmapiIByteArray& target);

private:
    int ReadCount();
    MmapiIInputStream& m_in;
};

class MmapiDataOutputStream {
public:
    explicit MmapiDataOutputStream(MmapiIOutputStream& out)
        : m_out(out)
    {
    }
    void WriteU8(std::uint8_t value);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteU64(std::uint64_t value);
    void WriteString(const std::string& text);
    void WriteWString(const std::u16string& text);
    void WriteByteArray(const MmapiIByteArray& bytes);

private:
    MmapiIOutputStream& m_out;
};
