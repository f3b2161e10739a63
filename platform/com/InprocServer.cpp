/*
 * Finds, loads and drives a COM server library inside the current process. LoadClass turns a class
 * id into a registered name, then into a Linux path, and passes it to Load, which resolves the
 * exports and attaches the library. The remaining calls forward to the stored function pointers. A
 * non-null m_library is the one sign that those pointers may be used, so it is set last in Load
 * and cleared in Unload.
 */
#include "platform/com/InprocServer.h"

#include "platform/com/PosixLibrary.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"

#include <optional>
#include <vector>

namespace platform::com {

namespace {

// The cast checks nothing, so the Function type must match the export's real signature.
template <typename Function> Function Find(void* library, const char* name)
{
    return reinterpret_cast<Function>(posix::FindSymbol(library, name));
}

std::optional<std::u16string> RegisteredServer(REFCLSID clsid)
{
    const std::u16string keyPath = u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char16_t text[1024] = {};
    DWORD type = 0;
    // One character is held back so that the zeroed buffer stays terminated even if the stored
    // value has no terminator. This leaves room for 1023 characters.
    DWORD size = sizeof text - sizeof(char16_t);
    const LONG error
        = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS || type != REG_SZ || !text[0])
        return std::nullopt;
    return std::u16string(text);
}

// The Linux path of a registered server's file; nullopt when no such file exists.
std::optional<std::string> ServerFile(const std::u16string& registered)
{
    // RegisteredServer never returns an empty name, so the first character exists. A Linux path is
    // passed on without a file check; a missing file then shows up when Load opens it.
    if (registered[0] == u'/')
        return platform::win::ToUtf8(registered);
    std::vector<std::u16string> candidates;
    if (registered[0] == u'\\' || registered.find(u'\\') != std::u16string::npos) {
        candidates.push_back(registered);
    } else {
        candidates.push_back(std::u16string(platform::win::kInstallDir) + u"\\" + registered);
        candidates.push_back(u"\\Windows\\" + registered);
    }
    for (const std::u16string& candidate : candidates) {
        if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (auto host = platform::win::HandsetPathToHost(candidate))
            return host;
    }
    return std::nullopt;
}

} // namespace

HRESULT InprocServer::LoadClass(REFCLSID clsid)
{
    auto registered = RegisteredServer(clsid);
    if (!registered)
        return REGDB_E_CLASSNOTREG;
    auto file = ServerFile(*registered);
    if (!file) {
        m_error = "the class's server " + platform::win::ToUtf8(*registered) + " is not found";
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    return Load(*file);
}

HRESULT InprocServer::Load(const std::string& path)
{
    if (m_library)
        return E_UNEXPECTED;
    m_error.clear();
    void* library = posix::OpenLibrary(path, m_error);
    if (!library)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    m_dllMain = Find<DllMainFunction>(library, "DllMain");
    m_getClassObject = Find<DllGetClassObjectFunction>(library, "DllGetClassObject");
    m_canUnloadNow = Find<DllCanUnloadNowFunction>(library, "DllCanUnloadNow");
    m_registerServer = Find<DllRegisterServerFunction>(library, "DllRegisterServer");
    m_unregisterServer = Find<DllUnregisterServerFunction>(library, "DllUnregisterServer");
    // Checked before DllMain runs, so a library lacking an export is closed without ever being
    // attached and needs no detach.
    if (!m_dllMain || !m_getClassObject || !m_canUnloadNow || !m_registerServer
        || !m_unregisterServer) {
        m_error = "an export is missing";
        posix::CloseLibrary(library);
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    if (!m_dllMain(reinterpret_cast<HINSTANCE>(library), DLL_PROCESS_ATTACH, nullptr)) {
        m_error = "DllMain refused the attach";
        posix::CloseLibrary(library);
        return E_FAIL;
    }
    // Only now does the object count as loaded. Pointers left by a failed attempt stay
    // unreachable, because the other methods test m_library first.
    m_library = library;
    return S_OK;
}

void InprocServer::Unload()
{
    if (!m_library)
        return;
    // The detach must come before the close, while DllMain's code is still mapped. CanUnloadNow is
    // not consulted here, so the host has to ask it beforehand.
    m_dllMain(reinterpret_cast<HINSTANCE>(m_library), DLL_PROCESS_DETACH, nullptr);
    posix::CloseLibrary(m_library);
    m_library = nullptr;
}

HRESULT InprocServer::GetClassObject(REFCLSID clsid, REFIID riid, void** object) const
{
    return m_library ? m_getClassObject(clsid, riid, object) : E_UNEXPECTED;
}

HRESULT InprocServer::CanUnloadNow() const { return m_library ? m_canUnloadNow() : E_UNEXPECTED; }

HRESULT InprocServer::RegisterServer() const
{
    return m_library ? m_registerServer() : E_UNEXPECTED;
}

HRESULT InprocServer::UnregisterServer() const
{
    return m_library ? m_unregisterServer() : E_UNEXPECTED;
}

std::u16string LibraryFileName(HINSTANCE instance)
{
    return platform::win::FromUtf8(posix::LibraryPath(reinterpret_cast<void*>(instance)));
}

} // namespace platform::com
