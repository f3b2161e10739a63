// ShellExecuteExW: recorded, and a program started when the request names one.
#include "platform/shell/ShellExecute.h"

#include "platform/device/SimulatorStore.h"
#include "platform/shell/ShellState.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Process.h"
#include "platform/win/Text.h"

#include <algorithm>
#include <optional>
#include <string>

namespace platform::shell {

namespace {

// A URL scheme is ASCII, and its written form is lower case.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// "http" of "http://host/", "tel" of "tel:123"; nullopt for a path.
std::optional<std::u16string> SchemeOf(std::u16string_view file)
{
    // A colon at index 0 or 1 gives no scheme, so a drive path such as "C:\a.txt" (colon at 1)
    // stays a path, while "tel:123" (colon at 3) goes on.
    std::size_t colon = file.find(u':');
    if (colon == std::u16string_view::npos || colon < 2)
        return std::nullopt;
    // A backslash, slash or space before the colon ends the search for a scheme.
    for (char16_t c : file.substr(0, colon))
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                || c == u'+' || c == u'-' || c == u'.'))
            return std::nullopt;
    // Lowered so that "HTTP:" and "http:" look up the same handler value; the loop above has let
    // through ASCII only, which is all Lower handles.
    std::u16string scheme(file.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), Lower);
    return scheme;
}

bool NamesProgram(std::u16string_view file)
{
    // The size test comes first because it keeps the subtraction from wrapping on a short name; a
    // bare ".exe" (size 4) is no program, "a.exe" is.
    return file.size() > 4 && platform::win::EqualsNoCase(file.substr(file.size() - 4), u".exe");
}

// Starts `program` with `arguments` as its command line, the handset's way.
BOOL Start(const std::u16string& program, const std::u16string& arguments, SHELLEXECUTEINFO& info)
{
    // CreateProcessW takes a writable command line, hence a copy.
    std::u16string commandLine = arguments;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, nullptr, &process))
        return FALSE;
    // The thread handle is of no use to the caller. The process handle passes to the caller, who
    // must close it, only with SEE_MASK_NOCLOSEPROCESS.
    CloseHandle(process.hThread);
    if (info.fMask & SEE_MASK_NOCLOSEPROCESS)
        info.hProcess = process.hProcess;
    else
        CloseHandle(process.hProcess);
    return TRUE;
}

} // namespace

} // namespace platform::shell

using namespace platform::shell;

BOOL ShellExecuteExW(SHELLEXECUTEINFO* pExecInfo)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // The null test must stay first, since the others read the record.
        if (!pExecInfo
            || (pExecInfo->cbSize != sizeof(SHELLEXECUTEINFO)
                && pExecInfo->cbSize != kHandsetShellExecuteInfoSize)
            || !pExecInfo->lpFile || !*pExecInfo->lpFile) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::u16string verb = pExecInfo->lpVerb ? pExecInfo->lpVerb : u"";
        std::u16string file = pExecInfo->lpFile;
        std::u16string parameters = pExecInfo->lpParameters ? pExecInfo->lpParameters : u"";
        // Recorded before the verb is judged, so a refused request shows up too. "open" with
        // "tel:123" gives "open tel:123"; without a verb the text starts with the space.
        RecordCall(
            u"ShellExecuteEx", verb + u" " + file + (parameters.empty() ? u"" : u" " + parameters));
        pExecInfo->hProcess = nullptr;
        if (!verb.empty() && !platform::win::EqualsNoCase(verb, u"open")) {
            SetLastError(ERROR_NO_ASSOCIATION);
            return FALSE;
        }

        // Stays TRUE when there is nothing to start: an address without a handler, or a file that
        // is no program.
        BOOL started = TRUE;
        if (std::optional<std::u16string> scheme = SchemeOf(file)) {
            if (auto handler = platform::device::QueryString(kHandlersKey, scheme->c_str()))
                started = Start(*handler, file, *pExecInfo);
        } else if (NamesProgram(file)) {
            started = Start(file, parameters, *pExecInfo);
        }
        // Above 32 is success, as the shell answers.
        pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(std::uintptr_t { started ? 33u : 2u });
        return started;
    });
}
