// Byte sources over memory, the reading side of OutputStreams.h: GeneralByteArrayInputStream
// reads a byte array from a seekable position; GeneralBitInputStream takes bit fields from the
// least significant end, as GSM 7-bit text is packed (the daemon unpacks received text with
// it). Neither owns its array, which must outlive it.
#pragma once

#include "utils/ByteArray.h"
#include "utils/IIOInterfaces.h"

class GeneralByteArrayInputStream final : public IInputStream,
                                          public IGetSizable,
                                          public ISeekable {
public:
    explicit GeneralByteArrayInputStream(const IByteArray& source)
        : m_source(source)
    {
    }

    // Up to n bytes from the position; 0 at the end.
    int Read(void* buffer, int n) override;
    // The byte at the position, or -1 at the end.
    int ReadByte() override;
    // Advances by the smaller of n and what is left; returns that.
    int Skip(int n) override;
    int Available() override { return GetSize() - m_position; }
    int GetSize() const override { return m_source.GetSize(); }

    // origin 0 from the start, 1 from the position, 2 from the end; any other throws
    // IOException "invalid arg". The result is kept within 0..size.
    int Seek(int offset, int origin) override;
    int Tell() override { return m_position; }

private:
    const IByteArray& m_source;
    int m_position = 0;
};

class GeneralBitInputStream final : public IBitInputStream, public IGetSizable {
public:
    // Reads the first limitBytes bytes of source; a source shorter than that throws IOException
    // (E_INVALIDARG, empty message).
    GeneralBitInputStream(const IByteArray& source, int limitBytes);

    // The next bitCount bits (1 to 32), least significant first; bits beyond the limit read as
    // 0. No byte left at the position: EOFException. A count outside 1..32 throws IOException
    // "invalid arg".
    std::uint32_t ReadBits(int bitCount) override;
    // In bits: the limit.
    int GetSize() const override { return m_limitBytes * 8; }
    int GetBitPosition() const { return m_bitPosition; }

private:
    const IByteArray& m_source;
    int m_limitBytes;
    int m_bitPosition = 0;
};
