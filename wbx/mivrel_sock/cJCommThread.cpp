// The serial-port porting functions: a port (cJComm, the device "COMn:") and its worker thread
// with a thread message queue (cJCommThread), the table of open ports and the in-use marks;
// see QmComm.h. The object is shared by the handle table and the worker; the worker ends at
// WM_COMM_CLOSE, and a port never connected is closed on the caller's thread.
#include "wbx/mivrel_sock/QmComm.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/Comm.h"
#include "platform/win/Files.h"
#include "platform/win/HandleTable.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"
#include "wbx/mivrel_sock/UdpCommLink.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Drives serial ports through one worker per connected port. Reads, writes and disconnects are
// looked up by handle, posted to the worker's queue and answered through NetNotifyCommEvent, while
// settings and the count of waiting bytes go straight to the device on the caller's thread. A port
// is opened, then connected, which starts the worker, and only then takes queued requests. The
// handle table and the worker each hold a reference, so the object outlives whichever lets go
// first.
enum : UINT {
    WM_COMM_CONNECT = 1025,
    WM_COMM_WRITE = 1026,
    WM_COMM_READ = 1027,
    WM_COMM_DISCONNECT = 1028,
    WM_COMM_CLOSE = 1029,
};
constexpr DWORD kPurgeAll = PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT;
constexpr DWORD kEventMask = 0x9B9;
// Value of m_threadId until Connect has started a worker; HasWorker and Post both test for it.
constexpr DWORD kNoThread = 0xFFFFFFFFu;

class cJComm {
public:
    // Takes over the device handle, which is closed at the latest with this object.
    cJComm(HANDLE device, int32_t port)
        : m_device(device)
        , m_port(port)
    {
    }
    virtual ~cJComm() { Close(); }
    cJComm(const cJComm&) = delete;
    cJComm& operator=(const cJComm&) = delete;

    // Null once Close has run, so a call made afterwards fails on the handle instead of reaching a
    // device.
    HANDLE Device() const { return m_device.load(); }
    int32_t Port() const { return m_port; }
    // Once, from whichever thread comes first; a read or write under way ends with it.
    void Close()
    {
        const HANDLE device = m_device.exchange(nullptr);
        if (device && device != INVALID_HANDLE_VALUE)
            CloseHandle(device);
    }

private:
    std::atomic<HANDLE> m_device;
    const int32_t m_port;
};

class cJCommThread {
public:
    explicit cJCommThread(std::unique_ptr<cJComm> comm)
        : m_comm(std::move(comm))
    {
    }
    virtual ~cJCommThread() = default;

    cJComm& Comm() { return *m_comm; }
    bool Connect(const std::shared_ptr<cJCommThread>& self, int32_t handle);
    // The id is not reset when the worker ends, so a port can be connected once in its life.
    bool HasWorker() const { return m_threadId.load() != kNoThread; }
    // False without a worker. True means only that the message was queued; the outcome arrives as
    // an event.
    bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        const DWORD id = m_threadId.load();
        return id != kNoThread && PostThreadMessageW(id, message, wParam, lParam);
    }

private:
    // Carries the object to the new thread. The reference in it keeps the object alive even if the
    // port is closed before the thread first runs.
    struct Start {
        std::shared_ptr<cJCommThread> self;
        HANDLE ready;
    };
    static DWORD ThreadFunc(LPVOID parameter);
    void Run(HANDLE ready);

    std::unique_ptr<cJComm> m_comm;
    std::atomic<DWORD> m_threadId { kNoThread };
    int32_t m_handle = 0;
};

// Starts the worker and waits until it can take messages. False leaves the port without a worker,
// and Connect may be tried again.
bool cJCommThread::Connect(const std::shared_ptr<cJCommThread>& self, int32_t handle)
{
    // Set before the thread is created, as the worker reads it without a lock.
    m_handle = handle;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ready)
        return false;
    auto* start = new Start { self, ready };
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ThreadFunc, start, 0, &id);
    if (!thread) {
        TraceA(kTraceError, "cJCommThread::connect", __LINE__, 1, 0,
            "CreateThread returns an error: (%d)", static_cast<int>(GetLastError()));
        // No thread took the block over, so it is deleted here, together with its reference to the
        // port.
        delete start;
        CloseHandle(ready);
        return false;
    }
    TraceA(kTraceInfo, "cJCommThread::connect", __LINE__, 1, 0, "thread created");
    CloseHandle(thread);
    WaitForSingleObject(ready, INFINITE); // its queue takes posts from now on
    CloseHandle(ready);
    // Published only after the worker has signalled, so Post does not see an id whose queue does
    // not exist yet.
    m_threadId = id;
    return true;
}

