// The install progress screen and the hand-over of the user's answer between the window thread
// and the installer thread. The answer lives under one lock with a flag that says an installer
// waits: a key press stores the answer and wakes the waiter, so no press is lost between the
// installer's "I wait" and its wait (a pulsed event would drop it).
#include "port/ams/MidletList.h"

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"
#include "port/ams/AmsMenuBar.h"
#include "port/ams/AmsWindow.h"
#include "utils/LocaleMgr.h"
#include "utils/TraceLog.h"

#include <condition_variable>
#include <mutex>

namespace {

constexpr int kBarHeightShown = 24;
constexpr UINT kLeftCommand = 1; // IDOK
constexpr UINT kRightCommand = 2; // IDCANCEL
constexpr const char16_t* kTextViewClass = u"DOIView";

struct ScreenModule {
    // Window thread only.
    bool shown = false;
    HWND parent = nullptr;
    HWND container = nullptr;
    HWND textArea = nullptr;
    HWND bar = nullptr;
    bool textViewRegistered = false;
    int keysInForce = 0;

    // Shared with the installer thread, under `lock`; never held across SendMessageW.
    std::mutex lock;
    std::condition_variable answered;
    std::u16string text;
    int keysHandedOver = 0;
    int barHeight = kBarHeightShown;
    int progress = 0;
    int answer = 0;
    bool waiting = false;
};

ScreenModule& Screen() { return platform::win::Module<ScreenModule>(); }

HWND Parent()
{
    std::lock_guard<std::mutex> guard(Screen().lock);
    return Screen().shown ? Screen().parent : nullptr;
}

void StoreAnswer(int answer)
{
    ScreenModule& screen = Screen();
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        screen.answer = answer;
    }
    screen.answered.notify_all();
}

void LeftKey()
{
    ScreenModule& screen = Screen();
    if ((screen.keysInForce & (kSoftKeyOk | kSoftKeyYes)) == 0)
        return;
    const bool both
        = (screen.keysInForce & (kSoftKeyOk | kSoftKeyYes)) == (kSoftKeyOk | kSoftKeyYes);
    if (screen.bar)
        SendMessageW(screen.bar, PBM_SETPOS, 0, 0);
    StoreAnswer(both || (screen.keysInForce & kSoftKeyOk) ? IDOK : IDYES);
}

void RightKey()
{
    ScreenModule& screen = Screen();
    if ((screen.keysInForce & (kSoftKeyCancel | kSoftKeyNo)) == 0)
        return;
    StoreAnswer((screen.keysInForce & kSoftKeyCancel) ? IDCANCEL : IDNO);
}

void Relabel()
{
    const int keys = Screen().keysInForce;
    const bool left = keys & (kSoftKeyOk | kSoftKeyYes);
    const bool right = keys & (kSoftKeyCancel | kSoftKeyNo);
    AMS_SetSoftkeyText(kLeftCommand,
        left ? LocaleMgr_LoadStr((keys & kSoftKeyYes) ? kStrSoftKeyYes : kStrSoftKeyOk) : u" ");
    AMS_EnableSoftkey(kLeftCommand, left);
    AMS_SetSoftkeyText(kRightCommand,
        right ? LocaleMgr_LoadStr((keys & kSoftKeyNo) ? kStrSoftKeyNo : kStrSoftKeyCancel) : u" ");
    AMS_EnableSoftkey(kRightCommand, right);
    ShowWindow(AMS_GetMenuBar(), SW_SHOW);
    UpdateWindow(AMS_GetMenuBar());
}

LRESULT OnSetKeys(int keys)
{
    ScreenModule& screen = Screen();
    screen.keysInForce = keys;
    {
        // A new question: an answer left from the one before (a stale Cancel) must not
        // answer it.
        std::lock_guard<std::mutex> guard(screen.lock);
        screen.answer = 0;
    }
    Relabel();
    return 0;
}

LRESULT OnSetText()
{
    ScreenModule& screen = Screen();
    std::u16string text;
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        text = screen.text;
    }
    if (screen.textArea)
        SetWindowTextW(screen.textArea, text.c_str());
    MidletList_Layout();
    return 0;
}

LRESULT OnQuery(DWORD threadId)
{
    ScreenModule& screen = Screen();
    int answer;
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        answer = screen.answer;
        screen.answer = 0;
    }
    PostThreadMessageW(threadId, kMidletListAnswer, static_cast<WPARAM>(answer), 0);
    return 0;
}

