// How a handset finds its cell network: the device root's text file "cellnet.conf", lines of
// "name=value": network (the mivrel-cellnet address, "127.0.0.1:port"), number (the handset's
// own number, "+4911111") and smsc (the service centre's number). `mivrel-cellnet attach`
// writes it; the radio link and the SMS library read it.
#pragma once

#include <optional>
#include <string>

namespace platform::radio {

struct CellConfig {
    std::string address = "127.0.0.1";
    int port = 0;
    std::string number;
    std::string smsc;
};

// The current device root's attachment; nullopt when the handset is attached to no network.
std::optional<CellConfig> ReadCellConfig();
// The file of the current device root (made or replaced whole); false when it cannot be written.
bool WriteCellConfig(const CellConfig& config);
std::string CellConfigPath();

} // namespace platform::radio
