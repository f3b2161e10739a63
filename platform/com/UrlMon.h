// The browser's URL monikers as a pluggable MIME filter sees them: a protocol is started with the
// download's sink and bind information, its data are read through it, and progress goes back
// up through the sink. In filter mode (PI_FILTER_MODE) the protocol data name the protocol
// below the filter. The browser side for the device tool and the tests: ByteSourceProtocol
// serves a download's bytes, RecordingSink notes what reaches it, UrlBindInfo answers the
// download's address. One thread uses these objects.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/win/Types.h"

#include <atomic>
#include <string>
#include <vector>

using HANDLE_PTR = ULONG_PTR;

struct PROTOCOLDATA {
    DWORD grfFlags;
    DWORD dwState;
    LPVOID pData;
    ULONG cbData;
};

struct BINDINFO {
    ULONG cbSize;
    LPWSTR szExtraInfo;
    DWORD grfBindInfoF;
    DWORD dwBindVerb;
};

constexpr DWORD PI_PARSE_URL = 0x1;
constexpr DWORD PI_FILTER_MODE = 0x2;
constexpr ULONG BINDSTRING_URL = 14;
constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = static_cast<HRESULT>(0x800C0007u);
constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x1;
constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x4;
constexpr ULONG BINDSTATUS_MIMETYPEAVAILABLE = 13;

struct IInternetProtocolSink : IUnknown {
    virtual HRESULT Switch(PROTOCOLDATA* data) = 0;
    virtual HRESULT ReportProgress(ULONG statusCode, LPCWSTR statusText) = 0;
    virtual HRESULT ReportData(DWORD bscf, ULONG progress, ULONG progressMax) = 0;
    virtual HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR resultText) = 0;

protected:
    ~IInternetProtocolSink() = default;
};

struct IInternetBindInfo : IUnknown {
    virtual HRESULT GetBindInfo(DWORD* bindFlags, BINDINFO* bindInfo) = 0;
    // Up to `count` strings of the kind, each from CoTaskMemAlloc for the caller to free.
    virtual HRESULT GetBindString(ULONG stringType, LPOLESTR* strings, ULONG count, ULONG* fetched)
        = 0;

protected:
    ~IInternetBindInfo() = default;
};

struct IInternetProtocolRoot : IUnknown {
    virtual HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
        DWORD grfPI, HANDLE_PTR dwReserved)
        = 0;
    virtual HRESULT Continue(PROTOCOLDATA* data) = 0;
    virtual HRESULT Abort(HRESULT reason, DWORD options) = 0;
    virtual HRESULT Terminate(DWORD options) = 0;
    virtual HRESULT Suspend() = 0;
    virtual HRESULT Resume() = 0;

protected:
    ~IInternetProtocolRoot() = default;
};

struct IInternetProtocol : IInternetProtocolRoot {
    // S_OK with bytes, S_FALSE at the end of the data, E_PENDING for none yet.
    virtual HRESULT Read(void* buffer, ULONG sizeBytes, ULONG* read) = 0;
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT LockRequest(DWORD options) = 0;
    virtual HRESULT UnlockRequest() = 0;

protected:
    ~IInternetProtocol() = default;
};

// In filter mode, what dwReserved of Start points to.
struct PROTOCOLFILTERDATA {
    DWORD cbSize;
    IInternetProtocolSink* pProtocolSink;
    IInternetProtocol* pProtocol;
    IUnknown* pUnk;
    DWORD dwFilterFlags;
};

extern const IID IID_IInternetProtocolRoot;
extern const IID IID_IInternetProtocol;
extern const IID IID_IInternetProtocolSink;
extern const IID IID_IInternetBindInfo;

namespace platform::com {

// A counted object of the browser side: Refs() is what callers still hold beyond the owner's
// own reference, which the owner keeps until the object goes out of scope.
template <class Interface> class BrowserObject : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    int Refs() const { return static_cast<int>(m_refs); }

protected:
    HRESULT Answer(REFIID riid, REFIID own, void** object)
    {
        if (!object)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != own) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

private:
    std::atomic<int> m_refs { 0 };
};

// The protocol below a filter: serves `bytes` in reads of at most `chunkBytes`, and notes every
// call by name ("Continue", "Abort 80004004", "Terminate 0", "LockRequest"...).
class ByteSourceProtocol final : public BrowserObject<IInternetProtocol> {
public:
    explicit ByteSourceProtocol(std::vector<BYTE> bytes, ULONG chunkBytes = 4096);
    const std::vector<std::string>& Calls() const { return m_calls; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, HANDLE_PTR) override;
    HRESULT Continue(PROTOCOLDATA* data) override;
    HRESULT Abort(HRESULT reason, DWORD options) override;
    HRESULT Terminate(DWORD options) override;
    HRESULT Suspend() override;
    HRESULT Resume() override;
    HRESULT Read(void* buffer, ULONG sizeBytes, ULONG* read) override;
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override;
    HRESULT LockRequest(DWORD options) override;
    HRESULT UnlockRequest() override;

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_at = 0;
    ULONG m_chunkBytes;
    std::vector<std::string> m_calls;
};

// The browser's sink: notes each call as "Switch", "ReportProgress 13 text/plain",
// "ReportData 5 10 20", "ReportResult 0 0 text".
class RecordingSink final : public BrowserObject<IInternetProtocolSink> {
public:
    const std::vector<std::string>& Calls() const { return m_calls; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Switch(PROTOCOLDATA* data) override;
    HRESULT ReportProgress(ULONG statusCode, LPCWSTR statusText) override;
    HRESULT ReportData(DWORD bscf, ULONG progress, ULONG progressMax) override;
    HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR resultText) override;

private:
    std::vector<std::string> m_calls;
};

// Answers BINDSTRING_URL with the download's address; INET_E_DATA_NOT_AVAILABLE for others.
class UrlBindInfo final : public BrowserObject<IInternetBindInfo> {
public:
    explicit UrlBindInfo(std::u16string url);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetBindInfo(DWORD* bindFlags, BINDINFO* bindInfo) override;
    HRESULT GetBindString(
        ULONG stringType, LPOLESTR* strings, ULONG count, ULONG* fetched) override;

private:
    std::u16string m_url;
};

} // namespace platform::com
