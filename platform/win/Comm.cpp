// The serial ports over PosixSerial.cpp; see Comm.h.
#include "platform/win/Comm.h"

#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/PosixSerial.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace platform::win {

namespace {

namespace ps = posix_serial;

// In a total time-out field this value means no limit; in ReadIntervalTimeout, with both read
// totals 0, it means not waiting at all.
constexpr DWORD kForever = 0xFFFFFFFFu;

// One open port: the terminal's descriptor, a canceller that wakes blocked transfers, and the
// settings last set. m_lock guards the fields declared after it and is not held while a transfer
// waits, so other threads can purge, close or change time-outs meanwhile. Each transfer's caller
// holds a shared_ptr, so the destructor closes the descriptors only after the last transfer is
// out.
class CommPort : public KernelObject {
public:
    CommPort(int fd, int canceller)
        : KernelObject(ObjectKind::Other)
        , m_fd(fd)
        , m_canceller(canceller)
    {
        m_dcb.DCBlength = sizeof m_dcb;
        m_dcb.BaudRate = 9600;
        m_dcb.fBinary = 1;
        m_dcb.ByteSize = 8;
        m_dcb.Parity = NOPARITY;
        m_dcb.StopBits = ONESTOPBIT;
    }
    ~CommPort() override
    {
        ps::Close(m_fd);
        ps::Close(m_canceller);
    }

    int Fd() const { return m_fd; }

    // A read or write of another thread ends when the handle closes, also one about to start.
    void OnClose() override
    {
        std::lock_guard hold(m_lock);
        // Set in the same lock hold as the cancel: a later Transfer sees m_closed and gives up,
        // and one already counted is woken. The signal then stays up, because Transfer does not
        // clear it on a closed port.
        m_closed = true;
        ps::Cancel(m_canceller);
        ps::Unlock(m_fd);
    }

    // The terminal takes the settings first and the DCB is kept only on success, so after a
    // failure State still gives the old one.
    BOOL SetState(const DCB& dcb)
    {
        ps::LineSettings line;
        line.baudRate = dcb.BaudRate;
        line.byteSize = dcb.ByteSize;
        line.stopBits = dcb.StopBits;
        line.parity = dcb.Parity;
        line.ctsFlow = dcb.fOutxCtsFlow != 0;
        // Only RTS_CONTROL_ENABLE passes true; disable, handshake and toggle all pass false.
        line.rts = dcb.fRtsControl == RTS_CONTROL_ENABLE;
        std::lock_guard hold(m_lock);
        if (!ps::Apply(m_fd, line))
            return FALSE;
        m_dcb = dcb;
        return TRUE;
    }
    DCB State()
    {
        std::lock_guard hold(m_lock);
        return m_dcb;
    }
    void SetTimeouts(const COMMTIMEOUTS& timeouts)
    {
        std::lock_guard hold(m_lock);
        m_timeouts = timeouts;
    }
    COMMTIMEOUTS Timeouts()
    {
        std::lock_guard hold(m_lock);
        return m_timeouts;
    }
    void SetMask(DWORD mask)
    {
        std::lock_guard hold(m_lock);
        m_mask = mask;
    }

    BOOL Purge(DWORD flags)
    {
        std::lock_guard hold(m_lock);
        // Signalled only while a transfer is pending; otherwise the signal would stay up and meet
        // the next transfer.
        if ((flags & (PURGE_RXABORT | PURGE_TXABORT)) && m_pending > 0)
            ps::Cancel(m_canceller);
        return ps::Flush(m_fd, flags & PURGE_RXCLEAR, flags & PURGE_TXCLEAR) ? TRUE : FALSE;
    }

