// The handset's file calls over the device root's fs/: handles of open files, names,
// directories, volume space and temporary names. The Linux work is PosixFile's; this file turns
// Win32 arguments into its requests and its results into the last error.
#include "platform/win/Files.h"

#include "platform/win/Comm.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/FaultSwitch.h"
#include "platform/win/Handles.h"
#include "platform/win/PosixDeviceSettings.h"
#include "platform/win/PosixFile.h"
#include "platform/win/Time.h"
#include "platform/win/Utf.h"

#include <cstdio>
#include <new>
#include <random>
#include <vector>

namespace platform::win {

namespace {

// Ties a handle-table entry to an open PosixFile. CreateFileW inserts one of these, and the handle
// calls reach it again through LookupFileHandle.
class FileObject final : public KernelObject {
public:
    explicit FileObject(std::shared_ptr<PosixFile> file)
        : KernelObject(ObjectKind::File)
        , m_file(std::move(file))
    {
    }

    // A closed handle gives its share claim back at once, even while a call still reads.
    void OnClose() override { m_file->ReleaseShare(); }
    // Callers that copy this shared pointer keep the PosixFile alive for the length of their call,
    // even if another thread closes the handle meanwhile.
    const std::shared_ptr<PosixFile>& File() const { return m_file; }

private:
    // Shared rather than owned alone: the handle holds one reference and each call in progress may
    // hold another, so the PosixFile goes away when the last of them lets go.
    std::shared_ptr<PosixFile> m_file;
};

// Folds the Win32 access bits into the kRight bits that PosixFile keeps and LookupFileWithRight
// later tests. GENERIC_READ | FILE_APPEND_DATA, for example, becomes kRightRead | kRightWrite.
// With none of the listed bits the result is 0: such a handle can still be asked for size and
// times, but reads and writes on it are refused.
unsigned AccessRightsOf(DWORD desiredAccess)
{
    unsigned rights = 0;
    if (desiredAccess & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA))
        rights |= kRightRead;
    if (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA))
        rights |= kRightWrite;
    if (desiredAccess & DELETE)
        rights |= kRightDelete;
    return rights;
}

// Expresses the share mode in the same kRight bits as the access, so the two can be compared bit
// by bit. A share mode of 0 gives 0, which shares nothing.
unsigned ShareRightsOf(DWORD shareMode)
{
    return ((shareMode & FILE_SHARE_READ) ? kRightRead : 0)
        | ((shareMode & FILE_SHARE_WRITE) ? kRightWrite : 0)
        | ((shareMode & FILE_SHARE_DELETE) ? kRightDelete : 0);
}

// Returns false and leaves the output untouched for a number outside the five creation modes;
// CreateFileW then reports ERROR_INVALID_PARAMETER before anything is opened.
bool DispositionOf(DWORD creation, Disposition& disposition)
{
    switch (creation) {
    case CREATE_NEW:
        disposition = Disposition::CreateNew;
        return true;
    case CREATE_ALWAYS:
        disposition = Disposition::CreateAlways;
        return true;
    case OPEN_EXISTING:
        disposition = Disposition::OpenExisting;
        return true;
    case OPEN_ALWAYS:
        disposition = Disposition::OpenAlways;
        return true;
    case TRUNCATE_EXISTING:
        disposition = Disposition::TruncateExisting;
        return true;
    default:
        return false;
    }
}

// Opens through the same path as CreateFileW, for the calls that copy and make temporary files.
DWORD OpenHostFile(const std::string& hostPath, unsigned access, unsigned share,
    Disposition disposition, std::shared_ptr<PosixFile>& file)
{
    OpenRequest request;
    request.hostPath = hostPath;
    request.access = access;
    request.share = share;
    request.disposition = disposition;
    std::unique_ptr<PosixFile> opened;
    bool existed = false;
    DWORD error = PosixFile::Open(request, opened, existed);
    // Turns the unique owner into a shared one, which is what the callers hold. Whether the file
    // existed before is dropped here; a caller that must know asks for CreateNew and looks at the
    // error.
    file = std::move(opened);
    return error;
}