// A key released: the left soft key answers, the right soft key and the end key cancel or say
// no, the arrows are taken.
void OnKeyUp(UINT key)
{
    if (key == VK_F1)
        LeftKey();
    else if (key == VK_F2 || key == VK_F4)
        RightKey();
}

LRESULT CALLBACK TextViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void BuildWindows(HWND parent)
{
    ScreenModule& screen = Screen();
    if (AMS_CreateMenuBar(kMidletListMenuBarId))
        ShowWindow(AMS_GetMenuBar(), SW_SHOW);
    AMS_OverrideKey(VK_F1, true);
    AMS_OverrideKey(VK_F2, true);
    AMS_OverrideKey(VK_F4, true);
    HINSTANCE instance = Ams_GetResourceInstance();
    screen.container = CreateWindowExW(
        0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr, instance, nullptr);
    if (!screen.textViewRegistered) {
        WNDCLASSW wc {};
        wc.lpfnWndProc = TextViewProc;
        wc.hInstance = instance;
        wc.lpszClassName = kTextViewClass;
        screen.textViewRegistered = RegisterClassW(&wc) != 0;
    }
    screen.textArea = CreateWindowExW(0, kTextViewClass, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0,
        0, 0, 0, screen.container, nullptr, instance, nullptr);
    if (!screen.textArea)
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"CreateWindowEx DOIView failed\n");
    ShowWindow(screen.textArea, SW_SHOW);
    UpdateWindow(screen.textArea);
    screen.bar = CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0,
        0, 0, screen.container, nullptr, instance, nullptr);
    SendMessageW(screen.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
}

void ResetScreen()
{
    ScreenModule& screen = Screen();
    std::lock_guard<std::mutex> guard(screen.lock);
    screen.shown = false;
    screen.parent = screen.container = screen.textArea = screen.bar = nullptr;
    screen.textViewRegistered = false;
    screen.keysInForce = screen.keysHandedOver = 0;
    screen.text.clear();
    screen.barHeight = kBarHeightShown;
    screen.progress = screen.answer = 0;
    screen.waiting = false;
}

} // namespace

void MidletList_SetText(const char16_t* text, int softKeys)
{
    ScreenModule& screen = Screen();
    HWND parent;
    bool newKeys;
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        if (!screen.shown)
            return;
        parent = screen.parent;
        screen.text = text ? text : u"";
        newKeys = softKeys != screen.keysHandedOver;
        screen.keysHandedOver = softKeys;
    }
    SendMessageW(parent, kMidletListSetText, 0, 0);
    if (newKeys && softKeys != 0)
        SendMessageW(parent, kMidletListSetKeys, static_cast<WPARAM>(softKeys), 0);
}

void MidletList_SetTextStr(const std::u16string& text, int softKeys)
{
    MidletList_SetText(text.c_str(), softKeys);
}

void MidletList_SetProgressPos(int percent)
{
    ScreenModule& screen = Screen();
    HWND bar;
    bool relayout;
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        if (!screen.shown)
            return;
        bar = screen.bar;
        screen.progress = percent;
        relayout = screen.barHeight != kBarHeightShown;
        screen.barHeight = kBarHeightShown;
    }
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    if (relayout)
        SendMessageW(Parent(), kMidletListSetText, 0, 0);
}

int MidletList_PercentOf(int64_t done, int64_t total)
{
    if (done < 0)
        return 0;
    if (total < done)
        return 100;
    if (total == 0)
        return 0; // nothing of nothing done
    return static_cast<int>(done * 100 / total);
}

void MidletList_SetProgress(int64_t done, int64_t total)
{
    MidletList_SetProgressPos(MidletList_PercentOf(done, total));
}

int MidletList_WaitForAnswer()
{
    ScreenModule& screen = Screen();
    HWND parent = nullptr;
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        if (screen.shown && screen.barHeight != 0) {
            screen.barHeight = 0;
            parent = screen.parent;
        }
    }
    if (parent)
        SendMessageW(parent, kMidletListSetText, 0, 0); // hides the bar
    std::unique_lock<std::mutex> guard(screen.lock);
    screen.waiting = true;
    screen.answered.wait(guard, [&] { return screen.answer != 0; });
    screen.waiting = false;
    const int answer = screen.answer;
    screen.answer = 0;
    return answer;
}

