/*
 * Creates MivrelSmsMsgFilter objects for COM and deletes itself when its last reference is
 * released. Its constructor and destructor move the LiveObjects count, while LockServer moves the
 * ServerLocks count. DllCanUnloadNow reads both, so a raise without its matching lowering keeps
 * the library loaded.
 */
#include "smsfilter/CFactory.h"

#include "platform/com/MessageStore.h"
#include "smsfilter/MivrelSmsMsgFilter.h"
#include "smsfilter/SmsFilterServer.h"
#include "utils/TraceLog.h"

#include <new>

CFactory::CFactory() { ++smsfilter::LiveObjects(); }

CFactory::~CFactory() { --smsfilter::LiveObjects(); }

HRESULT CFactory::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG CFactory::AddRef()
{
    const LONG refs = ++m_refs;
    TraceA(kTraceNone, "CFactory::AddRef", __LINE__, 1, 1, "Factory Reference is now %d",
        static_cast<int>(refs));
    return static_cast<ULONG>(refs);
}

ULONG CFactory::Release()
{
    // The count is kept in a local because m_refs no longer exists once delete this has run.
    const LONG refs = --m_refs;
    TraceA(kTraceNone, "CFactory::Release", __LINE__, 1, 1, "Factory Reference is now %d",
        static_cast<int>(refs));
    if (refs == 0) {
        TraceA(kTraceNone, "CFactory::Release", __LINE__, 1, 1, "CFactory Deleted!");
        delete this;
    }
    return static_cast<ULONG>(refs);
}

HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* filter = new (std::nothrow) MivrelSmsMsgFilter();
    if (!filter)
        return E_OUTOFMEMORY;
    HRESULT hr = filter->QueryInterface(riid, object);
    // The filter is born with count 1. A successful QueryInterface makes it 2 and this Release
    // leaves the caller's 1; after a refused riid it drops from 1 to 0 and deletes the filter.
    filter->Release();
    return hr;
}

HRESULT CFactory::LockServer(BOOL lock)
{
    if (lock)
        ++smsfilter::ServerLocks();
    else
        --smsfilter::ServerLocks();
    return S_OK;
}
