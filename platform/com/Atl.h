// The module object of in-process hosting. A program initialises it with its instance at the
// start and ends it last; an in-process server initialises it from DllMain with its object map
// (the classes it serves, each with its registration script) and the id of its type library,
// and answers its exports through it: class objects, the lock count that says whether it can be
// unloaded, and registration. CComObject gives a class of the server its reference count and
// its hold on the module. One module per program or library; any thread.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

// One class of a server's object map.
struct ComObjectEntry {
    const CLSID* clsid;
    // A new object with one reference in *object, answering riid (E_NOINTERFACE otherwise).
    HRESULT (*createInstance)(REFIID riid, void** object);
    // Registrar script of the class (%MODULE% is the library's path); null for none.
    const char16_t* registryScript;
};

class CComModule {
public:
    // A program's module: the object map is not read.
    HRESULT Init(const void* objectMap, HINSTANCE instance);
    // A server's module; it becomes the module its CComObjects hold.
    HRESULT Init(const ComObjectEntry* objectMap, std::size_t entries, HINSTANCE instance,
        const GUID* typeLibId);
    void Term();

    bool IsInitialised() const { return m_initialised; }
    HINSTANCE GetModuleInstance() const { return m_instance; }

    // Held by every live object and class object and by LockServer(TRUE).
    LONG Lock() { return ++m_locks; }
    LONG Unlock() { return --m_locks; }
    LONG GetLockCount() const { return m_locks; }

    // A class object of a mapped class: CLASS_E_CLASSNOTAVAILABLE for any other class,
    // E_POINTER for no out pointer.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object);
    // Runs every mapped class's script (%MODULE% = the library's path) and, when asked and a
    // type library id was given, registers the type library under it (version "1.0").
    HRESULT RegisterServer(BOOL registerTypeLib);
    HRESULT UnregisterServer(BOOL unregisterTypeLib);
    // The library's path as its loader opened it.
    std::u16string GetModuleFileName() const;

private:
    bool m_initialised = false;
    HINSTANCE m_instance = nullptr;
    const ComObjectEntry* m_map = nullptr;
    std::size_t m_entries = 0;
    const GUID* m_typeLibId = nullptr;
    std::atomic<LONG> m_locks { 0 };
};

// The server module of this library (the last one initialised with an object map), or null.
CComModule* AtlServerModule();

// Base is a class of the server deriving from its interfaces, with
// `void* InternalQueryInterface(REFIID riid)` giving the interface (without a reference) or null.
// The count starts at 0; the object holds the module while it lives.
template <class Base> class CComObject final : public Base {
public:
    template <class... Args>
    explicit CComObject(Args&&... args)
        : Base(std::forward<Args>(args)...)
        , m_module(AtlServerModule())
    {
        if (m_module)
            m_module->Lock();
    }
    ~CComObject()
    {
        if (m_module)
            m_module->Unlock();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = this->InternalQueryInterface(riid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    // A new object answering riid with one reference; E_OUTOFMEMORY when it cannot be made.
    static HRESULT CreateInstance(REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        auto* made = new (std::nothrow) CComObject();
        if (!made)
            return E_OUTOFMEMORY;
        made->AddRef();
        HRESULT hr = made->QueryInterface(riid, object);
        made->Release();
        return hr;
    }

private:
    CComModule* m_module;
    std::atomic<ULONG> m_refs { 0 };
};
