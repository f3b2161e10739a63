// Byte sources and sinks for the stream tests: a source that hands out its bytes in pieces (as
// a TCP peer may), a sink that takes only so much, hex helpers, and the python3 oracle.
#pragma once

#include "platform/testsupport/TestSupport.h"
#include "utils/ByteArray.h"
#include "utils/IIOInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace streamtest {

// Delivers at most maxPerRead bytes per Read; then 0 for ever.
class ChunkedSource final : public IInputStream {
public:
    explicit ChunkedSource(std::vector<BYTE> bytes, int maxPerRead = 1 << 30)
        : m_bytes(std::move(bytes))
        , m_maxPerRead(maxPerRead)
    {
    }

    int Read(void* buffer, int n) override
    {
        ++m_reads;
        int count = std::min({ n, m_maxPerRead, Available() });
        if (count <= 0)
            return 0;
        std::memcpy(buffer, m_bytes.data() + m_position, static_cast<std::size_t>(count));
        m_position += static_cast<std::size_t>(count);
        return count;
    }
    int ReadByte() override
    {
        BYTE b = 0;
        return Read(&b, 1) == 1 ? b : -1;
    }
    int Skip(int n) override
    {
        int count = std::min(n, Available());
        m_position += static_cast<std::size_t>(std::max(count, 0));
        return count;
    }
    int Available() override { return static_cast<int>(m_bytes.size() - m_position); }

    int Reads() const { return m_reads; }
    int Consumed() const { return static_cast<int>(m_position); }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_position = 0;
    int m_maxPerRead;
    int m_reads = 0;
};

// Takes at most maxPerWrite bytes per call and at most limit bytes in all.
class LimitedSink final : public IOutputStream {
public:
    explicit LimitedSink(int maxPerWrite = 1 << 30, int limit = 1 << 30)
        : m_maxPerWrite(maxPerWrite)
        , m_limit(limit)
    {
    }

    int Write(const void* buffer, int n) override
    {
        ++m_writes;
        int count = std::min({ n, m_maxPerWrite, m_limit - static_cast<int>(bytes.size()) });
        if (count <= 0)
            return 0;
        const auto* p = static_cast<const BYTE*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }

    int Writes() const { return m_writes; }
    std::vector<BYTE> bytes;

private:
    int m_maxPerWrite;
    int m_limit;
    int m_writes = 0;
};

inline std::string Hex(const BYTE* data, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}
inline std::string Hex(const std::vector<BYTE>& bytes) { return Hex(bytes.data(), bytes.size()); }
inline std::string Hex(const IByteArray& array)
{
    return Hex(array.GetData(), static_cast<std::size_t>(array.GetSize()));
}

inline std::vector<BYTE> FromHex(const std::string& hex)
{
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs a python3 script (Debian's interpreter, which has the Debian modules) and returns its
// standard output with the trailing newline removed.
inline std::string RunPython(const std::string& script)
{
    auto result = platform::testsupport::RunCommand({ "/usr/bin/python3", "-c", script });
    EXPECT_EQ(result.exitCode, 0) << script;
    std::string out = result.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Runs `action`, which must throw E, and returns the exception.
template <typename E, typename Action> E Thrown(Action action)
{
    try {
        action();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "nothing was thrown";
    throw std::runtime_error("nothing was thrown");
}

} // namespace streamtest