DWORD cJCommThread::ThreadFunc(LPVOID parameter)
{
    std::unique_ptr<Start> start(static_cast<Start*>(parameter));
    // Held until the thread function returns; if the handle table has let go by then, the port is
    // destroyed here.
    std::shared_ptr<cJCommThread> self = std::move(start->self);
    // An exception must not leave the thread function, which would end the process. It is logged
    // and ends this worker only.
    try {
        self->Run(start->ready);
    } catch (const std::exception& e) {
        LogCaught("cJCommThread::sThreadFunc", e);
    }
    return 0;
}

void cJCommThread::Run(HANDLE ready)
{
    MSG msg;
    // Peeking makes the system create the thread's message queue. It has to come before SetEvent,
    // or a message posted at once could be lost.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(ready);
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0)
            return;
        if (got == -1) {
            TraceA(kTraceError, "cJCommThread::sThreadFunc", __LINE__, 1, 0, "got an error: (%d)",
                static_cast<int>(GetLastError()));
            continue;
        }
        TraceA(kTraceInfo, "cJCommThread::ProcessMessage", __LINE__, 1, 0, "got msg id: (%d)",
            static_cast<int>(msg.message));
        // Read anew for each message. After QmCommClose it is null, so requests still in the queue
        // fail and report -1 instead of using a closed handle.
        const HANDLE device = m_comm->Device();
        DWORD done = 0;
        switch (msg.message) {
        case WM_COMM_CONNECT:
            NetNotifyCommEvent(m_handle, 1, 0);
            break;
        case WM_COMM_WRITE: {
            // Blocks this worker, so reads, writes and a disconnect for one port run strictly in
            // the order they were posted.
            const BOOL ok = WriteFile(device, reinterpret_cast<const void*>(msg.wParam),
                static_cast<DWORD>(msg.lParam), &done, nullptr);
            NetNotifyCommEvent(m_handle, 3, ok ? static_cast<int32_t>(done) : -1);
            break;
        }
        case WM_COMM_READ: {
            // A read that times out still succeeds, with the bytes received so far: 3 of 10 wanted
            // is reported as 3, and none as 0. Only a failed call gives -1.
            const BOOL ok = ReadFile(device, reinterpret_cast<void*>(msg.wParam),
                static_cast<DWORD>(msg.lParam), &done, nullptr);
            TraceA(kTraceInfo, "cJCommThread::ProcessMessage", __LINE__, 1, 0,
                "returns (%d) bytes read", static_cast<int>(done));
            NetNotifyCommEvent(m_handle, 2, ok ? static_cast<int32_t>(done) : -1);
            break;
        }
        case WM_COMM_DISCONNECT:
            // Drops what is buffered and aborts transfers, but the device stays open and the
            // worker goes on taking requests.
            NetNotifyCommEvent(m_handle, 4, PurgeComm(device, kPurgeAll) ? 0 : -1);
            break;
        case WM_COMM_CLOSE:
            // Does nothing when the closing thread has already closed the device. Returning then
            // ends the thread and its reference.
            m_comm->Close();
            return;
        default:
            break;
        }
    }
}

struct Ports {
    platform::win::HandleTable<cJCommThread> table { 0xC033 };
    std::mutex lock;
    // Indexed by the port number itself, which starts at 1, so slot 0 stays unused. Guarded by
    // `lock`.
    std::array<bool, kQmCommMaxPorts + 1> inUse {};
};

Ports& State() { return platform::win::Module<Ports>(); }

// The returned reference keeps the port alive for the caller even if another thread closes the
// handle meanwhile. Handles of 0 or less are turned away before the cast to unsigned.
std::shared_ptr<cJCommThread> Find(int32_t handle)
{
    return handle > 0 ? State().table.Lookup(static_cast<uint32_t>(handle)) : nullptr;
}

void ResetCommForTests()
{
    Ports& ports = State();
    for (const std::shared_ptr<cJCommThread>& port : ports.table.Clear()) {
        // The device goes first, so a worker blocked on it can come back and find the close
        // message.
        port->Comm().Close();
        port->Post(WM_COMM_CLOSE);
    }
    std::lock_guard hold(ports.lock);
    ports.inUse.fill(false);
}
MIVREL_TEST_RESET(Services, ResetCommForTests);

// The number after "COM" (one number, used for both the mark and the device), 0 for none.
int32_t PortNumber(const char* name)
{
    if (!name || std::strncmp(name, "COM", 3) != 0 || !name[3])
        return 0;
    int32_t number = 0;
    for (const char* p = name + 3; *p; ++p) {
        // The bound is tested before each further digit, so a long run of digits stops early and
        // cannot overflow. "COM12" goes 1, then 1 * 10 + 2 = 12; "COM1:" fails at the colon, and
        // "COM0" at the range test below.
        if (*p < '0' || *p > '9' || number > kQmCommMaxPorts)
            return 0;
        number = number * 10 + (*p - '0');
    }
    return number >= 1 && number <= kQmCommMaxPorts ? number : 0;
}

