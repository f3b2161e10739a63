// The stream interfaces that all binary input and output of the system goes through: byte
// sources and sinks (sockets, files, byte arrays, the bit packer) and the typed data streams on
// top of them. Streams are not synchronised: one thread uses a stream at a time.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

class IGetSizable {
public:
    virtual ~IGetSizable() = default;
    virtual int GetSize() const = 0;
};

class IResizable {
public:
    virtual ~IResizable() = default;
    virtual void Resize(int newSize) = 0;
};

class IInputStream {
public:
    virtual ~IInputStream() = default;
    // Number of bytes read; 0 at the end or on failure.
    virtual int Read(void* buffer, int n) = 0;
    // The next byte as 0-255, or -1 when Read delivered nothing.
    virtual int ReadByte() = 0;
    virtual int Skip(int n) = 0;
    // Bytes that can be read without waiting.
    virtual int Available() = 0;

    // Reads exactly n bytes, calling Read until they are there or a call delivers none (a TCP
    // peer may send one packet in pieces). Short: CppException "read data truncated, ...".
    static void ReadFully(IInputStream& stream, void* buffer, int n);
};

class IOutputStream {
public:
    virtual ~IOutputStream() = default;
    // Number of bytes written.
    virtual int Write(const void* buffer, int n) = 0;
    virtual int WriteByte(BYTE value) { return Write(&value, 1); }

    // Writes exactly n bytes, calling Write until they are out or a call takes none.
    // Short: CppException "write data truncated, nSrcLen=..., nBytesWritten=...".
    static void WriteFully(IOutputStream& stream, const void* buffer, int n);
};

// The loops under every whole-buffer transfer: call Read (Write) until n bytes have moved or a
// call moves none, and return the count moved. A call claiming more than asked counts as none.
int ReadAsMuch(IInputStream& stream, void* buffer, int n);
int WriteAsMuch(IOutputStream& stream, const void* buffer, int n);

class IFlushable {
public:
    virtual ~IFlushable() = default;
    virtual void Flush() = 0;
};

class ICloseable {
public:
    virtual ~ICloseable() = default;
    virtual void Close() = 0;
};

// Origins of Seek.
constexpr int kSeekBegin = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

class ISeekable {
public:
    virtual ~ISeekable() = default;
    // The new position.
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
};

class IBitOutputStream {
public:
    virtual ~IBitOutputStream() = default;
    // Appends the low `bitCount` bits of value (1 to 32), least significant first.
    virtual void WriteBits(std::uint32_t value, int bitCount) = 0;
};

class IBitInputStream {
public:
    virtual ~IBitInputStream() = default;
    // The next `bitCount` bits (1 to 32), least significant first.
    virtual std::uint32_t ReadBits(int bitCount) = 0;
};

class IDataOutputStream;
class IDataInputStream;

class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual void Serialize(IDataOutputStream& stream) const = 0;
    virtual void Deserialize(IDataInputStream& stream) = 0;
    virtual int GetSerialTypeId() const = 0;
};

// The typed values of the data streams, in their fixed order: X(value name, chaining name,
// type). Value writers are Write<value name>, chaining writers Put<chaining name>; the readers
// are Read<value name> and Get<chaining name>. The three strings follow them.
// Entry 23 (Int) is the integer of length prefixes and of Serialize/Deserialize.
#define MIVREL_DATA_STREAM_VALUES(X)                                                               \
    X(Long, Long, std::int32_t)                                                                    \
    X(ULong, ULong, std::uint32_t)                                                                 \
    X(Float, Float, float)                                                                         \
    X(Bool32, Bool32, BOOL)                                                                        \
    X(Hresult, Hresult, HRESULT)                                                                   \
    X(Dword, Dword, DWORD)                                                                         \
    X(Char32, Char32, char32_t)                                                                    \
    X(Handle32, Handle32, std::uint32_t)                                                           \
    X(WParam, WParam, std::uint32_t)                                                               \
    X(LParam, LParam, std::int32_t)                                                                \
    X(Char, Char, char)                                                                            \
    X(Int64, Int64, std::int64_t)                                                                  \
    X(UInt64, UInt64, std::uint64_t)                                                               \
    X(Error, Error, DWORD)                                                                         \
    X(Double, Double, double)                                                                      \
    X(UInt8, Byte, std::uint8_t)                                                                   \
    X(UShort, UShort, std::uint16_t)                                                               \
    X(Count, Count, std::int32_t)                                                                  \
    X(Index, Index, std::int32_t)                                                                  \
    X(Short, Short, std::int16_t)                                                                  \
    X(Bool, Bool, bool)                                                                            \
    X(WChar, WChar, char16_t)                                                                      \
    X(Int, Int, std::int32_t)                                                                      \
    X(UInt, UInt, std::uint32_t)