// Copies from the current position of one file to that of the other, up to 64 KiB a turn. The
// first error ends the loop and is returned, with whatever was already written left in the target
// for the caller to clear up.
DWORD CopyData(PosixFile& from, PosixFile& to)
{
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::uint32_t got = 0, put = 0;
        if (DWORD error = from.Read(buffer.data(), std::uint32_t(buffer.size()), got); error)
            return error;
        // A successful read of zero bytes is the end of the source, so an empty file ends here on
        // the first turn with nothing written.
        if (got == 0)
            return ERROR_SUCCESS;
        if (DWORD error = to.Write(buffer.data(), got, put); error)
            return error;
    }
}

// Splits a 64-bit size into the two halves Win32 reports. 5 GiB (5368709120) gives high 1 and low
// 1073741824.
void SplitSize(std::uint64_t size, DWORD& high, DWORD& low)
{
    high = static_cast<DWORD>(size >> 32);
    low = static_cast<DWORD>(size);
}

// Takes the text after the last separator of either kind, ignoring separators at the end:
// "\Temp\a.txt\" gives "a.txt", a bare name gives itself, and "\" gives an empty view. The result
// points into the argument, so it must not outlive that string.
std::u16string_view LastComponent(std::u16string_view path)
{
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.remove_suffix(1);
    std::size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

// The closing backslash belongs to the value: callers of GetTempPathW append a file name to it
// directly.
constexpr char16_t kTempPath[] = u"\\Temp\\";

} // namespace

// The gate every path argument in this file passes before it reaches Linux. It returns the error
// instead of setting it, so callers can chain it with further steps, and hostPath is written only
// on success.
DWORD HostPathOf(LPCWSTR handsetPath, std::string& hostPath)
{
    if (!handsetPath)
        return ERROR_INVALID_PARAMETER;
    if (!*handsetPath)
        return ERROR_PATH_NOT_FOUND;
    // An unpaired surrogate has no valid UTF-8 form, so such a name is turned away before the
    // conversion to a Linux path.
    if (HasLoneSurrogate(handsetPath))
        return ERROR_INVALID_NAME;
    std::optional<std::string> host = HandsetPathToHost(handsetPath);
    if (!host)
        return ERROR_ACCESS_DENIED; // the path would leave the handset's file system
    hostPath = std::move(*host);
    return ERROR_SUCCESS;
}

// Returns a shared reference to the PosixFile rather than to the FileObject, so the caller does
// not depend on the handle staying open. No access right is checked here; calls that need one use
// LookupFileWithRight.
std::shared_ptr<PosixFile> LookupFileHandle(HANDLE handle)
{
    std::shared_ptr<FileObject> object = LookupHandleAs<FileObject>(handle, ObjectKind::File);
    return object ? object->File() : nullptr;
}

// The file of a handle opened with `right`; null with ERROR_ACCESS_DENIED when it lacks it.
std::shared_ptr<PosixFile> LookupFileWithRight(HANDLE handle, std::uint32_t right)
{
    std::shared_ptr<PosixFile> file = LookupFileHandle(handle);
    // Passes when at least one bit of `right` is held, so callers give a single right at a time. A
    // null file falls through to the return, which keeps the error of the failed lookup instead of
    // replacing it with ERROR_ACCESS_DENIED.
    if (file && !(file->Access() & right))
        return Fail(ERROR_ACCESS_DENIED, std::shared_ptr<PosixFile>());
    return file;
}

