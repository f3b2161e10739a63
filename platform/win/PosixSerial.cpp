// Linux terminals for Comm.cpp; see PosixSerial.h.
#include "platform/win/PosixSerial.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::win::posix_serial {

namespace {

// Drives Linux terminals through termios, poll and flock, and turns errno into Win32 last errors.
// A port number is looked up in a text table, the path found there is opened raw, non-blocking and
// locked, and line settings are then applied to the descriptor. Reads and writes share one loop
// that moves what it can at once and otherwise waits on the descriptor together with an eventfd,
// so that another thread can end the wait. That eventfd stays signalled until it is cleared, so a
// cancel left uncleared also ends later waits.
DWORD Win32ErrorOf(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Reads errno, so nothing that may change errno can run between the failing call and this one. It
// returns -1 for callers to pass on; the bool functions write Failed() == 0, which is false, to
// set the error and report failure in one expression.
int Failed()
{
    SetLastError(Win32ErrorOf(errno));
    return -1;
}

using Clock = std::chrono::steady_clock;

// One wait for the descriptor or the canceller: 1 ready, 0 time-out, -1 cancelled or failed.
int WaitFor(
    int fd, int canceller, short events, Clock::time_point deadline, bool limited, bool& cancelled)
{
    for (;;) {
        int timeoutMs = -1;
        if (limited) {
            // Worked out anew on each pass, so that signals do not stretch the limit. The cast
            // cuts to whole milliseconds: 0.6 ms left counts as 0 and ends the wait.
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                      .count();
            if (left <= 0)
                return 0;
            // poll takes an int, so a long wait is cut to 1 << 30 ms, about 12 days; when that
            // poll returns 0 the loop goes round and checks the real deadline.
            timeoutMs = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd entries[2] = { { fd, events, 0 }, { canceller, POLLIN, 0 } };
        const int n = ::poll(entries, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed();
        // Tested before the descriptor, so a cancel wins when both are ready. The counter is not
        // read here and stays up for other waits on the same canceller.
        if (entries[1].revents & POLLIN) {
            cancelled = true;
            return -1;
        }
        if (n > 0)
            return 1;
    }
}

// The loop behind Read and Write: move(done) tries one transfer past the bytes already done. It
// tries before it waits, so a totalMs of 0 takes what can move now and stops at the first attempt
// that moves nothing. A time-out or a cancel gives the count so far, which may be 0; a hard error
// gives -1 even after some bytes have moved.
template <typename Move>
long Transfer(int fd, int canceller, std::size_t length, long totalMs, short events,
    bool& cancelled, Move move)
{
    cancelled = false;
    const bool limited = totalMs >= 0;
    const Clock::time_point deadline
        = Clock::now() + std::chrono::milliseconds(limited ? totalMs : 0);
    std::size_t done = 0;
    while (done < length) {
        const long n = move(done); // the descriptor does not block: what can move now
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A return of 0 goes on to the wait like EAGAIN: with VMIN and VTIME at 0, a read that
        // finds no input can return 0.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return Failed();
        const int ready = WaitFor(fd, canceller, events, deadline, limited, cancelled);
        if (ready < 0)
            return cancelled ? static_cast<long>(done) : -1;
        if (ready == 0)
            break;
    }
    return static_cast<long>(done);
}

// B0 marks a rate that is not in the list. Apply must refuse it, because termios takes B0 as a
// request to hang up the line.
speed_t SpeedOf(std::uint32_t baud)
{
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

} // namespace

// The first line with the port's key decides, even if its path is empty. A table that cannot be
// opened yields no lines and so an empty path.
std::string PortPath(int number)
{
    std::ifstream in(DeviceRootDir() + "/comports.conf");
    // The "=" belongs to the key, so that COM1 does not match the line of COM10.
    const std::string key = "COM" + std::to_string(number) + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string path = line.substr(key.size());
        if (path.empty())
            return path;
        return path[0] == '/' ? path : DeviceRootDir() + "/" + path;
    }
    return std::string();
}

int Open(const std::string& path)
{
    // O_NOCTTY keeps the terminal from becoming the process's controlling one, and O_NONBLOCK is
    // what Transfer relies on to get back from a read or write that cannot move bytes.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failed();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !::isatty(fd)) {
        // A path that is no terminal is reported as not found; otherwise errno still holds flock's
        // reason, EWOULDBLOCK when another open holds the lock. It is saved because close may
        // change it.
        const int error = ::isatty(fd) ? errno : ENOENT;
        ::close(fd);
        errno = error;
        return Failed();
    }
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return Failed();
    }
    ::cfmakeraw(&tio);
    // CREAD turns the receiver on, and CLOCAL ignores the modem's carrier line.
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// The lock belongs to the open file, not to the process, so it can be given up while the
// descriptor stays usable.
void Unlock(int fd) { ::flock(fd, LOCK_UN); }

bool Apply(int fd, const LineSettings& settings)
{
    termios tio {};
    const speed_t speed = SpeedOf(settings.baudRate);
    // Checked before the tables below are indexed: byteSize - 5 must fall in 0..3 and parity in
    // 0..4.
    if (speed == B0 || settings.byteSize < 5 || settings.byteSize > 8 || settings.parity < 0
        || settings.parity > 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::tcgetattr(fd, &tio) != 0)
        return Failed() == 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    static constexpr tcflag_t kSizes[4] = { CS5, CS6, CS7, CS8 };
    // Starts from the terminal's current flags, so the raw mode set by Open is kept. For 7 data
    // bits the index is 7 - 5 = 2, which is CS7.
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS))
        | kSizes[settings.byteSize - 5] | (settings.stopBits != 0 ? CSTOPB : 0)
        | (settings.ctsFlow ? CRTSCTS : 0);
    // Indexed by LineSettings::parity. CMSPAR makes the parity bit constant: with PARODD it is
    // mark, without it space.
    static constexpr tcflag_t kParities[5]
        = { 0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR, PARENB | CMSPAR };
    tio.c_cflag |= kParities[settings.parity];
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        // A pseudo-terminal holds neither a size other than 8 nor a parity bit: take the rest
        termios held {};
        if (errno != EINVAL || ::tcgetattr(fd, &held) != 0)
            return Failed() == 0;
        tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB)) | (held.c_cflag & (CSIZE | PARENB));
        if (::tcsetattr(fd, TCSANOW, &tio) != 0)
            return Failed() == 0;
    }
    // The mask holds RTS alone, so the ioctl leaves the other modem lines as they are.
    int rts = TIOCM_RTS;
    // A pseudo-terminal has no modem lines; its RTS setting lives only in the device's state
    if (::ioctl(fd, settings.rts ? TIOCMBIS : TIOCMBIC, &rts) != 0 && errno != ENOTTY
        && errno != EINVAL)
        return Failed() == 0;
    return true;
}

