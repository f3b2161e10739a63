/*
 * Turns each SMS handed to it into a yes-or-no question to the daemon. ProcessMessage opens the
 * message, reads its delivery time, converts it to a Java time and calls CheckWithDaemon, which
 * waits for the daemon's event, asks over the DaemonLink and calls DeleteMessage on a yes. The
 * outcome travels back through *handled, which starts as MRC_NOT_HANDLED and changes only after a
 * successful deletion. Exceptions from the link, the event or the socket end in ProcessMessage's
 * catch clauses.
 */
#include "smsfilter/MivrelSmsMsgFilter.h"

#include "platform/win/Errors.h"
#include "platform/win/Format.h"
#include "platform/win/Time.h"
#include "smsfilter/DaemonLink.h"
#include "smsfilter/SmsFilterServer.h"
#include "smsfilter/SmsMsgEvent.h"
#include "utils/Exceptions.h"
#include "utils/TimeUtil.h"
#include "utils/TraceLog.h"

#include <exception>

namespace {

constexpr DWORD kDaemonCheckWaitMs = 3000; // how long one SMS is held for the daemon's word

#define FILTER_TRACE(...) TraceA(kTraceNone, __func__, __LINE__, 1, 1, __VA_ARGS__)

// A counted MAPI object released on every path.
template <class Interface> class Held {
public:
    ~Held()
    {
        // The pointer is still null when the open call failed or was never made, and then there is
        // nothing to release.
        if (m_object)
            m_object->Release();
    }
    // The callee writes straight into m_object, so this belongs on an empty Held: a pointer
    // already there would be overwritten without its Release.
    IUnknown** Out() { return reinterpret_cast<IUnknown**>(&m_object); }
    Interface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    Interface* m_object = nullptr;
};

// The daemon's start failures trace themselves where they are thrown.
bool TracedAlready(HRESULT code)
{
    // HRESULT_CODE keeps the low 16 bits. ERROR_TIMEOUT is 1460, or 0x5B4; as the HRESULT
    // 0x800705B4 it has facility 7, FACILITY_WIN32, and code 1460 again. The facility is compared
    // as well, since another facility may use the same low bits.
    const int win32 = HRESULT_CODE(code);
    return HRESULT_FACILITY(code) == FACILITY_WIN32
        && (win32 == static_cast<int>(ERROR_BAD_FORMAT)
            || win32 == static_cast<int>(ERROR_NOT_FOUND)
            || win32 == static_cast<int>(ERROR_TIMEOUT));
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c < 0x80 ? c : '?');
    return out;
}

// Steps 5 to 8 of one SMS: learn whether the daemon ran, reach it, wait for its word, ask it.
void CheckWithDaemon(IMsgStore* store, ULONG cbMessage, LPENTRYID message, ULONG cbDestFolder,
    LPENTRYID destFolder, std::int64_t javaTime, ULONG* eventType, MRCHANDLED* handled)
{
    // Must be asked before GetInstance, which starts a missing daemon and would make the answer
    // true every time.
    const bool daemonWasRunning = IsDaemonStarted();
    DaemonLink* link = DaemonLink::GetInstance();
    MivrelOnlySmsMsgEvent checked;
    // The daemon was launched during this very call, so it is not asked about this SMS. The link
    // made above stays for the next one.
    if (!daemonWasRunning) {
        FILTER_TRACE("Daemon didn't exist before, so ByPass this message directly.");
        *handled = MRC_NOT_HANDLED;
        return;
    }
    const bool signalled = checked.Wait(kDaemonCheckWaitMs);
    // The event is manual-reset and stays set after a successful wait. Without this call the wait
    // for the next SMS would return at once, before the daemon had dealt with it. It also runs
    // after a timeout.
    checked.Reset();
    if (!signalled) {
        FILTER_TRACE("Warning: daemon couldn't check out this message in time for some "
                     "reasons, so pass it");
        *handled = MRC_NOT_HANDLED;
        return;
    }
    const bool taken = SmsCheckMivrelOnlyMsgByTimeStamp(*link, javaTime);
    FILTER_TRACE("SmsCheckMivrelOnlyMsgByTimeStamp() returns %d", taken ? 1 : 0);
    if (taken) {
        FILTER_TRACE("DeleteMessage");
        // DeleteMessage reports through *handled alone. If it fails, the MRC_NOT_HANDLED set by
        // ProcessMessage remains.
        DeleteMessage(store, cbMessage, message, cbDestFolder, destFolder, eventType, handled);
    } else {
        FILTER_TRACE(" a 'normal' message, pass it on");
        *handled = MRC_NOT_HANDLED;
    }
}

} // namespace

