/*
 * Checks dialogs from their template to their end: placement, modal loop, keyboard, focus, item
 * calls, hooks and failures. Templates come from a language module, from numbered resources or
 * from TemplateBuilder, which writes them in memory. Dialog procedures that keep state get a
 * pointer to the test's record through WM_INITDIALOG and store it in DWL_USER for later messages.
 * Modal calls return what was given to EndDialog, while modeless dialogs are driven by the test
 * and destroyed by it.
 */
#include "DialogTestSupport.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"
#include "platform/win/Debug.h"
#include "platform/win/Utf.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <tuple>

using uitest::OwnerWindow;
using uitest::PressKey;
using uitest::PumpUntil;
using uitest::WindowRectIn;

namespace {

class Dialogs : public uitest::UiTest { };

// Rectangles compare and print as (left, top, right, bottom).
std::tuple<LONG, LONG, LONG, LONG> Edges(const RECT& r)
{
    return { r.left, r.top, r.right, r.bottom };
}

// The dialog units of the template font ("System", 12 points at 96 dpi: 16 pixels high), from
// the font's own metrics.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

// Takes the base width as the mean over 52 letters, halving cx / 26 with rounding. A width of 390
// gives 15 and then (15 + 1) / 2 = 8. The tests get their expected pixels from this instead of
// fixed numbers, so they follow the font in use.
BaseUnits TemplateFontUnits()
{
    LOGFONTW font {};
    font.lfHeight = -16;
    std::memcpy(font.lfFaceName, u"System", sizeof u"System");
    HFONT handle = CreateFontIndirectW(&font);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, handle);
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    SIZE letters {};
    GetTextExtentPoint32W(
        dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    // The font has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(handle);
    return { static_cast<int>((letters.cx / 26 + 1) / 2), static_cast<int>(metrics.tmHeight) };
}

// Dialog units to pixels, rounded to the nearest: x by a quarter, y by an eighth of the base.
RECT ByHand(BaseUnits units, int x, int y, int cx, int cy)
{
    // Adding half the divisor rounds to the nearest pixel: 10 units with a base of 7 are (70 + 2)
    // / 4 = 18, for 17.5.
    auto px = [](int du, int base, int div) { return (du * base + div / 2) / div; };
    // Edges are converted, not widths. With a base of 7, x 2 and cx 1 give the edges 4 and 5,
    // while the width converted alone would be 2.
    return { px(x, units.x, 4), px(y, units.y, 8), px(x + cx, units.x, 4), px(y + cy, units.y, 8) };
}

// Shared by two threads. The owner is set before the worker starts and only read from then on; the
// reply is written by the dialog's thread and read by the test's, hence the atomic.
struct SettingsProbe {
    HWND owner = nullptr;
    std::atomic<LRESULT> ownerReply { 0 };
};

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* probe = reinterpret_cast<SettingsProbe*>(GetWindowLongPtrW(dialog, DWL_USER));
    switch (message) {
    case WM_INITDIALOG:
        // The pointer comes only with this message. Storing it lets the line at the top of the
        // procedure find it for later ones; before this the slot holds none.
        SetWindowLongPtrW(dialog, DWL_USER, lParam);
        probe = reinterpret_cast<SettingsProbe*>(lParam);
        // The owner belongs to another thread, so this blocks until that thread serves its
        // messages.
        probe->ownerReply = SendMessageW(probe->owner, WM_APP, 0, 0);
        return TRUE;
    case WM_APP + 1:
        // The return value only says that the message was handled. The sender's answer has to be
        // put in DWL_MSGRESULT.
        SetWindowLongPtrW(dialog, DWL_MSGRESULT, 1234);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, 42);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

TEST_F(Dialogs, ModalDialogOnAWorkerThreadPlacesItsControlsAndReturnsTheEndValue)
{
    OwnerWindow owner([](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_APP)
            return 77;
        return std::nullopt;
    });
    HMODULE module
        = LoadLibraryExW(InstallLanguageModule().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    SettingsProbe probe;
    probe.owner = owner.Hwnd();
    // Neither the end value 42 nor the failure value -1, so a result that was never stored is
    // noticed.
    std::atomic<INT_PTR> result { -2 };
    uitest::Thread worker([&] {
        result = DialogBoxParamW(module, MAKEINTRESOURCEW(2502), owner.Hwnd(), SettingsProc,
            reinterpret_cast<LPARAM>(&probe));
    });

    // This thread keeps working: it answers the dialog's send from WM_INITDIALOG meanwhile.
    HWND dialog = nullptr;
    // A window can be found before it is shown, so waiting for the title alone could go on too
    // early.
    ASSERT_TRUE(PumpUntil([&] {
        dialog = FindWindowW(u"Dialog", u"Java Settings");
        return dialog && IsWindowVisible(dialog);
    }));
    EXPECT_EQ(probe.ownerReply.load(), 77);
    EXPECT_EQ(GetWindowThreadProcessId(dialog, nullptr), worker.Id());
    // A modal dialog disables its owner while it runs; the check after the end makes sure this is
    // undone.
    EXPECT_FALSE(IsWindowEnabled(owner.Hwnd()));
    EXPECT_TRUE(platform::user::IsModalDialogRunning(dialog));
    EXPECT_EQ(platform::user::DialogTemplateId(dialog), 2502);

    // Template: client 120 x 60, STATIC 1000 at (4, 10, 100, 8), LISTBOX 1001 at (12, 24, 100, 12).
    BaseUnits units = TemplateFontUnits();
    // A zero base would turn the expected rectangles into empty ones and make the comparisons
    // below meaningless.
    ASSERT_GT(units.x, 0);
    RECT client {};
    GetClientRect(dialog, &client);
    EXPECT_EQ(Edges(client), Edges(ByHand(units, 0, 0, 120, 60)));
    EXPECT_EQ(
        Edges(WindowRectIn(GetDlgItem(dialog, 1000), dialog)), Edges(ByHand(units, 4, 10, 100, 8)));
    EXPECT_EQ(Edges(WindowRectIn(GetDlgItem(dialog, 1001), dialog)),
        Edges(ByHand(units, 12, 24, 100, 12)));
    RECT mapped { 12, 24, 112, 36 };
    ASSERT_TRUE(MapDialogRect(dialog, &mapped));
    EXPECT_EQ(Edges(mapped), Edges(ByHand(units, 12, 24, 100, 12)));

    // Its loop serves what this thread sends it; DWL_MSGRESULT is the answer.
    EXPECT_EQ(SendMessageW(dialog, WM_APP + 1, 0, 0), 1234);
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // After the join the worker no longer uses the module, the probe or the result, which it holds
    // by reference. Only then may the result be judged and the module freed.
    worker.Join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_TRUE(IsWindowEnabled(owner.Hwnd()));
    EXPECT_FALSE(IsWindow(dialog));
    FreeLibrary(module);
}

namespace {

// Both the wishes for and the results of RecordingProc. A focusAtInit of 0 means that the
// procedure leaves the focus alone.
struct Recorder {
    std::vector<int> commands;
    bool initReturns = true;
    int focusAtInit = 0;
};

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(dialog, DWL_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWL_USER, lParam);
        recorder = reinterpret_cast<Recorder*>(lParam);
        if (recorder->focusAtInit)
            SetFocus(GetDlgItem(dialog, recorder->focusAtInit));
        // TRUE lets the dialog set the first focus itself; FALSE says that the procedure has
        // already chosen it.
        return recorder->initReturns;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) // not the edits' notifications
            recorder->commands.push_back(LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

TEST_F(Dialogs, KeysMoveBetweenTabStopsAndGiveTheDefaultAndCancelCommands)
{
    OwnerWindow owner;
    Recorder recorder;
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(320), owner.Hwnd(), RecordingProc,
        reinterpret_cast<LPARAM>(&recorder));
    ASSERT_NE(dialog, nullptr) << GetLastError();
    // Injected keys go to the active window, so the dialog has to be in front before the first
    // one.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == dialog; }, dialog));
    HWND edit = GetDlgItem(dialog, 101), ok = GetDlgItem(dialog, IDOK),
         cancel = GetDlgItem(dialog, IDCANCEL), keep = GetDlgItem(dialog, 102);
    // The label has no tab stop: the edit is the first.
    EXPECT_EQ(GetFocus(), edit);

    // Each step starts from the focus the one before it left, so the rows cannot be reordered or
    // dropped singly. Tab goes through all four stops, while the arrows stay between OK and
    // Cancel.
    struct Step {
        UINT key;
        bool shift;
        HWND* focus;
    } steps[] = {
        { VK_TAB, false, &ok },
        { VK_TAB, false, &cancel },
        { VK_TAB, false, &keep },
        { VK_TAB, false, &edit }, // around
        { VK_TAB, true, &keep },
        { VK_TAB, true, &cancel },
        { VK_LEFT, false, &ok }, // within the group of the two buttons
        { VK_LEFT, false, &cancel }, // and around it
        { VK_DOWN, false, &ok },
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        if (step.shift)
            platform::user::InjectKey(VK_SHIFT, true);
        PressKey(step.key);
        // The Tab takes effect while this waits, so Shift is let go only afterwards; released
        // earlier, the focus could move forward.
        EXPECT_TRUE(PumpUntil([&] { return GetFocus() == *step.focus; }, dialog));
        if (step.shift)
            platform::user::InjectKey(VK_SHIFT, false);
    }

    // Enter in the edit is the default button's command; Escape is IDCANCEL.
    SetFocus(edit);
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return recorder.commands.size() >= 2; }, dialog));
    EXPECT_EQ(recorder.commands, (std::vector<int> { IDOK, IDCANCEL }));
    DestroyWindow(dialog);
}

