// A control client of mivrel-cellnet (the device tool's and the tests' side): one connection,
// one request line at a time (see CellNetwork.h for the lines).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::radio {

class CellControl {
public:
    CellControl(const std::string& address, int port);
    ~CellControl();
    CellControl(const CellControl&) = delete;
    CellControl& operator=(const CellControl&) = delete;

    bool Connected() const { return m_fd >= 0; }
    // The answer line; "ERROR connection lost" when the network has gone.
    std::string Request(const std::string& line);
    // The SUBMITs so far, one line each: "SUBMIT <from> <answer> <pduHex>".
    std::vector<std::string> Sent();
    // "SEND": the text in UTF-8; port -1 for none.
    std::string Send(
        const std::string& to, const std::string& from, int port, const std::string& text);

private:
    int m_fd = -1;
    struct Reader;
    std::unique_ptr<Reader> m_reader;
};

} // namespace platform::radio
