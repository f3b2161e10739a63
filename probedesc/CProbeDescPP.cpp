/*
 * Implements a pass-through object that stands between a protocol and a sink. Start stores the
 * address from the bind information, then takes counted references to the protocol below and the
 * sink above. After that, calls such as Read and Continue go down and reports such as ReportData
 * go up, with arguments and results unchanged. Both pointers are null until a Start is accepted,
 * and the forwarding methods answer E_FAIL while theirs is null. Terminate gives up the sink but
 * keeps the protocol, which is held until the next accepted Start or the destructor.
 */
#include "probedesc/CProbeDescPP.h"

#include "platform/win/Registry.h"
#include "utils/Exceptions.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <exception>
#include <string>

// The registration script spells out the same id as text. The two must agree, or a client would
// ask for a class that the object map does not hold.
const CLSID CLSID_ProbeDescPP
    = { 0x000445BA, 0xE077, 0x4644, { 0xB5, 0xC2, 0xB6, 0xB8, 0x10, 0x25, 0x99, 0x2A } };

namespace {

#define FILTER_TRACE(...) TraceW(kTraceNone, __func__, __LINE__, 1, 0, __VA_ARGS__)

// The REG_SZ under the settings key; HresultException (E_FAIL) when it cannot be written.
void SetSettingString(const std::u16string& valueName, const std::u16string& text)
{
    if (!RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, valueName, text, 1))
        throw RegistryException(u"SetSettingString(" + valueName + u") failed", E_FAIL);
}

// The download's address from the bind information; empty when it has none.
std::u16string BindUrl(IInternetBindInfo* bindInfo)
{
    if (!bindInfo)
        return {};
    LPOLESTR url = nullptr;
    ULONG fetched = 0;
    // A success code is not enough: a call that succeeds but reports 0 strings, or leaves the
    // pointer null, also counts as no address.
    if (FAILED(bindInfo->GetBindString(BINDSTRING_URL, &url, 1, &fetched)) || fetched < 1 || !url)
        return {};
    // The string belongs to the caller and comes from the COM task allocator, so it is copied
    // before being freed there.
    std::u16string text = url;
    CoTaskMemFree(url);
    return text;
}

} // namespace

CProbeDescPP::~CProbeDescPP()
{
    ReleaseSink();
    ReleaseProtocol();
}

void CProbeDescPP::ReleaseSink()
{
    if (m_sink)
        m_sink->Release();
    // Clearing the pointer makes a repeated call harmless, and the E_FAIL answers of the sink
    // methods depend on it.
    m_sink = nullptr;
}

void CProbeDescPP::ReleaseProtocol()
{
    if (m_protocol)
        m_protocol->Release();
    m_protocol = nullptr;
}

// The class inherits IUnknown through both bases, so IUnknown is answered through
// IInternetProtocol each time to keep one COM identity. IInternetProtocolRoot is a base of
// IInternetProtocol and shares that pointer. No reference is added here.
void* CProbeDescPP::InternalQueryInterface(REFIID riid)
{
    if (riid == IID_IUnknown || riid == IID_IInternetProtocol || riid == IID_IInternetProtocolRoot)
        return static_cast<IInternetProtocol*>(this);
    if (riid == IID_IInternetProtocolSink)
        return static_cast<IInternetProtocolSink*>(this);
    return nullptr;
}