TEST_F(Dialogs, InitDialogResultDecidesTheFirstFocus)
{
    OwnerWindow owner;
    struct Case {
        bool initReturns;
        int focusAtInit;
        int expected;
    } cases[] = {
        { true, 0, 101 }, // the first tab stop
        { false, IDCANCEL, IDCANCEL }, // where the procedure put it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Recorder recorder;
        recorder.initReturns = c.initReturns;
        recorder.focusAtInit = c.focusAtInit;
        HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(320), owner.Hwnd(),
            RecordingProc, reinterpret_cast<LPARAM>(&recorder));
        ASSERT_NE(dialog, nullptr);
        // Read without pumping: the focus must be settled when the create call returns.
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
        DestroyWindow(dialog);
    }
}

namespace {

struct HookProbe {
    std::u16string textAtCommand;
};

// The texts show the order of events: "Ready" is written at init, the hook reads it and writes
// "Chosen", and the command reads that back before ending the dialog with 7.
INT_PTR CALLBACK HookedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWL_USER, lParam);
        SetDlgItemTextW(dialog, 1000, u"Ready");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            char16_t text[32];
            GetDlgItemTextW(dialog, 1000, text, 32);
            reinterpret_cast<HookProbe*>(GetWindowLongPtrW(dialog, DWL_USER))->textAtCommand = text;
            EndDialog(dialog, 7);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

