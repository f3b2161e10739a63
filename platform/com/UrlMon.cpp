/*
 * Plays the browser's part around a MIME filter without any network. ByteSourceProtocol hands out
 * a fixed byte vector through Read, moving one position forward, while its control calls and those
 * of RecordingSink only add a text line to a list that a caller can compare afterwards.
 * UrlBindInfo supplies the address as task memory. QueryInterface in all three goes through the
 * shared Answer, which takes a reference for the caller.
 */
#include "platform/com/UrlMon.h"

#include "platform/win/Format.h"
#include "platform/win/Utf.h"

#include <algorithm>
#include <cstring>

const IID IID_IInternetProtocolRoot
    = { 0x79EAC9E3, 0xBAF9, 0x11CE, { 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B } };
const IID IID_IInternetProtocol
    = { 0x79EAC9E4, 0xBAF9, 0x11CE, { 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B } };
const IID IID_IInternetProtocolSink
    = { 0x79EAC9E5, 0xBAF9, 0x11CE, { 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B } };
const IID IID_IInternetBindInfo
    = { 0x79EAC9E1, 0xBAF9, 0x11CE, { 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B } };

namespace platform::com {

namespace {

// A null text becomes an empty one, since a string cannot be built from a null pointer.
std::string Text(LPCWSTR text) { return text ? platform::win::ToUtf8(text) : std::string(); }

} // namespace

// A chunk size of zero is raised to one; otherwise Read would return S_OK with no bytes forever
// and a reading loop would not end.
ByteSourceProtocol::ByteSourceProtocol(std::vector<BYTE> bytes, ULONG chunkBytes)
    : m_bytes(std::move(bytes))
    , m_chunkBytes(chunkBytes ? chunkBytes : 1)
{
}

HRESULT ByteSourceProtocol::QueryInterface(REFIID riid, void** object)
{
    // Answer knows IUnknown and one further interface, so the base interface of IInternetProtocol
    // is answered here, with the same reference taken.
    if (riid == IID_IInternetProtocolRoot) {
        if (!object)
            return E_POINTER;
        *object = static_cast<IInternetProtocolRoot*>(this);
        AddRef();
        return S_OK;
    }
    return Answer(riid, IID_IInternetProtocol, object);
}

HRESULT ByteSourceProtocol::Start(
    LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, HANDLE_PTR)
{
    // The sink and bind information are neither called nor kept, so no reference to them needs
    // releasing later.
    m_calls.push_back("Start");
    return S_OK;
}

HRESULT ByteSourceProtocol::Continue(PROTOCOLDATA* data)
{
    // Null data is noted as state 0, the same line as a real state of 0.
    m_calls.push_back(platform::win::FormatA("Continue %lu", data ? data->dwState : 0u));
    return S_OK;
}

HRESULT ByteSourceProtocol::Abort(HRESULT reason, DWORD options)
{
    // Only the call is noted: the read position stays, and a later Read still serves the remaining
    // bytes.
    m_calls.push_back(platform::win::FormatA("Abort %08lX %lu", reason, options));
    return S_OK;
}

HRESULT ByteSourceProtocol::Terminate(DWORD options)
{
    m_calls.push_back(platform::win::FormatA("Terminate %lu", options));
    return S_OK;
}

HRESULT ByteSourceProtocol::Suspend()
{
    m_calls.push_back("Suspend");
    return S_OK;
}

HRESULT ByteSourceProtocol::Resume()
{
    m_calls.push_back("Resume");
    return S_OK;
}

HRESULT ByteSourceProtocol::Read(void* buffer, ULONG sizeBytes, ULONG* read)
{
    if (!buffer && sizeBytes)
        return E_POINTER;
    // The smallest of the caller's room, the chunk and what is left. Ten bytes in chunks of four,
    // read with a large buffer, come as 4, 4 and 2. `m_at` never passes the size, so the
    // subtraction cannot wrap.
    const std::size_t n = std::min<std::size_t>({ sizeBytes, m_chunkBytes, m_bytes.size() - m_at });
    if (n)
        std::memcpy(buffer, m_bytes.data() + m_at, n);
    m_at += n;
    if (read)
        *read = static_cast<ULONG>(n);
    // S_FALSE arrives together with the last bytes, not on an empty read after them, so a caller
    // must use `*read` before it stops. An empty source gives S_FALSE at once.
    return m_at == m_bytes.size() ? S_FALSE : S_OK;
}

HRESULT ByteSourceProtocol::Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return E_NOTIMPL; }

