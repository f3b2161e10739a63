// The parent of a path under fs/, resolved with realpath and compared with fs/ resolved the
// same way (the device root itself may sit behind a link, as /tmp often does).
#include "platform/win/PosixPathGuard.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"

#include <cstdlib>
#include <memory>

#include <stdlib.h>

namespace platform::win {

namespace {

using CPath = std::unique_ptr<char, void (*)(void*)>;

CPath Resolved(const std::string& path)
{
    return CPath(::realpath(path.c_str(), nullptr), std::free);
}

} // namespace

DWORD CheckParentInsideFs(const std::string& hostPath)
{
    std::size_t cut = hostPath.find_last_of('/');
    std::string parent = cut == std::string::npos || cut == 0 ? "/" : hostPath.substr(0, cut);
    CPath fsDir = Resolved(DeviceFsDir());
    CPath resolved = Resolved(parent);
    if (!fsDir)
        return ERROR_ACCESS_DENIED;
    if (!resolved)
        return ERROR_PATH_NOT_FOUND;
    std::string inside(resolved.get()), root(fsDir.get());
    if (inside == root
        || (inside.size() > root.size() && inside.compare(0, root.size(), root) == 0
            && inside[root.size()] == '/'))
        return ERROR_SUCCESS;
    return ERROR_ACCESS_DENIED;
}

} // namespace platform::win
