// Byte sinks over memory: BufferedOutputStream collects a reply and hands it on in one write
// (the daemon answers each request so); GeneralByteArrayOutputStream writes into a byte array
// at a seekable position; GeneralBitOutputStream packs bit fields from the least significant
// end, as GSM 7-bit text is packed.
#pragma once

#include "utils/ByteArray.h"
#include "utils/IIOInterfaces.h"

class BufferedOutputStream final : public IOutputStream, public IFlushable {
public:
    explicit BufferedOutputStream(IOutputStream& stream)
        : m_stream(stream)
    {
    }
    // Flushes; a failure is traced, not thrown.
    ~BufferedOutputStream() override;
    BufferedOutputStream(const BufferedOutputStream&) = delete;
    BufferedOutputStream& operator=(const BufferedOutputStream&) = delete;

    // Appends to the buffer and returns n.
    int Write(const void* buffer, int n) override;
    int WriteByte(BYTE value) override;
    // Hands the whole buffer on; what the underlying stream does not take stays buffered and
    // IOException (error 29) "write data truncated" is thrown. An empty buffer writes nothing.
    void Flush() override;

    int GetBufferedSize() const { return m_buffer.GetSize(); }

private:
    IOutputStream& m_stream;
    ByteArray m_buffer;
};

class GeneralByteArrayOutputStream final : public IOutputStream,
                                           public IGetSizable,
                                           public IResizable,
                                           public ISeekable {
public:
    // `target` must also be IResizable (ByteArray and RefStaticByteArray are).
    explicit GeneralByteArrayOutputStream(IByteArray& target)
        : m_target(target)
    {
    }

    // Writes at the position, growing the target when it ends before position + n.
    int Write(const void* buffer, int n) override;
    int WriteByte(BYTE value) override { return Write(&value, 1); }

    int GetSize() const override { return m_target.GetSize(); }
    void Resize(int newSize) override;

    // origin 0 from the start, 1 from the position, 2 from the target's size; any other throws
    // IOException "invalid arg". A negative result becomes 0; a position beyond the end grows
    // the target with zero bytes.
    int Seek(int offset, int origin) override;
    int Tell() override { return m_position; }

private:
    void GrowTo(int size);

    IByteArray& m_target;
    int m_position = 0;
};

class GeneralBitOutputStream final : public IBitOutputStream,
                                     public IFlushable,
                                     public IGetSizable {
public:
    explicit GeneralBitOutputStream(IByteArray& target)
        : m_target(target)
    {
    }
    // Flushes; a failure is traced, not thrown.
    ~GeneralBitOutputStream() override;
    GeneralBitOutputStream(const GeneralBitOutputStream&) = delete;
    GeneralBitOutputStream& operator=(const GeneralBitOutputStream&) = delete;

    // Below 1 bit writes nothing; above 32 throws IOException "invalid arg". Every 32 bits go
    // to the target as 4 bytes, least significant first.
    void WriteBits(std::uint32_t value, int bitCount) override;
    // Appends ceil(pending / 8) bytes of the pending bits, zeros above them.
    void Flush() override;
    // In bits: the target's bytes and the pending bits.
    int GetSize() const override;

private:
    IByteArray& m_target;
    int m_pendingBits = 0; // 0-31
    std::uint32_t m_accumulator = 0;
};
