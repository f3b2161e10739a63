/*
 * Creates, names, writes, resizes and deletes the files that media is played from. A temporary
 * file starts as a unique name made by the platform, is renamed to the wanted extension and is
 * deleted with its TempFile. MmapiFileStream wraps one Win32 handle and reports failures as logged
 * HRESULTs; its handle must be open before it is written, moved or measured. MmapiFileOutputStream
 * forwards to such a stream and turns most failures into exceptions, though Write reports them
 * only through its count and Close drops them. Win32 error codes are read before logging, since
 * further calls may replace them.
 */
#include "wbx/src/MMAPIv2/MmapiFiles.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiText.h"

#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"

#include <boost/format.hpp>
#include <boost/numeric/conversion/cast.hpp>

#include <vector>

namespace {

constexpr DWORD kTempPathChars = 260;

[[noreturn]] void ThrowLogged(MmapiLogRecord& record)
{
    throw MmapiCppException(record.GetMessage());
}

// The error comes in as an argument so that the caller reads GetLastError before the logging here
// can change it.
HRESULT Failed(const char* where, const std::u16string& name, const char* what, DWORD error)
{
    MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__) << name << what << "err"
                                                              << "=" << error;
    return MmapiHresultFromCode(static_cast<std::int32_t>(error));
}

// The low word 0xFFFFFFFF is a position like any other unless an error comes with it.
bool Moved(DWORD low) { return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR; }

// The Win32 error inside a failure's HRESULT.
DWORD ErrorOf(HRESULT hr) { return static_cast<DWORD>(hr) & 0xFFFFu; }

// The values are fed to boost::format one after another, as in format % a % b. Their number must
// match the placeholders, or boost throws. Text goes in as UTF-8 and the result is widened.
template <class... Values> std::u16string Formatted(const char* format, const Values&... values)
{
    return MmapiUtf8ToWide((boost::format(format) % ... % values).str());
}

} // namespace

// --- rooted paths and temporary names

MmapiWin32PathT<1>::MmapiWin32PathT(const std::u16string& path)
    : m_path(path)
{
    // Only the first character counts: "\Temp\a" passes and "C:\a" throws. The test for empty
    // comes first so that m_path[0] is a real character.
    if (m_path.empty() || m_path[0] != u'\\') {
        MmapiLogRecord record(
            kMmapiLogError, "MmapiWin32PathT<1>::MmapiWin32PathT", __LINE__, __FILE__);
        record << "argPath(\"" << path << "\") doesn't have a valid root";
        ThrowLogged(record);
    }
}

std::u16string MmapiWin32PathT<1>::GetTempDirStr()
{
    std::vector<char16_t> buffer(kTempPathChars);
    DWORD length = GetTempPathW(kTempPathChars, buffer.data());
    // GetTempPathW returns the length without the terminator when the path fits, else the size
    // needed with it. A return of 300 grows the buffer to 300, and the second call then returns
    // 299.
    if (length > kTempPathChars) {
        buffer.resize(length);
        length = GetTempPathW(length, buffer.data());
    }
    // Zero means that the call failed; a length above the buffer means that the path grew between
    // the two calls.
    if (length == 0 || length > buffer.size()) {
        MmapiLogRecord record(
            kMmapiLogError, "MmapiWin32PathT<1>::GetTempDirStr", __LINE__, __FILE__);
        record << "GetTempPath() failed,"
               << "err"
               << "=" << GetLastError();
        ThrowLogged(record);
    }
    return std::u16string(buffer.data(), length);
}

std::u16string MmapiWin32PathT<1>::GetTempFileNameStr(const std::u16string& directory)
{
    // A directory that is already there is fine. Only the last level is made, so a missing parent
    // is an error.
    if (!CreateDirectoryW(directory.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            MmapiLogRecord record(
                kMmapiLogError, "MmapiWin32PathT<1>::GetTempFileNameStr", __LINE__, __FILE__);
            record << "CreateDirectory() failed,"
                   << "err"
                   << "=" << error;
            ThrowLogged(record);
        }
    }
    char16_t name[MAX_PATH] = {};
    // With 0 as the unique number the platform picks a free name and creates the empty file, which
    // reserves the name.
    if (GetTempFileNameW(directory.c_str(), u"", 0, name) == 0) {
        MmapiLogRecord record(
            kMmapiLogError, "MmapiWin32PathT<1>::GetTempFileNameStr", __LINE__, __FILE__);
        record << "GetTempFileName() failed,"
               << "err"
               << "=" << GetLastError();
        ThrowLogged(record);
    }
    return name;
}

