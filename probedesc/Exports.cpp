// The library's exports, the only names the browser sees; they answer through the module.
#include "platform/com/InprocServer.h"
#include "probedesc/ProbeDescModule.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

MIVREL_DLL_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    CatchAtEdge("DllMain", [&] {
        if (reason == DLL_PROCESS_ATTACH) {
            // The module gets its object map at load time, before the other exports look up
            // classes in it.
            ProbeDescModule().Init(
                ProbeDescObjectMap(), ProbeDescObjectMapSize(), instance, &LIBID_ProbeDesc);
            TraceLog_Init(u"ProbeDesc.log.txt", 0);
            TraceA(kTraceNone, "DllMain", __LINE__, 1, 1, "enter");
        } else if (reason == DLL_PROCESS_DETACH) {
            ProbeDescModule().Term();
            // The exit line must be written before the log is shut down.
            TraceA(kTraceNone, "DllMain", __LINE__, 1, 1, "exit");
            TraceLog_Uninit();
        }
    });
    return TRUE;
}

MIVREL_DLL_EXPORT HRESULT DllCanUnloadNow()
{
    // A living filter object keeps the count above zero, so the library stays loaded until the
    // last one is released.
    return ProbeDescModule().GetLockCount() == 0 ? S_OK : S_FALSE;
}

MIVREL_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    return ProbeDescModule().GetClassObject(clsid, riid, object);
}

// TRUE extends the registration to the module's own type library, beside what the script writes;
// unregistering passes it too, so both go together.
MIVREL_DLL_EXPORT HRESULT DllRegisterServer() { return ProbeDescModule().RegisterServer(TRUE); }

MIVREL_DLL_EXPORT HRESULT DllUnregisterServer() { return ProbeDescModule().UnregisterServer(TRUE); }