    // One read or write in the time the time-outs give it.
    template <typename Move> BOOL Transfer(DWORD size, LPDWORD done, bool read, Move move)
    {
        long totalMs;
        {
            std::lock_guard hold(m_lock);
            if (m_closed) {
                if (done)
                    *done = 0;
                SetLastError(ERROR_OPERATION_ABORTED);
                return FALSE;
            }
            // The time is fixed here, so a SetTimeouts during the transfer counts from the next
            // one.
            totalMs = TotalMs(size, read);
            // Counted in the same lock hold as the m_closed test, so a close or purge from here on
            // sees this transfer, even before it starts to wait.
            ++m_pending;
        }
        bool cancelled = false;
        const long moved = totalMs == 0 ? 0 : move(m_canceller, totalMs, cancelled);
        {
            std::lock_guard hold(m_lock);
            // All transfers share the signal, so the last one out clears it; clearing it earlier
            // could leave another one waiting.
            if (--m_pending == 0 && !m_closed)
                ps::ClearCancel(m_canceller);
        }
        // An aborted transfer still reports what it moved; a negative result counts as 0.
        if (done)
            *done = moved > 0 ? static_cast<DWORD>(moved) : 0;
        if (cancelled) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
        // Moving fewer bytes than asked, even none, is success; only a negative result fails.
        return moved >= 0 ? TRUE : FALSE;
    }

private:
    // Milliseconds, -1 without limit; m_lock held.
    long TotalMs(DWORD size, bool read) const
    {
        const COMMTIMEOUTS& t = m_timeouts;
        const DWORD multiplier
            = read ? t.ReadTotalTimeoutMultiplier : t.WriteTotalTimeoutMultiplier;
        const DWORD constant = read ? t.ReadTotalTimeoutConstant : t.WriteTotalTimeoutConstant;
        if (multiplier == kForever || constant == kForever)
            return -1;
        if (read && t.ReadIntervalTimeout == kForever && multiplier == 0 && constant == 0)
            return -2; // what is there now, without waiting
        // Multiplier 2, size 10 and constant 50 give 70 ms. 1ull makes the sum 64 bits wide, as 32
        // bits could wrap.
        const unsigned long long total = 1ull * multiplier * size + constant;
        if (total == 0)
            return -1;
        // The cap keeps the result from turning negative, where -1 and -2 have their own meanings.
        return static_cast<long>(std::min<unsigned long long>(total, 0x7FFFFFFF));
    }

    const int m_fd;
    const int m_canceller;
    std::mutex m_lock;
    DCB m_dcb {};
    COMMTIMEOUTS m_timeouts {};
    DWORD m_mask = 0;
    int m_pending = 0;
    bool m_closed = false;
};

// The returned shared_ptr keeps the port alive for the caller's whole call, even if another thread
// closes the handle. A handle to another kind of object is refused as invalid.
std::shared_ptr<CommPort> FindPort(HANDLE handle)
{
    std::shared_ptr<KernelObject> object = LookupHandle(handle);
    std::shared_ptr<CommPort> port = std::dynamic_pointer_cast<CommPort>(object);
    if (!port)
        SetLastErrorInvalidHandle();
    return port;
}

// The port number of "COMn:", 0 when the name is not one.
int PortNumberOf(LPCWSTR name)
{
    if (!name)
        return 0;
    std::u16string text(name);
    // The shortest name is three letters, one digit and the colon.
    if (text.size() < 5 || text.back() != u':')
        return 0;
    // Setting bit 0x20 folds ASCII capitals: 0x43 becomes 0x63.
    for (int i = 0; i < 3; ++i)
        if ((text[static_cast<std::size_t>(i)] | 0x20) != u"com"[i])
            return 0;
    int number = 0;
    for (std::size_t i = 3; i + 1 < text.size(); ++i) {
        // Tested before each digit is added, so number never passes 1000009 and cannot overflow.
        // COM12: goes 0, 1, 12.
        if (text[i] < u'0' || text[i] > u'9' || number > 100000)
            return 0;
        number = number * 10 + (text[i] - u'0');
    }
    return number;
}

} // namespace

bool IsCommPortName(LPCWSTR name) { return PortNumberOf(name) > 0; }

