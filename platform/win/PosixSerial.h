// What Comm.cpp asks of Linux terminals, in plain types: the device of a COM port from the
// device root's table, termios settings, and reads and writes that wait with poll and end early
// when cancelled. Every call that fails returns false or -1 with errno's Win32 error set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::win::posix_serial {

// From "<device root>/comports.conf", lines "COMn=PATH" (a relative path is taken from the
// device root); empty when the port is not there.
std::string PortPath(int number);

struct LineSettings {
    std::uint32_t baudRate = 9600;
    int byteSize = 8; // 5..8
    int stopBits = 0; // 0 one, 1 one and a half (taken as two), 2 two
    int parity = 0; // 0 none, 1 odd, 2 even, 3 mark, 4 space
    bool ctsFlow = false;
    bool rts = false; // the RTS line raised
};

// A terminal opened for reading and writing, raw, held by this process alone (-1 when taken).
int Open(const std::string& path);
void Close(int fd);
// Lets another open take the terminal while calls under way finish on the descriptor.
void Unlock(int fd);
bool Apply(int fd, const LineSettings& settings);
// Drops what was received and not read (input), what was written and not sent yet (output).
bool Flush(int fd, bool input, bool output);
// Bytes waiting to be read, -1 on failure.
int InputCount(int fd);

// A wake-up that cancels the waits of one port (an eventfd).
int MakeCanceller();
void Cancel(int canceller);
void ClearCancel(int canceller);

// Moves bytes until `length` are done, `totalMs` passes (negative: no limit), or the canceller
// fires. The bytes done, or -1 on failure; `cancelled` tells an abort.
long Read(int fd, int canceller, void* data, std::size_t length, long totalMs, bool& cancelled);
long Write(
    int fd, int canceller, const void* data, std::size_t length, long totalMs, bool& cancelled);

} // namespace platform::win::posix_serial
