// The HTTP layer's connection records and worker slots; see HttpResourceManager.h.
#include "wbx/mivrel_sock/HttpResourceManager.h"
#include "wbx/mivrel_sock/HttpsSecurityInfo.h"

// Looks up, hands out and empties the connection records and worker slots by scanning their handle
// words, where -1 marks a free entry. Neither the lookups nor the searches for a free entry change
// anything, so the taker claims an entry by storing a handle in it. Releasing a record makes it
// free again.
HttpConnection* HttpFindConnection(HttpResources& resources, int32_t handle)
{
    // Free records hold -1 too, so without this test the scan would return one of them.
    if (handle == -1)
        return nullptr;
    for (auto& connection : resources.connections)
        if (connection->handle.load(std::memory_order_acquire) == handle)
            return connection.get();
    return nullptr;
}

HttpWorkerSlot* HttpFindSlot(HttpResources& resources, int32_t handle)
{
    if (handle == -1)
        return nullptr;
    for (auto& slot : resources.slots)
        if (slot->connection.load(std::memory_order_acquire) == handle)
            return slot.get();
    return nullptr;
}

HttpConnection* HttpFreeConnection(HttpResources& resources)
{
    for (auto& connection : resources.connections)
        if (connection->handle.load(std::memory_order_acquire) == -1)
            return connection.get();
    return nullptr;
}

HttpWorkerSlot* HttpFreeSlot(HttpResources& resources)
{
    for (auto& slot : resources.slots)
        if (slot->connection.load(std::memory_order_acquire) == -1)
            return slot.get();
    return nullptr;
}

void HttpReleaseConnection(HttpConnection& connection)
{
    // The request was opened under the connect handle, so it is closed first.
    if (connection.request)
        InternetCloseHandle(connection.request);
    if (connection.connect)
        InternetCloseHandle(connection.connect);
    connection.request = connection.connect = nullptr;
    connection.host.clear();
    connection.path.clear();
    connection.method[0] = '\0';
    // These pointers are dropped, not freed.
    connection.headers = nullptr;
    connection.headerCount = 0;
    connection.data = nullptr;
    connection.dataLength = 0;
    connection.buffer = nullptr;
    connection.bufferLength = 0;
    {
        std::lock_guard hold(connection.lock);
        connection.headerText.clear();
        connection.headerOffset = 0;
        connection.headerPrepared = connection.headerDelivered = false;
        HttpsFreeSecurityInfo(connection.securityInfo);
        connection.securityInfo = nullptr;
    }
    connection.secure = connection.rechunk = false;
    // The release store pairs with the acquire loads above: a thread that reads -1 also sees the
    // emptied fields.
    connection.handle.store(-1, std::memory_order_release);
}
