// Reading a control's model: on the control's thread, directly or through a sent message.
#include "platform/ui/ControlModel.h"

#include "platform/ui/ControlBase.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Threads.h"

#include <mutex>
#include <vector>

namespace platform::ui {

namespace {

// Copies a control's state on the thread that owns its window. ReadControl calls Snapshot directly
// there, and otherwise sends a message with a record to fill and waits for the answer. The
// overload with a parent and id looks up the child first.
constexpr UINT kReadTimeoutMs = 30000;

// A read whose answer did not come in time may still be written later: its record stays here.
struct AbandonedReads {
    std::mutex lock;
    std::vector<std::unique_ptr<ControlSnapshot>> records;
};

AbandonedReads& Abandoned() { return platform::win::Module<AbandonedReads>(); }

} // namespace

std::optional<ControlSnapshot> ReadControl(HWND hwnd)
{
    std::shared_ptr<Control> control = FindControlObject(hwnd);
    if (!control || !IsWindow(hwnd))
        return std::nullopt;
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
        ControlSnapshot snapshot;
        control->Snapshot(snapshot);
        return snapshot;
    }
    // On the heap, so that the record can outlive this call if the other thread answers late.
    auto record = std::make_unique<ControlSnapshot>();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(hwnd, kModelReadMessage, kModelReadTag,
            reinterpret_cast<LPARAM>(record.get()), SMTO_NORMAL, kReadTimeoutMs, &answer)) {
        // After a timeout the other thread may still hold the pointer, so ownership moves to the
        // kept list. On any other failure the record is freed on return.
        if (GetLastError() == ERROR_TIMEOUT) {
            AbandonedReads& reads = Abandoned();
            std::lock_guard lock(reads.lock);
            reads.records.push_back(std::move(record));
        }
        return std::nullopt;
    }
    // Only an answer of 1 counts as a filled record.
    if (answer != 1)
        return std::nullopt;
    return *record;
}

HWND FindControl(HWND parent, int id)
{
    // Looks at direct children only, in z-order; the first match wins when ids repeat.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongW(child, GWL_ID) == id)
            return child;
    return nullptr;
}

std::optional<ControlSnapshot> ReadControl(HWND parent, int id)
{
    HWND control = FindControl(parent, id);
    return control ? ReadControl(control) : std::nullopt;
}

void ResetControlsForTests()
{
    ForgetAllControls();
    ResetWindowScrollBars();
}
MIVREL_TEST_RESET(Ui, ResetControlsForTests);

} // namespace platform::ui
