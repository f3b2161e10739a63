// The VM command line: every line the host is given (its own, and each one a second start hands
// over) is parsed into a MivrelVmCmdLine and acted on according to what the VM window is doing:
// start a MIDlet, resume the one that runs, run the test harness, or bring the manager forward.
// Window thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Keys are compared case-sensitively; a key given twice keeps its last value.
using VmCmdLineMap = std::map<std::u16string, std::u16string>;

struct MivrelVmCmdLine {
    // 0 nothing to start, 1 start a MIDlet, 2 the test harness's automatic run.
    int32_t kind = 0;
    int32_t suiteId = -1;
    int32_t midletIndex = 0;
    uint32_t domainId = 0;
    uint32_t startParameter = 0; // the start request's lParam
    std::u16string tckAddress;
    // Why a start the line names cannot happen ("no suite "Nope" by "Nobody" is installed
    // (installed: Demo by Mivrel)"), empty when it can or none is named.
    std::u16string failure;

    explicit MivrelVmCmdLine(const std::u16string& line);
};

// "-key value" pairs; a value in <...> or "..." may hold blanks; there are no escapes.
void ParseVmCommandLine(const std::u16string& line, VmCmdLineMap& map);
// The value read as a decimal number (leading blanks skipped); 0 when it does not start with one.
int32_t GetIntOption(const VmCmdLineMap& map, const std::u16string& key);
// swscanf's "%d_%d": the fields assigned (0, 1 or 2).
int ScanSuiteAndMidlet(const std::u16string& value, int32_t* suiteId, int32_t* midletIndex);
// `own`: the host's own command line, whose start that cannot happen ends the host (exit code 1)
// when no MIDlet runs and no manager is there to go back to.
void DispatchVmCommandLine(const std::u16string& line, bool own = false);