TEST_F(Dialogs, HookRunsOnTheDialogsThreadOnceItIsUpAndCanAnswerIt)
{
    OwnerWindow owner;
    HMODULE module
        = LoadLibraryExW(InstallLanguageModule().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    DWORD hookThread = 0;
    bool upAndActive = false;
    std::u16string textAtHook;
    // Set before the modal call, which does not return until the dialog ends. Nothing else here
    // would close the dialog, so the hook has to.
    platform::user::SetDialogHook(2502, [&](HWND dialog) {
        hookThread = GetCurrentThreadId();
        upAndActive = IsWindowVisible(dialog) && GetForegroundWindow() == dialog;
        char16_t text[32];
        GetDlgItemTextW(dialog, 1000, text, 32);
        textAtHook = text;
        SetDlgItemTextW(dialog, 1000, u"Chosen");
        // Posted, not sent, so the hook returns before the procedure handles the command and ends
        // the dialog.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    HookProbe probe;
    INT_PTR result = DialogBoxParamW(
        module, MAKEINTRESOURCEW(2502), owner.Hwnd(), HookedProc, reinterpret_cast<LPARAM>(&probe));
    EXPECT_EQ(result, 7);
    // The modal call runs on the test's own thread, so the hook can write to these locals without
    // a lock.
    EXPECT_EQ(hookThread, GetCurrentThreadId());
    EXPECT_TRUE(upAndActive);
    EXPECT_EQ(textAtHook, u"Ready");
    EXPECT_EQ(probe.textAtCommand, u"Chosen");
    std::vector<platform::user::DialogRecord> records = platform::user::DialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].templateId, 2502);
    EXPECT_EQ(records[0].title, u"Java Settings");
    EXPECT_TRUE(records[0].modal);
    FreeLibrary(module);
}

namespace {

// Dialog templates written field by field, as a program builds one in memory.
class TemplateBuilder {
public:
    // Writes the header in the order it is read. The words 1 and 0xFFFF mark the extended form;
    // the old form starts with the style at once. The two also differ in the order of style and
    // extended style.
    TemplateBuilder(bool extended, DWORD style, short cx, short cy, const std::u16string& title)
        : m_extended(extended)
    {
        if (extended) {
            Word(1);
            Word(0xFFFF);
            Dword(0); // help id
            Dword(0); // extended style
            Dword(style);
        } else {
            Dword(style);
            Dword(0);
        }
        // The number of items is not known yet, so its place is kept and Item raises it there.
        m_countAt = m_bytes.size();
        Word(0);
        for (short value : { short(0), short(0), cx, cy })
            Word(static_cast<WORD>(value));
        Word(0); // no menu
        Word(0); // the "Dialog" class
        Text(title);
        // The font fields may be present only with DS_SETFONT, or the reader would take them for
        // the first item. The extended form adds weight, italic and character set between size and
        // name.
        if (style & DS_SETFONT) {
            Word(12);
            if (extended) {
                Word(FW_NORMAL);
                m_bytes.push_back(0);
                m_bytes.push_back(0);
            }
            Text(u"System");
        }
    }

    // Appends one control, always a visible child, and returns the builder so that calls can be
    // chained.
    TemplateBuilder& Item(const std::u16string& className, WORD id, const std::u16string& title,
        DWORD style, short x, short y, short cx, short cy)
    {
        // Each item has to start on a multiple of 4 bytes: after 50 bytes two zeros are added.
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
        if (m_extended) {
            Dword(0);
            Dword(0);
            Dword(style | WS_CHILD | WS_VISIBLE);
        } else {
            Dword(style | WS_CHILD | WS_VISIBLE);
            Dword(0);
        }
        for (short value : { x, y, cx, cy })
            Word(static_cast<WORD>(value));
        // The extended form stores the id in four bytes, the old one in two. A wrong width would
        // shift the class name behind it.
        if (m_extended)
            Dword(id);
        else
            Word(id);
        Text(className);
        Text(title);
        // No creation data follows.
        Word(0);
        ++m_count;
        // Only the low byte of the count is written, so a template can hold up to 255 items.
        m_bytes[m_countAt] = static_cast<std::uint8_t>(m_count);
        return *this;
    }

    // Copies the bytes into 32-bit units because a template has to be aligned to 4 bytes; 50 bytes
    // take 13 units. The pointer belongs to the builder and is good until the next Get or the
    // builder's end. Items added later need another Get.
    const DLGTEMPLATE* Get()
    {
        m_storage.assign((m_bytes.size() + 3) / 4, 0);
        std::memcpy(m_storage.data(), m_bytes.data(), m_bytes.size());
        return reinterpret_cast<const DLGTEMPLATE*>(m_storage.data());
    }

private:
    void Word(WORD value)
    {
        // Low byte first, the order in which Windows reads it.
        m_bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Dword(DWORD value)
    {
        Word(static_cast<WORD>(value & 0xFFFF));
        Word(static_cast<WORD>(value >> 16));
    }
    // An empty text is just the ending zero, which the reader takes as no title.
    void Text(const std::u16string& text)
    {
        for (char16_t c : text)
            Word(c);
        Word(0);
    }

    bool m_extended;
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint32_t> m_storage; // 4-byte aligned
    std::size_t m_countAt = 0;
    int m_count = 0;
};

// Hands the call's lParam straight back as the dialog's result, so 3 in the tests below proves
// that WM_INITDIALOG was reached.
INT_PTR CALLBACK EndAtInitProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, lParam);
        return TRUE;
    }
    return FALSE;
}

