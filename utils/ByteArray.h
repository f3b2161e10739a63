// Byte buffers as they pass between streams, sockets, files and message builders: ByteArray owns
// a growable buffer, RefStaticByteArray works in a fixed buffer the caller owns (a stack array,
// a field of a record) and never allocates. RefStaticWString is the same for wide text.
#pragma once

#include "utils/IIOInterfaces.h"

#include <string>
#include <vector>

class IByteArray : public IGetSizable {
public:
    virtual BYTE* GetData() = 0;
    virtual const BYTE* GetData() const = 0;
    // Neither ElementAddress nor GetAt checks the index.
    virtual BYTE* ElementAddress(int index) = 0;
    virtual BYTE GetAt(int index) const = 0;
    // Copy min(size, offset + n) - offset bytes (0 when that is not positive); WriteAt never
    // grows the array.
    virtual int ReadAt(int offset, void* destination, int n) const = 0;
    virtual int WriteAt(int offset, const void* source, int n) = 0;
    virtual void Reserve(int n) = 0;
    virtual void PushBack(const BYTE* value) = 0;
    virtual void Append(const void* source, int n) = 0;
    virtual void Assign(const IByteArray& other) = 0;
};

class IToStringable {
public:
    virtual ~IToStringable() = default;
    virtual std::u16string ToString() const = 0;
};

class IWString : public IGetSizable {
public:
    // GetSize is the length in characters.
    virtual char16_t* ElementAddress(int index) = 0;
    virtual char16_t GetAt(int index) const = 0;
    virtual void PushBack(char16_t c) = 0;
    virtual void Reserve(int n) = 0;
    // Copies min(length, index + n) - index characters and returns that count.
    virtual int Read(int index, char16_t* destination, int n) const = 0;
};

constexpr int kByteArraySerialTypeId = 28;

class ByteArray final : public IByteArray,
                        public IResizable,
                        public ISerializable,
                        public IToStringable {
public:
    ByteArray() = default;
    ByteArray(int size, const void* source);

    int GetSize() const override { return static_cast<int>(m_bytes.size()); }
    // Null while the array is empty.
    BYTE* GetData() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    const BYTE* GetData() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    BYTE* ElementAddress(int index) override { return m_bytes.data() + index; }
    BYTE GetAt(int index) const override { return m_bytes[static_cast<std::size_t>(index)]; }
    int ReadAt(int offset, void* destination, int n) const override;
    int WriteAt(int offset, const void* source, int n) override;
    void Reserve(int n) override;
    void PushBack(const BYTE* value) override;
    void Append(const void* source, int n) override;
    void Assign(const IByteArray& other) override;

    // Drops the tail or grows with zero bytes; a negative size throws "newSize cannot be negative".
    void Resize(int newSize) override;

    void Serialize(IDataOutputStream& stream) const override;
    void Deserialize(IDataInputStream& stream) override;
    int GetSerialTypeId() const override { return kByteArraySerialTypeId; }

    std::u16string ToString() const override;

private:
    std::vector<BYTE> m_bytes;
};

// Works in `capacity` bytes at `buffer`, borrowed; the size starts at 0. Failures change nothing.
class RefStaticByteArray final : public IByteArray,
                                 public IResizable,
                                 public ISerializable,
                                 public IToStringable {
public:
    RefStaticByteArray(BYTE* buffer, int capacity);

    int GetSize() const override { return m_size; }
    int GetCapacity() const { return m_capacity; }
    // The buffer, also while the size is 0.
    BYTE* GetData() override { return m_buffer; }
    const BYTE* GetData() const override { return m_buffer; }
    BYTE* ElementAddress(int index) override { return m_buffer + index; }
    BYTE GetAt(int index) const override { return m_buffer[index]; }
    int ReadAt(int offset, void* destination, int n) const override;
    int WriteAt(int offset, const void* source, int n) override;
    // Only checks: above the capacity throws "buffer overflow".
    void Reserve(int n) override;
    void PushBack(const BYTE* value) override;
    void Append(const void* source, int n) override;
    void Assign(const IByteArray& other) override;

    // Above the capacity throws "not enough memory"; new bytes keep what the buffer held.
    void Resize(int newSize) override;

    void Serialize(IDataOutputStream& stream) const override;
    void Deserialize(IDataInputStream& stream) override;
    int GetSerialTypeId() const override { return kByteArraySerialTypeId; }

    std::u16string ToString() const override;

private:
    BYTE* m_buffer;
    int m_capacity;
    int m_size = 0;
};

// Wide text in `capacity` characters at `buffer`, borrowed. The class writes no terminator;
// callers that need one append it.
class RefStaticWString final : public IWString, public IResizable {
public:
    // A length of -1 takes the NUL-terminated text already in the buffer; a capacity of -1 makes
    // the capacity that length.
    RefStaticWString(char16_t* buffer, int capacity, int length);

    int GetSize() const override { return m_length; }
    int GetCapacity() const { return m_capacity; }
    char16_t* ElementAddress(int index) override { return m_buffer + index; }
    char16_t GetAt(int index) const override { return m_buffer[index]; }
    // Above the capacity throws "buffer overflow".
    void PushBack(char16_t c) override;
    void Reserve(int n) override;
    void Resize(int newSize) override;
    int Read(int index, char16_t* destination, int n) const override;

    // Append as many characters as fit and drop the rest silently; AppendNarrow widens one
    // character per byte.
    void Append(const char16_t* text, int n);
    void AppendNarrow(const char* text, int n);

    const char16_t* GetBuffer() const { return m_buffer; }

private:
    char16_t* m_buffer;
    int m_capacity;
    int m_length;
};

// Bytes as hexadecimal text: "0x" and two upper-case digits per byte when a separator is given
// (the blank adds ", " between bytes and a line feed after every bytesPerLine-th byte; another
// separator is put between bytes as it is); separator 0 gives the digits alone.
std::u16string FormatBytesAsHex(const BYTE* data, int length, int separator, int bytesPerLine);
std::u16string FormatBytesAsHex(const IByteArray& array, int separator, int bytesPerLine);
