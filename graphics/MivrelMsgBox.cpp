// The message box on the dialog base: its setup by style, its soft keys through the menu bar's
// hot keys and commands, and its body rebuilt when the screen turns.
#include "graphics/MivrelMsgBox.h"

#include "graphics/DialogBase.h"
#include "graphics/TextWrapBox.h"

#include "platform/shell/AygShell.h"
#include "platform/shell/MenuBar.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Resources.h"
#include "platform/user/Keys.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Metrics.h"
#include "platform/user/Painting.h"
#include "platform/user/Styles.h"
#include "platform/user/Window.h"
#include "platform/win/Debug.h"
#include "platform/win/ModuleState.h"
#include "utils/LocaleMgr.h"
#include "utils/SoftwareReg.h"
#include "utils/UiLanguage.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <memory>
#include <string>

namespace {

// Shows a message as a full-screen modal dialog and returns the result tied to the key or menu
// command that closed it. ShowMessageBox picks the shared box, or a local one while the shared
// window is up, and runs Setup before DoModal, because CreateBody reads the texts and labels once
// the dialog is active. OnInitDialog makes the menu bar, CreateBody the text view and the button
// texts; key messages, hot keys and commands then lead to EndModal with one of three stored
// results. A changed screen rotation runs CreateBody again from the same members.
constexpr UINT kBackKey = 27;
// SHCMBM_OVERRIDEKEY: no default action and notify, for the press and the release.
constexpr LPARAM kOverrideNotify
    = MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY);
// Must equal the fallback text of LocaleMgr_LoadStr: LabelFor compares the contents to turn a
// missing string into an empty label.
constexpr char16_t kNoSuchString[] = u"(No such StrID)";

// The label string of the soft key that gives `result`; 0 for none.
UINT LabelStringId(INT_PTR result)
{
    switch (result) {
    case IDOK:
        return 2502;
    case IDCANCEL:
        return 2503;
    case IDYES:
        return 2504;
    case IDNO:
        return 2505;
    default:
        return 0;
    }
}

std::u16string LabelFor(INT_PTR result)
{
    const UINT id = LabelStringId(result);
    if (!id)
        return {};
    const char16_t* text = LocaleMgr_LoadStr(id);
    return std::u16string(text) == kNoSuchString ? std::u16string() : std::u16string(text);
}

