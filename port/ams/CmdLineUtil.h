// The manager's command-line language: blank-separated tokens (a token in angle brackets counts
// as one), option pairs, the request they make (show the list, run a MIDlet, install a suite),
// and the stack of lines waiting for the main window. All on the window thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CmdLineOption {
    std::u16string option;
    std::u16string value; // empty when the option has none
};

class CmdLineUtil {
public:
    // The position at which the next token begins at or after `start`, or -1 (token empty).
    static int GetToken(const std::u16string& line, int start, std::u16string& token);
    static void GetTokens(const std::u16string& line, std::vector<std::u16string>& tokens);
    static void ParseOptions(const std::u16string& line, std::vector<CmdLineOption>& options);
};

// Request kinds; the handlers treat kind 3 as 5, the parser never makes it.
constexpr int kAmsRequestList = 2;
constexpr int kAmsRequestInstallAlias = 3;
constexpr int kAmsRequestRun = 4;
constexpr int kAmsRequestInstall = 5;

struct AmsCmdLineRequest {
    int kind = kAmsRequestList;
    std::u16string argument;
};

AmsCmdLineRequest AMS_ParseCommandLine(const std::u16string& line);

// The run argument "suite_midlet": two pieces give both, one piece the suite and MIDlet 0xFFFF
// (none given), any other count 0 and 0. Each number is its piece's leading decimal digits.
struct AmsRunTarget {
    uint16_t suite = 0;
    uint16_t midlet = 0;
};
AmsRunTarget AMS_SplitRunArgument(const std::u16string& argument);

// The pending lines: ten slots. A push onto a full stack is refused (ERROR trace) and keeps the
// ten older lines; a pop of an empty stack gives an empty line.
constexpr int kPendingCmdLineSlots = 10;
void PendingCmdLine_Clear();
bool PendingCmdLine_Push(const std::u16string& line);
void PendingCmdLine_Pop(std::u16string& line);
int PendingCmdLine_Count();
