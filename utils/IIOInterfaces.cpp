// Whole-buffer reads and writes over any stream; see IIOInterfaces.h.
#include "utils/IIOInterfaces.h"

#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

namespace {

// move(done, left) makes one call: done is the offset already reached, left what is missing. For n
// = 10, calls moving 4 and 6 return 10, while 4 followed by 0 returns 4.
template <typename Move> int MoveFully(int n, Move move)
{
    int total = 0;
    while (total < n) {
        int moved = move(total, n - total);
        // Leaving on a count above the request keeps total from passing n and the buffer pointer
        // from running off.
        if (moved <= 0 || moved > n - total)
            break;
        total += moved;
    }
    return total;
}

} // namespace

int ReadAsMuch(IInputStream& stream, void* buffer, int n)
{
    auto* bytes = static_cast<BYTE*>(buffer);
    return MoveFully(n, [&](int done, int left) { return stream.Read(bytes + done, left); });
}

int WriteAsMuch(IOutputStream& stream, const void* buffer, int n)
{
    const auto* bytes = static_cast<const BYTE*>(buffer);
    return MoveFully(n, [&](int done, int left) { return stream.Write(bytes + done, left); });
}

void IInputStream::ReadFully(IInputStream& stream, void* buffer, int n)
{
    int total = ReadAsMuch(stream, buffer, n);
    // An n of 0 or less ends here without a call to Read, as the loop does not start and total
    // stays 0.
    if (total >= n)
        return;
    std::u16string message;
    {
        LogRecord record(kTraceError, "IInputStream::ReadFully", __LINE__, __FILE__);
        record << "read data truncated, expectedBytes=" << n << ", actualBytes=" << total;
        message = record.GetMessage();
    }
    throw CppException(message);
}

void IOutputStream::WriteFully(IOutputStream& stream, const void* buffer, int n)
{
    int total = WriteAsMuch(stream, buffer, n);
    // An exception from Write itself passes through unchanged; the one below reports a stream that
    // stopped early.
    if (total >= n)
        return;
    std::u16string message;
    {
        LogRecord record(kTraceError, "IOutputStream::WriteFully", __LINE__, __FILE__);
        record << "write data truncated, nSrcLen=" << n << ", nBytesWritten=" << total;
        message = record.GetMessage();
    }
    throw CppException(message);
}
