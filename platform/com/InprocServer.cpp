#include "platform/com/InprocServer.h"

#include "platform/com/PosixLibrary.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

namespace platform::com {

namespace {

template <typename Function> Function Find(void* library, const char* name)
{
    return reinterpret_cast<Function>(posix::FindSymbol(library, name));
}

} // namespace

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
    m_library = library;
    return S_OK;
}

void InprocServer::Unload()
{
    if (!m_library)
        return;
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