HRESULT MmapiWin32PathT<1>::RemoveFile(const std::u16string& path)
{
    // A file that does not exist is a logged failure too, which is why ~TempFile looks before it
    // deletes.
    if (DeleteFileW(path.c_str()))
        return S_OK;
    const DWORD error = GetLastError();
    MmapiLogRecord(kMmapiLogError, "MmapiWin32PathT<1>::RemoveFile", __LINE__, __FILE__)
        << "DeleteFile(" << path << ") failed, "
        << "err"
        << "=" << error;
    return MmapiHresultFromCode(static_cast<std::int32_t>(error));
}

// --- TempFile

namespace {

std::u16string TempName(
    const std::u16string& directory, const std::u16string& extension, std::u16string& leftover)
{
    const std::u16string t = MmapiWin32PathT<1>::GetTempFileNameStr(directory);
    // The last four characters, the platform's ".tmp", give way to the extension: "\Temp\1A2B.tmp"
    // with ".mp3" becomes "\Temp\1A2B.mp3".
    const std::u16string n = t.substr(0, t.size() >= 4 ? t.size() - 4 : 0) + extension;
    if (MoveFileW(t.c_str(), n.c_str()))
        return n;
    MmapiLogRecord(kMmapiLogError, "TempFile::TempFile", __LINE__, __FILE__)
        << "MoveFile from (" << t << ") to (" << n << ") failed";
    // The rename fails when the new name is taken, for example. The empty file then keeps its old
    // name, remembered here for deletion, and the path returned is "\Temp\1A2B.tmp.mp3", which has
    // not been created.
    leftover = t;
    return t + extension;
}

} // namespace

// TempName writes m_leftover while m_path is being initialised, so m_leftover must stay declared
// before m_path in the class.
TempFile::TempFile(const std::u16string& directory, const std::u16string& extension)
    : m_path(TempName(directory, extension, m_leftover))
{
}

TempFile::~TempFile()
{
    // The player may never have written the file under its extension: nothing to log then.
    if (GetFileAttributesW(m_path.Str().c_str()) != INVALID_FILE_ATTRIBUTES)
        MmapiWin32PathT<1>::RemoveFile(m_path.Str());
    if (!m_leftover.empty())
        MmapiWin32PathT<1>::RemoveFile(m_leftover);
}

// --- MmapiFileStream

MmapiFileStream::MmapiFileStream(
    const std::u16string& name, DWORD access, DWORD shareMode, DWORD disposition)
{
    // Open has already logged the Win32 error; the exception says only that opening failed.
    if (Open(name, access, shareMode, disposition) != S_OK) {
        MmapiLogRecord record(
            kMmapiLogError, "MmapiFileStream::MmapiFileStream", __LINE__, __FILE__);
        record << "Open failed";
        ThrowLogged(record);
    }
}

HRESULT MmapiFileStream::Open(
    const std::u16string& name, DWORD access, DWORD shareMode, DWORD disposition)
{
    // The old file is closed first, so a failed Open leaves the stream closed and nameless. The
    // name must not be the reference from this stream's own GetName, because Close empties that
    // string.
    Close();
    HANDLE handle = CreateFileW(
        name.c_str(), access, shareMode, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE || !handle) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiFileStream::Open", __LINE__, __FILE__)
            << "CreateFile("
            << "fileName"
            << "=\"" << name << "\") failed, "
            << "err"
            << "=" << error;
        return MmapiHresultFromCode(static_cast<std::int32_t>(error));
    }
    m_handle = handle;
    m_fileName = name;
    return S_OK;
}

