// The writable file; see FileOutputStream.h.
#include "utils/FileOutputStream.h"

#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

#include <climits>

namespace {

// "[FileOutputStream::<operation>]<name><what>err=<code>", traced, as IOException.
[[noreturn]] void ThrowFileError(
    const char* function, const std::u16string& name, const std::string& what, DWORD error)
{
    std::u16string message;
    {
        // __LINE__ is this helper's own, so the function argument is what tells the failing
        // operations apart.
        LogRecord record(kTraceError, function, __LINE__, __FILE__);
        record << name << what << "err=" << error;
        message = record.GetMessage();
    }
    throw IOException(message, static_cast<LONG>(error));
}

[[noreturn]] void ThrowTooLarge(const char* function, const std::u16string& name, const char* what)
{
    std::u16string message;
    {
        LogRecord record(kTraceError, function, __LINE__, __FILE__);
        record << name << what;
        message = record.GetMessage();
    }
    throw HresultException(message, static_cast<LONG>(ERROR_ARITHMETIC_OVERFLOW));
}

} // namespace

FileOutputStream::~FileOutputStream() { Close(); }

int FileOutputStream::Create(const std::u16string& name, DWORD creationDisposition)
{
    // One object can be opened again; a failed open leaves it closed with an empty name.
    Close();
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        creationDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Null is refused too because m_handle uses null to mean closed.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        DWORD error = GetLastError();
        LogRecord(kTraceError, "FileOutputStream::Create", __LINE__, __FILE__)
            << name << ", CreateFile() failed, err=" << error;
        // Tracing may change the last error, so it is put back for the caller.
        SetLastError(error);
        return 0;
    }
    m_handle = handle;
    m_name = name;
    return 1;
}

// The count can be below n without a throw; IOutputStream::WriteFully repeats the call for the
// rest.
int FileOutputStream::Write(const void* buffer, int n)
{
    if (!buffer || n <= 0)
        return 0;
    DWORD written = 0;
    if (!WriteFile(m_handle, buffer, static_cast<DWORD>(n), &written, nullptr))
        ThrowFileError("FileOutputStream::Write", m_name, ", WriteFile() failed, ", GetLastError());
    return static_cast<int>(written);
}

int FileOutputStream::WriteByte(BYTE value)
{
    DWORD written = 0;
    if (!WriteFile(m_handle, &value, 1, &written, nullptr) || written != 1)
        ThrowFileError(
            "FileOutputStream::WriteByte", m_name, ", WriteFile() failed, ", GetLastError());
    return 1;
}

void FileOutputStream::Flush()
{
    if (!FlushFileBuffers(m_handle)) {
        DWORD error = GetLastError();
        TraceW(kTraceError, "FileOutputStream::Flush", __LINE__, 1, 1,
            u"%s, FlushFileBuffers() failed, err=%d", m_name.c_str(), static_cast<int>(error));
    }
}

void FileOutputStream::Close()
{
    // A second Close(), such as the destructor's after an explicit one, does nothing.
    if (!m_handle)
        return;
    if (!CloseHandle(m_handle)) {
        DWORD error = GetLastError();
        LogRecord(kTraceError, "FileOutputStream::Close", __LINE__, __FILE__)
            << m_name << ", CloseHandle() failed, err=" << error;
    }
    // Dropped even when CloseHandle failed, so the same handle is not closed again.
    m_handle = nullptr;
    m_name.clear();
}

int FileOutputStream::Seek(int offset, int origin)
{
    static constexpr DWORD kMethods[] = { FILE_BEGIN, FILE_CURRENT, FILE_END };
    if (origin < 0 || origin > 2)
        return -1;
    DWORD method = kMethods[origin];
    // SetFilePointer joins high and offset into one 64-bit distance, so the sign has to be carried
    // into high. With high 0, an offset of -1 would mean 4294967295 bytes forward.
    LONG high = offset < 0 ? -1 : 0;
    // 0xFFFFFFFF is both the failure value and a possible low half of a position, so only the last
    // error tells them apart. Clearing it keeps an earlier error from counting against this call.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(m_handle, offset, &high, method);
    DWORD error = GetLastError();
    if (low == INVALID_SET_FILE_POINTER && error != NO_ERROR) {
        ThrowFileError("FileOutputStream::Seek", m_name,
            ", SetFilePointer(offset=" + std::to_string(offset)
                + ", dwMethod=" + std::to_string(method) + ") failed, ",
            error);
    }
    // high catches positions from 4 GiB up, the comparison those from 2 GiB to 4 GiB: 3000000000
    // gives high 0 and low above 2147483647.
    if (high != 0 || low > static_cast<DWORD>(INT_MAX))
        ThrowTooLarge("FileOutputStream::Seek", m_name, ", SetFilePointer() exceeded INT_MAX");
    return static_cast<int>(low);
}

int FileOutputStream::Tell()
{
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(m_handle, 0, &high, FILE_CURRENT);
    DWORD error = GetLastError();
    if (low == INVALID_SET_FILE_POINTER && error != NO_ERROR)
        ThrowFileError(
            "FileOutputStream::Tell", m_name, ", SetFilePointer(0,FILE_CURRENT) failed, ", error);
    if (high != 0 || low > static_cast<DWORD>(INT_MAX))
        ThrowTooLarge("FileOutputStream::Tell", m_name, ", SetFilePointer() exceeded INT_MAX");
    return static_cast<int>(low);
}

int FileOutputStream::GetSize() const
{
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(m_handle, &high);
    DWORD error = GetLastError();
    // INVALID_FILE_SIZE can also be a real low half, hence the same last-error test as in Seek().
    if (low == INVALID_FILE_SIZE && error != NO_ERROR)
        ThrowFileError("FileOutputStream::GetSize", m_name, ", GetFileSize() failed, ", error);
    if (high != 0 || low > static_cast<DWORD>(INT_MAX))
        ThrowTooLarge("FileOutputStream::GetSize", m_name, ", GetFileSize() exceeded INT_MAX");
    return static_cast<int>(low);
}

void FileOutputStream::Resize(int newSize)
{
    int position = Tell();
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer has to go to
    // newSize first. A negative newSize makes this Seek() throw with the size unchanged.
    Seek(newSize, kSeekBegin);
    BOOL ok = SetEndOfFile(m_handle);
    // Saved now because the Seek() below clears the last error; the throw waits until the position
    // is back.
    DWORD error = ok ? NO_ERROR : GetLastError();
    Seek(position, kSeekBegin);
    if (!ok)
        ThrowFileError("FileOutputStream::Resize", m_name, ", SetEndOfFile() failed, ", error);
}
