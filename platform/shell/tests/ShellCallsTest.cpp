/*
 * Drives the shell's calls against a test device and checks three kinds of evidence: return
 * values, messages logged by the owner window, and the calls the device recorded. Where a result
 * must hold across processes, a test starts a registered child through RunChild and reads the
 * answer from its exit code. The owner's messages arrive only while the test thread pumps its
 * queue, so tests wait with WaitForLogged before they look at Log(). The fixture empties that log
 * before each test and stops the shell afterwards.
 */
#include "ShellTestSupport.h"

#include "platform/shell/Gapi.h"
#include "platform/user/Input.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"
#include "platform/win/Utf.h"

#include <filesystem>
#include <string>

using namespace shelltest;
using namespace platform::shell;
using platform::testsupport::RunChild;

namespace {

using ShellCalls = ShellTest;

MIVREL_TEST_CHILD(FindSystemWindows)
{
    bool found = FindWindowW(u"MS_SIPBUTTON", nullptr) && FindWindowW(u"MS_SymMenu", nullptr)
        && FindWindowW(u"HHTaskBar", nullptr) && SHFindMenuBar(GetDesktopWindow());
    return found ? 0 : 1;
}

TEST_F(ShellCalls, RunningShellOffersTheSystemWindowsToOtherProcesses)
{
    // Checked before the shell starts, so the child's success below can only come from StartShell.
    EXPECT_EQ(SHFindMenuBar(GetDesktopWindow()), nullptr);
    ASSERT_TRUE(StartShell());
    EXPECT_FALSE(StartShell()); // one shell
    EXPECT_EQ(RunChild("FindSystemWindows"), 0);
    StopShell();
    EXPECT_EQ(FindWindowW(u"MS_SIPBUTTON", nullptr), nullptr);
}

MIVREL_TEST_CHILD(ReadSip)
{
    SIPINFO info {};
    info.cbSize = kHandsetSipInfoSize;
    if (!SipGetInfo(&info))
        return 1;
    // 10 keeps a raised panel apart from a lowered one (0) and from a failed SipGetInfo (1).
    return (info.fdwFlags & SIPF_ON) ? 10 : 0;
}

TEST_F(ShellCalls, InputPanelIsTheDevicesAndTellsTheForegroundWindow)
{
    // MakeOwner puts its window in the foreground, which makes it the one to be told of the panel
    // change.
    MakeOwner();
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    EXPECT_EQ(RunChild("ReadSip"), 10);
    // WaitForLogged gives the index of the matching message, or -1 if none came, so 0 or more
    // means it arrived.
    EXPECT_GE(WaitForLogged([](const Received& r) {
        return r.message == WM_SETTINGCHANGE && r.wParam == SPI_SETSIPINFO;
    }),
        0);
    SIPINFO info {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SipGetInfo(&info));
    // The owner window ends at the same row: top 26 plus height 268 is 294.
    EXPECT_EQ(info.rcSipRect.bottom, 294); // above the menu bar strip
    EXPECT_EQ(info.rcSipRect.top, 294 - kSipHeight);
    EXPECT_EQ(info.rcVisibleDesktop.bottom, info.rcSipRect.top);

    // As the manager lowers it: the flags without SIPF_ON.
    info.fdwFlags = 0;
    // The structure still holds what SipGetInfo filled in, so only the flags differ from the
    // current state.
    ASSERT_TRUE(SipSetInfo(&info));
    EXPECT_EQ(RunChild("ReadSip"), 0);
    info.cbSize = 47;
    EXPECT_FALSE(SipGetInfo(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ShellCalls, ActivationRecordBringsTheInputPanelBackAsItWas)
{
    HWND owner = MakeOwner();
    SHACTIVATEINFO record {};
    record.cbSize = 12; // as the host fills it
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    // Deactivation notes in the record that the panel was up; the activation below reads that note
    // to raise it again, so both calls need the same record.
    ASSERT_TRUE(SHHandleWMActivate(owner, WA_INACTIVE, 0, &record, 0));
    EXPECT_EQ(record.fSipOnDeactivation, 1u);
    ASSERT_TRUE(SipShowIM(SIPF_OFF)); // another program lowered it
    ASSERT_TRUE(SHHandleWMActivate(owner, WA_ACTIVE, 0, &record, 0));
    EXPECT_TRUE(ReadShellState().sipFlags & SIPF_ON);
    EXPECT_EQ(record.fSipUp, 1u);
    EXPECT_EQ(record.fActive, 1u);

    ASSERT_TRUE(SipShowIM(SIPF_OFF));
    // The panel went down without an activation change, so fSipUp stays stale until this call
    // refreshes it.
    ASSERT_TRUE(SHHandleWMSettingChange(owner, SETTINGCHANGE_RESET, 0, &record));
    EXPECT_EQ(record.fSipUp, 0u);
    record.cbSize = 16;
    EXPECT_FALSE(SHHandleWMActivate(owner, WA_ACTIVE, 0, &record, 0));
}

TEST_F(ShellCalls, BackKeyHandedToTheFocusWindowIsABackspace)
{
    HWND owner = MakeOwner();
    SetFocus(owner);
    // The low word carries the modifier flags and the high word the key. Here the low word is 0,
    // so MOD_KEYUP is absent and this is a press; the next call sets it for the release.
    SHSendBackToFocusWindow(WM_HOTKEY, 2, 0x1B0000); // the back key pressed
    SHSendBackToFocusWindow(WM_HOTKEY, 2, MAKELPARAM(MOD_KEYUP, VK_TBACK));
    // The release comes last, so once it is logged the press must be there too and the count of
    // two is final.
    ASSERT_GE(WaitForLogged([](const Received& r) { return r.message == WM_KEYUP; }), 0);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, WM_KEYDOWN);
    EXPECT_EQ(Log()[0].wParam, VK_BACK);
    EXPECT_EQ(Log()[1].wParam, VK_BACK);
}

// A program hands the talk key back: the shell takes it unless the program holds game input, in
// which case it is the program's own key again.
TEST_F(ShellCalls, ShellKeysHandedBackAreTheShellsUnlessGameInputIsHeld)
{
    HWND owner = MakeOwner();
    SetFocus(owner);
    // Taking the events also empties the list, so what is compared below comes from this test
    // alone.
    platform::user::TakeShellKeyEvents();
    keybd_event(VK_F3, 0, KEYEVENTF_SILENT, 0);
    EXPECT_LT(GetKeyState(VK_F3), 0);
    keybd_event(VK_F3, 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(GetKeyState(VK_F3), 0);
    // 114 is VK_F3 (0x72) in decimal.
    EXPECT_EQ(
        platform::user::TakeShellKeyEvents(), (std::vector<std::string> { "down 114", "up 114" }));

    ASSERT_EQ(GXOpenInput(), 1);
    keybd_event(VK_F3, 0, KEYEVENTF_SILENT, 0);
    keybd_event(VK_F3, 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
    GXCloseInput();
    ASSERT_GE(WaitForLogged([](const Received& r) { return r.message == WM_KEYUP; }), 0);
    // Exactly two messages also shows that the first press and release, made without game input,
    // never reached the window.
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, WM_KEYDOWN);
    EXPECT_EQ(Log()[0].wParam, VK_F3);
    EXPECT_TRUE(platform::user::TakeShellKeyEvents().empty());
}

TEST_F(ShellCalls, GesturesAnswerFromTheScriptThenNoGesture)
{
    HWND owner = MakeOwner();
    QueueGestureAnswer(GN_CONTEXTMENU);
    SHRGINFO info { sizeof(SHRGINFO), owner, { 120, 100 }, SHRG_RETURNCMD };
    EXPECT_EQ(SHRecognizeGesture(&info), GN_CONTEXTMENU);
    // One answer was queued and the first call used it up; both calls are still counted.
    EXPECT_EQ(SHRecognizeGesture(&info), 0u);
    EXPECT_EQ(RecordedCall(u"SHRecognizeGesture").count, 2u);
}

TEST_F(ShellCalls, CallsWithoutAnEffectHereAreRecorded)
{
    HWND owner = MakeOwner();
    SHShowOutOfMemory(owner, 0);
    EXPECT_EQ(SHPowerKeyPressed(8, 0), 0u);
    SHNavigateBack();
    SHINITDLGINFO dialog { SHIDIM_FLAGS, owner, SHIDIF_FULLSCREENNOMENUBAR };
    ASSERT_TRUE(SHInitDialog(&dialog));
    dialog.hDlg = nullptr;
    EXPECT_FALSE(SHInitDialog(&dialog));

    char ownerId[16];
    // Recorded arguments are text with window handles as hexadecimal ids, so the owner's id has to
    // be formatted the same way.
    std::snprintf(ownerId, sizeof ownerId, "0x%X", WindowId(owner));
    std::u16string id = FromUtf8(ownerId);
    struct Expected {
        const char16_t* call;
        std::u16string last;
    };
    const Expected expected[] = {
        { u"SHShowOutOfMemory", id + u" 0x0" },
        { u"SHPowerKeyPressed", u"0x8 0x0" },
        { u"SHNavigateBack", u"" },
        { u"SHInitDialog", id + u" 0x1 0x10" },
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(ToUtf8(e.call));
        CallRecord record = RecordedCall(e.call);
        // For SHInitDialog this also shows that the refused call with a null dialog was not
        // recorded.
        EXPECT_EQ(record.count, 1u);
        EXPECT_EQ(record.last, e.last);
    }
}

// The help viewer as the device has it: "\Windows\peghelp.exe", a link to the built program.
void InstallHelpViewer()
{
    std::filesystem::path windows = std::filesystem::path(platform::win::DeviceFsDir()) / "Windows";
    std::filesystem::create_directories(windows);
    // create_symlink throws if the link exists, so call this once per device root.
    std::filesystem::create_symlink(MIVREL_PEGHELP_TOOL, windows / "peghelp.exe");
}

// Closes the handle even when the 30 second wait runs out, so the caller must not use it
// afterwards.
bool WaitForExit(HANDLE process)
{
    bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

TEST_F(ShellCalls, HelpViewerRecordsThePageItWasStartedOn)
{
    InstallHelpViewer();
    // As the host starts it: by its bare name, the page as the command line.
    std::u16string page = u"\\Windows\\Mivrel0409.htm";
    PROCESS_INFORMATION process {};
    ASSERT_TRUE(CreateProcessW(u"peghelp.exe", page.data(), nullptr, nullptr, FALSE, 0, nullptr,
        nullptr, nullptr, &process));
    CloseHandle(process.hThread);
    // The viewer records its page just before it exits, so the record is read only after the
    // process has ended.
    ASSERT_TRUE(WaitForExit(process.hProcess));
    EXPECT_EQ(RecordedCall(u"peghelp").last, page);
}

TEST_F(ShellCalls, ShellExecuteRecordsAddressesAndStartsTheirConfiguredHandler)
{
    SHELLEXECUTEINFO info {};
    info.cbSize = kHandsetShellExecuteInfoSize;
    info.lpVerb = u"Open";
    info.lpFile = u"http://127.0.0.1:8080/app.jad";
    info.nShow = 5; // SW_SHOW
    ASSERT_TRUE(ShellExecuteExW(&info));
    // By the ShellExecute convention, values up to 32 are errors.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u);
    EXPECT_EQ(RecordedCall(u"ShellExecuteEx").last, u"Open http://127.0.0.1:8080/app.jad");

    InstallHelpViewer(); // a program that records what it was given stands for the browser
    HKEY handlers = nullptr;
    ASSERT_EQ(RegCreateKeyExW(
                  HKEY_LOCAL_MACHINE, kHandlersKey, 0, nullptr, 0, 0, nullptr, &handlers, nullptr),
        ERROR_SUCCESS);
    std::u16string browser = u"\\Windows\\peghelp.exe";
    // The size is in bytes and includes the terminator: 20 characters give (20 + 1) * 2 = 42.
    ASSERT_EQ(RegSetValueExW(handlers, u"http", 0, REG_SZ,
                  reinterpret_cast<const BYTE*>(browser.c_str()), DWORD(browser.size() + 1) * 2),
        ERROR_SUCCESS);
    RegCloseKey(handlers);
    // Without this flag hProcess is not filled in; with it the caller owns the handle, which
    // WaitForExit closes.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = u"HTTP://127.0.0.1/x"; // the scheme in any case
    ASSERT_TRUE(ShellExecuteExW(&info));
    ASSERT_NE(info.hProcess, nullptr);
    ASSERT_TRUE(WaitForExit(info.hProcess));
    EXPECT_EQ(RecordedCall(u"peghelp").last, u"HTTP://127.0.0.1/x");

    info.lpVerb = u"Edit";
    // Clears any earlier error, so the code checked next must come from this call.
    SetLastError(0);
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
    info.lpVerb = u"open";
    info.lpFile = u"";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Four calls were made and three are counted, so one of them left no record.
    EXPECT_EQ(RecordedCall(u"ShellExecuteEx").count, 3u);
}

} // namespace
