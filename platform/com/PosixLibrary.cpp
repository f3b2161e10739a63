#include "platform/com/PosixLibrary.h"

#include <dlfcn.h>
#include <link.h>

namespace platform::com::posix {

void* OpenLibrary(const std::string& path, std::string& error)
{
    // The code stays mapped after dlclose: memory and threads of its own platform layer may
    // outlive the detach.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char* message = ::dlerror();
        error = message ? message : "dlopen failed";
    }
    return library;
}

void* FindSymbol(void* library, const char* name) { return ::dlsym(library, name); }

void CloseLibrary(void* library) { ::dlclose(library); }

std::string LibraryPath(void* library)
{
    link_map* map = nullptr;
    if (!library || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return map->l_name;
}

} // namespace platform::com::posix
