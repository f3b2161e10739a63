// The check that keeps changes to the handset's file system inside fs/: a path under fs/ maps
// lexically (DeviceRoot.cpp), so a directory link inside fs/ could lead a create, delete, move
// or directory change out of it. PosixFile.cpp asks here before each such change. Links that
// reach host files (the install directory's links to the built programs) stay readable.
#pragma once

#include "platform/win/Types.h"

#include <string>

namespace platform::win {

// ERROR_SUCCESS when the directory holding `hostPath` lies inside fs/ (or is fs/) once its links
// are followed; ERROR_ACCESS_DENIED when it lies outside, ERROR_PATH_NOT_FOUND when it does not
// exist. The entry itself is not followed: a link inside fs/ is removed or moved as a link.
DWORD CheckParentInsideFs(const std::string& hostPath);

} // namespace platform::win