HRESULT CProbeDescPP::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
    DWORD grfPI, HANDLE_PTR dwReserved)
{
    FILTER_TRACE(u"enter, type=%s, sti=%p\n", url ? url : u"",
        reinterpret_cast<void*>(static_cast<ULONG_PTR>(grfPI)));
    // The address is kept before the checks below: a refused start has recorded it too.
    const std::u16string address = BindUrl(bindInfo);
    FILTER_TRACE(u"URL=%s\n", address.c_str());
    if (!address.empty()) {
        // A failure to write does not stop the download.
        CatchAtEdge("CProbeDescPP::Start", [&] { SetSettingString(u"RelativeURL", address); });
    }
    m_flagA = false;
    m_flagB = false;
    m_startFlags = grfPI;
    // In filter mode dwReserved points to a PROTOCOLFILTERDATA, so the flag must be checked before
    // the cast below. A refusal here leaves any protocol and sink already held in place.
    if (!(grfPI & PI_FILTER_MODE))
        return E_INVALIDARG;
    const auto* filterData = reinterpret_cast<const PROTOCOLFILTERDATA*>(dwReserved);
    if (!filterData || !filterData->pProtocol)
        return E_INVALIDARG;
    // A second start replaces what the first one holds.
    filterData->pProtocol->AddRef();
    // The new protocol is already counted here, so a start that passes the same object again
    // cannot drop its last reference.
    ReleaseProtocol();
    m_protocol = filterData->pProtocol;
    // A null sink is accepted; reports then answer E_FAIL. The new sink is counted before the old
    // one is released, for the same reason as the protocol.
    if (sink)
        sink->AddRef();
    ReleaseSink();
    m_sink = sink;
    m_started = true;
    return S_OK;
}

HRESULT CProbeDescPP::Continue(PROTOCOLDATA* data)
{
    FILTER_TRACE(u"Continue\n");
    return m_protocol ? m_protocol->Continue(data) : E_FAIL;
}

HRESULT CProbeDescPP::Abort(HRESULT reason, DWORD options)
{
    FILTER_TRACE(u"Abort - reason=%x\n", static_cast<unsigned>(reason));
    return m_protocol ? m_protocol->Abort(reason, options) : E_FAIL;
}

HRESULT CProbeDescPP::Terminate(DWORD options)
{
    FILTER_TRACE(u"Terminate - options=%x\n", static_cast<unsigned>(options));
    // The sink goes once: later sink calls and a second Terminate find none.
    ReleaseSink();
    // The protocol stays held, so a repeated Terminate is forwarded to it again.
    return m_protocol ? m_protocol->Terminate(options) : E_FAIL;
}

HRESULT CProbeDescPP::Read(void* buffer, ULONG sizeBytes, ULONG* read)
{
    FILTER_TRACE(u"IIP::Read - pv = %p, cb = %d\n", buffer, static_cast<int>(sizeBytes));
    return m_protocol ? m_protocol->Read(buffer, sizeBytes, read) : E_FAIL;
}

// The filter answers lock and unlock itself, so both succeed even before a start and the protocol
// below does not hear of them.
HRESULT CProbeDescPP::LockRequest(DWORD)
{
    FILTER_TRACE(u"LockRequest\n");
    return S_OK;
}

HRESULT CProbeDescPP::UnlockRequest()
{
    FILTER_TRACE(u"UnlockRequest\n");
    return S_OK;
}

HRESULT CProbeDescPP::Switch(PROTOCOLDATA* data)
{
    FILTER_TRACE(u"IIPS::Switch\n");
    return m_sink ? m_sink->Switch(data) : E_FAIL;
}

HRESULT CProbeDescPP::ReportProgress(ULONG statusCode, LPCWSTR statusText)
{
    FILTER_TRACE(u"ReportProgress ulStatusCode = %d\n", static_cast<int>(statusCode));
    return m_sink ? m_sink->ReportProgress(statusCode, statusText) : E_FAIL;
}

HRESULT CProbeDescPP::ReportData(DWORD bscf, ULONG progress, ULONG progressMax)
{
    FILTER_TRACE(u"IIPS::ReportData - bscf = %d, prog = %d, max = %d\n", static_cast<int>(bscf),
        static_cast<int>(progress), static_cast<int>(progressMax));
    return m_sink ? m_sink->ReportData(bscf, progress, progressMax) : E_FAIL;
}

HRESULT CProbeDescPP::ReportResult(HRESULT result, DWORD error, LPCWSTR resultText)
{
    // The empty text stands in for null in the trace alone; the sink receives the pointer as it
    // came.
    FILTER_TRACE(u"IIPS::ReportResult - result = %x, error = (%d) %s\n",
        static_cast<unsigned>(result), static_cast<int>(error), resultText ? resultText : u"");
    return m_sink ? m_sink->ReportResult(result, error, resultText) : E_FAIL;
}