DWORD FileAttributesOf(const FileInfo& info)
{
    DWORD attributes = (info.directory ? FILE_ATTRIBUTE_DIRECTORY : 0)
        | (info.readOnly ? FILE_ATTRIBUTE_READONLY : 0);
    // FILE_ATTRIBUTE_NORMAL stands alone, only when no other attribute is set. A plain file gives
    // 0x80, a read-only file 0x01 and a read-only directory 0x11.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Signed, so that the differences below can go negative for times before 1970.
constexpr auto kFileTimeOf1970 = static_cast<std::int64_t>(kFileTimeUnixEpoch);

// Divides nanoseconds down to 100 ns ticks and then shifts the starting point from 1970 to 1601.
// One second after 1970 (1000000000 ns) is 10000000 ticks past kFileTimeOf1970. Anything finer
// than 100 ns is lost, so 150 ns becomes one tick.
FILETIME FileTimeFromUnixNs(std::int64_t unixNs)
{
    std::int64_t ticks = unixNs / 100 + kFileTimeOf1970;
    auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
    return FILETIME { static_cast<DWORD>(value), static_cast<DWORD>(value >> 32) };
}

// The reverse of FileTimeFromUnixNs: joins the two halves, shifts the start back to 1970 and
// scales to nanoseconds. A FILETIME earlier than 1970 comes out negative.
std::int64_t UnixNsFromFileTime(const FILETIME& fileTime)
{
    // The high half is widened before the shift; shifting a 32-bit DWORD by 32 would be undefined.
    auto ticks = static_cast<std::int64_t>(
        (std::uint64_t(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime);
    return (ticks - kFileTimeOf1970) * 100;
}

} // namespace platform::win

using namespace platform::win;

// Checks the arguments first, then asks the fault switch, and only then opens, so a refused call
// neither creates nor truncates a file. The security attributes and the template handle are
// ignored.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
    LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    return Guarded(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        // Port names are taken out before HostPathOf, which would otherwise treat them as names of
        // files under fs/.
        if (IsCommPortName(lpFileName)) // "COMn:", a serial port of the device (Comm.h)
            return OpenCommPort(lpFileName);
        OpenRequest request;
        if (DWORD error = HostPathOf(lpFileName, request.hostPath); error)
            return Fail(error, INVALID_HANDLE_VALUE);
        if (!DispositionOf(dwCreationDisposition, request.disposition))
            return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
        // I/O is synchronous, and nothing here deletes on close
        if (dwFlagsAndAttributes & (FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE))
            return Fail(ERROR_NOT_SUPPORTED, INVALID_HANDLE_VALUE);
        // Comes before the first TakeFault, so that an open of the file that starts the faults can
        // itself be given one.
        StartFaultsAt(lpFileName);
        if (DWORD fault = TakeFault(FaultPoint::CreateFile))
            return Fail(fault, INVALID_HANDLE_VALUE);
        // FILE_FLAG_WRITE_THROUGH needs nothing: a write is in the Linux page cache when it
        // returns, and a process that dies cannot lose it
        request.access = AccessRightsOf(dwDesiredAccess);
        request.share = ShareRightsOf(dwShareMode);
        // Carried in the request along with the disposition, since the attribute matters when the
        // open makes a new file.
        request.readOnly = dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY;

        std::unique_ptr<PosixFile> file;
        bool existed = false;
        if (DWORD error = PosixFile::Open(request, file, existed); error)
            return Fail(error, INVALID_HANDLE_VALUE);
        // From here the handle table owns the file through its FileObject. If no handle can be
        // made, the temporary FileObject is the last owner and the file is closed with it.
        HANDLE handle = InsertHandle(std::make_shared<FileObject>(std::move(file)));
        // InsertHandle reports failure with a null handle, but callers of CreateFileW compare with
        // INVALID_HANDLE_VALUE, so the one is turned into the other.
        if (!handle)
            return INVALID_HANDLE_VALUE;
        // With these two modes the caller cannot tell from the handle whether the file was already
        // there. The last error says so on success: ERROR_ALREADY_EXISTS if it was, otherwise
        // ERROR_SUCCESS, which also clears any older value.
        bool replaces = request.disposition == Disposition::CreateAlways
            || request.disposition == Disposition::OpenAlways;
        SetLastError(existed && replaces ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    });
}

namespace {

// ReadFile and WriteFile: the same checks around one move of bytes in either direction.
template <typename Buffer, typename Move>
BOOL TransferFile(HANDLE hFile, Buffer buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped,
    std::uint32_t right, FaultPoint faultPoint, Move move)
{
    // Cleared before the first check, so a call that fails early reports zero bytes and not what
    // the caller's variable held before.
    if (done)
        *done = 0;
    // A null buffer is accepted only for a transfer of zero bytes.
    if (overlapped || (!buffer && size))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::shared_ptr<PosixFile> file = LookupFileWithRight(hFile, right);
    if (!file)
        return FALSE;
    if (DWORD fault = TakeFault(faultPoint))
        return Fail(fault, FALSE);
    // Runs after the checks and before the move, so a shortened size looks to the caller like an
    // ordinary read that returned less than was asked for.
    if (faultPoint == FaultPoint::ReadFile)
        TakeShortRead(size);
    std::uint32_t moved = 0;
    DWORD error = move(*file, buffer, size, moved);
    // The count is handed over even when the move failed, so bytes moved before the error are
    // still reported.
    if (done)
        *done = moved;
    return Finish(error);
}

} // namespace

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
    LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    // A serial port handle is no FileObject and has its own path. With lpOverlapped set the test
    // is skipped, and TransferFile refuses the call with ERROR_INVALID_PARAMETER whatever the
    // handle is.
    if (!lpOverlapped && IsCommPortHandle(hFile))
        return ReadCommPort(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead);
    return TransferFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped,
        kRightRead, FaultPoint::ReadFile,
        [](PosixFile& file, LPVOID buffer, DWORD size, std::uint32_t& done) {
            return file.Read(buffer, size, done);
        });
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
    LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    // The same split as in ReadFile: port handles leave here, and an overlapped write goes on to
    // be refused by TransferFile.
    if (!lpOverlapped && IsCommPortHandle(hFile))
        return WriteCommPort(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten);
    return TransferFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten,
        lpOverlapped, kRightWrite, FaultPoint::WriteFile,
        [](PosixFile& file, LPCVOID buffer, DWORD size, std::uint32_t& done) {
            return file.Write(buffer, size, done);
        });
}

