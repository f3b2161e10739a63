// The registrar of in-process servers: runs a registration script against the registry, to
// register a server's keys or to take them away again. Script syntax, one key per entry:
//
//     HKCR                                         a root: HKCR HKCU HKLM HKU or the long names
//     {
//         NoRemove CLSID                           kept on unregistering (its children are not)
//         {
//             ForceRemove {GUID} = s 'Name'        deleted whole first on registering, and whole
//             {                                    on unregistering; '= s' sets the default value
//                 InprocServer32 = s '%MODULE%'    %NAME% takes a replacement, %% is one %
//                 {
//                     val ThreadingModel = s 'Both'    a named value: s (text), d (number), b (hex)
//                 }
//             }
//         }
//     }
//
// A name is a bare word or a text in single quotes ('' for a quote). A plain key is deleted on
// unregistering only when nothing but what the script gave it is left in it. Any thread.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/win/Types.h"

#include <map>
#include <string>

namespace platform::com {

class Registrar {
public:
    // %name% (upper case, as the script writes it) becomes `value`.
    void AddReplacement(const std::u16string& name, const std::u16string& value);

    // S_OK; DISP_E_EXCEPTION-like E_FAIL family: HRESULT_FROM_WIN32(ERROR_BAD_FORMAT) for a
    // script that does not parse (nothing is written then), or the registry's error as an
    // HRESULT for a write that fails (what was written before it stays).
    HRESULT Register(const std::u16string& script) const;
    HRESULT Unregister(const std::u16string& script) const;

private:
    std::map<std::u16string, std::u16string> m_replacements;
};

// The registration of a type library, as the handset's RegisterTypeLib leaves it in
// HKEY_CLASSES_ROOT: TypeLib\{libid}\<version> = name, with 0\win32 = path, FLAGS = "0" and
// HELPDIR = the path's folder. Unregistering removes the version key, and the library's key
// when no other version is left.
HRESULT RegisterTypeLibrary(REFGUID libid, const std::u16string& version,
    const std::u16string& name, const std::u16string& path);
HRESULT UnregisterTypeLibrary(REFGUID libid, const std::u16string& version);

} // namespace platform::com
