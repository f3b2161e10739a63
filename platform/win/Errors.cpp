// The thread's last error and the errno tables.
#include "platform/win/Errors.h"

#include <cerrno>

namespace {
// One value per thread, starting at 0, so a failure on one thread cannot replace the code another
// thread is about to read.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace platform::win {

// Several errno values share one result, so the mapping cannot be reversed. Numbers are never
// passed through, because the two numberings differ: EIO is 5 on Linux, while 5 as a Win32 code is
// ERROR_ACCESS_DENIED.
DWORD Win32ErrorFromErrno(int err, bool pathMissing)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return pathMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    // Part of the path is a file where a directory was needed, so the path is at fault whatever
    // pathMissing says.
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        // EROFS shares the group's label but keeps a code of its own; the other three mean access
        // denied.
        return err == EROFS ? ERROR_WRITE_PROTECT : ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
    // A used-up quota looks like a full disk to the caller.
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
        return ERROR_BUSY;
    // A lock attempt that does not wait reports EAGAIN when someone else holds the lock.
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case EOVERFLOW:
    case EFBIG:
        return ERROR_ARITHMETIC_OVERFLOW;
    case EIO:
        return ERROR_GEN_FAILURE;
    case EXDEV:
        return ERROR_NOT_SUPPORTED;
    // An errno without a case still gives a failure, never ERROR_SUCCESS.
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Kept apart from the Win32 table because the same errno means something else on a socket: EINVAL
// gives WSAEINVAL (10022) here and ERROR_INVALID_PARAMETER (87) there.
int WsaErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    // A closed or unknown descriptor is reported as "not a socket"; WSAEBADF is not used by this
    // table.
    case EBADF:
        return WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    // EAGAIN has the same value on Linux, so this label covers both, and a second one for EAGAIN
    // would not compile.
    case EWOULDBLOCK:
        return WSAEWOULDBLOCK;
    case EINPROGRESS:
        return WSAEINPROGRESS;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
        return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    // Writing to a connection whose other end is gone gives EPIPE on Linux; the caller sees a
    // reset connection.
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ENAMETOOLONG:
        return WSAENAMETOOLONG;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSAEINVAL;
    }
}

// An err of 0 stores ERROR_SUCCESS and so wipes an earlier error; call it only with the errno of a
// failure.
DWORD SetLastErrorFromErrno(int err, bool pathMissing)
{
    DWORD code = Win32ErrorFromErrno(err, pathMissing);
    SetLastError(code);
    return code;
}

} // namespace platform::win

namespace platform::win {

std::string ErrorInWords(DWORD error)
{
    // Stays null for a code without words, which selects the bare number at the end.
    const char* words = nullptr;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        words = "No such file or directory";
        break;
    case ERROR_ACCESS_DENIED:
        words = "Permission denied";
        break;
    case ERROR_WRITE_PROTECT:
        words = "Read-only file system";
        break;
    case ERROR_DISK_FULL:
    // Codes that share words are still told apart by their number: 112 and 39 both read "No space
    // left on device".
    case ERROR_HANDLE_DISK_FULL:
        words = "No space left on device";
        break;
    case ERROR_DIRECTORY:
        words = "Is a directory or not a directory";
        break;
    case ERROR_INVALID_PARAMETER:
        words = "Invalid argument";
        break;
    case ERROR_INVALID_WINDOW_HANDLE:
        words = "No such window";
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        words = "Out of memory";
        break;
    case ERROR_SHARING_VIOLATION:
        words = "The file is in use by another program";
        break;
    default:
        break;
    }
    const std::string number = "error " + std::to_string(error);
    // ERROR_ACCESS_DENIED gives "Permission denied (error 5)"; ERROR_GEN_FAILURE, which has no
    // words, gives "error 31".
    return words ? std::string(words) + " (" + number + ")" : number;
}

} // namespace platform::win