DWORD SetFilePointer(
    HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    std::shared_ptr<PosixFile> file = LookupFileHandle(hFile);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    // Without the high half, the low one is a signed distance: -1 moves back one byte. With it,
    // the low half is plain bits and the sign lies in the high half: high 0 and low -1 mean
    // 4294967295 forward, high -1 and low -1 mean one back. The cast of the low half to DWORD
    // keeps its sign from spilling over the high half.
    std::int64_t distance = lpDistanceToMoveHigh
        ? static_cast<std::int64_t>((std::uint64_t(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32)
            | static_cast<DWORD>(lDistanceToMove))
        : lDistanceToMove;
    std::int64_t position = 0;
    if (DWORD error = file->Seek(distance, static_cast<int>(dwMoveMethod), position); error)
        return Fail(error, INVALID_SET_FILE_POINTER);
    // The same variable brings in the high half of the distance and takes out that of the new
    // position. It is written only after the seek has succeeded.
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    // a low word of 0xFFFFFFFF is a position, not a failure, when the last error says so
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(position);
}

// Takes and returns whole 64-bit values, so it needs none of SetFilePointer's joining of halves,
// and its BOOL result leaves no doubt between a position and a failure.
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
    DWORD dwMoveMethod)
{
    std::shared_ptr<PosixFile> file = LookupFileHandle(hFile);
    if (!file)
        return FALSE;
    std::int64_t position = 0;
    if (DWORD error
        = file->Seek(liDistanceToMove.QuadPart, static_cast<int>(dwMoveMethod), position);
        error)
        return Fail(error, FALSE);
    if (lpNewFilePointer)
        lpNewFilePointer->QuadPart = position;
    return TRUE;
}

// Cuts or extends the file at the handle's current position, so a caller sets the position first.
// Needs the write right.
BOOL SetEndOfFile(HANDLE hFile)
{
    std::shared_ptr<PosixFile> file = LookupFileWithRight(hFile, kRightWrite);
    if (!file)
        return FALSE;
    return Finish(file->TruncateHere());
}

// Pushes the file's data to storage through Sync, which a plain WriteFile does not do. A handle
// without the write right is refused.
BOOL FlushFileBuffers(HANDLE hFile)
{
    std::shared_ptr<PosixFile> file = LookupFileWithRight(hFile, kRightWrite);
    if (!file)
        return FALSE;
    if (DWORD fault = TakeFault(FaultPoint::FlushFileBuffers))
        return Fail(fault, FALSE);
    return Finish(file->Sync());
}

// Needs no access right, only a file handle. A caller that passes no high pointer sees just the
// low 32 bits of a larger file's size.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    std::shared_ptr<PosixFile> file = LookupFileHandle(hFile);
    if (!file)
        return INVALID_FILE_SIZE;
    FileInfo info;
    if (DWORD error = file->Info(info); error)
        return Fail(error, INVALID_FILE_SIZE);
    DWORD high = 0, low = 0;
    SplitSize(info.sizeBytes, high, low);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = high;
    SetLastError(NO_ERROR); // as with SetFilePointer: 0xFFFFFFFF may be a size
    return low;
}

// The 64-bit form: success is told by the result, so the last error need not be cleared as in
// GetFileSize.
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    if (!lpFileSize)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::shared_ptr<PosixFile> file = LookupFileHandle(hFile);
    if (!file)
        return FALSE;
    FileInfo info;
    if (DWORD error = file->Info(info); error)
        return Fail(error, FALSE);
    lpFileSize->QuadPart = static_cast<LONGLONG>(info.sizeBytes);
    return TRUE;
}

