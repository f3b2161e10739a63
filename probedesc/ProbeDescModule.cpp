/*
 * Holds the library's single module object and the table that ties the filter's class id to its
 * creation function and its registration script. DllMain passes the table, its size and the type
 * library id to the module's Init; the other exports then answer from the module.
 */
#include "probedesc/ProbeDescModule.h"

#include "probedesc/CProbeDescPP.h"

// The script repeats this id as text in the TypeLib value of the class key, so the two must change
// together.
const GUID LIBID_ProbeDesc
    = { 0x53B95204, 0x7D77, 0x11D2, { 0x9F, 0x80, 0x00, 0x10, 0x4B, 0x10, 0x7C, 0x96 } };

// The registrar's script, as the library's REGISTRY resource 101 holds it.
const char16_t kProbeDescRegistryScript[] = uR"(HKCR
{
    Probedesc.ProbeDescPP.1 = s 'ProbeDescPP Class'
    {
        CLSID = s '{000445BA-E077-4644-B5C2-B6B81025992A}'
    }
    Probedesc.ProbeDescPP = s 'ProbeDescPP Class'
    {
        CLSID = s '{000445BA-E077-4644-B5C2-B6B81025992A}'
        CurVer = s 'Probedesc.ProbeDescPP.1'
    }
    NoRemove CLSID
    {
        ForceRemove {000445BA-E077-4644-B5C2-B6B81025992A} = s 'ProbeDescPP Class'
        {
            ProgID = s 'Probedesc.ProbeDescPP.1'
            VersionIndependentProgID = s 'Probedesc.ProbeDescPP'
            'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
            'TypeLib' = s '{53B95204-7D77-11D2-9F80-00104B107C96}'
        }
    }
    NoRemove PROTOCOLS
    {
        NoRemove Filter
        {
            ForceRemove 'text/html' = s 'ProbeDesc MIME Filter'
            {
                val CLSID = s '{000445BA-E077-4644-B5C2-B6B81025992A}'
            }
            ForceRemove 'text/vnd.sun.j2me.app-descriptor' = s 'ProbeDesc MIME Filter'
            {
                val CLSID = s '{000445BA-E077-4644-B5C2-B6B81025992A}'
            }
            ForceRemove 'text/vnd.sun.j2me.app-descriptor; charset=utf-8' = s 'ProbeDesc MIME Filter'
            {
                val CLSID = s '{000445BA-E077-4644-B5C2-B6B81025992A}'
            }
            ForceRemove 'text/jad' = s 'ProbeDesc MIME Filter'
            {
                val CLSID = s '{000445BA-E077-4644-B5C2-B6B81025992A}'
            }
            ForceRemove 'text/plain' = s 'ProbeDesc MIME Filter'
            {
                val CLSID = s '{000445BA-E077-4644-B5C2-B6B81025992A}'
            }
            ForceRemove 'application/java-archive' = s 'ProbeDesc MIME Filter'
            {
                val CLSID = s '{000445BA-E077-4644-B5C2-B6B81025992A}'
            }
        }
    }
    NoRemove TypeLib
    {
        {124ECB2F-1774-40fd-9755-747B8FBE7BA4}
        {
            1.0 = s 'Probedesc 1.0 Type Library'
            {
                0
                {
                    win32 = s '%MODULE%'
                }
                FLAGS = s '0'
                HELPDIR = s '\windows\'
            }
        }
    }
}
)";

namespace {

// The script named here also decides what unregistering leaves behind. Keys marked NoRemove, such
// as PROTOCOLS and Filter, stay because other filters share them, while the ForceRemove keys of
// the six types go. The registrar replaces %MODULE% with the library's path.
const ComObjectEntry kObjectMap[] = {
    { &CLSID_ProbeDescPP, &CComObject<CProbeDescPP>::CreateInstance, kProbeDescRegistryScript },
};

} // namespace

// A function-local static is built on the first call, so the module exists whenever DllMain or
// another export first needs it.
CComModule& ProbeDescModule()
{
    static CComModule module; // lives with the library
    return module;
}

const ComObjectEntry* ProbeDescObjectMap() { return kObjectMap; }

// Counts entries, not bytes: one row gives 1. A row added to the table is counted without a change
// here.
std::size_t ProbeDescObjectMapSize() { return sizeof kObjectMap / sizeof kObjectMap[0]; }