HANDLE OpenCommPort(LPCWSTR name)
{
    const std::string path = ps::PortPath(PortNumberOf(name));
    if (path.empty())
        return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    const int fd = ps::Open(path);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    const int canceller = ps::MakeCanceller();
    if (canceller < 0) {
        // No CommPort owns fd yet, so it is closed by hand; once the port is made, its destructor
        // closes both descriptors, also on the failing returns below.
        ps::Close(fd);
        return INVALID_HANDLE_VALUE;
    }
    auto port = std::make_shared<CommPort>(fd, canceller);
    // Puts the constructor's 9600 baud, 8 data bits, no parity and 1 stop bit on the terminal, so
    // the kept DCB and the line agree from the start.
    if (!port->SetState(port->State()))
        return INVALID_HANDLE_VALUE;
    HANDLE handle = InsertHandle(port);
    return handle ? handle : INVALID_HANDLE_VALUE;
}

bool IsCommPortHandle(HANDLE handle)
{
    return std::dynamic_pointer_cast<CommPort>(LookupHandle(handle)) != nullptr;
}

BOOL ReadCommPort(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD done)
{
    std::shared_ptr<CommPort> port = FindPort(handle);
    if (!port)
        return FALSE;
    // The -2 of TotalMs becomes a wait of 0 only here, because Transfer skips the move altogether
    // for a time of 0.
    return port->Transfer(size, done, true, [&](int canceller, long totalMs, bool& cancelled) {
        return ps::Read(
            port->Fd(), canceller, buffer, size, totalMs == -2 ? 0 : totalMs, cancelled);
    });
}

BOOL WriteCommPort(HANDLE handle, LPCVOID buffer, DWORD size, LPDWORD done)
{
    std::shared_ptr<CommPort> port = FindPort(handle);
    if (!port)
        return FALSE;
    return port->Transfer(size, done, false, [&](int canceller, long totalMs, bool& cancelled) {
        return ps::Write(port->Fd(), canceller, buffer, size, totalMs, cancelled);
    });
}

} // namespace platform::win

using platform::win::Fail;
using platform::win::FindPort;

// FindPort has already set the error for a bad handle, so only a null pointer sets one here; the
// three functions below do the same.
BOOL GetCommState(HANDLE file, LPDCB dcb)
{
    std::shared_ptr<platform::win::CommPort> port = FindPort(file);
    if (!port || !dcb)
        return port ? Fail(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
    *dcb = port->State();
    return TRUE;
}

BOOL SetCommState(HANDLE file, LPDCB dcb)
{
    std::shared_ptr<platform::win::CommPort> port = FindPort(file);
    if (!port || !dcb)
        return port ? Fail(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
    return port->SetState(*dcb);
}

BOOL GetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts)
{
    std::shared_ptr<platform::win::CommPort> port = FindPort(file);
    if (!port || !timeouts)
        return port ? Fail(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
    *timeouts = port->Timeouts();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts)
{
    std::shared_ptr<platform::win::CommPort> port = FindPort(file);
    if (!port || !timeouts)
        return port ? Fail(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
    port->SetTimeouts(*timeouts);
    return TRUE;
}

BOOL PurgeComm(HANDLE file, DWORD flags)
{
    std::shared_ptr<platform::win::CommPort> port = FindPort(file);
    return port ? port->Purge(flags) : FALSE;
}

BOOL SetCommMask(HANDLE file, DWORD mask)
{
    std::shared_ptr<platform::win::CommPort> port = FindPort(file);
    if (!port)
        return FALSE;
    port->SetMask(mask);
    return TRUE;
}

BOOL ClearCommError(HANDLE file, LPDWORD errors, LPCOMSTAT status)
{
    std::shared_ptr<platform::win::CommPort> port = FindPort(file);
    if (!port)
        return FALSE;
    const int count = platform::win::posix_serial::InputCount(port->Fd());
    if (count < 0)
        return FALSE;
    if (errors)
        *errors = 0;
    // Only the input count is measured; the flags and cbOutQue are reported as 0.
    if (status)
        *status = COMSTAT { 0, static_cast<DWORD>(count), 0 };
    return TRUE;
}