// Reads the three times in one Info call, so they belong to the same moment. Each output may be
// null and is then skipped.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
    LPFILETIME lpLastWriteTime)
{
    std::shared_ptr<PosixFile> file = LookupFileHandle(hFile);
    if (!file)
        return FALSE;
    FileInfo info;
    if (DWORD error = file->Info(info); error)
        return Fail(error, FALSE);
    if (lpCreationTime)
        *lpCreationTime = FileTimeFromUnixNs(info.creationNs);
    if (lpLastAccessTime)
        *lpLastAccessTime = FileTimeFromUnixNs(info.accessNs);
    if (lpLastWriteTime)
        *lpLastWriteTime = FileTimeFromUnixNs(info.writeNs);
    return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
    const FILETIME* lpLastWriteTime)
{
    std::shared_ptr<PosixFile> file = LookupFileWithRight(hFile, kRightWrite);
    if (!file)
        return FALSE;
    // The 0 is only a filler. The call below passes a null pointer for a time the caller left out,
    // so SetTimes can tell "leave it alone" from a real time of 0, which is 1970.
    std::int64_t accessNs = lpLastAccessTime ? UnixNsFromFileTime(*lpLastAccessTime) : 0;
    std::int64_t writeNs = lpLastWriteTime ? UnixNsFromFileTime(*lpLastWriteTime) : 0;
    return Finish(file->SetTimes(
        lpLastAccessTime ? &accessNs : nullptr, lpLastWriteTime ? &writeNs : nullptr));
}

// Works on the path without opening a handle, so it makes no share claim on the file.
DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    return Guarded(INVALID_FILE_ATTRIBUTES, [&]() -> DWORD {
        std::string host;
        FileInfo info;
        DWORD error = HostPathOf(lpFileName, host);
        if (!error)
            error = StatPath(host, info);
        if (error)
            return Fail(error, INVALID_FILE_ATTRIBUTES);
        return FileAttributesOf(info);
    });
}

// Checks the level and the output pointer before touching the path, and fills the structure only
// after the stat has succeeded, so a failed call leaves it unchanged.
BOOL GetFileAttributesExW(
    LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    return Guarded(FALSE, [&]() -> BOOL {
        if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation)
            return Fail(ERROR_INVALID_PARAMETER, FALSE);
        std::string host;
        FileInfo info;
        DWORD error = HostPathOf(lpFileName, host);
        if (!error)
            error = StatPath(host, info);
        if (error)
            return Fail(error, FALSE);
        auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
        data->dwFileAttributes = FileAttributesOf(info);
        data->ftCreationTime = FileTimeFromUnixNs(info.creationNs);
        data->ftLastAccessTime = FileTimeFromUnixNs(info.accessNs);
        data->ftLastWriteTime = FileTimeFromUnixNs(info.writeNs);
        SplitSize(info.sizeBytes, data->nFileSizeHigh, data->nFileSizeLow);
        return TRUE;
    });
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    return Guarded(FALSE, [&]() -> BOOL {
        std::string host;
        if (DWORD error = HostPathOf(lpFileName, host); error)
            return Fail(error, FALSE);
        // Only the read-only bit is looked at. Passing FILE_ATTRIBUTE_NORMAL therefore clears
        // read-only, and bits such as FILE_ATTRIBUTE_HIDDEN are dropped without an error.
        return Finish(SetPathReadOnly(host, dwFileAttributes & FILE_ATTRIBUTE_READONLY));
    });
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    return Guarded(FALSE, [&]() -> BOOL {
        std::string host;
        if (DWORD error = HostPathOf(lpFileName, host); error)
            return Fail(error, FALSE);
        // Asked after the path has been accepted and before the removal, so an injected failure
        // leaves the file in place.
        if (DWORD fault = TakeFault(FaultPoint::DeleteFile))
            return Fail(fault, FALSE);
        return Finish(RemoveFile(host));
    });
}