// Fetches the current settings so that the callers can change one field and leave the others as
// they are. DCBlength has to be filled in before GetCommState.
bool ReadSettings(HANDLE device, DCB& dcb, COMMTIMEOUTS& timeouts)
{
    dcb = DCB {};
    dcb.DCBlength = sizeof dcb;
    return GetCommState(device, &dcb) && GetCommTimeouts(device, &timeouts);
}

} // namespace

int32_t QmCommOpen(const char* name)
{
    const int32_t number = PortNumber(name);
    if (number == 0)
        return -1;
    Ports& ports = State();
    {
        // Held for the check only, not while the device is opened. Share mode 0 covers the gap: a
        // second open of the same port fails in CreateFileW.
        std::lock_guard hold(ports.lock);
        if (ports.inUse[static_cast<std::size_t>(number)])
            return -1;
    }
    std::u16string device = u"COM";
    for (char digit : std::to_string(number))
        device += static_cast<char16_t>(digit);
    device += u':';
    HANDLE handle = CreateFileW(
        device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    // Clears anything left in the driver's buffers, so the first read does not return bytes from
    // before the open.
    PurgeComm(handle, kPurgeAll);
    SetCommMask(handle, kEventMask);
    // From here on the port owns the device, so the failure return below closes it without further
    // code.
    auto port = std::make_shared<cJCommThread>(std::make_unique<cJComm>(handle, number));
    const uint32_t id = ports.table.Insert(port);
    if (id == 0)
        return -1;
    std::lock_guard hold(ports.lock);
    // Marked as the last step, so none of the failure paths above has a mark to take back.
    ports.inUse[static_cast<std::size_t>(number)] = true;
    return static_cast<int32_t>(id);
}

int32_t QmCommConnect(int32_t handle)
{
    std::shared_ptr<cJCommThread> port = Find(handle);
    // A second connect is refused, since a port has a single worker.
    if (!port || port->HasWorker() || !port->Connect(port, handle))
        return -1;
    // Sent on the caller's thread, so the connected event arrives before this function returns 0.
    NetNotifyCommEvent(handle, 1, 0);
    return 0;
}

// Reads the settings, changes one and writes all of them back. A blocking or parity value out of
// range, or an unknown id, changes nothing and still gives 0 when the write succeeds.
int32_t QmCommSetParam(int32_t handle, int32_t id, int32_t value)
{
    std::shared_ptr<cJCommThread> port = Find(handle);
    DCB dcb;
    COMMTIMEOUTS t {};
    if (!port || !ReadSettings(port->Comm().Device(), dcb, t))
        return -1;
    const auto v = static_cast<DWORD>(value);
    switch (id) {
    case kQmCommBlocking:
        if (value == 0 || value == 1)
            t.ReadTotalTimeoutConstant = t.WriteTotalTimeoutConstant = value ? 0xFFFFFFFFu : 0;
        break;
    case kQmCommBaudRate:
        dcb.BaudRate = v;
        break;
    case kQmCommBitsPerChar:
        dcb.ByteSize = static_cast<BYTE>(v);
        break;
    case kQmCommStopBits:
        dcb.StopBits = static_cast<BYTE>(v);
        break;
    case kQmCommParity:
        if (value >= 0 && value <= 2)
            dcb.Parity = static_cast<BYTE>(value == 0 ? NOPARITY
                    : value == 1                      ? ODDPARITY
                                                      : EVENPARITY);
        break;
    case kQmCommAutoCts:
        dcb.fOutxCtsFlow = value == 1 ? 1 : 0;
        break;
    case kQmCommAutoRts:
        dcb.fRtsControl = value == 1 ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        break;
    // Shares its field with kQmCommBlocking, so whichever of the two is set later decides the read
    // timeout.
    case kQmCommReadTimeout:
        t.ReadTotalTimeoutConstant = v;
        break;
    case kQmCommWriteTimeout:
        t.WriteTotalTimeoutConstant = v;
        break;
    default:
        break;
    }
    const BOOL stateSet = SetCommState(port->Comm().Device(), &dcb);
    // Called even when SetCommState failed, so a result of -1 can still mean that one of the two
    // groups was applied.
    const BOOL timeoutsSet = SetCommTimeouts(port->Comm().Device(), &t);
    return stateSet && timeoutsSet ? 0 : -1;
}

int32_t QmCommGetParam(int32_t handle, int32_t id, int32_t* value)
{
    std::shared_ptr<cJCommThread> port = Find(handle);
    DCB dcb;
    COMMTIMEOUTS t {};
    if (!port || !value || !ReadSettings(port->Comm().Device(), dcb, t))
        return -1;
    switch (id) {
    case kQmCommBlocking:
        *value = (t.ReadIntervalTimeout | t.ReadTotalTimeoutMultiplier | t.ReadTotalTimeoutConstant
                     | t.WriteTotalTimeoutMultiplier | t.WriteTotalTimeoutConstant)
            ? 1
            : 0;
        return 0;
    case kQmCommBaudRate:
        *value = static_cast<int32_t>(dcb.BaudRate);
        return 0;
    case kQmCommBitsPerChar:
        *value = dcb.ByteSize;
        return 0;
    case kQmCommStopBits:
        *value = dcb.StopBits;
        return 0;
    case kQmCommParity:
        // Mark and space parity have no value here: *value keeps what the caller put in it, and
        // the result is still 0.
        if (dcb.Parity <= EVENPARITY)
            *value = dcb.Parity;
        return 0;
    case kQmCommAutoCts:
        *value = dcb.fOutxCtsFlow ? 1 : 0;
        return 0;
    case kQmCommAutoRts:
        *value = dcb.fRtsControl == RTS_CONTROL_ENABLE ? 1 : 0;
        return 0;
    case kQmCommReadTimeout:
        *value = static_cast<int32_t>(t.ReadTotalTimeoutConstant);
        return 0;
    case kQmCommWriteTimeout:
        *value = static_cast<int32_t>(t.WriteTotalTimeoutConstant);
        return 0;
    // Accepted without touching *value, whereas ids not listed here give -1.
    case 5:
    case 101:
        return 0;
    default:
        return -1;
    }
}

// 0 means the read was queued; its count or -1 comes as event 2. The buffer must stay valid until
// then, because the worker writes straight into it. Before QmCommConnect there is no queue and the
// result is -1.
int32_t QmCommRead(int32_t handle, void* buffer, int32_t length)
{
    std::shared_ptr<cJCommThread> port = Find(handle);
    if (!port || length < 0)
        return -1;
    return port->Post(WM_COMM_READ, reinterpret_cast<WPARAM>(buffer), length) ? 0 : -1;
}

// Works like QmCommRead, with event 3. The data is not copied, and the write waits behind any read
// still blocking the worker.
int32_t QmCommWrite(int32_t handle, const void* data, int32_t length)
{
    std::shared_ptr<cJCommThread> port = Find(handle);
    if (!port || length < 0)
        return -1;
    TraceA(kTraceInfo, "cJCommThread::write", __LINE__, 1, 0, "WM_COMM_WRITE is posted");
    return port->Post(WM_COMM_WRITE, reinterpret_cast<WPARAM>(data), length) ? 0 : -1;
}

// Asks the device on the caller's thread, so it answers even while the worker is blocked in a
// read, and before the port is connected. The call also clears the device's error flags.
int32_t QmCommAvailable(int32_t handle)
{
    std::shared_ptr<cJCommThread> port = Find(handle);
    DWORD errors = 0;
    COMSTAT status {};
    if (!port || !ClearCommError(port->Comm().Device(), &errors, &status))
        return -1;
    return static_cast<int32_t>(status.cbInQue);
}

int32_t QmCommDisconnect(int32_t handle)
{
    std::shared_ptr<cJCommThread> port = Find(handle);
    return port && port->Post(WM_COMM_DISCONNECT) ? 0 : -1;
}

int32_t QmCommClose(int32_t handle)
{
    Ports& ports = State();
    // Taking the port out of the table first means that of two closes only one goes on; the other
    // gets -1.
    std::shared_ptr<cJCommThread> port
        = handle > 0 ? ports.table.Remove(static_cast<uint32_t>(handle)) : nullptr;
    if (!port)
        return -1;
    // A read blocked for ever would never let the worker see the close: the abort ends one
    // under way, the close of the device one the worker is about to start
    PurgeComm(port->Comm().Device(), PURGE_RXABORT | PURGE_TXABORT);
    port->Comm().Close();
    port->Post(WM_COMM_CLOSE); // the worker ends; without one there is nothing more to do
    // The mark is cleared last, when the device is already closed, so an open that finds the port
    // free does not run into the old handle.
    std::lock_guard hold(ports.lock);
    ports.inUse[static_cast<std::size_t>(port->Comm().Port())] = false;
    return 0;
}

// The handle is only lent: the port still owns and closes it.
void* QmCommDeviceForTests(int32_t handle)
{
    std::shared_ptr<cJCommThread> port = Find(handle);
    return port ? port->Comm().Device() : nullptr;
}