HRESULT ByteSourceProtocol::LockRequest(DWORD options)
{
    m_calls.push_back(platform::win::FormatA("LockRequest %lu", options));
    return S_OK;
}

HRESULT ByteSourceProtocol::UnlockRequest()
{
    m_calls.push_back("UnlockRequest");
    return S_OK;
}

HRESULT RecordingSink::QueryInterface(REFIID riid, void** object)
{
    return Answer(riid, IID_IInternetProtocolSink, object);
}

HRESULT RecordingSink::Switch(PROTOCOLDATA* data)
{
    m_calls.push_back(platform::win::FormatA("Switch %lu", data ? data->dwState : 0u));
    return S_OK;
}

HRESULT RecordingSink::ReportProgress(ULONG statusCode, LPCWSTR statusText)
{
    m_calls.push_back(
        platform::win::FormatA("ReportProgress %lu %s", statusCode, Text(statusText).c_str()));
    return S_OK;
}

HRESULT RecordingSink::ReportData(DWORD bscf, ULONG progress, ULONG progressMax)
{
    m_calls.push_back(
        platform::win::FormatA("ReportData %lu %lu %lu", bscf, progress, progressMax));
    return S_OK;
}

HRESULT RecordingSink::ReportResult(HRESULT result, DWORD error, LPCWSTR resultText)
{
    m_calls.push_back(platform::win::FormatA(
        "ReportResult %08lX %lu %s", result, error, Text(resultText).c_str()));
    return S_OK;
}

UrlBindInfo::UrlBindInfo(std::u16string url)
    : m_url(std::move(url))
{
}

HRESULT UrlBindInfo::QueryInterface(REFIID riid, void** object)
{
    return Answer(riid, IID_IInternetBindInfo, object);
}

HRESULT UrlBindInfo::GetBindInfo(DWORD* bindFlags, BINDINFO* bindInfo)
{
    if (bindFlags)
        *bindFlags = 0;
    if (bindInfo) {
        // The caller's `cbSize` is carried across the clearing; all other fields go back as zero
        // or null.
        const ULONG size = bindInfo->cbSize;
        std::memset(bindInfo, 0, sizeof *bindInfo);
        bindInfo->cbSize = size;
    }
    return S_OK;
}

HRESULT UrlBindInfo::GetBindString(ULONG stringType, LPOLESTR* strings, ULONG count, ULONG* fetched)
{
    if (!strings || count == 0)
        return E_INVALIDARG;
    // Set before the later failures, so a caller that sees one of them also sees that no string
    // was handed over.
    if (fetched)
        *fetched = 0;
    if (stringType != BINDSTRING_URL)
        return INET_E_DATA_NOT_AVAILABLE;
    // One extra character for the NUL: ten characters take 22 bytes. The caller owns the block and
    // frees it with CoTaskMemFree.
    auto* text = static_cast<char16_t*>(CoTaskMemAlloc((m_url.size() + 1) * sizeof(char16_t)));
    if (!text)
        return E_OUTOFMEMORY;
    m_url.copy(text, m_url.size());
    text[m_url.size()] = 0;
    // Only the first slot is filled, however large `count` is.
    strings[0] = text;
    if (fetched)
        *fetched = 1;
    return S_OK;
}

} // namespace platform::com