// Both names are resolved before anything moves, so a bad new name leaves the old file alone.
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName)
{
    return Guarded(FALSE, [&]() -> BOOL {
        std::string from, to;
        DWORD error = HostPathOf(lpExistingFileName, from);
        if (!error)
            error = HostPathOf(lpNewFileName, to);
        if (error)
            return Fail(error, FALSE);
        if (DWORD fault = TakeFault(FaultPoint::MoveFile))
            return Fail(fault, FALSE);
        if (to == from) {
            // the new name matched the old one without regard to case: a change of case only
            std::size_t cut = to.find_last_of('/');
            // Keeps the Linux directory and puts the last part back exactly as the caller spelled
            // it. With an existing "a.txt" and the new name "\A.TXT", both paths resolve to
            // ".../a.txt", and this makes the target ".../A.TXT". If the spelling is the same too,
            // there is nothing to rename and the call fails.
            to = to.substr(0, cut + 1) + ToUtf8(LastComponent(lpNewFileName));
            if (to == from)
                return Fail(ERROR_ALREADY_EXISTS, FALSE);
        }
        return Finish(MovePath(from, to));
    });
}

// Opens both files under the usual share rules, copies the bytes, then carries over the write time
// and the read-only state. A failure to open the target returns before the clean-up, so an
// existing file that bFailIfExists protects is not deleted.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists)
{
    return Guarded(FALSE, [&]() -> BOOL {
        std::string from, to;
        DWORD error = HostPathOf(lpExistingFileName, from);
        if (!error)
            error = HostPathOf(lpNewFileName, to);
        if (error)
            return Fail(error, FALSE);
        std::shared_ptr<PosixFile> source, target;
        FileInfo info;
        // Sharing only reads keeps other handles from opening the source for writing while it is
        // copied.
        error = OpenHostFile(from, kRightRead, kRightRead, Disposition::OpenExisting, source);
        if (!error)
            error = source->Info(info);
        if (error)
            return Fail(error, FALSE);
        error = OpenHostFile(to, kRightWrite, 0,
            bFailIfExists ? Disposition::CreateNew : Disposition::CreateAlways, target);
        if (error)
            return Fail(error, FALSE);
        error = CopyData(*source, *target);
        // Done after the last write, because writing sets the time anew. The null leaves the
        // access time out of the change.
        if (!error)
            error = target->SetTimes(nullptr, &info.writeNs);
        // Closes the target before its path is made read-only or removed.
        target.reset();
        // Read-only comes last, when no more writing is needed. A failure here also counts as a
        // failed copy, and the file is removed below.
        if (!error && info.readOnly)
            error = SetPathReadOnly(to, true);
        if (error)
            RemoveFile(to); // no half copy stays behind
        return Finish(error);
    });
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    return Guarded(FALSE, [&]() -> BOOL {
        std::string host;
        if (DWORD error = HostPathOf(lpPathName, host); error)
            return Fail(error, FALSE);
        return Finish(MakeDirectory(host));
    });
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName)
{
    return Guarded(FALSE, [&]() -> BOOL {
        std::string host;
        if (DWORD error = HostPathOf(lpPathName, host); error)
            return Fail(error, FALSE);
        // The root of the handset's file system is refused outright, even when it is empty; every
        // other path depends on it.
        if (host == DeviceFsDir())
            return Fail(ERROR_ACCESS_DENIED, FALSE);
        return Finish(RemoveEmptyDirectory(host));
    });
}

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
    PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes)
{
    return Guarded(FALSE, [&]() -> BOOL {
        std::string host;
        // A null directory means the root, "\".
        if (DWORD error = HostPathOf(lpDirectoryName ? lpDirectoryName : u"\\", host); error)
            return Fail(error, FALSE);
        VolumeSpace space;
        if (DWORD error = QueryVolume(host, space); error)
            return Fail(error, FALSE);
        // Each setting replaces its own figures and works without the other, so a file with only
        // free_bytes keeps the real total. The volume is still queried first, and a failure there
        // fails the call even when both settings exist.
        if (std::optional<std::uint64_t> free = ReadDeviceSetting("disk.conf", "free_bytes"))
            space.freeToCaller = space.totalFree = *free;
        if (std::optional<std::uint64_t> total = ReadDeviceSetting("disk.conf", "total_bytes"))
            space.total = *total;
        if (lpFreeBytesAvailableToCaller)
            lpFreeBytesAvailableToCaller->QuadPart = space.freeToCaller;
        if (lpTotalNumberOfBytes)
            lpTotalNumberOfBytes->QuadPart = space.total;
        if (lpTotalNumberOfFreeBytes)
            lpTotalNumberOfFreeBytes->QuadPart = space.totalFree;
        return TRUE;
    });
}

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    return Guarded(DWORD(0), [&]() -> DWORD {
        // Counted without the terminator: 7 characters in the array less 1 gives 6.
        constexpr DWORD kLength = sizeof kTempPath / sizeof kTempPath[0] - 1;
        std::string host;
        if (DWORD error = HostPathOf(kTempPath, host); error)
            return Fail(error, DWORD(0));
        // The directory is made before the buffer is looked at, so even a call that only asks for
        // the size leaves it in place. One that already exists is no error.
        if (DWORD error = MakeDirectory(host); error && error != ERROR_ALREADY_EXISTS)
            return Fail(error, DWORD(0));
        // The buffer must hold 7 characters. A size of 6 returns 7 and copies nothing, and
        // lpBuffer may then be null; a size of 7 copies the path and returns 6. A result larger
        // than the size passed in thus means "too small".
        if (nBufferLength <= kLength)
            return kLength + 1; // the size needed, with its terminator
        if (!lpBuffer)
            return Fail(ERROR_INVALID_PARAMETER, DWORD(0));
        std::copy(kTempPath, kTempPath + kLength + 1, lpBuffer);
        return kLength;
    });
}