std::string FileTimeToText(const FILETIME& time)
{
    SYSTEMTIME st {};
    // No time zone shift is made here; a FILETIME of zero gives "1601-01-01, 00:00:00.000".
    if (!FileTimeToSystemTime(&time, &st))
        return {};
    return platform::win::FormatA("%04d-%02d-%02d, %02d:%02d:%02d.%03d", st.wYear, st.wMonth,
        st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// Counted from construction to destruction, so that the library stays loaded while the messaging
// system holds a filter.
MivrelSmsMsgFilter::MivrelSmsMsgFilter() { ++smsfilter::LiveObjects(); }

MivrelSmsMsgFilter::~MivrelSmsMsgFilter() { --smsfilter::LiveObjects(); }

HRESULT MivrelSmsMsgFilter::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    if (riid != IID_IUnknown && riid != IID_IMailRuleClient) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IMailRuleClient*>(this);
    AddRef();
    return S_OK;
}

ULONG MivrelSmsMsgFilter::AddRef()
{
    const LONG refs = ++m_refs;
    FILTER_TRACE("MivrelSmsMsgFilter reference is now %d", static_cast<int>(refs));
    return static_cast<ULONG>(refs);
}

ULONG MivrelSmsMsgFilter::Release()
{
    // The decrement and the value tested are one atomic step, so of two threads releasing together
    // just one sees 0 and deletes.
    const LONG refs = --m_refs;
    FILTER_TRACE("MivrelSmsMsgFilter reference is now %d", static_cast<int>(refs));
    if (refs == 0) {
        FILTER_TRACE("MivrelSmsMsgFilter Deleted!");
        delete this;
    }
    return static_cast<ULONG>(refs);
}

HRESULT MivrelSmsMsgFilter::Initialize(IMsgStore*, MRCACCESS* access)
{
    FILTER_TRACE("start initialization.");
    // Covers the deletion: DeleteMessage opens the folder with MAPI_MODIFY.
    if (access)
        *access = MRC_ACCESS_WRITE;
    return S_OK;
}

HRESULT MivrelSmsMsgFilter::ProcessMessage(IMsgStore* store, ULONG cbMessage, LPENTRYID message,
    ULONG cbDestFolder, LPENTRYID destFolder, ULONG* eventType, MRCHANDLED* handled)
{
    const DWORD startTicks = GetTickCount();
    FILTER_TRACE("enter");
    // Whatever fails below, the SMS goes on to the Inbox: the caller's value is never left.
    MRCHANDLED notHandled = MRC_NOT_HANDLED;
    // A null output pointer is replaced by a local, so the code below and the functions it calls
    // can write without testing.
    if (!handled)
        handled = &notHandled;
    *handled = MRC_NOT_HANDLED;
    ULONG ignoredEvent = 0;
    if (!eventType)
        eventType = &ignoredEvent;

    Held<IMessage> opened;
    ULONG objectType = 0;
    // The order counts: store is tested before it is used, and opened is tested last because a
    // call may succeed yet deliver no object.
    if (!store
        || FAILED(store->OpenEntry(cbMessage, message, nullptr, 0, &objectType, opened.Out()))
        || !opened) {
        FILTER_TRACE("Unable to get the message!");
        return S_OK;
    }
    SPropTagArray tags { 1, { PR_MESSAGE_DELIVERY_TIME } };
    ULONG count = 0;
    LPSPropValue properties = nullptr;
    HRESULT hr = opened->GetProps(&tags, MAPI_UNICODE, &count, &properties);
    // Compared with S_OK and not with FAILED, because GetProps can return a success code as a
    // warning when a property is missing. The entry then carries an error type in its tag, which
    // the tag comparison also catches.
    if (hr != S_OK || count != 1 || !properties
        || properties[0].ulPropTag != PR_MESSAGE_DELIVERY_TIME) {
        FILTER_TRACE("Couldn't get the sender's delevery time!");
        MAPIFreeBuffer(properties);
        return S_OK;
    }
    // The time lies inside the buffer MAPI allocated, so it is copied out before the buffer is
    // freed.
    const FILETIME deliveryTime = properties[0].Value.ft;
    MAPIFreeBuffer(properties);
    std::int64_t javaTime = 0;
    FileTimeToJavaMillisLocal(&deliveryTime, &javaTime);
    FILTER_TRACE("TimeStamp= %s", FileTimeToText(deliveryTime).c_str());
    FILTER_TRACE("JavaTimeStamp= %I64d", javaTime);

    // Declared outside the try block so that the catch clauses can trace it.
    int line = __LINE__;
    try {
        line = __LINE__;
        CheckWithDaemon(
            store, cbMessage, message, cbDestFolder, destFolder, javaTime, eventType, handled);
    } catch (const HresultException& e) {
        if (!TracedAlready(e.GetCode()))
            FILTER_TRACE("MivrelSmsMsgFilter catch exception: (%s): line(%ld): ex = %ld",
                Narrow(e.GetMessage()).c_str(), static_cast<long>(line),
                static_cast<long>(e.GetCode()));
        *handled = MRC_NOT_HANDLED;
    } catch (const CppException& e) {
        FILTER_TRACE("MivrelSmsMsgFilter catch exception: (%s): line(%ld)",
            Narrow(e.GetMessage()).c_str(), static_cast<long>(line));
        *handled = MRC_NOT_HANDLED;
    } catch (const std::exception& e) {
        FILTER_TRACE("MivrelSmsMsgFilter catch exception: (%s): line(%ld)", e.what(),
            static_cast<long>(line));
        *handled = MRC_NOT_HANDLED;
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 0x20, or 32 ms.
    FILTER_TRACE(
        "Filter spend %ld ms on this SMS.", static_cast<long>(GetTickCount() - startTicks));
    return S_OK;
}

void DeleteMessage(IMsgStore* store, ULONG cbMessage, LPENTRYID message, ULONG cbDestFolder,
    LPENTRYID destFolder, ULONG* eventType, MRCHANDLED* handled)
{
    FILTER_TRACE("enter");
    Held<IMAPIFolder> folder;
    ULONG objectType = 0;
    if (FAILED(store->OpenEntry(
            cbDestFolder, destFolder, nullptr, MAPI_MODIFY, &objectType, folder.Out()))
        || !folder) {
        FILTER_TRACE("Couldn't get the folder!");
        return;
    }
    // The entry points at the caller's identifier without copying it, and the list serves this one
    // call.
    SBinary entry { cbMessage, reinterpret_cast<BYTE*>(message) };
    ENTRYLIST list { 1, &entry };
    // Both outputs are written after this succeeds; a failure leaves them as they were, and the
    // SMS passes on.
    if (FAILED(folder->DeleteMessages(&list, 0, nullptr, 0))) {
        FILTER_TRACE("Couldn't delete messages!");
        return;
    }
    *eventType = fnevObjectDeleted;
    *handled = MRC_HANDLED_DONTCONTINUE;
}
