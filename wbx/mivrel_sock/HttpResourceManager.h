// The HTTP layer's tables: one connection record and one worker slot per connection, N of each
// ("WbxHttpMaxConnection"). The run thread takes and requests; a slot's worker runs the steps
// and frees both at the close. The handle words and a slot's step and state are atomics, and
// the response header text has the record's lock (the run thread's QmHttpAvailable and the
// worker's receive both prepare it).
#pragma once

#include "platform/device/WinInet.h"
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/mivrel_sock/QmHttp.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpsSecurityInfo;

struct HttpConnection {
    std::atomic<int32_t> handle { -1 };
    HINTERNET connect = nullptr;
    HINTERNET request = nullptr;
    std::u16string host;
    uint16_t port = 0;
    std::u16string path;
    char method[6] = {};
    const HttpHeaderEntry* headers = nullptr;
    int32_t headerCount = 0;
    const uint8_t* data = nullptr;
    int32_t dataLength = 0;
    uint8_t* buffer = nullptr;
    int32_t bufferLength = 0;
    std::mutex lock; // the header text and its flags
    std::string headerText;
    size_t headerOffset = 0;
    bool headerPrepared = false;
    bool headerDelivered = false;
    bool secure = false;
    bool rechunk = false;
    HttpsSecurityInfo* securityInfo = nullptr; // under the lock; MIDP pool memory
    bool holdsWinsock = false; // HTTPS: for the probe, taken and given back on the run thread
};

struct HttpWorkerSlot {
    std::atomic<int32_t> connection { -1 };
    std::mutex wakeLock;
    std::condition_variable wakeSignal;
    bool woken = false; // a step or the quit is waiting for the worker
    // A step was asked and its event not yet given; without one, a step that cannot block may
    // run on the run thread itself.
    std::atomic<bool> pending { false };
    std::thread thread;
    std::atomic<int32_t> state { 0 }; // 0 idle, 1 open .. 6 close
    std::atomic<int32_t> step { 0 }; // the same, 7 quit
    int32_t cookie = 0;
    bool bodyStarted = false;
};

struct HttpResources {
    std::vector<std::unique_ptr<HttpConnection>> connections;
    std::vector<std::unique_ptr<HttpWorkerSlot>> slots;
};

// The record and the slot of a handle; null for -1 or an unknown handle.
HttpConnection* HttpFindConnection(HttpResources& resources, int32_t handle);
HttpWorkerSlot* HttpFindSlot(HttpResources& resources, int32_t handle);
// The first free record or slot, null when all are taken.
HttpConnection* HttpFreeConnection(HttpResources& resources);
HttpWorkerSlot* HttpFreeSlot(HttpResources& resources);
// Closes the record's library handles and empties it; the handle word goes to -1 last.
void HttpReleaseConnection(HttpConnection& connection);

// The bodies of QmHttpClose, HttpShutdown and QmHttpSetNotifyCallback (HttpCommunication.cpp).
// Those three sit in units of their own (HttpEntries.cpp, HttpClose.cpp): the host's and the
// services layer's tests put recording fakes in their place.
int32_t HttpCloseConnection(int32_t handle);
void HttpEndSession();
void HttpStoreNotifyCallback(QmHttpNotifyCallback callback);
// The record of an open connection's handle (HttpCommunication.cpp); null for -1 or an unknown
// handle.
HttpConnection* HttpConnectionOf(int32_t handle);
// The port layer registered with mvhttpSetPortLayer (HttpPortLayer.cpp).
MvHttpPortLayer HttpRequestPortLayer();
