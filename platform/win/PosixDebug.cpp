// The debug sink's descriptors over Linux.
#include "platform/win/PosixDebug.h"

#include "platform/win/PosixFd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::win::posix_debug {

int OpenAppend(const char* path)
{
    // O_APPEND makes the kernel place each write at the file's current end, so processes sharing
    // the log do not overwrite each other.
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void Close(int fd) { UniqueFd(fd).Reset(); }

void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t n = RetryOnEintr([&] { return ::write(fd, text.data(), text.size()); });
        if (n <= 0)
            return;
        // After a short write, the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace platform::win::posix_debug