class IDataOutputStream : public IOutputStream {
public:
#define MIVREL_DECLARE_WRITER(Name, Chain, Type) virtual void Write##Name(Type value) = 0;
    MIVREL_DATA_STREAM_VALUES(MIVREL_DECLARE_WRITER)
#undef MIVREL_DECLARE_WRITER
    // 32-bit length in characters, then the UTF-16 code units.
    virtual void WriteWString(std::u16string_view text) = 0;
    // 32-bit length in bytes, then the bytes; no terminator.
    virtual void WriteString(std::string_view text) = 0;
    // The same for NUL-terminated text; null writes the empty text.
    virtual void WriteCString(const char* text) = 0;

    virtual IDataOutputStream& WriteObject(const ISerializable& object) = 0;

#define MIVREL_DECLARE_PUTTER(Name, Chain, Type)                                                   \
    virtual IDataOutputStream& Put##Chain(Type value) = 0;
    MIVREL_DATA_STREAM_VALUES(MIVREL_DECLARE_PUTTER)
#undef MIVREL_DECLARE_PUTTER
    virtual IDataOutputStream& PutWString(std::u16string_view text) = 0;
    virtual IDataOutputStream& PutString(std::string_view text) = 0;
    virtual IDataOutputStream& PutCString(const char* text) = 0;

    // Writes exactly n bytes to the underlying stream or throws IOException (error 29).
    virtual void WriteFully(const void* buffer, int n) = 0;
};

class IDataInputStream : public IInputStream {
public:
#define MIVREL_DECLARE_READER(Name, Chain, Type) virtual Type Read##Name() = 0;
    MIVREL_DATA_STREAM_VALUES(MIVREL_DECLARE_READER)
#undef MIVREL_DECLARE_READER
    // Lengths read from the stream are checked before anything is allocated: a negative one, or
    // one above the stream's text limit, throws IOException "invalid arg" (E_INVALIDARG).
    virtual std::u16string ReadWString() = 0;
    virtual std::string ReadString() = 0;
    // Reads a length-prefixed text into a caller buffer and NUL-terminates it; the text must
    // leave room for the terminator. Returns the length.
    virtual int ReadCString(char* buffer, int capacity) = 0;

    virtual IDataInputStream& ReadObject(ISerializable& object) = 0;

#define MIVREL_DECLARE_GETTER(Name, Chain, Type)                                                   \
    virtual IDataInputStream& Get##Chain(Type& value) = 0;
    MIVREL_DATA_STREAM_VALUES(MIVREL_DECLARE_GETTER)
#undef MIVREL_DECLARE_GETTER
    virtual IDataInputStream& GetWString(std::u16string& text) = 0;
    virtual IDataInputStream& GetString(std::string& text) = 0;
    virtual IDataInputStream& GetCString(char* buffer, int capacity) = 0;

    // Reads exactly n bytes from the underlying stream or throws IOException (error 30).
    virtual void ReadFully(void* buffer, int n) = 0;
    using IInputStream::ReadFully;
};

// Longest text a data stream reads, in bytes (a wide text: its code units times 2).
constexpr int kMaxStreamTextBytes = 1 << 20;
// Largest byte array Deserialize accepts.
constexpr int kMaxSerializedBytes = 16 << 20;
