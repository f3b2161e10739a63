// Windows of two real processes of one device root: the test binary starts itself again as a
// child, which makes its windows and reports to the parent's window by posted messages.
#include "ProbeWindow.h"

#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>

using namespace probe;
using platform::testsupport::ChildProcess;
using platform::testsupport::WaitUntil;

namespace {

constexpr const char16_t* kParentClass = u"ParentProbe";
constexpr UINT kPrivate = 1174; // the first of the host's private messages
constexpr UINT kEcho = kPrivate + 1; // child -> parent: the words of kPrivate
constexpr UINT kCompute = WM_USER + 200; // sent: 3 * wParam + lParam
constexpr UINT kAskRegistered = WM_USER + 201; // sent: the child's number for the name
constexpr UINT kSendBack = WM_USER + 202; // sent: the child sends kNested to the parent
constexpr UINT kNested = WM_USER + 203;
constexpr UINT kReport = WM_USER + 204; // child -> parent: message << 16 | wParam, lParam
constexpr UINT kBlock = WM_USER + 205; // sent: the child's handler never returns
constexpr UINT kSlow = WM_USER + 206; // sent: 77, a while after it came
constexpr UINT kRelease = WM_USER + 207; // sent: a thread of the child sets g_release
constexpr const char16_t* kRegisteredName = u"MivrelCrossProcessTest";
constexpr const char16_t* kBlockedEvent = u"MivrelTestHandlerBlocked";

HWND ParentWindow() { return FindWindowW(kParentClass, nullptr); }

HANDLE g_release = nullptr; // the event the msgwait child waits on
std::thread g_releaser;

LRESULT CALLBACK VmProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kPrivate:
        PostMessageW(ParentWindow(), kEcho, wParam, lParam);
        return 0;
    case kCompute:
        return static_cast<LRESULT>(3 * wParam) + lParam;
    case kAskRegistered:
        return RegisterWindowMessageW(kRegisteredName);
    case kSendBack:
        return SendMessageW(ParentWindow(), kNested, wParam, 0) + 1;
    case kSlow:
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return 77;
    case kRelease:
        g_releaser = std::thread([] { SetEvent(g_release); });
        return 1;
    case kBlock: {
        HANDLE blocked = CreateEventW(nullptr, TRUE, FALSE, kBlockedEvent);
        SetEvent(blocked);
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, INFINITE);
        return 0;
    }
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        LRESULT sum = static_cast<LRESULT>(data->dwData);
        for (DWORD i = 0; i < data->cbData; ++i)
            sum += static_cast<const BYTE*>(data->lpData)[i];
        return sum;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Reports what the parent injects or changes to the parent's window.
LRESULT CALLBACK ReportingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
    case WM_KEYDOWN:
    case WM_KEYUP:
        PostMessageW(ParentWindow(), kReport,
            (static_cast<WPARAM>(message) << 16) | (wParam & 0xFFFF), lParam);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int MakeChildWindow(const char16_t* className, const char16_t* title, WNDPROC proc, DWORD style)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc))
        return 2;
    if (!WaitUntil([] { return ParentWindow() != nullptr; }))
        return 3;
    if (!CreateWindowExW(
            0, className, title, style, 0, 26, 240, 268, nullptr, nullptr, nullptr, nullptr))
        return 4;
    return 0;
}

