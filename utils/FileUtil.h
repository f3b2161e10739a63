// File system queries: whether a path exists, the free space of the root volume, and making a
// directory with its parents.
#pragma once

#include <string>

namespace PathUtil {

// 1 when the file or directory exists; otherwise 0 and a trace line with the error.
int CheckFileExistence(const std::u16string& path);
// Creates every directory of the path from its first level down (one trailing "\\" ignored); a
// level that exists already counts as made. False, with an error record, at the first level
// that cannot be made.
bool CreateDirectoryRecursively(const std::u16string& path);

} // namespace PathUtil

// Bytes free to the caller and bytes used on the volume of "\". Each value saturates at
// 0x7FFFFFFF, so that callers comparing signed values see a large volume as roomy. Returns the
// platform's result: 0 on failure, with both outputs untouched.
int GetFreeDiskSpace(int* freeBytes, int* usedBytes);
