// Process launch; see LaunchProcess.h.
#include "utils/LaunchProcess.h"

#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Process.h"
#include "utils/LogRecord.h"
#include "utils/TraceLog.h"

bool LaunchProcess(const std::u16string& programPath, const std::u16string& commandLine)
{
    // CreateProcessW may write into the command line.
    std::u16string line = commandLine;
    PROCESS_INFORMATION info {};
    if (CreateProcessW(programPath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, nullptr, &info)) {
        // The caller keeps no handle to the started program.
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return true;
    }
    DWORD error = GetLastError();
    LogRecord(kTraceError, "LaunchProcess", __LINE__, __FILE__)
        << "CreateProcess(strExeFile=" << programPath << ", strCmdLine=" << commandLine
        << ") failed, err=" << error;
    SetLastError(error);
    return false;
}