bool Flush(int fd, bool input, bool output)
{
    // The output clear drops only what the line has not sent yet. A pseudo-terminal sends each
    // byte as it is written (its queue reads 0), and its output flush would drop them from the
    // other end's input, which is the peer's.
    int queued = 0;
    if (output && ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued == 0)
        output = false;
    if (!input && !output)
        return true;
    return ::tcflush(fd,
               input && output ? TCIOFLUSH
                   : input     ? TCIFLUSH
                               : TCOFLUSH)
        == 0
        || Failed() == 0;
}

int InputCount(int fd)
{
    int count = 0;
    return ::ioctl(fd, TIOCINQ, &count) == 0 ? count : Failed();
}

int MakeCanceller()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd >= 0 ? fd : Failed();
}

// Adds 1 to the eventfd's counter, which makes it readable for the polls in WaitFor, including
// ones that start later.
void Cancel(int canceller)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(canceller, &one, sizeof one);
}

// One read resets the counter to 0 however many cancels were added. The eventfd does not block, so
// clearing with none pending returns at once.
void ClearCancel(int canceller)
{
    std::uint64_t value = 0;
    [[maybe_unused]] ssize_t n = ::read(canceller, &value, sizeof value);
}

long Read(int fd, int canceller, void* data, std::size_t length, long totalMs, bool& cancelled)
{
    return Transfer(fd, canceller, length, totalMs, POLLIN, cancelled, [&](std::size_t done) {
        return static_cast<long>(::read(fd, static_cast<char*>(data) + done, length - done));
    });
}

long Write(
    int fd, int canceller, const void* data, std::size_t length, long totalMs, bool& cancelled)
{
    return Transfer(fd, canceller, length, totalMs, POLLOUT, cancelled, [&](std::size_t done) {
        return static_cast<long>(::write(fd, static_cast<const char*>(data) + done, length - done));
    });
}

} // namespace platform::win::posix_serial
