/*
 * Keeps a library's object map in its module and answers class-object requests and registration
 * from it. GetClassObject finds the entry for a CLSID and wraps it in a ClassFactory, whose
 * CreateInstance passes the request to that entry's function. The map-taking Init also sets the
 * pointer through which CComObjects find the module to lock, so it has to run before they are
 * made. The map must outlive its use here, since the module keeps its address and factories keep
 * references into it.
 */
#include "platform/com/Atl.h"

#include "platform/com/InprocServer.h"
#include "platform/com/Registrar.h"

namespace {

CComModule* g_serverModule = nullptr;

constexpr char16_t kTypeLibVersion[] = u"1.0";

// The class object of one mapped class; it holds the module while it lives.
class ClassFactory final : public IClassFactory {
public:
    ClassFactory(CComModule& module, const ComObjectEntry& entry)
        : m_module(module)
        , m_entry(entry)
    {
        m_module.Lock();
    }
    ~ClassFactory() { m_module.Unlock(); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The result is kept in a local because m_refs no longer exists after `delete this`.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_entry.createInstance(riid, object);
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            m_module.Lock();
        else
            m_module.Unlock();
        return S_OK;
    }

private:
    CComModule& m_module;
    const ComObjectEntry& m_entry;
    std::atomic<ULONG> m_refs { 0 };
};

} // namespace

CComModule* AtlServerModule() { return g_serverModule; }

HRESULT CComModule::Init(const void*, HINSTANCE instance)
{
    m_initialised = true;
    m_instance = instance;
    return S_OK;
}

HRESULT CComModule::Init(
    const ComObjectEntry* objectMap, std::size_t entries, HINSTANCE instance, const GUID* typeLibId)
{
    m_initialised = true;
    m_instance = instance;
    m_map = objectMap;
    m_entries = entries;
    m_typeLibId = typeLibId;
    g_serverModule = this;
    return S_OK;
}

void CComModule::Term()
{
    // A module initialised with a map later has replaced this one, and its pointer must survive
    // this call.
    if (g_serverModule == this)
        g_serverModule = nullptr;
    m_initialised = false;
    m_instance = nullptr;
    m_map = nullptr;
    m_entries = 0;
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (std::size_t i = 0; i < m_entries; ++i) {
        if (*m_map[i].clsid != clsid)
            continue;
        auto* factory = new (std::nothrow) ClassFactory(*this, m_map[i]);
        if (!factory)
            return E_OUTOFMEMORY;
        // The count starts at 0, so this reference keeps the factory alive through the query. On
        // success the count goes 1, 2, 1 and the caller owns what remains; for an unsupported riid
        // it goes 1, 0 and Release deletes the factory, giving back its module lock.
        factory->AddRef();
        HRESULT hr = factory->QueryInterface(riid, object);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::u16string CComModule::GetModuleFileName() const
{
    return platform::com::LibraryFileName(m_instance);
}

HRESULT CComModule::RegisterServer(BOOL registerTypeLib)
{
    const std::u16string path = GetModuleFileName();
    platform::com::Registrar registrar;
    registrar.AddReplacement(u"MODULE", path);
    for (std::size_t i = 0; i < m_entries; ++i) {
        if (!m_map[i].registryScript)
            continue;
        HRESULT hr = registrar.Register(m_map[i].registryScript);
        if (FAILED(hr))
            return hr;
    }
    if (!registerTypeLib || !m_typeLibId)
        return S_OK;
    // "/dir/Server.dll" becomes "Server.dll", then "Server". Without a slash, find_last_of gives
    // npos, and npos + 1 wraps to 0, so the whole path is taken.
    std::u16string name = path.substr(path.find_last_of(u'/') + 1);
    name = name.substr(0, name.find(u'.'));
    HRESULT hr = platform::com::RegisterTypeLibrary(*m_typeLibId, kTypeLibVersion, name, path);
    return FAILED(hr) ? SELFREG_E_TYPELIB : S_OK;
}

HRESULT CComModule::UnregisterServer(BOOL unregisterTypeLib)
{
    platform::com::Registrar registrar;
    registrar.AddReplacement(u"MODULE", GetModuleFileName());
    for (std::size_t i = 0; i < m_entries; ++i) {
        if (!m_map[i].registryScript)
            continue;
        HRESULT hr = registrar.Unregister(m_map[i].registryScript);
        if (FAILED(hr))
            return hr;
    }
    // Reached only once every script has been undone, so a failing one leaves the type library
    // registered.
    if (!unregisterTypeLib || !m_typeLibId)
        return S_OK;
    HRESULT hr = platform::com::UnregisterTypeLibrary(*m_typeLibId, kTypeLibVersion);
    return FAILED(hr) ? SELFREG_E_TYPELIB : S_OK;
}