UINT GetTempFileNameW(
    LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    return Guarded(UINT(0), [&]() -> UINT {
        if (!lpPathName || !lpTempFileName)
            return Fail(ERROR_INVALID_PARAMETER, UINT(0));
        std::u16string dir = lpPathName;
        // An empty path becomes "\", and a separator is added only where one is missing, so
        // "\Temp" and "\Temp\" give the same names.
        if (dir.empty() || (dir.back() != u'\\' && dir.back() != u'/'))
            dir += u'\\';
        std::u16string prefix = std::u16string(lpPrefixString ? lpPrefixString : u"").substr(0, 3);
        auto nameFor = [&](unsigned number) {
            // Room for four digits and the terminator; the mask below keeps the number from
            // needing more.
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", number & 0xFFFF);
            return dir + prefix + FromUtf8(hex) + u".tmp";
        };
        // Copies the finished name out with its terminator. The name must be shorter than
        // MAX_PATH, since the terminator takes the last place in the caller's buffer.
        auto hand = [&](const std::u16string& name, UINT number) -> UINT {
            if (name.size() >= static_cast<std::size_t>(MAX_PATH))
                return Fail(ERROR_BUFFER_OVERFLOW, UINT(0));
            std::copy(name.c_str(), name.c_str() + name.size() + 1, lpTempFileName);
            return number;
        };
        // The number comes back whole although the name shows only its low 16 bits: 0x1ABCD gives
        // "ABCD.tmp" after the prefix and returns 0x1ABCD. No file is created or looked for.
        if (uUnique != 0)
            return hand(nameFor(uUnique), uUnique);

        // Starts at 1 because a result of 0 means failure.
        std::uniform_int_distribution<unsigned> pick(1, 0xFFFF);
        std::random_device seed;
        unsigned start = pick(seed);
        for (unsigned i = 0; i < 0xFFFF; ++i) {
            // Walks every number from 1 to 0xFFFF once, starting at the random one and wrapping
            // past the end: from 0xFFFF the next is (0xFFFE + 1) % 0xFFFF + 1 = 1. Zero never
            // comes up.
            unsigned number = (start - 1 + i) % 0xFFFF + 1;
            std::u16string name = nameFor(number);
            // Checked before the open, so a name too long for the caller's buffer leaves no file
            // behind.
            if (name.size() >= static_cast<std::size_t>(MAX_PATH))
                return Fail(ERROR_BUFFER_OVERFLOW, UINT(0));
            std::string host;
            DWORD error = HostPathOf(name.c_str(), host);
            std::shared_ptr<PosixFile> file;
            // CreateNew tests and claims the name in one step: a name taken by someone else, even
            // just now, comes back as ERROR_FILE_EXISTS and the loop tries the next. Any other
            // error would meet the next number too, so it ends the search.
            if (!error)
                error = OpenHostFile(
                    host, kRightWrite, kRightRead | kRightWrite, Disposition::CreateNew, file);
            if (error == ERROR_FILE_EXISTS)
                continue;
            if (error)
                return Fail(error, UINT(0));
            // The empty file stays on disk to hold the name, while its open file is closed as
            // `file` goes out of scope. The caller opens it again by name.
            return hand(name, number);
        }
        // Reached only when all 65535 names for this prefix are taken.
        return Fail(ERROR_FILE_EXISTS, UINT(0));
    });
}
