/*
 * Resolves a host name to IPv4 addresses without asking the network. LookupHost tries its sources
 * in a fixed order and stops at the first answer: "localhost", a dotted quad, the hosts table,
 * then the device's own name. The table is read from disk again at each lookup that gets that far,
 * so an edit takes effect without a restart.
 */
#include "platform/win/Hosts.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/PosixSocket.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace platform::win {

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001u;
constexpr std::size_t kMaxLineLength = 4096;
constexpr std::size_t kMaxLines = 100000;

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return FoldAscii(x) == FoldAscii(y);
    });
}

template <typename T> void AddOnce(std::vector<T>& list, const T& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

std::optional<HostEntry> LookupInTable(std::string_view name)
{
    std::ifstream in(HostsFilePath());
    if (!in)
        return std::nullopt;
    std::optional<HostEntry> entry;
    std::string line;
    // Lines skipped below still count towards the limit, so a huge file ends the loop.
    for (std::size_t count = 0; count < kMaxLines && std::getline(in, line); ++count) {
        if (line.size() > kMaxLineLength)
            continue;
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string addressText;
        if (!(words >> addressText))
            continue;
        std::optional<std::uint32_t> address = ParseDottedQuad(addressText);
        if (!address)
            continue; // IPv6 and malformed lines
        std::vector<std::string> names;
        for (std::string word; words >> word;)
            names.push_back(word);
        // This also skips a line with an address but no names, so names[0] below exists.
        if (std::none_of(names.begin(), names.end(),
                [&](const std::string& n) { return SameName(n, name); }))
            continue;
        // The first matching line fixes the main name; later ones only add aliases and addresses.
        if (!entry)
            entry = HostEntry { names[0], {}, {} };
        for (const std::string& n : names) {
            bool known = SameName(n, entry->name)
                || std::any_of(entry->aliases.begin(), entry->aliases.end(),
                    [&](const std::string& a) { return SameName(a, n); });
            if (!known)
                entry->aliases.push_back(n);
        }
        AddOnce(entry->addresses, *address);
    }
    return entry;
}

} // namespace

std::string HostsFilePath() { return DeviceRootDir() + "/hosts"; }

std::string DeviceHostName() { return posix_socket::HostName(); }

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text)
{
    std::uint32_t result = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t start = i;
        std::uint32_t part = 0;
        // At most three digits are taken, so part stays below 1000; in "1234" the fourth digit
        // then fails the test for a dot.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            part = part * 10 + static_cast<std::uint32_t>(text[i++] - '0');
        if (i == start || part > 255)
            return std::nullopt;
        result = (result << 8) | part;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.')
                return std::nullopt;
            ++i;
        }
    }
    if (i != text.size())
        return std::nullopt;
    return result;
}

std::optional<HostEntry> LookupHost(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    // Answered before the table is read, so a hosts line cannot redirect localhost; the device's
    // own name comes last, so a hosts line can.
    if (SameName(name, "localhost"))
        return HostEntry { "localhost", {}, { kLoopback } };
    if (std::optional<std::uint32_t> address = ParseDottedQuad(name))
        return HostEntry { std::string(name), {}, { *address } };
    if (std::optional<HostEntry> entry = LookupInTable(name))
        return entry;
    std::string own = DeviceHostName();
    if (SameName(name, own))
        return HostEntry { own, {}, { kLoopback } };
    return std::nullopt;
}

} // namespace platform::win
