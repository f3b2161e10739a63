// The run-at-time service: its requests in the device root's "runattime" and the scheduler
// that carries them out; see RunAtTime.h.
#include "platform/win/RunAtTime.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/PosixProcess.h"
#include "platform/win/PosixRunAtTime.h"
#include "platform/win/Process.h"
#include "platform/win/Text.h"
#include "platform/win/Time.h"
#include "platform/win/Utf.h"

#include <algorithm>

namespace platform::win {

namespace {

namespace runat = posix_runat;

std::string TablePath() { return DeviceRootDir() + "/runattime"; }
std::string AliveLockPath() { return DeviceRunDir() + "/scheduler.lock"; }

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// Starts the program with "AppRunAtTime", as the handset's service does.
void StartProgram(const std::string& program)
{
    const std::u16string path = FromUtf8(program);
    std::u16string commandLine = u"AppRunAtTime";
    PROCESS_INFORMATION info {};
    if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, nullptr, &info)) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}

} // namespace

BOOL RunAppAtUtcTime(const std::u16string& program, std::optional<std::int64_t> dueMs)
{
    if (program.empty())
        return Fail(ERROR_INVALID_PARAMETER);
    const std::string name = ToUtf8(program);
    if (name.find_first_of("\t\n") != std::string::npos)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<std::string> scheduler = HandsetPathToHost(kSchedulerProgram);
    if (dueMs && (!scheduler || CheckProgramFile(*scheduler) != ERROR_SUCCESS))
        return Fail(ERROR_FILE_NOT_FOUND);

    const std::string table = TablePath();
    bool pending = false;
    {
        runat::TableLock lock(table);
        if (!lock.Held())
            return Fail(ERROR_ACCESS_DENIED);
        std::vector<runat::Entry> entries;
        if (runat::ReadTable(table, entries) != 0)
            return Fail(ERROR_READ_FAULT);
        // One request per program: the program's handset name, without regard to case.
        const std::u16string key = FoldCase(program);
        const std::size_t before = entries.size();
        std::erase_if(
            entries, [&](const runat::Entry& e) { return FoldCase(FromUtf8(e.program)) == key; });
        if (dueMs)
            entries.push_back({ *dueMs, name });
        if ((dueMs || entries.size() != before) && runat::WriteTable(table, entries) != 0)
            return Fail(ERROR_WRITE_FAULT);
        pending = !entries.empty();
    }
    if (pending && scheduler
        && runat::StartSchedulerUnlessRunning(*scheduler, AliveLockPath(), DeviceRootDir()) != 0)
        return Fail(ERROR_FILE_NOT_FOUND);
    return TRUE;
}

std::vector<RunAtTimeRequest> PendingRunAtTimeRequests()
{
    std::vector<runat::Entry> entries;
    {
        runat::TableLock lock(TablePath());
        runat::ReadTable(TablePath(), entries);
    }
    std::vector<RunAtTimeRequest> requests;
    for (const runat::Entry& e : entries)
        requests.push_back({ FromUtf8(e.program), e.dueMs });
    std::stable_sort(requests.begin(), requests.end(),
        [](const RunAtTimeRequest& a, const RunAtTimeRequest& b) { return a.dueMs < b.dueMs; });
    return requests;
}

int RunScheduler()
{
    runat::SchedulerProcess process;
    if (!process.Begin(AliveLockPath()))
        return 0; // another scheduler serves this device
    if (!process.Watch(DeviceRootDir()))
        return 1;
    const std::string table = TablePath();
    for (;;) {
        std::vector<runat::Entry> due;
        std::optional<std::int64_t> next;
        {
            runat::TableLock lock(table, false);
            if (!lock.Held())
                return 0; // the device root has gone
            std::vector<runat::Entry> entries;
            runat::ReadTable(table, entries);
            const std::int64_t now = runat::NowMs();
            std::vector<runat::Entry> waiting;
            for (runat::Entry& e : entries)
                (e.dueMs <= now ? due : waiting).push_back(std::move(e));
            if (!due.empty())
                runat::WriteTable(table, waiting);
            for (const runat::Entry& e : waiting)
                next = next ? std::min(*next, e.dueMs) : e.dueMs;
            // Under the table's lock: a caller that adds a request after this starts a new one.
            if (!next)
                process.ReleaseAlive();
        }
        for (const runat::Entry& e : due)
            StartProgram(e.program);
        if (!next)
            return 0;
        if (!process.Sleep(next))
            return 0; // the device root has gone
    }
}

} // namespace platform::win

BOOL CeRunAppAtTime(LPCWSTR appName, const SYSTEMTIME* localTime)
{
    using namespace platform::win;
    if (!appName || !*appName)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!localTime)
        return RunAppAtUtcTime(appName, std::nullopt);
    // Local time by the offset in effect now, as the handset's clock conversions do: a caller
    // that made it from UTC the same way gets its UTC time back exactly.
    FILETIME local {}, utc {};
    if (!SystemTimeToFileTime(localTime, &local) || !LocalFileTimeToFileTime(&local, &utc))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::uint64_t units
        = (static_cast<std::uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    if (units < kFileTimeUnixEpoch)
        return Fail(ERROR_INVALID_PARAMETER);
    const auto dueMs = static_cast<std::int64_t>((units - kFileTimeUnixEpoch) / 10000);
    return RunAppAtUtcTime(appName, dueMs);
}