int MidletList_QueryUserAction()
{
    MSG msg {};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists before the reply
    HWND parent = Parent();
    if (!parent || !PostMessageW(parent, kMidletListQuery, GetCurrentThreadId(), 0))
        return 0;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
        return 0;
    return msg.message == kMidletListAnswer ? static_cast<int>(msg.wParam) : 0;
}

int MidletList_Show(HWND mainWindow)
{
    ScreenModule& screen = Screen();
    if (screen.shown) {
        SetWindowPos(screen.container, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetFocus(screen.container);
        return 1;
    }
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        screen.answer = 0;
        screen.waiting = false;
        screen.keysHandedOver = 0;
        screen.text.clear();
    }
    screen.keysInForce = 0;
    BuildWindows(mainWindow);
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        screen.parent = mainWindow;
        screen.shown = true;
        screen.barHeight = kBarHeightShown;
        screen.progress = 0;
    }
    MidletList_Layout();
    return 1;
}

void MidletList_Close()
{
    ScreenModule& screen = Screen();
    if (!screen.shown)
        return;
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        screen.answer = 0;
        screen.shown = false;
    }
    for (HWND* window : { &screen.textArea, &screen.bar, &screen.container }) {
        if (*window)
            DestroyWindow(*window);
        *window = nullptr;
    }
}

void MidletList_Raise()
{
    ScreenModule& screen = Screen();
    if (!screen.shown)
        return;
    SetWindowPos(screen.container, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(screen.textArea);
}

void MidletList_Layout()
{
    ScreenModule& screen = Screen();
    if (!screen.shown)
        return;
    int barHeight;
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        barHeight = screen.barHeight;
    }
    RECT client {};
    GetClientRect(screen.parent, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    MoveWindow(screen.container, client.left, client.top, width, height, TRUE);
    ShowWindow(screen.container, SW_SHOW);
    MoveWindow(screen.bar, 0, 0, width, barHeight, TRUE);
    MoveWindow(screen.textArea, 0, barHeight, width, height - barHeight, TRUE);
    SetFocus(screen.textArea);
}

int MidletList_AnswerForUser()
{
    ScreenModule& screen = Screen();
    const int keys = screen.keysInForce;
    {
        std::lock_guard<std::mutex> guard(screen.lock);
        if (!screen.waiting)
            return 0;
        if (keys & kSoftKeyCancel)
            screen.answer = IDCANCEL;
        else if (keys == kSoftKeyOk)
            screen.answer = IDOK;
        else if (keys & kSoftKeyNo)
            screen.answer = IDNO;
        else if (keys == kSoftKeyYes)
            screen.answer = IDYES;
        else
            screen.answer = IDCANCEL;
    }
    screen.answered.notify_all();
    return 1;
}

LRESULT MidletList_ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = true;
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_F4)
            RightKey();
        return 0;
    case WM_KEYUP:
        OnKeyUp(static_cast<UINT>(wParam));
        return 0;
    case WM_HOTKEY:
        if (LOWORD(lParam) & MOD_KEYUP)
            OnKeyUp(HIWORD(lParam));
        else if (HIWORD(lParam) == VK_F4)
            RightKey();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kLeftCommand) {
            TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"MidletList_OnCommand(%s)\n", u"IDOK");
            LeftKey();
        } else if (LOWORD(wParam) == kRightCommand) {
            TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"MidletList_OnCommand(%s)\n", u"IDCANCEL");
            RightKey();
        }
        return 0;
    case kMidletListSetText:
        return OnSetText();
    case kMidletListSetKeys:
        return OnSetKeys(static_cast<int>(wParam));
    case kMidletListQuery:
        return OnQuery(static_cast<DWORD>(wParam));
    default:
        handled = false;
        return 0;
    }
}

bool MidletList_IsShown() { return Screen().shown; }

bool MidletList_IsWaiting()
{
    std::lock_guard<std::mutex> guard(Screen().lock);
    return Screen().waiting;
}

std::u16string MidletList_GetText()
{
    std::lock_guard<std::mutex> guard(Screen().lock);
    return Screen().text;
}

int MidletList_GetKeysInForce() { return Screen().keysInForce; }

int MidletList_GetProgressPos()
{
    std::lock_guard<std::mutex> guard(Screen().lock);
    return Screen().progress;
}

void MidletList_ResetForTests() { ResetScreen(); }

MIVREL_TEST_RESET(Host, MidletList_ResetForTests);