int RunWindow(const char16_t* className, const char16_t* title, WNDPROC proc, DWORD style)
{
    if (int failed = MakeChildWindow(className, title, proc, style))
        return failed;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

MIVREL_TEST_CHILD(vm_window) { return RunWindow(u"Mivrel_VM", u"VM", VmProc, 0); }

// Waits in MsgWaitForMultipleObjects, with no message kind in its mask, on an event that a
// thread of its own sets when kRelease comes; reports the wait's result to the parent as
// kReport, then runs its message loop.
MIVREL_TEST_CHILD(vm_window_msgwait)
{
    if (int failed = MakeChildWindow(u"Mivrel_VM", u"VM", VmProc, 0))
        return failed;
    g_release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD result = MsgWaitForMultipleObjects(1, &g_release, FALSE, 30000, 0);
    if (g_releaser.joinable())
        g_releaser.join();
    PostMessageW(ParentWindow(), kReport, result, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

MIVREL_TEST_CHILD(reporting_window)
{
    return RunWindow(u"ChildTop", u"child", ReportingProc, WS_VISIBLE);
}

class CrossProcess : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        RegisterProbeClass(kParentClass);
    }

    // The child's reports, as (message, low word of wParam, lParam).
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> Reports(const Probe& probe)
    {
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> reports;
        for (const Seen& seen : probe.Only({ kReport }))
            reports.emplace_back(
                static_cast<UINT>(seen.wParam >> 16), seen.wParam & 0xFFFF, seen.lParam);
        return reports;
    }
};

TEST_F(CrossProcess, AnotherProcessFindsPostsSendsAndSeesTheWindowGoWithItsProcess)
{
    Probe parentProbe;
    parentProbe.SetAnswer([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == kNested)
            return static_cast<LRESULT>(wParam * 10);
        return std::nullopt;
    });
    HWND parent = MakeWindow({ .probe = &parentProbe, .className = kParentClass });
    ASSERT_NE(parent, nullptr);
    ChildProcess child("vm_window");
    HWND vm = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (vm = FindWindowW(u"Mivrel_VM", nullptr)) != nullptr; }));
    EXPECT_TRUE(IsWindow(vm));
    DWORD pid = 0;
    GetWindowThreadProcessId(vm, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(child.Pid()));
    char16_t text[32] {};
    EXPECT_EQ(GetClassNameW(vm, text, 32), 9);
    EXPECT_EQ(std::u16string(text), u"Mivrel_VM");
    GetWindowTextW(vm, text, 32);
    EXPECT_EQ(std::u16string(text), u"VM");

    // message words travel as 64-bit values, in both directions
    const WPARAM wide = static_cast<WPARAM>(0x1122334455667788ull);
    ASSERT_TRUE(PostMessageW(vm, kPrivate, wide, -3));
    ASSERT_TRUE(PumpUntil([&] { return parentProbe.Count(kEcho) == 1; }));
    EXPECT_EQ(parentProbe.Only({ kEcho })[0].wParam, wide);
    EXPECT_EQ(parentProbe.Only({ kEcho })[0].lParam, -3);

    EXPECT_EQ(SendMessageW(vm, kCompute, 5, 2), 17);
    UINT registered = RegisterWindowMessageW(u"mivrelcrossprocesstest");
    EXPECT_EQ(static_cast<UINT>(SendMessageW(vm, kAskRegistered, 0, 0)), registered);
    EXPECT_EQ(SendMessageW(vm, kSendBack, 4, 0), 41); // the child's handler sent back to us
    EXPECT_EQ(parentProbe.Only({ kNested })[0].threadId, GetCurrentThreadId());

    const char bytes[] = "abc";
    COPYDATASTRUCT data { 9, 3, const_cast<char*>(bytes) };
    EXPECT_EQ(SendMessageW(vm, WM_COPYDATA, reinterpret_cast<WPARAM>(parent),
                  reinterpret_cast<LPARAM>(&data)),
        9 + 'a' + 'b' + 'c');
    // the manager moves, shows and hides the host's window
    ASSERT_TRUE(MoveWindow(vm, 0, 0, 240, 294, TRUE));
    EXPECT_FALSE(ShowWindow(vm, SW_SHOWNA));
    EXPECT_TRUE(IsWindowVisible(vm));
    RECT rect {};
    GetWindowRect(vm, &rect);
    EXPECT_EQ(rect.bottom, 294);
    EXPECT_EQ(WindowFromPoint(POINT { 100, 100 }), vm);
    EXPECT_TRUE(ShowWindow(vm, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(vm));
    ASSERT_TRUE(SetWindowTextW(vm, u"Renamed"));
    EXPECT_EQ(FindWindowW(u"MIVREL_VM", u"renamed"), vm);
    EXPECT_EQ(GetWindowTextLengthW(vm), 7);

    child.Kill(9);
    EXPECT_NE(child.Wait(), -1);
    EXPECT_FALSE(IsWindow(vm));
    EXPECT_EQ(FindWindowW(u"Mivrel_VM", nullptr), nullptr);
    EXPECT_FALSE(PostMessageW(vm, kPrivate, 0, 0));
    EXPECT_EQ(SendMessageW(vm, kCompute, 1, 1), 0);
    for (const platform::user::WindowInfo& info : platform::user::ListWindows())
        EXPECT_NE(info.processId, static_cast<DWORD>(child.Pid()));
}

