// Host names of the device: the hosts table "<device root>/hosts" (/etc/hosts syntax, IPv4
// lines; names match without regard to case), plus "localhost" and the device's own name,
// which are 127.0.0.1. Names are never sent to DNS. Winsock's gethostbyname and the HTTP
// library resolve through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win {

struct HostEntry {
    std::string name; // the first name of the first line that matched
    std::vector<std::string> aliases;
    std::vector<std::uint32_t> addresses; // host byte order, in the table's order
};

std::optional<HostEntry> LookupHost(std::string_view name);
std::string DeviceHostName();
std::string HostsFilePath();

// A strict dotted quad ("127.0.0.1": four decimal parts of 0..255) in host byte order.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);

} // namespace platform::win
