// File system queries: whether a path exists, and the free space of the root volume.
#pragma once

#include <string>

namespace PathUtil {

// 1 when the file or directory exists; otherwise 0 and a trace line with the error.
int CheckFileExistence(const std::u16string& path);

} // namespace PathUtil

// Bytes free to the caller and bytes used on the volume of "\". Each value saturates at
// 0x7FFFFFFF, so that callers comparing signed values see a large volume as roomy. Returns the
// platform's result: 0 on failure, with both outputs untouched.
int GetFreeDiskSpace(int* freeBytes, int* usedBytes);