// The child takes the send in its message loop, or in a MsgWaitForMultipleObjects on an event.
TEST_F(CrossProcess, ASendToAProcessThatDiesFailsInsteadOfHanging)
{
    HWND parent = MakeWindow({ .className = kParentClass });
    ASSERT_NE(parent, nullptr);
    for (const char* role : { "vm_window", "vm_window_msgwait" }) {
        SCOPED_TRACE(role);
        HANDLE blocked = CreateEventW(nullptr, TRUE, FALSE, kBlockedEvent);
        ChildProcess child(role);
        HWND vm = nullptr;
        ASSERT_TRUE(
            WaitUntil([&] { return (vm = FindWindowW(u"Mivrel_VM", nullptr)) != nullptr; }));
        Thread killer([&] {
            EXPECT_EQ(WaitForSingleObject(blocked, 10000), WAIT_OBJECT_0);
            child.Kill(9); // in any case, so that the send below ends
        });
        SetLastError(0);
        EXPECT_EQ(SendMessageW(vm, kBlock, 0, 0), 0); // the child dies inside the handler
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        killer.Join();
        child.Wait();
        EXPECT_FALSE(IsWindow(vm));
        CloseHandle(blocked);
    }
}

// A thread in MsgWaitForMultipleObjects serves what another process sends it, whatever the
// mask, and still ends its wait when a thread of its own sets the event.
TEST_F(CrossProcess, AThreadWaitingOnAnEventServesSendsFromAnotherProcess)
{
    Probe parentProbe;
    parentProbe.SetAnswer([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == kNested)
            return static_cast<LRESULT>(wParam * 10);
        return std::nullopt;
    });
    HWND parent = MakeWindow({ .probe = &parentProbe, .className = kParentClass });
    ASSERT_NE(parent, nullptr);
    ChildProcess child("vm_window_msgwait");
    HWND vm = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (vm = FindWindowW(u"Mivrel_VM", nullptr)) != nullptr; }));
    for (WPARAM i = 0; i < 20; ++i)
        ASSERT_EQ(SendMessageW(vm, kCompute, i, 1), static_cast<LRESULT>(3 * i + 1));
    EXPECT_EQ(SendMessageW(vm, kSendBack, 2, 0), 21); // and sends back to us from inside it
    EXPECT_EQ(parentProbe.Count(kReport), 0u); // the wait goes on
    EXPECT_EQ(SendMessageW(vm, kRelease, 0, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return parentProbe.Count(kReport) == 1; }));
    EXPECT_EQ(parentProbe.Only({ kReport })[0].wParam, WPARAM { WAIT_OBJECT_0 });
    // then its message loop takes posts and sends as before
    EXPECT_EQ(SendMessageW(vm, kCompute, 7, 0), 21);
    child.Kill(9);
    EXPECT_NE(child.Wait(), -1);
}

// Posts from one thread, and the sends between them, reach the other process's window in the
// order they were made, whichever of its threads reads them off the socket.
TEST_F(CrossProcess, PostsAndSendsArriveInTheOrderTheyWereMade)
{
    Probe parentProbe;
    parentProbe.SetAnswer([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == kNested)
            return static_cast<LRESULT>(wParam);
        return std::nullopt;
    });
    HWND parent = MakeWindow({ .probe = &parentProbe, .className = kParentClass });
    ASSERT_NE(parent, nullptr);
    ChildProcess child("vm_window");
    HWND vm = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (vm = FindWindowW(u"Mivrel_VM", nullptr)) != nullptr; }));
    constexpr WPARAM kCount = 200;
    for (WPARAM i = 0; i < kCount; ++i) {
        ASSERT_TRUE(PostMessageW(vm, kPrivate, i, 0));
        if (i % 10 == 9) {
            ASSERT_EQ(SendMessageW(vm, kSendBack, i, 0), static_cast<LRESULT>(i + 1));
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return parentProbe.Count(kEcho) == kCount; }));
    std::vector<WPARAM> echoed;
    for (const Seen& seen : parentProbe.Only({ kEcho }))
        echoed.push_back(seen.wParam);
    std::vector<WPARAM> expected(kCount);
    std::iota(expected.begin(), expected.end(), WPARAM { 0 });
    EXPECT_EQ(echoed, expected);
    child.Kill(9);
    EXPECT_NE(child.Wait(), -1);
}