// A check box of the test's own: BM_SETCHECK / BM_GETCHECK keep a state.
LRESULT CALLBACK CheckProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BM_SETCHECK) {
        // The state lives in the window itself, so two boxes do not disturb each other. A new
        // window starts at 0, which is BST_UNCHECKED.
        SetWindowLongPtrW(hwnd, GWL_USERDATA, static_cast<LONG_PTR>(wParam));
        return 0;
    }
    if (message == BM_GETCHECK)
        return GetWindowLongPtrW(hwnd, GWL_USERDATA);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(Dialogs, FailuresGiveMinusOneWithTheCause)
{
    OwnerWindow owner;
    TemplateBuilder missingClass(false, WS_POPUP | WS_CAPTION, 80, 40, u"Broken");
    missingClass.Item(u"NoSuchClass", 5, u"", 0, 0, 0, 10, 10);
    // Cleared so that the code checked below can only come from this call.
    SetLastError(0);
    EXPECT_EQ(
        DialogBoxIndirectParamW(nullptr, missingClass.Get(), owner.Hwnd(), EndAtInitProc, 3), -1);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // The dialog window must not be left behind when one of its controls fails.
    EXPECT_EQ(FindWindowW(u"Dialog", u"Broken"), nullptr);

    // DS_NOFAILCREATE leaves the control out; EndDialog in WM_INITDIALOG ends before any wait.
    TemplateBuilder tolerant(false, WS_POPUP | WS_CAPTION | DS_NOFAILCREATE, 80, 40, u"Tolerant");
    tolerant.Item(u"NoSuchClass", 5, u"", 0, 0, 0, 10, 10);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, tolerant.Get(), owner.Hwnd(), EndAtInitProc, 3), 3);

    SetLastError(0);
    HWND notAWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7FFF0000));
    // The template is the one that just worked, so only the owner can be the cause.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, tolerant.Get(), notAWindow, EndAtInitProc, 3), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), owner.Hwnd(), EndAtInitProc, 3), -1);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // Neither the failures nor the dialog that ended at once may leave the owner disabled.
    EXPECT_TRUE(IsWindowEnabled(owner.Hwnd()));
}

