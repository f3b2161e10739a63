// In-process servers: a library that a host program loads into itself and reaches through four
// exports beside DllMain. On the handset the loader calls DllMain; here InprocServer plays the
// loader: it opens the library, calls DllMain with DLL_PROCESS_ATTACH, finds the exports, and
// calls DllMain with DLL_PROCESS_DETACH before it closes the library. The library carries its
// own copy of the platform layer (only its exports are seen from outside), so handles do not
// cross between it and its host; named objects, the registry and files do. One thread owns an
// InprocServer.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/win/Types.h"

#include <string>

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// What an in-process server's source writes in front of each of its five exports.
#define MIVREL_DLL_EXPORT extern "C" __attribute__((visibility("default")))

using DllMainFunction = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();

namespace platform::com {

class InprocServer {
public:
    InprocServer() = default;
    ~InprocServer() { Unload(); }
    InprocServer(const InprocServer&) = delete;
    InprocServer& operator=(const InprocServer&) = delete;

    // Opens the library at `path` (a Linux path) and attaches it. S_OK;
    // HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when it cannot be opened,
    // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when an export is missing, E_FAIL when DllMain
    // refuses the attach (the library is closed again in both cases), E_UNEXPECTED when loaded.
    HRESULT Load(const std::string& path);
    // Loads the server of a class from the registry's class table, as CoGetClassObject does:
    // HKEY_CLASSES_ROOT CLSID\{clsid}\InprocServer32 names it by a Linux path (what %MODULE%
    // gives here), a handset path, or a bare file name looked for in the install directory and
    // then in \Windows. REGDB_E_CLASSNOTREG when the class has no server there,
    // HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when its file is not found; else as Load.
    HRESULT LoadClass(REFCLSID clsid);
    // Detaches and closes the library; nothing when none is loaded. Objects of the library must
    // be gone by then, as on the handset.
    void Unload();

    bool IsLoaded() const { return m_library != nullptr; }
    // The dynamic loader's message of the last failed Load.
    const std::string& LoadError() const { return m_error; }

    // The exports; E_UNEXPECTED when nothing is loaded.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) const;
    HRESULT CanUnloadNow() const;
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

private:
    void* m_library = nullptr;
    std::string m_error;
    DllMainFunction m_dllMain = nullptr;
    DllGetClassObjectFunction m_getClassObject = nullptr;
    DllCanUnloadNowFunction m_canUnloadNow = nullptr;
    DllRegisterServerFunction m_registerServer = nullptr;
    DllUnregisterServerFunction m_unregisterServer = nullptr;
};

// The path a library was loaded from, for the instance handle its DllMain was given (what
// GetModuleFileName answers on the handset, used for %MODULE%); empty for anything else.
std::u16string LibraryFileName(HINSTANCE instance);

} // namespace platform::com
