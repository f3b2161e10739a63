// The device root's attachment to the cell network; see CellConfig.h.
#include "platform/radio/CellConfig.h"

#include "platform/win/DeviceRoot.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace platform::radio {

// Keeps a handset's network attachment in a small text file under the device root. The path is
// worked out afresh on each call, so reading and writing follow the current root. Writing goes
// through a second file that replaces the first, and reading rejects a file without a usable port
// and number.
std::string CellConfigPath() { return platform::win::DeviceRootDir() + "/cellnet.conf"; }

std::optional<CellConfig> ReadCellConfig()
{
    std::ifstream in(CellConfigPath());
    if (!in)
        return std::nullopt;
    CellConfig config;
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        // Lines without "=" are passed over, as are unknown names further down.
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        if (name == "network") {
            // The last colon separates the port, so "::1:5000" gives "::1" and 5000.
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos)
                return std::nullopt;
            config.address = value.substr(0, colon);
            try {
                config.port = std::stoi(value.substr(colon + 1));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (name == "number") {
            config.number = value;
        } else if (name == "smsc") {
            config.smsc = value;
        }
    }
    // A missing network line leaves the port at its default 0 and is caught here; smsc may be
    // absent.
    if (config.port <= 0 || config.port > 65535 || config.number.empty())
        return std::nullopt;
    return config;
}

bool WriteCellConfig(const CellConfig& config)
{
    const std::string path = CellConfigPath();
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "network=" << config.address << ":" << config.port << "\n"
            << "number=" << config.number << "\n";
        if (!config.smsc.empty())
            out << "smsc=" << config.smsc << "\n";
        // Flushing brings buffered write errors to light before the old file is replaced.
        if (!out.flush())
            return false;
    }
    std::error_code error;
    // The stream is closed by now, and both names share a directory, so the rename replaces the
    // file in one step.
    std::filesystem::rename(temporary, path, error);
    return !error;
}

} // namespace platform::radio
