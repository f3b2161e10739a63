// The test script's answers, records and dialog hooks (Scripted.h): one object for the
// process, made on first use, emptied by ResetScriptedForTests.
#include "platform/ui/Scripted.h"
#include "platform/win/ModuleState.h"

#include <deque>
#include <map>
#include <mutex>

namespace platform::user {

namespace {

// Holds three kinds of shared state under one mutex: answer queues that are consumed from the
// front, record lists that only grow until a reset, and hooks keyed by template id. The one-line
// functions below pick a member and pass it by reference to a helper, which takes the lock before
// touching the contents.
struct Script {
    std::mutex lock;
    std::deque<int> messageBoxAnswers;
    std::vector<MessageBoxRecord> messageBoxes;
    std::deque<UINT> popupMenuAnswers;
    std::vector<PopupMenuRecord> popupMenus;
    std::deque<DWORD> gestureAnswers;
    std::deque<DWORD> internetErrorAnswers;
    std::map<WORD, DialogHook> dialogHooks;
    std::vector<DialogRecord> dialogs;
};

Script& State() { return platform::win::Module<Script>(); }

// An empty queue gives nullopt, which differs from a queued 0: after QueuePopupMenuAnswer(0) the
// next take holds 0, a cancelled menu, and the one after that holds nothing.
template <typename T> std::optional<T> TakeFront(std::deque<T>& queue)
{
    Script& script = State();
    std::lock_guard lock(script.lock);
    if (queue.empty())
        return std::nullopt;
    T value = queue.front();
    queue.pop_front();
    return value;
}

// T is deduced from both arguments, so the value must have exactly the queue's element type.
template <typename T> void PushBack(std::deque<T>& queue, T value)
{
    Script& script = State();
    std::lock_guard lock(script.lock);
    queue.push_back(value);
}

// The result is built before the guard is released, so a caller can walk its snapshot while other
// threads append.
template <typename T> std::vector<T> Copy(const std::vector<T>& records)
{
    Script& script = State();
    std::lock_guard lock(script.lock);
    return records;
}

template <typename T> void Append(std::vector<T>& records, const T& record)
{
    Script& script = State();
    std::lock_guard lock(script.lock);
    records.push_back(record);
}

} // namespace

void QueueMessageBoxAnswer(int answer) { PushBack(State().messageBoxAnswers, answer); }
std::optional<int> TakeMessageBoxAnswer() { return TakeFront(State().messageBoxAnswers); }
std::vector<MessageBoxRecord> MessageBoxRecords() { return Copy(State().messageBoxes); }
void RecordMessageBox(const MessageBoxRecord& record) { Append(State().messageBoxes, record); }

void QueuePopupMenuAnswer(UINT command) { PushBack(State().popupMenuAnswers, command); }
std::optional<UINT> TakePopupMenuAnswer() { return TakeFront(State().popupMenuAnswers); }
std::vector<PopupMenuRecord> PopupMenuRecords() { return Copy(State().popupMenus); }
void RecordPopupMenu(const PopupMenuRecord& record) { Append(State().popupMenus, record); }

void QueueGestureAnswer(DWORD answer) { PushBack(State().gestureAnswers, answer); }
std::optional<DWORD> TakeGestureAnswer() { return TakeFront(State().gestureAnswers); }

void QueueInternetErrorDialogAnswer(DWORD answer)
{
    PushBack(State().internetErrorAnswers, answer);
}
std::optional<DWORD> TakeInternetErrorDialogAnswer()
{
    return TakeFront(State().internetErrorAnswers);
}

void SetDialogHook(WORD templateId, DialogHook hook)
{
    Script& script = State();
    std::lock_guard lock(script.lock);
    // An empty std::function tests false; erasing an id that has no hook does nothing.
    if (hook)
        script.dialogHooks[templateId] = std::move(hook);
    else
        script.dialogHooks.erase(templateId);
}

void RunDialogHook(WORD templateId, HWND dialog)
{
    // The hook is copied out so that it outlives the lock. The mutex is not recursive, so a hook
    // that queues an answer or opens another dialog would deadlock if it ran inside the block.
    DialogHook hook;
    {
        Script& script = State();
        std::lock_guard lock(script.lock);
        auto found = script.dialogHooks.find(templateId);
        if (found == script.dialogHooks.end())
            return;
        // A copy also keeps the running hook alive if it replaces or removes itself through
        // SetDialogHook.
        hook = found->second;
    }
    hook(dialog);
}

std::vector<DialogRecord> DialogRecords() { return Copy(State().dialogs); }
void RecordDialog(const DialogRecord& record) { Append(State().dialogs, record); }

// Everything is emptied under a single lock, so no other thread sees a half-cleared script. A hook
// that RunDialogHook has already copied still runs.
void ResetScriptedForTests()
{
    Script& script = State();
    std::lock_guard lock(script.lock);
    script.messageBoxAnswers.clear();
    script.messageBoxes.clear();
    script.popupMenuAnswers.clear();
    script.popupMenus.clear();
    script.gestureAnswers.clear();
    script.internetErrorAnswers.clear();
    script.dialogHooks.clear();
    script.dialogs.clear();
}
MIVREL_TEST_RESET(Ui, ResetScriptedForTests);

} // namespace platform::user
