// Right-to-left languages and the help page; see UiLanguage.h.
#include "utils/UiLanguage.h"

#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/Process.h"
#include "platform/win/StrSafe.h"
#include "platform/win/Text.h"

namespace {

// Ascending, so the walk can stop at the first entry above the value.
constexpr LANGID kRtlLanguages[]
    = { 0x0401, 0x040D, 0x0420, 0x0429, 0x0801, 0x0820, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01,
          0x2001, 0x2401, 0x2801, 0x2C01, 0x3001, 0x3401, 0x3801, 0x3C01, 0x4001 };

} // namespace

int IsRtlLanguage(LANGID language)
{
    for (LANGID entry : kRtlLanguages) {
        if (entry == language)
            return 1;
        // Works only while the table ascends: 0x0409 passes 0x0401, then meets the larger 0x040D
        // and returns 0 at the second entry.
        if (entry > language)
            return 0;
    }
    return 0;
}

int LaunchHelp()
{
    char16_t page[MAX_PATH] = {};
    // %04X pads to four hex digits, so language 0x0409 looks for \Windows\Mivrel0409.htm.
    StringCchPrintfW(page, MAX_PATH, u"\\Windows\\Mivrel%04X.htm",
        static_cast<unsigned>(GetUserDefaultUILanguage()));
    if (GetFileAttributesW(page) == INVALID_FILE_ATTRIBUTES)
        return 0;
    PROCESS_INFORMATION info {};
    if (CreateProcessW(
            u"peghelp.exe", page, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info)) {
        // CreateProcessW hands both handles to the caller; closing them leaves the viewer running
        // and only gives up this program's hold on it.
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    return 0;
}
