// The browser's MIME filter for descriptor and archive downloads: every download passes through
// it unchanged, and its start records the download's address as "RelativeURL" under the
// settings key, where the installer finds the base of a relative archive address. It sits
// between the browser's sink above and the protocol below; the browser calls it on its own
// threads, one call at a time for one download.
#pragma once

#include "platform/com/UrlMon.h"

extern const CLSID CLSID_ProbeDescPP;

class CProbeDescPP : public IInternetProtocol, public IInternetProtocolSink {
public:
    CProbeDescPP() = default;
    // Releases the sink and the protocol it still holds.
    virtual ~CProbeDescPP();
    CProbeDescPP(const CProbeDescPP&) = delete;
    CProbeDescPP& operator=(const CProbeDescPP&) = delete;

    void* InternalQueryInterface(REFIID riid);

    HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
        DWORD grfPI, HANDLE_PTR dwReserved) override;
    HRESULT Continue(PROTOCOLDATA* data) override;
    HRESULT Abort(HRESULT reason, DWORD options) override;
    HRESULT Terminate(DWORD options) override;
    HRESULT Suspend() override { return NotImplemented(); }
    HRESULT Resume() override { return NotImplemented(); }
    HRESULT Read(void* buffer, ULONG sizeBytes, ULONG* read) override;
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return NotImplemented(); }
    HRESULT LockRequest(DWORD options) override;
    HRESULT UnlockRequest() override;

    HRESULT Switch(PROTOCOLDATA* data) override;
    HRESULT ReportProgress(ULONG statusCode, LPCWSTR statusText) override;
    HRESULT ReportData(DWORD bscf, ULONG progress, ULONG progressMax) override;
    HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR resultText) override;

    static HRESULT NotImplemented() { return E_NOTIMPL; }

private:
    void ReleaseSink();
    void ReleaseProtocol();

    bool m_started = true;
    // Two flags of a download that each start clears; nothing else reads them.
    bool m_flagA = false;
    bool m_flagB = false;
    IInternetProtocolSink* m_sink = nullptr; // the browser's, counted
    IInternetProtocol* m_protocol = nullptr; // the one below the filter, counted
    DWORD m_startFlags = 0;
};