TEST_F(Dialogs, ItemCallsReadAndWriteTheControls)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = CheckProc;
    wc.lpszClassName = u"UiTestCheck";
    // The class has to exist before a template names it, or the create call fails.
    RegisterClassW(&wc);
    OwnerWindow owner;
    // Runs everything with both template forms, which must give the same controls.
    for (bool extended : { false, true }) {
        SCOPED_TRACE(extended);
        TemplateBuilder items(extended, WS_POPUP | WS_CAPTION | DS_SETFONT, 100, 50, u"Items");
        items.Item(u"EDIT", 10, u"start", WS_TABSTOP, 4, 4, 80, 12)
            .Item(u"UiTestCheck", 11, u"", WS_TABSTOP, 4, 20, 80, 10)
            .Item(u"UiTestCheck", 12, u"", WS_TABSTOP, 4, 32, 80, 10);
        Recorder recorder;
        HWND dialog = CreateDialogIndirectParamW(
            nullptr, items.Get(), owner.Hwnd(), RecordingProc, reinterpret_cast<LPARAM>(&recorder));
        ASSERT_NE(dialog, nullptr) << GetLastError();
        char16_t text[32];
        EXPECT_EQ(GetDlgItemTextW(dialog, 10, text, 32), 5u);
        EXPECT_EQ(std::u16string(text), u"start");
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, 12)), 12);
        EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
        EXPECT_EQ(GetDlgItemTextW(dialog, 99, text, 32), 0u);

        // The rows probe the limits. 4294967295 is the largest unsigned value and one more
        // overflows; 2147483648 is one above the largest signed value. A minus without isSigned,
        // trailing letters and an empty text are refused, with 0 as value.
        struct Number {
            const char16_t* text;
            BOOL isSigned;
            UINT value;
            BOOL translated;
        } numbers[] = {
            { u"-5", TRUE, static_cast<UINT>(-5), TRUE },
            { u" 12 ", FALSE, 12, TRUE },
            { u"4294967295", FALSE, 4294967295u, TRUE },
            { u"4294967296", FALSE, 0, FALSE },
            { u"-1", FALSE, 0, FALSE },
            { u"2147483648", TRUE, 0, FALSE },
            { u"12a", TRUE, 0, FALSE },
            { u"", TRUE, 0, FALSE },
        };
        for (const Number& n : numbers) {
            SetDlgItemTextW(dialog, 10, n.text);
            // Neither TRUE nor FALSE, so the comparison fails if the call does not write it.
            BOOL translated = -1;
            EXPECT_EQ(GetDlgItemInt(dialog, 10, &translated, n.isSigned), n.value)
                << platform::win::ToUtf8(n.text);
            EXPECT_EQ(translated, n.translated) << platform::win::ToUtf8(n.text);
        }
        // The value passes as unsigned bits, and the last argument makes it print as -42; with
        // FALSE it would be 4294967254.
        EXPECT_TRUE(SetDlgItemInt(dialog, 10, static_cast<UINT>(-42), TRUE));
        GetDlgItemTextW(dialog, 10, text, 32);
        EXPECT_EQ(std::u16string(text), u"-42");

        EXPECT_TRUE(CheckDlgButton(dialog, 11, BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dialog, 11), BST_CHECKED);
        // Checks 12 and clears the rest of the range 11 to 12, which undoes the check set on 11
        // above.
        EXPECT_TRUE(CheckRadioButton(dialog, 11, 12, 12));
        EXPECT_EQ(IsDlgButtonChecked(dialog, 11), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 12), BST_CHECKED);
        EXPECT_FALSE(CheckDlgButton(dialog, 99, BST_CHECKED));

        // WM_CLOSE asks the procedure for IDCANCEL; the window stays.
        SendMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(recorder.commands, (std::vector<int> { IDCANCEL }));
        EXPECT_TRUE(IsWindow(dialog));
        // On a modeless dialog this only hides the window. It exists until DestroyWindow, after
        // which the same call has to fail.
        EXPECT_TRUE(EndDialog(dialog, 1));
        EXPECT_FALSE(IsWindowVisible(dialog));
        DestroyWindow(dialog);
        EXPECT_FALSE(EndDialog(dialog, 1));
    }
}

