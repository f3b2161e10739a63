// The fault switch's table: per point, the calls counted since it was armed and what fires.
// The environment's faults are armed once, at the first operation that asks.
#include "platform/win/FaultSwitch.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::win {

namespace {

// One armed fault. The sign of shortBytes tells its kind: 0 or more is a short read, -1 anything
// else. Take sorts by that sign, so a new kind of fault must set -1 and not leave a zero there.
struct Fault {
    FaultPoint point;
    int remaining; // calls until it fires, counting this one
    DWORD error; // 0 with shortBytes >= 0: a short read
    long long shortBytes;
    bool exits = false; // the call ends the process instead, as a kill would
    bool holds = false; // the call waits for ever, for the test to kill the process there
};

// The lock guards the fault list and the appends to the log. The atomics let a call pass without
// the lock when there is nothing to do. The strings are written once, inside call_once, before
// `waiting` is released, and are not changed afterwards, so they are read without the lock.
struct SwitchState {
    std::mutex lock;
    std::vector<Fault> faults;
    std::atomic<bool> armed { false };
    std::once_flag environment;
    // MIVREL_FAULTS_FROM: the faults and the log wait for a CreateFile of a path holding `from`.
    std::atomic<bool> waiting { false };
    std::atomic<bool> logging { false };
    std::string from, pending, log;
};

SwitchState& State() { return Module<SwitchState>(); }

void Arm(const Fault& fault)
{
    SwitchState& s = State();
    std::lock_guard hold(s.lock);
    s.faults.push_back(fault);
    // Set while the lock is held, so that a Take which has just emptied the list cannot clear the
    // flag after this fault went in.
    s.armed.store(true, std::memory_order_release);
}

struct PointName {
    std::string_view name;
    FaultPoint point;
};
// Serves both directions: names in a MIVREL_FAULTS text and names written to the log. A FaultPoint
// without a row here can be armed only by code and leaves no log line.
constexpr PointName kPoints[] = {
    { "CreateFile", FaultPoint::CreateFile },
    { "ReadFile", FaultPoint::ReadFile },
    { "WriteFile", FaultPoint::WriteFile },
    { "FlushFileBuffers", FaultPoint::FlushFileBuffers },
    { "MoveFile", FaultPoint::MoveFile },
    { "RegistryWrite", FaultPoint::RegistryWrite },
    { "WSAStartup", FaultPoint::WSAStartup },
    { "DeleteFile", FaultPoint::DeleteFile },
};

struct ErrorName {
    std::string_view name;
    DWORD error;
};
// Shorthand for common errors; any other nonzero code can be given as a number.
constexpr ErrorName kErrors[] = {
    { "ERROR_DISK_FULL", ERROR_DISK_FULL },
    { "ERROR_WRITE_FAULT", ERROR_WRITE_FAULT },
    { "ERROR_READ_FAULT", ERROR_READ_FAULT },
    { "ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED },
    { "ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION },
    { "ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND },
    { "ERROR_NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY },
    { "ERROR_GEN_FAILURE", ERROR_GEN_FAILURE },
};

template <typename Number> bool ParseNumber(std::string_view text, Number& out)
{
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, out);
    // The whole text has to be the number: "10x", an empty text and a value too large for the type
    // are all refused.
    return ec == std::errc() && at == end;
}

// Splits "ReadFile:2:short=10" at its first two colons into the point ReadFile, the call count 2
// and the effect "short=10". On false, `fault` may be half filled and must be dropped.
bool ParseOne(std::string_view item, Fault& fault)
{
    const auto first = item.find(':');
    // With no first colon the search starts at npos and finds nothing, so one test below covers
    // both.
    const auto second = item.find(':', first == item.npos ? first : first + 1);
    if (first == item.npos || second == item.npos)
        return false;
    const std::string_view point = item.substr(0, first);
    const std::string_view nth = item.substr(first + 1, second - first - 1);
    const std::string_view what = item.substr(second + 1);
    bool known = false;
    for (const PointName& p : kPoints)
        if (p.name == point) {
            fault.point = p.point;
            known = true;
        }
    if (!known || !ParseNumber(nth, fault.remaining) || fault.remaining < 1)
        return false;
    fault.error = 0;
    // Marks the fault as not a short read until "short=" says otherwise.
    fault.shortBytes = -1;
    if (what == "exit") {
        fault.exits = true;
        return true;
    }
    if (what == "hold") {
        fault.holds = true;
        return true;
    }
    // Accepted for ReadFile only, the one point TakeShortRead asks about. A length of 0 is valid:
    // the read then brings nothing.
    if (what.substr(0, 6) == "short=")
        return fault.point == FaultPoint::ReadFile && ParseNumber(what.substr(6), fault.shortBytes)
            && fault.shortBytes >= 0;
    for (const ErrorName& e : kErrors)
        if (e.name == what)
            fault.error = e.error;
    // No name matched, so the text must be a number; 0 is refused because TakeFault uses it for
    // "no fault".
    if (!fault.error && (!ParseNumber(what, fault.error) || fault.error == 0))
        return false;
    return true;
}

// Runs its body once per SwitchState. Nothing called from the body may come back here, since
// entering call_once again on the same flag from inside would deadlock.
void ArmFromEnvironment()
{
    std::call_once(State().environment, [] {
        const char* text = std::getenv("MIVREL_FAULTS");
        const char* from = std::getenv("MIVREL_FAULTS_FROM");
        if (from && *from) {
            SwitchState& s = State();
            const char* log = std::getenv("MIVREL_FAULTS_LOG");
            s.from = from;
            // Kept as text and parsed only when StartFaultsAt sees the path, so that earlier calls
            // are not counted.
            s.pending = text ? text : "";
            s.log = log ? log : "";
            s.waiting.store(true, std::memory_order_release);
        } else if (text && *text) {
            ArmFaultsFromText(text);
        }
    });
}

// Counts this call against every fault of the point; the first one due fires.
bool Take(FaultPoint point, bool wantShort, Fault& fired)
{
    ArmFromEnvironment();
    SwitchState& s = State();
    // Tested before `armed`, because a run may log without any fault. Queries for short reads are
    // skipped so that a ReadFile asking both questions is logged once.
    if (s.logging.load(std::memory_order_acquire) && !wantShort) {
        std::lock_guard hold(s.lock);
        for (const PointName& p : kPoints)
            if (p.point == point)
                std::ofstream(s.log, std::ios::app) << p.name << "\n";
    }
    if (!s.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard hold(s.lock);
    bool found = false;
    for (auto it = s.faults.begin(); it != s.faults.end();) {
        const bool isShort = it->shortBytes >= 0;
        // Short reads and other faults count separately, each on its own query; otherwise one
        // ReadFile would count twice.
        if (it->point != point || isShort != wantShort) {
            ++it;
            continue;
        }
        // The count goes down even when another fault has already fired. With two faults both set
        // to 1, the first fires now and the second drops to 0, then fires on the next call.
        if (--it->remaining > 0 || found) {
            ++it;
            continue;
        }
        fired = *it;
        found = true;
        it = s.faults.erase(it);
    }
    // The last fault is gone, so later calls return before taking the lock.
    if (s.faults.empty())
        s.armed.store(false, std::memory_order_release);
    return found;
}

} // namespace

void SetFaultForTests(FaultPoint point, int nth, DWORD error)
{
    // An nth below 1 means the next call.
    Arm({ point, nth < 1 ? 1 : nth, error, -1 });
}

void SetShortReadForTests(int nth, DWORD bytes)
{
    Arm({ FaultPoint::ReadFile, nth < 1 ? 1 : nth, 0, static_cast<long long>(bytes) });
}

void ClearFaultsForTests()
{
    ArmFromEnvironment(); // so that the environment cannot arm them again later
    SwitchState& s = State();
    std::lock_guard hold(s.lock);
    s.faults.clear();
    s.armed.store(false, std::memory_order_release);
    s.waiting.store(false, std::memory_order_release);
    s.logging.store(false, std::memory_order_release);
}

MIVREL_TEST_RESET(Kernel, ClearFaultsForTests);

bool ArmFaultsFromText(std::string_view text)
{
    // Everything is parsed before anything is armed, so a mistake in the last item leaves the
    // earlier ones unarmed too.
    std::vector<Fault> parsed;
    while (!text.empty()) {
        const auto end = text.find(';');
        Fault fault {};
        if (!ParseOne(text.substr(0, end), fault))
            return false;
        parsed.push_back(fault);
        // One trailing ';' is harmless, as the rest is then empty; an empty item between two is
        // malformed.
        text = end == text.npos ? std::string_view {} : text.substr(end + 1);
    }
    for (const Fault& fault : parsed)
        Arm(fault);
    return true;
}

void StartFaultsAt(LPCWSTR path)
{
    ArmFromEnvironment();
    SwitchState& s = State();
    if (!s.waiting.load(std::memory_order_acquire) || !path
        || ToUtf8(path).find(s.from) == std::string::npos)
        return;
    // Of several threads opening a matching path at once, only the one that flips the flag arms
    // the faults.
    bool expected = true;
    if (!s.waiting.compare_exchange_strong(expected, false))
        return;
    if (!s.pending.empty())
        ArmFaultsFromText(s.pending);
    if (!s.log.empty())
        s.logging.store(true, std::memory_order_release);
}

DWORD TakeFault(FaultPoint point)
{
    Fault fired {};
    if (!Take(point, false, fired))
        return 0;
    // Checked before `error`, which is 0 for exit and hold and would read as "no fault".
    if (fired.exits)
        std::_Exit(137); // nothing is flushed or unwound: what was written so far stays
    if (fired.holds) {
        if (const char* held = std::getenv("MIVREL_FAULTS_HELD"))
            std::ofstream(held) << "held\n";
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return fired.error;
}

void TakeShortRead(DWORD& size)
{
    Fault fired {};
    // A fault whose length is not below the requested size is still used up but changes nothing.
    if (Take(FaultPoint::ReadFile, true, fired) && fired.shortBytes < size)
        size = static_cast<DWORD>(fired.shortBytes);
}

} // namespace platform::win
