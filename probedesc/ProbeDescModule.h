// The library's module: the object map of its one class, the registration script that makes it
// the browser's MIME filter for descriptors and archives, and the id of its type library.
#pragma once

#include "platform/com/Atl.h"

extern const GUID LIBID_ProbeDesc;
// The registration script (the library's REGISTRY resource 101).
extern const char16_t kProbeDescRegistryScript[];

// The library's one module object.
CComModule& ProbeDescModule();
const ComObjectEntry* ProbeDescObjectMap();
std::size_t ProbeDescObjectMapSize();
