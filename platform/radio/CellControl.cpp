// The control client; see CellControl.h.
#include "platform/radio/CellControl.h"

#include "platform/radio/PosixCellSocket.h"
#include "platform/radio/SmsPdu.h"

namespace platform::radio {

// Sends text lines over one loopback connection and blocks for the reply, so an answer must be
// read to its end before the next request. The reader exists just when connecting succeeded; the
// methods test m_fd before using it.
struct CellControl::Reader {
    LineReader lines;
};

CellControl::CellControl(const std::string& address, int port)
{
    m_fd = ConnectLoopback(address, port);
    if (m_fd >= 0)
        m_reader.reset(new Reader { LineReader(m_fd) });
}

CellControl::~CellControl()
{
    // The reader goes before the descriptor it reads from.
    m_reader.reset();
    CloseSocket(m_fd);
}

std::string CellControl::Request(const std::string& line)
{
    std::string answer;
    if (m_fd < 0 || !SendText(m_fd, line + "\n") || !m_reader->lines.ReadLine(answer))
        return "ERROR connection lost";
    return answer;
}

std::vector<std::string> CellControl::Sent()
{
    std::vector<std::string> lines;
    if (m_fd < 0 || !SendText(m_fd, "SENT\n"))
        return lines;
    // A connection lost before "END" yields the lines received so far.
    for (std::string line; m_reader->lines.ReadLine(line) && line != "END";)
        lines.push_back(line);
    return lines;
}

std::string CellControl::Send(
    const std::string& to, const std::string& from, int port, const std::string& text)
{
    // Hex keeps spaces and line breaks in the text from splitting the request.
    return Request("SEND " + to + " " + from + " " + (port < 0 ? "-" : std::to_string(port)) + " "
        + ToHex(std::vector<uint8_t>(text.begin(), text.end())));
}

} // namespace platform::radio
