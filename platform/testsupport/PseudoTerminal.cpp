// A pseudo-terminal pair over openpty; see PseudoTerminal.h.
#include "platform/testsupport/PseudoTerminal.h"

#include <chrono>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace platform::testsupport {

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Raw mode turns off echo, line editing and newline translation, which would otherwise change
    // the bytes between the two ends.
    termios tio {};
    ::tcgetattr(m_master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_master, TCSANOW, &tio);
    m_path = name;
}

PseudoTerminal::~PseudoTerminal()
{
    ::close(m_master);
    ::close(m_slave);
}

void PseudoTerminal::Write(const std::string& bytes)
{
    // write may take a part of the bytes, so the loop goes on from what was accepted.
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            throw std::runtime_error("write to the pseudo-terminal failed");
        done += static_cast<std::size_t>(n);
    }
}

std::string PseudoTerminal::Read(std::size_t count)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd entry { m_master, POLLIN, 0 };
        // Waits at most 100 ms at a time so that the deadline is checked again; a timeout and a
        // failed poll are both retried.
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        char buffer[256];
        // Asks for no more than is still missing, so further bytes stay queued for the next Read.
        ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - out.size()));
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

} // namespace platform::testsupport