HRESULT MmapiFileStream::Close()
{
    HRESULT result = S_OK;
    // The failure text needs m_fileName, so the name is cleared afterwards. The handle is
    // forgotten even when closing fails, so a second Close does nothing and returns S_OK.
    if (IsOpen() && !CloseHandle(m_handle))
        result = Failed(
            "MmapiFileStream::Close", m_fileName, ", CloseHandle() failed, ", GetLastError());
    m_handle = nullptr;
    m_fileName.clear();
    return result;
}

HRESULT MmapiFileStream::Write(const void* bytes, int count, int& written)
{
    // Set before any return, so a failed write reports 0 bytes. S_OK alone does not prove that all
    // bytes went out; compare written with count.
    written = 0;
    if (!bytes || count <= 0)
        return S_OK;
    DWORD done = 0;
    if (!WriteFile(m_handle, bytes, static_cast<DWORD>(count), &done, nullptr))
        return Failed(
            "MmapiFileStream::Write", m_fileName, ", WriteFile() failed, ", GetLastError());
    written = static_cast<int>(done);
    return S_OK;
}

HRESULT MmapiFileStream::Flush()
{
    if (!FlushFileBuffers(m_handle))
        return Failed(
            "MmapiFileStream::Flush", m_fileName, ", FlushFileBuffers() failed, ", GetLastError());
    return S_OK;
}

HRESULT MmapiFileStream::Seek(int64_t offset, DWORD method, int64_t& newPosition)
{
    // The offset is split into two words: 0x100000005 gives high 1 and low 5, and -1 gives -1 and
    // 0xFFFFFFFF, so backward moves work.
    LONG high = static_cast<LONG>(offset >> 32);
    // Moved consults the last error when the low word is 0xFFFFFFFF; an error left from an earlier
    // call would make that valid position look like a failure.
    SetLastError(NO_ERROR);
    const DWORD low
        = SetFilePointer(m_handle, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
    if (!Moved(low)) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiFileStream::Seek", __LINE__, __FILE__)
            << m_fileName << ", SetFilePointer("
            << "offset"
            << "=" << offset << ", "
            << "dwMethod"
            << "=" << static_cast<std::uint32_t>(method) << ") failed, "
            << "err"
            << "=" << error;
        return MmapiHresultFromCode(static_cast<std::int32_t>(error));
    }
    // The low word is unsigned and so adds no sign bits: high 1 and low 5 give 4294967301. On
    // failure newPosition is left unchanged.
    newPosition = (static_cast<int64_t>(high) << 32) | low;
    return S_OK;
}

HRESULT MmapiFileStream::Tell(int64_t& position)
{
    LONG high = 0;
    SetLastError(NO_ERROR);
    // A move by 0 from the current position reports the position without changing it.
    const DWORD low = SetFilePointer(m_handle, 0, &high, FILE_CURRENT);
    if (!Moved(low))
        return Failed("MmapiFileStream::Tell", m_fileName,
            ", SetFilePointer(0,FILE_CURRENT) failed, ", GetLastError());
    position = (static_cast<int64_t>(high) << 32) | low;
    return S_OK;
}

HRESULT MmapiFileStream::GetSize(int64_t& size)
{
    DWORD high = 0;
    SetLastError(NO_ERROR);
    // GetFileSize marks failure as SetFilePointer does, so the same reset and the same Moved test
    // apply.
    const DWORD low = GetFileSize(m_handle, &high);
    if (!Moved(low))
        return Failed(
            "MmapiFileStream::GetSize", m_fileName, ", GetFileSize() failed, ", GetLastError());
    size = (static_cast<int64_t>(high) << 32) | low;
    return S_OK;
}

HRESULT MmapiFileStream::SetEof()
{
    // The file is cut or extended at the current position, which is why Resize seeks before
    // calling this.
    if (!SetEndOfFile(m_handle))
        return Failed(
            "MmapiFileStream::SetEof", m_fileName, ", SetEndOfFile() failed, ", GetLastError());
    return S_OK;
}

