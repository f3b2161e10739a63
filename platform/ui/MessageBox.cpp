// MessageBoxW: the scripted answer, or a modal dialog of the class "Dialog" laid out in pixels
// when it starts: the text in a STATIC above a row of push buttons, the box sized to them and
// centred in the work area. Without the control classes the box still draws its text itself and
// answers the keys.
#include "platform/ui/MessageBox.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogInternals.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace platform::user;

namespace {

constexpr int kMargin = 8;
constexpr int kButtonGap = 6;
constexpr int kMinButtonWidth = 50;
// The STATIC's control id. HasButton does not match it, so a WM_COMMAND carrying it would not end
// the box.
constexpr int kTextId = 0xFFFF;

// The label points at a string literal, so buttons can be copied freely and nothing has to be
// released.
struct Button {
    int id;
    const char16_t* label;
};

// Lives on the stack of MessageBoxW while the dialog holds only a pointer to it, so it must
// outlast the modal loop. Layout writes textControl back into it for WM_PAINT.
struct BoxSetup {
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    std::vector<Button> buttons;
    int defaultId = IDOK;
    int cancelId = 0; // what Escape and closing answer (0: nothing)
    bool textControl = false;
};

// The order here is both the left-to-right order on screen and the index that MB_DEFBUTTON*
// selects. An unknown button set gives an empty list, which MessageBoxW turns into
// ERROR_INVALID_PARAMETER.
std::vector<Button> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return { { IDOK, u"OK" } };
    case MB_OKCANCEL:
        return { { IDOK, u"OK" }, { IDCANCEL, u"Cancel" } };
    case MB_ABORTRETRYIGNORE:
        return { { IDABORT, u"Abort" }, { IDRETRY, u"Retry" }, { IDIGNORE, u"Ignore" } };
    case MB_YESNOCANCEL:
        return { { IDYES, u"Yes" }, { IDNO, u"No" }, { IDCANCEL, u"Cancel" } };
    case MB_YESNO:
        return { { IDYES, u"Yes" }, { IDNO, u"No" } };
    case MB_RETRYCANCEL:
        return { { IDRETRY, u"Retry" }, { IDCANCEL, u"Cancel" } };
    default:
        return {};
    }
}

// The wanted ids form the outer loop, so Cancel wins over No wherever they stand in the row.
// MB_YESNOCANCEL gives IDCANCEL, MB_YESNO gives IDNO, MB_OK gives IDOK, and MB_ABORTRETRYIGNORE
// gives 0.
int CancelAnswer(const std::vector<Button>& buttons)
{
    for (int wanted : { IDCANCEL, IDNO })
        for (const Button& button : buttons)
            if (button.id == wanted)
                return wanted;
    return buttons.size() == 1 && buttons[0].id == IDOK ? IDOK : 0;
}

bool HasButton(const BoxSetup& setup, int id)
{
    return std::any_of(setup.buttons.begin(), setup.buttons.end(),
        [id](const Button& button) { return button.id == id; });
}

// Uses a memory DC, so no window is needed, and DT_CALCRECT only adjusts the rectangle without
// drawing. Without a DC the size is 0 by 0 and callers are left with their own padding and
// minimums.
SIZE Measure(const char16_t* text, int width, UINT format)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return { 0, 0 };
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    RECT rect { 0, 0, width, 0 };
    DrawTextW(dc, text, -1, &rect, format | DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    return { rect.right - rect.left, rect.bottom - rect.top };
}

