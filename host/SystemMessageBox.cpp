// The host's system message boxes and the hook on them.
#include "host/SystemMessageBox.h"

#include "graphics/DialogBase.h"
#include "host/WindowMessageName.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/user/User.h"
#include "platform/win/Callbacks.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Threads.h"
#include "utils/Exceptions.h"
#include "utils/LocaleMgr.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <cstdint>
#include <string>

namespace {

// String ids for LocaleMgr_LoadStr; the last one serves every kind without its own caption,
// kMessageBoxNone included.
constexpr UINT kRotationCaptionId = 1471;
constexpr UINT kQuestionCaptionId = 1472;
constexpr UINT kDefaultCaptionId = 2522;

// One record shared by all functions here: the kind is set before a box opens, SubclassMessageBox
// fills in the hook, and MsgBoxSubclassProc reads both for each message of the box.
struct MessageBoxState {
    int kind = kMessageBoxNone;
    HWND box = nullptr;
    HWND owner = nullptr;
    LONG previousProc = 0; // the box's procedure as its 32-bit word
    bool hooked = false;
    int messageCount = 0;
};

MessageBoxState& State() { return platform::win::Module<MessageBoxState>(); }

bool IsOwnWindow(HWND window)
{
    DWORD processId = 0;
    return window && GetWindowThreadProcessId(window, &processId)
        && processId == GetCurrentProcessId();
}

// Goes through the unsigned type first, so that a word with its top bit set is not sign-extended
// on a 64-bit host: 0x80001000 stays 0x80001000 instead of becoming 0xFFFFFFFF80001000.
WNDPROC ProcFromWord(LONG word)
{
    return reinterpret_cast<WNDPROC>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(word)));
}

} // namespace

int ShowSystemMessageBox(HWND owner, int kind, const char16_t* text)
{
    MessageBoxState& state = State();
    // Stored before MessageBoxW, which returns only when the box has closed: the hook reads the
    // kind while the box is up, for its caption and for the answer on a screen change.
    state.kind = kind;
    std::u16string caption = GetMessageBoxCaption(kind);
    UINT style = kind == kMessageBoxQuestion ? MB_YESNO | MB_ICONQUESTION : MB_OK | MB_ICONQUESTION;
    int answer = MessageBoxW(owner, text, caption.c_str(), style);
    if (answer == 0)
        TraceW(kTraceWarn, "ShowSystemMessageBox", __LINE__, 1, 1,
            u"the box could not be shown, err=%d", static_cast<int>(GetLastError()));
    state.kind = kMessageBoxNone;
    ResetMessageBoxState();
    return answer;
}

const char16_t* GetMessageBoxCaption(int kind)
{
    switch (kind) {
    case kMessageBoxNotice:
        return LocaleMgr_LoadStr(kRotationCaptionId);
    case kMessageBoxQuestion:
        return LocaleMgr_LoadStr(kQuestionCaptionId);
    default:
        return LocaleMgr_LoadStr(kDefaultCaptionId);
    }
}

int HookMessageBox(HWND owner, HWND candidate)
{
    std::u16string caption = GetMessageBoxCaption(State().kind);
    // Only a box of this process can take our procedure.
    HWND box = FindWindowW(u"Dialog", caption.c_str());
    // A window found by class and title may belong to another process, or there may be none;
    // `candidate` then takes its place.
    if (!IsOwnWindow(box))
        box = candidate;
    if (!box)
        return 0;
    char16_t className[64] = {};
    if (GetClassNameW(box, className, 64) > 0)
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"MsgBox Class = \"%s\"\n", className);
    State().box = box;
    // A candidate was not found by its title, so the box is given the caption of the current kind.
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption.c_str()));
    return SubclassMessageBox(owner, box);
}

int SubclassMessageBox(HWND owner, HWND box)
{
    MessageBoxState& state = State();
    // One box at a time: previousProc has room for a single procedure, and a second hook would
    // overwrite the one the first box still needs.
    if (state.hooked)
        return 0;
    LONG ourProc = static_cast<LONG>(platform::win::RegisterCallback(MsgBoxSubclassProc));
    // A callback that could not be registered also ends as 0 here, so the one test below covers
    // both failures.
    LONG previous = ourProc ? SetWindowLongW(box, GWL_WNDPROC, ourProc) : 0;
    if (!previous) {
        // Not a window of this process: the box stays up without the hook.
        ResetMessageBoxState();
        return 0;
    }
    state.hooked = true;
    state.messageCount = 0;
    state.owner = owner;
    state.box = box;
    state.previousProc = previous;
    return 1;
}

namespace {

void OnBoxMessage(MessageBoxState& state, HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    // SubclassMessageBox sets the count to 0, so this branch runs once per hook, on the first
    // message the box gets after it.
    if (++state.messageCount == 1) {
        SubclassChildWindows(box);
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"MsgBox: %s (0x%04X 0x%08X 0x%08X)\n",
            WindowMessageName(message), message, static_cast<unsigned>(wParam),
            static_cast<unsigned>(lParam));
    }
    switch (message) {
    case WM_KEYUP:
        break;
    case WM_SETTINGCHANGE:
        // Answers the question as its Yes button would. The command is posted, so the box's own
        // procedure finishes the present message first.
        if (wParam == SETTINGCHANGE_RESET && state.kind == kMessageBoxQuestion)
            PostMessageW(box, WM_COMMAND, IDYES, 0);
        break;
    case WM_CLOSE_MODAL_DIALOG:
        // The sender's wParam becomes the box's result, which ShowSystemMessageBox returns to its
        // caller.
        EndDialog(box, static_cast<INT_PTR>(wParam));
        break;
    default:
        break;
    }
}

} // namespace

LRESULT MsgBoxSubclassProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageBoxState& state = State();
    LONG previous = state.previousProc;
    // Our part of each message is an edge; the box's own procedure answers in every case.
    CatchAtEdge("MsgBoxSubclassProc", [&] { OnBoxMessage(state, box, message, wParam, lParam); });
    return CallWindowProcW(ProcFromWord(previous), box, message, wParam, lParam);
}

// Keeps the kind, the count and previousProc. The last matters: the box's procedure is not put
// back here, and MsgBoxSubclassProc still needs previousProc for messages that reach the box
// later.
void ResetMessageBoxState()
{
    MessageBoxState& state = State();
    state.owner = nullptr;
    state.box = nullptr;
    state.hooked = false;
}

HWND GetMessageBoxWindow() { return State().box; }

int GetMessageBoxKind() { return State().kind; }

int SetMessageBoxKind(int kind)
{
    int old = State().kind;
    State().kind = kind;
    return old;
}

void SystemMessageBox_ResetForTests() { State() = MessageBoxState {}; }
MIVREL_TEST_RESET(Host, SystemMessageBox_ResetForTests);
