// File system queries; see FileUtil.h.
#include "utils/FileUtil.h"

#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <climits>

namespace PathUtil {

int CheckFileExistence(const std::u16string& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return 1;
    DWORD error = GetLastError();
    LogRecord(kTraceError, "PathUtil::CheckFileExistence", __LINE__, __FILE__)
        << "GetFileAttributes(" << path << ") failed,dwErr=" << error;
    // Writing the record may change the last error, so it is restored for a caller that reads it
    // after the 0.
    SetLastError(error);
    return 0;
}

bool CreateDirectoryRecursively(const std::u16string& path)
{
    std::u16string copy = path;
    if (!copy.empty() && copy.back() == u'\\')
        copy.pop_back();
    // Each backslash after the first character, and the end, closes a prefix to create: \a\b gives
    // \a and then \a\b. Starting at 1 skips a leading backslash, and an empty path creates nothing
    // and returns true.
    for (size_t at = 1; at <= copy.size(); ++at) {
        if (at < copy.size() && copy[at] != u'\\')
            continue;
        const std::u16string prefix = copy.substr(0, at);
        if (CreateDirectoryW(prefix.c_str(), nullptr))
            continue;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS)
            continue;
        LogRecord(kTraceError, "PathUtil::CreateDirectoryRecursively", __LINE__, __FILE__)
            << "CreateDirectory(" << prefix << ") failed, "
            << "dwErr"
            << "=" << error;
        return false;
    }
    return true;
}

} // namespace PathUtil

int GetFreeDiskSpace(int* freeBytes, int* usedBytes)
{
    ULARGE_INTEGER freeToCaller {};
    ULARGE_INTEGER total {};
    ULARGE_INTEGER totalFree {};
    BOOL ok = GetDiskFreeSpaceExW(u"\\", &freeToCaller, &total, &totalFree);
    if (!ok)
        return ok;
    // 3 GiB free is reported as 2147483647, where a plain cast would give a negative number.
    auto saturate = [](ULONGLONG value) {
        return value > static_cast<ULONGLONG>(INT_MAX) ? INT_MAX : static_cast<int>(value);
    };
    // Used space is the total less what the caller may use, so space withheld from the caller
    // counts as used. The comparison keeps the unsigned subtraction from wrapping.
    ULONGLONG used
        = total.QuadPart > freeToCaller.QuadPart ? total.QuadPart - freeToCaller.QuadPart : 0;
    if (freeBytes)
        *freeBytes = saturate(freeToCaller.QuadPart);
    if (usedBytes)
        *usedBytes = saturate(used);
    return ok;
}
