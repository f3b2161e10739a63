// The device's "key=value" settings files and /proc/meminfo, read through descriptors of our own.
#include "platform/win/PosixDeviceSettings.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/PosixFile.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace platform::win {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY; // as every descriptor of the kernel layer

// A small text file, read through a descriptor of our own (closed on exec, like every other).
bool ReadSmallFile(const std::string& path, std::string& text)
{
    constexpr std::size_t kMaxBytes = 64 * 1024;
    // False means that the open or a read failed. A file over the limit still gives true, with the
    // rest left unread.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | kOpenFlags));
    if (!fd)
        return false;
    text.clear();
    char buffer[4096];
    // The limit is tested before each read, so the text can pass 64 KiB by up to one buffer less a
    // byte.
    while (text.size() < kMaxBytes) {
        ssize_t n = RetryOnEintr([&] { return ::read(fd.Get(), buffer, sizeof buffer); });
        if (n <= 0)
            return n == 0;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::string_view Trim(std::string_view text)
{
    // A line of blanks gives an empty view. The carriage return is in the set so that files with
    // CRLF line ends parse the same.
    std::size_t first = text.find_first_not_of(" \t\r");
    std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string_view::npos ? std::string_view()
                                           : text.substr(first, last - first + 1);
}

bool ParseNumber(std::string_view text, std::uint64_t& number)
{
    // The whole text must be a decimal number: "12x" stops at the x and fails, as do an empty
    // text, a sign and a value over 64 bits.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size();
}

// Calls `line` for every line of `text`.
template <typename Line> void EachLine(std::string_view text, Line&& line)
{
    // "a\n\nb" gives "a", "" and "b". A newline at the very end adds no empty line, and a last
    // line without one is still passed on.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

} // namespace

std::optional<std::uint64_t> ReadDeviceSetting(const char* fileName, const char* key)
{
    std::string text;
    if (!ReadSmallFile(DeviceRootDir() + "/" + fileName, text))
        return std::nullopt;
    std::optional<std::uint64_t> found;
    EachLine(text, [&](std::string_view line) {
        line = Trim(line);
        std::size_t eq = line.find('=');
        std::uint64_t number = 0;
        // The first line with the key and a valid number wins. A line whose number does not parse
        // is passed over, so a later line with the same key can still count.
        if (!found && !line.empty() && line[0] != '#' && eq != std::string_view::npos
            && Trim(line.substr(0, eq)) == key && ParseNumber(Trim(line.substr(eq + 1)), number))
            found = number;
    });
    return found;
}

bool ReadPhysicalMemory(PhysicalMemory& memory)
{
    std::string text;
    if (!ReadSmallFile("/proc/meminfo", text))
        return false;
    std::uint64_t freeBytes = 0, buffersBytes = 0, cachedBytes = 0;
    bool haveAvailable = false;
    // lines read "MemTotal:       24680476 kB"
    EachLine(text, [&](std::string_view line) {
        // For the line above, the value is "24680476 kB", cut at its first space to 24680476 and
        // multiplied by 1024 to 25272807424 bytes. Lines without a colon or a number are skipped.
        std::size_t colon = line.find(':');
        std::string_view value
            = Trim(line.substr(colon == std::string_view::npos ? line.size() : colon + 1));
        std::uint64_t kib = 0;
        if (colon == std::string_view::npos
            || !ParseNumber(Trim(value.substr(0, value.find(' '))), kib))
            return;
        std::string_view name = line.substr(0, colon);
        std::uint64_t bytes = kib * 1024;
        if (name == "MemTotal")
            memory.total = bytes;
        else if (name == "MemAvailable")
            memory.available = bytes, haveAvailable = true;
        else if (name == "MemFree")
            freeBytes = bytes;
        else if (name == "Buffers")
            buffersBytes = bytes;
        else if (name == "Cached")
            cachedBytes = bytes;
        else if (name == "SwapTotal")
            memory.swapTotal = bytes;
        else if (name == "SwapFree")
            memory.swapFree = bytes;
    });
    // Estimates the available memory as free memory plus buffers and page cache, which the kernel
    // can mostly reclaim.
    if (!haveAvailable) // kernels before 3.14
        memory.available = freeBytes + buffersBytes + cachedBytes;
    // Fields without a line in the file keep what the caller put in them, so the structure should
    // arrive zeroed for this test to mean anything.
    return memory.total != 0;
}

} // namespace platform::win