namespace {

// Throws in two situations: while the dialog is being created and in answer to an ordinary send.
INT_PTR CALLBACK ThrowingProc(HWND, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG || message == WM_USER + 5)
        throw std::runtime_error("dialog handler failed");
    return FALSE;
}

} // namespace

// A dialog procedure is an edge: what it throws is traced and the message left to the dialog's
// own handling, so the dialog still comes up.
TEST_F(Dialogs, AThrowingDialogProcedureIsTracedAndTheDialogGoesOn)
{
    OwnerWindow owner;
    TemplateBuilder plain(
        false, WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT, 100, 50, u"Failing");
    plain.Item(u"EDIT", 10, u"", WS_TABSTOP, 4, 4, 80, 12);
    // Started before the dialog is created, because the first exception is thrown during that
    // call.
    platform::win::StartDebugCapture();
    HWND dialog = CreateDialogIndirectParamW(nullptr, plain.Get(), owner.Hwnd(), ThrowingProc, 0);
    ASSERT_NE(dialog, nullptr) << GetLastError();
    // The exception does not reach the sender, which gets 0.
    EXPECT_EQ(SendMessageW(dialog, WM_USER + 5, 0, 0), 0);
    std::u16string output = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();
    char where[64];
    // The trace names the dialog by its handle, which differs in each run, so the expected text is
    // built from it.
    std::snprintf(where, sizeof where, "dialog procedure of 0x%llX",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(dialog)));
    std::u16string prefix = platform::win::FromUtf8(where);
    // The lines come in the order of the throws: 0x0110 is WM_INITDIALOG, and 0x0405 is WM_USER,
    // 0x0400, plus 5.
    EXPECT_EQ(output,
        prefix + u", message 0x0110: dialog handler failed\n" + prefix
            + u", message 0x0405: dialog handler failed\n");
    // the default answer to WM_INITDIALOG: the first tab stop has the focus
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 10));
    EXPECT_TRUE(DestroyWindow(dialog));
}
