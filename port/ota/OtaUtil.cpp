// The manager's file and property utilities; see OtaUtil.h.
#include "port/ota/OtaUtil.h"

#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <string_view>

namespace {

// Reads and writes whole files through Win32 handles, and answers one system property by name.
// Both file functions move the data in a single call and, once the open has succeeded, reach
// CloseHandle on success and failure alike. Failures go through one helper that takes the error
// code as an argument, so the code is read before the record is built.
void FileError(const char* function, const char* call, const std::u16string& path,
    const char* failed, DWORD error)
{
    LogRecord record(kTraceError, function, __LINE__, "FileUtil");
    record << call << "(" << path << ") " << failed << "err=" << error;
}

} // namespace

namespace FileUtil {

int SaveFile(const std::u16string& path, const BYTE* bytes, DWORD count)
{
    // CREATE_ALWAYS empties an existing file at once, so if the write then fails the earlier
    // content is already gone.
    HANDLE file = CreateFileW(
        path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FileError("FileUtil::SaveFile", "CreateFile", path, "failed, ", GetLastError());
        return 0;
    }
    DWORD written = 0;
    int result = 1;
    // A zero count skips the write, so `bytes` may then be null. A partial write counts as a
    // failure.
    if (count > 0 && (!WriteFile(file, bytes, count, &written, nullptr) || written != count)) {
        const DWORD error = GetLastError();
        FileError("FileUtil::SaveFile", "WriteFile", path, "failed, ", error);
        result = 0;
    }
    CloseHandle(file);
    return result;
}

int LoadFile(const std::u16string& path, ByteArray& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FileError("FileUtil::LoadFile", "CreateFile", path, "failed, ", GetLastError());
        return 0;
    }
    int result = 1;
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE) {
        FileError("FileUtil::LoadFile", "GetFileSize", path, "error, ", GetLastError());
        result = 0;
    } else {
        // Sized before the read: after a failed read the array has the file's length but not its
        // content, while a failed open or size query leaves it untouched.
        bytes.Resize(static_cast<int>(size));
        DWORD read = 0;
        if (size != 0 && (!ReadFile(file, bytes.GetData(), size, &read, nullptr) || read != size)) {
            FileError("FileUtil::LoadFile", "ReadFile", path, "failed, ", GetLastError());
            result = 0;
        }
    }
    CloseHandle(file);
    return result;
}

} // namespace FileUtil

const char16_t* mvProperty_systemGetDefault(const char16_t* name)
{
    // A null name becomes an empty one and is answered as unknown.
    const std::u16string_view asked = name ? name : u"";
    if (asked == u"microedition.configuration")
        return u"CLDC-1.1";
    LogRecord record(kTraceError, "mvProperty_systemGetDefault", __LINE__, "mvProperty_mmv2_ams");
    record << "unknown property " << std::u16string(asked);
    return u"(unknown property)";
}