void Layout(HWND box, BoxSetup& setup)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    RECT window {}, client {};
    GetWindowRect(box, &window);
    GetClientRect(box, &client);
    const int frameX = (window.right - window.left) - (client.right - client.left);
    const int frameY = (window.bottom - window.top) - (client.bottom - client.top);
    // The widest client area that keeps a margin to each screen edge: with a 240 pixel screen and
    // a 6 pixel frame, 240 - 6 - 16 = 218. It never drops below 80.
    const int maxClient = std::max(screenWidth - frameX - 2 * kMargin, 80);

    int buttonHeight = Measure(u"Ag", 1000, DT_SINGLELINE).cy + 10;
    std::vector<int> widths;
    int rowWidth = 0;
    for (const Button& button : setup.buttons) {
        // A label 20 pixels wide gives max(50, 36) = 50; one of 60 gives 76.
        widths.push_back(std::max(
            kMinButtonWidth, static_cast<int>(Measure(button.label, 1000, DT_SINGLELINE).cx) + 16));
        // The width was pushed just above, so size() > 1 means a button already stands to the
        // left. Three buttons of 50 make 50 + 56 + 56 = 162.
        rowWidth += widths.back() + (widths.size() > 1 ? kButtonGap : 0);
    }
    // A long word (a class name in an exception's text) breaks rather than leaving the box.
    SIZE text = Measure(setup.text.c_str(), maxClient - 2 * kMargin, DT_WORDBREAK | DT_EDITCONTROL);
    int width = std::min(std::max<int>(text.cx, rowWidth) + 2 * kMargin, maxClient);
    int height = kMargin + text.cy + kMargin + buttonHeight + kMargin;

    // Stays false when the STATIC cannot be created, and WM_PAINT then draws the text instead.
    setup.textControl
        = CreateWindowExW(0, WC_STATIC, setup.text.c_str(),
              WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMargin, kMargin, width - 2 * kMargin,
              text.cy, box, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kTextId)), nullptr,
              nullptr)
        != nullptr;
    int x = (width - rowWidth) / 2;
    for (std::size_t i = 0; i < setup.buttons.size(); ++i) {
        const Button& button = setup.buttons[i];
        // Only the first button starts a group, so the whole row is one group for the arrow keys.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0)
            | (button.id == setup.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        CreateWindowExW(0, WC_BUTTON, button.label, style, x, height - kMargin - buttonHeight,
            widths[i], buttonHeight, box,
            reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(button.id)), nullptr, nullptr);
        x += widths[i] + kButtonGap;
    }
    RECT area = WorkArea();
    int outerWidth = width + frameX;
    int outerHeight = height + frameY;
    // Replaces the provisional size from the template. The clamp to 0 keeps the top left corner
    // inside the work area when the box is larger than it.
    SetWindowPos(box, nullptr,
        area.left + std::max<int>((area.right - area.left - outerWidth) / 2, 0),
        area.top + std::max<int>((area.bottom - area.top - outerHeight) / 2, 0), outerWidth,
        outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Uses the same font, margins and word-break flags as the measurement in Layout, so the text wraps
// to fit the space reserved for it.
void PaintText(HWND box, const BoxSetup& setup)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(box, &paint);
    if (!dc)
        return;
    RECT client;
    GetClientRect(box, &client);
    RECT text { kMargin, kMargin, client.right - kMargin, client.bottom - kMargin };
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, setup.text.c_str(), -1, &text, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(box, &paint);
}

// The setup arrives in the lParam of WM_INITDIALOG and is kept in DWL_USER. Messages that come
// earlier find a null pointer there, hence the checks below.
INT_PTR CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* setup = reinterpret_cast<BoxSetup*>(GetWindowLongPtrW(box, DWL_USER));
    switch (message) {
    case WM_INITDIALOG: {
        setup = reinterpret_cast<BoxSetup*>(lParam);
        // Stored before Layout, whose window calls can send messages back to this procedure.
        SetWindowLongPtrW(box, DWL_USER, lParam);
        Layout(box, *setup);
        SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(setup->defaultId), 0);
        // The default button takes the focus once the box is up: focusing it now would
        // activate the box before its owner is disabled.
        if (HWND button = GetDlgItem(box, setup->defaultId))
            PostMessageW(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
        // FALSE keeps the dialog manager from setting the focus itself; the posted message does
        // that later.
        return FALSE;
    }
    case WM_COMMAND: {
        if (!setup)
            return FALSE;
        int id = LOWORD(wParam);
        // A button's id is itself the answer. An IDCANCEL without a Cancel button is translated:
        // MB_YESNO ends with IDNO, while MB_ABORTRETRYIGNORE has cancelId 0 and stays open.
        if (HasButton(*setup, id))
            EndDialog(box, id);
        else if (id == IDCANCEL && setup->cancelId)
            EndDialog(box, setup->cancelId);
        return TRUE;
    }
    case WM_PAINT:
        if (setup && !setup->textControl) {
            PaintText(box, *setup);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return platform::win::Guarded(0, [&]() -> int {
        BoxSetup setup;
        setup.text = text ? text : u"";
        setup.caption = caption ? caption : u"Error";
        setup.type = type;
        setup.buttons = ButtonsOf(type);
        if (setup.buttons.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // MB_DEFBUTTON2 is 0x100, which shifts down to index 1. An index past the set falls back
        // to the first button: MB_DEFBUTTON3 with MB_YESNO gives 2, so Yes is the default.
        std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
        setup.defaultId = setup.buttons[defaultIndex < setup.buttons.size() ? defaultIndex : 0].id;
        setup.cancelId = CancelAnswer(setup.buttons);

        MessageBoxRecord record { owner, setup.text, setup.caption, type, 0, false };
        // Reached only with a valid button set, so a bad type neither takes a scripted answer nor
        // leaves a record. The scripted value is returned as it is, without checking that the box
        // has such a button.
        if (std::optional<int> scripted = TakeMessageBoxAnswer()) {
            record.answer = *scripted;
            record.scripted = true;
            RecordMessageBox(record);
            return *scripted;
        }
        ParsedTemplate box;
        box.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | DS_SETFOREGROUND;
        box.exStyle = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
        // Provisional size; Layout measures the text and creates the controls once the window
        // exists.
        box.cx = 100;
        box.cy = 40;
        box.title = setup.caption;
        INT_PTR result
            = RunModalDialog(nullptr, box, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&setup));
        // Zero and negative results both become 0. The record is added after the loop ends, so a
        // box opened while this one is up is recorded before it.
        record.answer = result > 0 ? static_cast<int>(result) : 0;
        RecordMessageBox(record);
        return record.answer;
    });
}
