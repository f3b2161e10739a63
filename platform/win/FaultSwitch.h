// Faults on demand, for tests: the Nth call of a file or registry operation in this process
// fails with a chosen error, or the Nth read comes back short, as a full disk or a failing card
// would make them. Armed by a test in its own process, or for a child through the environment:
//   MIVREL_FAULTS="WriteFile:3:ERROR_DISK_FULL;ReadFile:2:short=10;CreateFile:1:5"
// (point, which call from now counting from 1, then an error by name or number, short=N, or
// exit: that call ends the process on the spot, as a kill at that point would; or hold: that
// call waits for ever, after creating the file MIVREL_FAULTS_HELD names, so that the test kills
// the process there with a signal of its own).
// Each armed fault fires once. Unarmed, an operation pays one relaxed atomic load.
// For a whole program whose start makes calls of its own: MIVREL_FAULTS_FROM=<text> arms the
// environment's faults only at the first CreateFile of a device path holding that text, which
// counts as their first call; and MIVREL_FAULTS_LOG=<host file> then appends, for each call
// counted from there, its point's name as a line (a test counts an undisturbed run's calls).
#pragma once

#include "platform/win/Types.h"

#include <string_view>

namespace platform::win {

enum class FaultPoint {
    CreateFile,
    ReadFile,
    WriteFile,
    FlushFileBuffers,
    MoveFile,
    RegistryWrite, // creating keys, setting and deleting values and keys
    WSAStartup, // its result is the error
    DeleteFile,
};

// The nth call of `point` from now fails with `error`.
void SetFaultForTests(FaultPoint point, int nth, DWORD error);
// The nth ReadFile from now reads at most `bytes`.
void SetShortReadForTests(int nth, DWORD bytes);
void ClearFaultsForTests();
// Arms what a MIVREL_FAULTS text asks for; false (and nothing armed) for a malformed text.
bool ArmFaultsFromText(std::string_view text);

// For CreateFile, before its TakeFault: starts the environment's faults at the path they wait for.
void StartFaultsAt(LPCWSTR path);
// For the operations themselves: the error this call must fail with, or 0.
DWORD TakeFault(FaultPoint point);
// For ReadFile: lowers `size` when this call is to come back short.
void TakeShortRead(DWORD& size);

} // namespace platform::win
