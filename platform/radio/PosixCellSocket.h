// Loopback TCP for the simulated cell network and its clients (the radio link, the device
// tool): line-framed text, one line per message. Descriptors are plain ints; -1 is none.
#pragma once

#include <cstdint>
#include <string>

namespace platform::radio {

// A listening socket on 127.0.0.1:port (0: a free port, reported back through port); -1 on failure.
int ListenLoopback(int& port);
int AcceptConnection(int listener);
// A connection to address:port (dotted IPv4, loopback only); -1 on failure.
int ConnectLoopback(const std::string& address, int port);
// Writes the whole text; false when the peer has gone.
bool SendText(int fd, const std::string& text);
// Wakes every thread blocked on the descriptor (reads end as at the peer's close).
void ShutdownSocket(int fd);
void CloseSocket(int fd);

// Reads lines from one descriptor, keeping what came after the last line.
class LineReader {
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    {
    }
    // The next line without its "\n"; false at the end of the stream or on an error.
    bool ReadLine(std::string& line);

private:
    int m_fd;
    std::string m_buffer;
};

} // namespace platform::radio
