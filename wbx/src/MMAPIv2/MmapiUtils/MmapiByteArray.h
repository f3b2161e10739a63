// The media layer's byte arrays: MmapiByteArray owns a growable buffer, MmapiRefStaticByteArray
// works in a fixed buffer its caller owns. Sizes are signed 32-bit: one that does not fit is a
// numeric-conversion error, thrown as IOException, as is a negative one. One thread each.
#pragma once

#include <cstdint>
#include <vector>

class MmapiIGetSizable {
public:
    virtual ~MmapiIGetSizable() = default;
    virtual int GetSize() const = 0;
};

class MmapiIResizable {
public:
    virtual ~MmapiIResizable() = default;
    // Drops the tail, or grows with zero bytes.
    virtual void Resize(std::int64_t newSize) = 0;
};

class MmapiIByteArray : public MmapiIGetSizable, public MmapiIResizable {
public:
    virtual std::uint8_t* GetData() = 0;
    virtual const std::uint8_t* GetData() const = 0;
    void Append(const void* source, int count);
};

class MmapiByteArray final : public MmapiIByteArray {
public:
    MmapiByteArray() = default;
    MmapiByteArray(const void* source, int count);

    int GetSize() const override;
    void Resize(std::int64_t newSize) override;
    std::uint8_t* GetData() override { return m_bytes.data(); }
    const std::uint8_t* GetData() const override { return m_bytes.data(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

class MmapiRefStaticByteArray final : public MmapiIByteArray {
public:
    // `size` bytes of `buffer` are in use, of `capacity`.
    MmapiRefStaticByteArray(std::uint8_t* buffer, int capacity, int size = 0);

    int GetSize() const override { return m_size; }
    // Beyond the capacity throws IOException.
    void Resize(std::int64_t newSize) override;
    std::uint8_t* GetData() override { return m_buffer; }
    const std::uint8_t* GetData() const override { return m_buffer; }

private:
    std::uint8_t* m_buffer;
    int m_capacity;
    int m_size;
};

// The size check of every media byte array: `size` as a signed 32-bit count, or IOException.
int MmapiCheckedSize(std::int64_t size, const char* where);