// From position 100, a resize to 500 goes back to 100, while a resize to 40 stays at 40, the new
// end.
HRESULT MmapiFileStream::Resize(int64_t newSize)
{
    int64_t old = 0, moved = 0;
    if (HRESULT hr = Tell(old); hr != S_OK)
        return hr;
    if (HRESULT hr = Seek(newSize, FILE_BEGIN, moved); hr != S_OK)
        return hr;
    if (HRESULT hr = SetEof(); hr != S_OK) {
        // The result of moving back is ignored so that the caller gets the error that stopped the
        // resize.
        Seek(old, FILE_BEGIN, moved);
        return hr;
    }
    if (old < newSize)
        return Seek(old, FILE_BEGIN, moved);
    return S_OK;
}

// --- MmapiFileOutputStream

MmapiFileOutputStream::MmapiFileOutputStream(
    const std::u16string& name, DWORD access, DWORD shareMode, DWORD disposition)
    : m_stream(name, access, shareMode, disposition)
{
}

// A failed write does not throw here: the stream logs it and the caller sees 0.
int MmapiFileOutputStream::Write(const void* bytes, int count)
{
    int written = 0;
    m_stream.Write(bytes, count, written);
    return written;
}

void MmapiFileOutputStream::WriteByte(int value)
{
    // Only the low 8 bits are written, so 0x141 writes 0x41. A count other than 1 becomes an
    // exception, unlike in Write.
    const auto byte = static_cast<std::uint8_t>(value);
    if (Write(&byte, 1) != 1)
        throw MmapiCppException(std::string("Write(byt) failed"));
}

void MmapiFileOutputStream::Flush()
{
    if (HRESULT hr = m_stream.Flush(); hr != S_OK)
        throw HResultException(std::string("Flush() failed"), hr);
}

void MmapiFileOutputStream::Close() { m_stream.Close(); }

// The origin is passed on as the Win32 move method: 0 from the start, 1 from the current position,
// 2 from the end. A position beyond the range of int throws after the file pointer has already
// moved.
int MmapiFileOutputStream::Seek(int offset, int origin)
{
    int64_t position = 0;
    if (HRESULT hr = m_stream.Seek(offset, static_cast<DWORD>(origin), position); hr != S_OK) {
        // The exception carries the bare Win32 code: 0x80070005 gives 5.
        const DWORD error = ErrorOf(hr);
        throw Win32Exception(Formatted("Seek(file(\"%s\"), offset=%d, dwMethod=%d) failed, "
                                       "errCode=%d",
                                 MmapiWideToUtf8(GetName()), offset, origin, error),
            error);
    }
    return boost::numeric_cast<int>(position);
}

int MmapiFileOutputStream::Tell() const
{
    int64_t position = 0;
    if (HRESULT hr = m_stream.Tell(position); hr != S_OK) {
        const DWORD error = ErrorOf(hr);
        throw Win32Exception(
            Formatted("Tell(file(\"%s\")) failed, errCode=%d", MmapiWideToUtf8(GetName()), error),
            error);
    }
    return boost::numeric_cast<int>(position);
}

int MmapiFileOutputStream::GetSize() const
{
    int64_t size = 0;
    if (HRESULT hr = m_stream.GetSize(size); hr != S_OK) {
        const DWORD error = ErrorOf(hr);
        throw Win32Exception(Formatted("GetSize(file(\"%s\")) failed, errCode=%d",
                                 MmapiWideToUtf8(GetName()), error),
            error);
    }
    // A file of 3000000000 bytes does not fit an int and throws here, although the stream measured
    // it correctly.
    return boost::numeric_cast<int>(size);
}

// The size stays 64-bit all the way, so a file can be made larger than Tell and GetSize can
// report.
void MmapiFileOutputStream::Resize(int64_t newSize)
{
    if (HRESULT hr = m_stream.Resize(newSize); hr != S_OK) {
        const DWORD error = ErrorOf(hr);
        throw Win32Exception(Formatted("Resize(file(\"%s\"), newSize=%d) failed, errCode=%d",
                                 MmapiWideToUtf8(GetName()), newSize, error),
            error);
    }
}
