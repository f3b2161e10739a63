// The socket byte sink; see SocketOutputStream.h.
#include "utils/SocketOutputStream.h"

#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

// Sends bytes over a connected socket and turns a failed send into an IOException that carries the
// socket error code.
int SocketOutputStream::Write(const void* buffer, int n)
{
    if (!buffer || n <= 0)
        return 0;
    int count = send(m_socket, static_cast<const char*>(buffer), n, 0);
    // The count may be below n; the caller continues from that offset.
    if (count > 0)
        return count;
    int error = WSAGetLastError();
    std::u16string message;
    {
        LogRecord record(kTraceError, "SocketOutputStream::Write", __LINE__, __FILE__);
        record << (count == 0 ? "Socket send() failed, connection has been gracefully closed, "
                              : "Socket send() failed, ")
               << "dwErr=" << error;
        // Copied before the record's scope ends, for the throw below.
        message = record.GetMessage();
    }
    throw IOException(message, error);
}
