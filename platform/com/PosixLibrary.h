// The Linux dynamic loader under InprocServer.
#pragma once

#include <string>

namespace platform::com::posix {

// dlopen with RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE; null and the loader's message in `error` on
// failure.
void* OpenLibrary(const std::string& path, std::string& error);
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);
// The path the loader opened the library from; empty when `library` is not one of its handles.
std::string LibraryPath(void* library);

} // namespace platform::com::posix