// The answer to a send that stopped waiting comes late on the connection the next send of the
// thread uses: that send gets its own answer.
TEST_F(CrossProcess, AnAnswerAfterItsTimeOutIsNotTakenForTheNextOne)
{
    HWND parent = MakeWindow({ .className = kParentClass });
    ASSERT_NE(parent, nullptr);
    ChildProcess child("vm_window");
    HWND vm = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (vm = FindWindowW(u"Mivrel_VM", nullptr)) != nullptr; }));
    DWORD_PTR result = 1;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(vm, kSlow, 0, 0, SMTO_NORMAL, 20, &result), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(SendMessageW(vm, kCompute, 5, 1), 16); // served after the slow one ends
    EXPECT_EQ(SendMessageW(vm, kCompute, 6, 1), 19);
    child.Kill(9);
    EXPECT_NE(child.Wait(), -1);
}

TEST_F(CrossProcess, ForegroundChangesBetweenProgramsActivateBothSides)
{
    Probe parentProbe;
    HWND parent
        = MakeWindow({ .probe = &parentProbe, .style = WS_VISIBLE, .className = kParentClass });
    ASSERT_EQ(GetForegroundWindow(), parent);
    ChildProcess child("reporting_window");
    HWND top = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (top = FindWindowW(u"ChildTop", nullptr)) != nullptr; }));
    // the child's window came forward when it was shown
    ASSERT_TRUE(PumpUntil(
        [&] { return Reports(parentProbe).size() == 1 && parentProbe.Count(WM_ACTIVATE) == 2; }));
    EXPECT_EQ(Reports(parentProbe)[0],
        std::make_tuple(WM_ACTIVATE, WPARAM { WA_ACTIVE }, reinterpret_cast<LPARAM>(parent)));
    Seen deactivated = parentProbe.Only({ WM_ACTIVATE })[1];
    EXPECT_EQ(LOWORD(deactivated.wParam), WA_INACTIVE);
    EXPECT_EQ(deactivated.lParam, reinterpret_cast<LPARAM>(top));
    EXPECT_EQ(GetForegroundWindow(), top);
    EXPECT_EQ(GetFocus(), nullptr);

    ASSERT_TRUE(SetForegroundWindow(parent));
    ASSERT_TRUE(PumpUntil([&] { return Reports(parentProbe).size() == 2; }));
    EXPECT_EQ(Reports(parentProbe)[1],
        std::make_tuple(WM_ACTIVATE, WPARAM { WA_INACTIVE }, reinterpret_cast<LPARAM>(parent)));
    Seen activated = parentProbe.Only({ WM_ACTIVATE }).back();
    EXPECT_EQ(LOWORD(activated.wParam), WA_ACTIVE);
    EXPECT_EQ(activated.lParam, reinterpret_cast<LPARAM>(top));
    EXPECT_EQ(GetFocus(), parent);
    EXPECT_EQ(platform::user::CurrentInputState().foreground, parent);
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), parent);

    SendMessageW(top, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(CrossProcess, AnInjectedKeyReachesTheForegroundWindowOfAnotherProcess)
{
    Probe parentProbe;
    HWND parent = MakeWindow({ .probe = &parentProbe, .className = kParentClass });
    ASSERT_NE(parent, nullptr);
    ChildProcess child("reporting_window");
    HWND top = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (top = FindWindowW(u"ChildTop", nullptr)) != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == top; }));

    ASSERT_TRUE(platform::user::InjectKey('5', true, 3));
    ASSERT_TRUE(platform::user::InjectKey('5', true)); // held: the key was down before
    ASSERT_TRUE(platform::user::InjectKey('5', false));
    ASSERT_TRUE(PumpUntil([&] { return Reports(parentProbe).size() == 4; })); // after WM_ACTIVATE
    auto reports = Reports(parentProbe);
    EXPECT_EQ(reports[1], std::make_tuple(WM_KEYDOWN, WPARAM { '5' }, LPARAM { 3 }));
    EXPECT_EQ(reports[2], std::make_tuple(WM_KEYDOWN, WPARAM { '5' }, LPARAM { 1 | (1 << 30) }));
    EXPECT_EQ(reports[3],
        std::make_tuple(
            WM_KEYUP, WPARAM { '5' }, static_cast<LPARAM>(1u | (1u << 30) | (1u << 31))));

    SendMessageW(top, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Wait(), 0);
}

} // namespace