// A non-empty text enables the button, an empty one disables it and shows a blank.
void SetButtonText(HWND menuBar, int command, const std::u16string& text)
{
    if (!menuBar)
        return;
    // pszText takes a writable pointer, so a local copy is passed; it outlives the synchronous
    // send.
    std::u16string shown = text.empty() ? std::u16string(u" ") : text;
    TBBUTTONINFO info {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_STATE | TBIF_TEXT;
    // ButtonEnabled reads this state back, so an empty label also stops the soft key and the
    // command from closing the box.
    info.fsState = text.empty() ? 0 : TBSTATE_ENABLED;
    info.pszText = shown.data();
    info.cchText = int(shown.size());
    SendMessageW(menuBar, TB_SETBUTTONINFO, WPARAM(command), reinterpret_cast<LPARAM>(&info));
}

int WorkAreaTop()
{
    POINT origin { 0, 0 };
    ClientToScreen(GetDesktopWindow(), &origin);
    if (origin.y != 0)
        return origin.y;
    RECT workArea {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    return workArea.top;
}

// 0 for a null or destroyed window, so that CreateBody subtracts nothing when there is no menu
// bar.
int WindowHeight(HWND window)
{
    RECT rect {};
    if (!window || !GetWindowRect(window, &rect))
        return 0;
    return rect.bottom - rect.top;
}

void HideSipButton()
{
    if (HWND button = FindWindowW(u"MS_SIPBUTTON", nullptr))
        ShowWindow(button, SW_HIDE);
}

} // namespace

MivrelMsgBox::MivrelMsgBox()
    : QZDialog(kMsgBoxTemplateId)
    , m_rotation(GetScreenRotation())
{
}

namespace {

struct MsgBoxModule {
    std::unique_ptr<MivrelMsgBox> box;
};

void ResetMsgBox() { platform::win::Module<MsgBoxModule>().box.reset(); }
MIVREL_TEST_RESET(Graphics, ResetMsgBox);

} // namespace

MivrelMsgBox& MivrelMsgBox::Shared()
{
    auto& module = platform::win::Module<MsgBoxModule>();
    if (!module.box)
        module.box = std::make_unique<MivrelMsgBox>();
    return *module.box;
}

void MivrelMsgBox::Setup(HWND owner, const char16_t* text, const char16_t* caption, UINT style,
    HINSTANCE resourceInstance)
{
    m_boxOwner = owner;
    // Kept as copies because CreateBody reads them after the dialog is up and again after a
    // rotation; null becomes empty text.
    m_text = text ? text : u"";
    m_caption = caption ? caption : u"";
    m_style = style;
    m_instance = resourceInstance;
    // The low four bits choose the button set and higher style bits are ignored: 0x24 & 0xF is 4,
    // which gives Yes on the left and No for both the right key and Back.
    switch (style & 0xF) {
    case 0: // MB_OK
        // Back gives IDOK too, as this box has no cancel. The right result 0 has no label string,
        // so its button ends up blank and disabled.
        m_leftResult = IDOK, m_rightResult = 0, m_backResult = IDOK;
        break;
    case 1: // MB_OKCANCEL
        m_leftResult = IDOK, m_rightResult = IDCANCEL, m_backResult = IDCANCEL;
        break;
    case 4: // MB_YESNO
        m_leftResult = IDYES, m_rightResult = IDNO, m_backResult = IDNO;
        break;
    // A box made for a nested call has no earlier results and falls back on the class defaults 1,
    // 0 and 1.
    default:
        break;
    }
    m_leftLabel = LabelFor(m_leftResult);
    m_rightLabel = LabelFor(m_rightResult);
}

// The results set here survive a later Setup with a style outside 0, 1 and 4, but the texts do
// not: Setup derives both labels again from the results.
void MivrelMsgBox::SetKeys(INT_PTR leftResult, INT_PTR rightResult, INT_PTR backResult,
    const char16_t* leftText, const char16_t* rightText)
{
    m_leftResult = leftResult;
    m_rightResult = rightResult;
    m_backResult = backResult;
    m_leftLabel = leftText ? leftText : u"";
    m_rightLabel = rightText ? rightText : u"";
}

INT_PTR MivrelMsgBox::OnInitDialog()
{
    SHINITDLGINFO init { SHIDIM_FLAGS, Window(), SHIDIF_FULLSCREENNOMENUBAR };
    SHInitDialog(&init);
    SetWindowTextW(Window(), m_caption.c_str());
    SHMENUBARINFO bar {};
    bar.cbSize = sizeof bar;
    bar.hwndParent = Window();
    bar.nToolBarId = kMsgBoxMenuBarId;
    bar.hInstRes = m_instance;
    // Without a menu bar the dialog still opens; ButtonEnabled then answers false for both buttons
    // and CreateBody sends no key overrides.
    m_menuBar = SHCreateMenuBar(&bar) ? bar.hwndMB : nullptr;
    return 1;
}

void MivrelMsgBox::OnFirstActivate() { CreateBody(); }

void MivrelMsgBox::OnDestroy()
{
    // The text view is a child window and goes with the dialog, so dropping the handle is enough.
    // The menu bar is destroyed here unless it is already gone.
    m_textView = nullptr;
    if (m_menuBar && IsWindow(m_menuBar))
        DestroyWindow(m_menuBar);
    m_menuBar = nullptr;
}

void MivrelMsgBox::CreateBody()
{
    HWND dialog = Window();
    const int top = WorkAreaTop();
    // The metrics are read on each call, so a rebuild after a rotation gets the new size. A screen
    // 320 high with top 26 and a menu bar of 26 leaves a dialog 268 high.
    MoveWindow(dialog, 0, top, GetSystemMetrics(SM_CXSCREEN),
        GetSystemMetrics(SM_CYSCREEN) - top - WindowHeight(m_menuBar), TRUE);
    HideSipButton();
    SetButtonText(m_menuBar, 1, m_leftLabel);
    SetButtonText(m_menuBar, 2, m_rightLabel);
    // Overridden keys arrive as WM_HOTKEY for both press and release; DlgProc needs the pair to
    // fill and clear m_keysDown.
    if (m_menuBar)
        for (UINT key : { UINT(VK_F1), UINT(VK_F2), kBackKey })
            SendMessageW(m_menuBar, SHCMBM_OVERRIDEKEY, key, kOverrideNotify);
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);

    HINSTANCE program = GetModuleHandleW(nullptr);
    TextWrapBox::RegisterClass(program);
    m_textView = CreateWindowExW(0, kTextWrapBoxClass, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0,
        0, 0, 0, dialog, nullptr, program, nullptr);
    if (!IsWindow(m_textView)) {
        m_textView = nullptr;
        OutputDebugStringW(u"CreateWindowEx DOIView failed\n");
    }
    RECT client {};
    GetClientRect(dialog, &client);
    // Leaves a margin of 8 pixels on each side: a client area 240 wide gives a view 224 wide at x
    // 8.
    if (m_textView) {
        MoveWindow(m_textView, 8, 8, client.right - client.left - 16,
            client.bottom - client.top - 16, TRUE);
        SetWindowTextW(m_textView, m_text.c_str());
    }
    SetWindowTextW(dialog, m_caption.c_str());
    if (m_textView)
        SetFocus(m_textView);
    // The dialog was drawn before its move to full size; draw it whole at its new size.
    InvalidateRect(dialog, nullptr, TRUE);
}

