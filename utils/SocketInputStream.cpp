// The socket byte source; see SocketInputStream.h.
#include "utils/SocketInputStream.h"

#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

namespace {

// Skip drops data through a bounded scratch buffer, whatever n a peer's length field says.
constexpr int kSkipChunkBytes = 4096;

// The message is copied out while the record still exists, because the throw comes after its scope
// has ended.
[[noreturn]] void ThrowSocketError(const char* function, const char* what, int error)
{
    std::u16string message;
    {
        LogRecord record(kTraceError, function, __LINE__, __FILE__);
        record << what << "err=" << error;
        message = record.GetMessage();
    }
    throw IOException(message, error);
}

} // namespace

int SocketInputStream::Read(void* buffer, int n)
{
    // A result of 0 therefore also stands for a null buffer or a non-positive n, not just for a
    // closed or failed socket.
    if (!buffer || n <= 0)
        return 0;
    int count = recv(m_socket, static_cast<char*>(buffer), n, 0);
    if (count > 0)
        return count;
    int error = WSAGetLastError();
    LogRecord(kTraceError, "SocketInputStream::Read", __LINE__, __FILE__) << (count == 0
            ? "Socket recv() failed, connection has been gracefully closed, "
            : "Socket recv() failed, ") << "err=" << error;
    return 0;
}

int SocketInputStream::ReadByte()
{
    // Unsigned, so that a received 0xFF is returned as 255 and cannot be mistaken for the -1 that
    // means no byte.
    unsigned char byte = 0;
    return Read(&byte, 1) == 1 ? byte : -1;
}

int SocketInputStream::Skip(int n)
{
    if (n <= 0)
        return 0;
    char scratch[kSkipChunkBytes];
    // Skip(10000) asks for 4096 bytes at most, so a caller that needs all of them dropped must
    // call again with the rest.
    int count = recv(m_socket, scratch, n < kSkipChunkBytes ? n : kSkipChunkBytes, 0);
    if (count == SOCKET_ERROR)
        ThrowSocketError("SocketInputStream::Skip", "Socket recv() failed, ", WSAGetLastError());
    // A closed peer gives 0 here without an exception, so a loop over Skip has to stop on 0.
    return count;
}

int SocketInputStream::Available()
{
    DWORD count = 0;
    if (ioctlsocket(m_socket, FIONREAD, &count) == SOCKET_ERROR)
        ThrowSocketError(
            "SocketInputStream::Available", "Socket ioctlsocket() failed, ", WSAGetLastError());
    return static_cast<int>(count);
}
