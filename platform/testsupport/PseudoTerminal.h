// A pseudo-terminal pair for tests of the serial ports: the device side's path (what a COM port
// of the device root names) and the other end, which the test reads and writes.
#pragma once

#include <string>

namespace platform::testsupport {

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& DevicePath() const { return m_path; }
    void Write(const std::string& bytes);
    // Exactly `count` bytes, or what came within 10 s.
    std::string Read(std::size_t count);

private:
    int m_master = -1;
    int m_slave = -1; // held open so that the other end never sees a hang-up
    std::string m_path;
};

} // namespace platform::testsupport