bool MivrelMsgBox::ButtonEnabled(int command) const
{
    if (!m_menuBar)
        return false;
    TBBUTTONINFO info {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_STATE;
    if (SendMessageW(m_menuBar, TB_GETBUTTONINFO, WPARAM(command), reinterpret_cast<LPARAM>(&info))
        == -1)
        return false;
    return (info.fsState & TBSTATE_ENABLED) != 0;
}

// A release without a recorded press, such as that of the key that brought the box up, is ignored.
// Back needs no button, while VK_F1 and VK_F2 act only when theirs is enabled.
void MivrelMsgBox::OnKeyRelease(UINT key, LPARAM lParam)
{
    // A WM_KEYUP from the keyboard carries a repeat count: releases act through WM_HOTKEY.
    if (LOWORD(lParam) != 0 || key > 255 || !m_keysDown.test(key))
        return;
    // Cleared before acting, so that a second release message for the same press does nothing.
    m_keysDown.reset(key);
    if (key == kBackKey)
        EndModal(m_backResult);
    else if (key == VK_F1 && ButtonEnabled(1))
        EndModal(m_leftResult);
    else if (key == VK_F2 && ButtonEnabled(2))
        EndModal(m_rightResult);
}

// Ids 1 and 2 are the buttons SetButtonText fills, so a tap gives the same result as the matching
// soft key.
INT_PTR MivrelMsgBox::OnCommand(WORD commandId, WORD, HWND)
{
    if (commandId == 1 && ButtonEnabled(1))
        EndModal(m_leftResult);
    else if (commandId == 2 && ButtonEnabled(2))
        EndModal(m_rightResult);
    return 0;
}

void MivrelMsgBox::OnSettingChange()
{
    const int rotation = GetScreenRotation();
    // WM_SETTINGCHANGE comes for many settings; without this test each would tear down and rebuild
    // the view.
    if (rotation == m_rotation)
        return;
    m_rotation = rotation;
    if (m_textView)
        DestroyWindow(m_textView);
    m_textView = nullptr;
    InvalidateRect(Window(), nullptr, TRUE);
    CreateBody();
}

INT_PTR MivrelMsgBox::DlgProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
        HideSipButton();
        return 0;
    case WM_SETTINGCHANGE:
        OnSettingChange();
        return 0;
    case WM_HELP:
        return LaunchHelp();
    case WM_KEYDOWN:
        // bitset::set throws for a position past 255, so larger key values are dropped first.
        if (wParam < 256)
            m_keysDown.set(wParam);
        return 0;
    case WM_KEYUP:
        OnKeyRelease(UINT(wParam), lParam);
        return 0;
    case WM_HOTKEY:
        // The low word of lParam holds the modifier flags, the high word the virtual key. The
        // release is passed on with lParam 0, because OnKeyRelease drops a nonzero low word.
        if (LOWORD(lParam) & MOD_KEYUP)
            OnKeyRelease(HIWORD(lParam), 0);
        else if (HIWORD(lParam) < 256)
            m_keysDown.set(HIWORD(lParam));
        return 0;
    // Closes the box without a choice: 0 is none of the button ids, and ShowMessageBox returns it
    // unchanged.
    case WM_CLOSE_MODAL_DIALOG:
        EndModal(0);
        return 0;
    default:
        return 0;
    }
}

int ShowMessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT style)
{
    HINSTANCE instance = LocaleMgr_GetResourceInstance();
    MivrelMsgBox& shared = MivrelMsgBox::Shared();
    if (shared.Window() && QZDialog::FromWindow(shared.Window())) {
        // A box opened while the shared one is up gets an instance of its own, so that the open
        // box keeps its text, results and labels.
        MivrelMsgBox nested;
        // A local object is enough, since DoModal returns only when the dialog has ended.
        nested.Setup(owner, text, caption, style, instance);
        return int(nested.DoModal(instance, owner));
    }
    shared.Setup(owner, text, caption, style, instance);
    return int(shared.DoModal(instance, owner));
}
