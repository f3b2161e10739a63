// The native text editor's window side: opening and closing the edit control (window thread,
// reached by MAIN_EVENT_GUI from the VM thread), its subclass procedure, and the toolkit
// handlers it installs in the text-box class for the open component (VM thread).
#include "graphics/NativeTextEditor.h"

#include "graphics/NativeControls.h"
#include "graphics/PhoneBook.h"
#include "graphics/QgurToolkit.h"
#include "graphics/QmFont.h"
#include "graphics/VirtualScreen.h"
#include "platform/shell/AygShell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/Keys.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/Painting.h"
#include "platform/user/Styles.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/ModuleState.h"
#include "utils/LocaleMgr.h"
#include "vmservices/AmUiNotify.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <algorithm>
#include <atomic>
#include <bitset>

namespace {

constexpr int32_t kTextBoxType = 8;
constexpr int32_t kAppTypeTextField = 266;
constexpr DWORD kBaseStyle = 0x508010C0;
constexpr UINT kStrEndInput = 2502;
constexpr UINT kStrPhoneBook = 1467;
constexpr UINT kBackKey = 0x1B;
constexpr int32_t kCommandEnd = 1;
constexpr int32_t kCommandCancel = 2;
constexpr int32_t kCommandPhoneBook = 111;
constexpr int32_t kConstraintsNumeric = 2;
constexpr int32_t kConstraintsPhone = 3;
constexpr int32_t kConstraintsDecimal = 5;

// One editor's working state, wiped as a whole by TextEditorResetState. It therefore loses the
// saved window procedure as well, so a reset has to come before that procedure is stored.
struct TextBoxState {
    WNDPROC previous = nullptr;
    // 0 after a reset, 1 once OnGuiSetFocus has asked for the focus, 2 when WM_SETFOCUS has
    // arrived, 3 after a loss to the VM window or one that OnSetFocus caused itself, 4 after a
    // loss to some other window.
    int32_t focusState = 0;
    // Set when the focus goes somewhere that does not belong to the editor. While it is set, a
    // returning focus is handed on to the VM window instead of reopening input.
    bool focusLeft = false;
    // True from just before the picker opens until its WM_PHONEBOOK_END. It sends the soft-key
    // commands to the picker and keeps the focus loss from counting as leaving.
    bool phoneBook = false;
    HWND focusedEdit = nullptr;
    // Lines to add to the control at the next key-up: OnChar sets it on Enter, and a key-down
    // clears it.
    int32_t grow = 0;
    // Indexed by the low 8 bits of the virtual key.
    std::bitset<256> keysDown;
};

struct TextEditorModule {
    std::atomic<HWND> edit { nullptr };
    std::atomic<int32_t> component { -1 };
    TextBoxState state;
};

TextEditorModule& Editor() { return platform::win::Module<TextEditorModule>(); }
TextBoxState& State() { return Editor().state; }

// Assigns the members one by one because the atomics make the struct itself non-assignable. The
// edit window is not destroyed here.
void ResetEditor()
{
    Editor().edit = nullptr;
    Editor().component = -1;
    Editor().state = TextBoxState {};
}
MIVREL_TEST_RESET(Graphics, ResetEditor);

// Reaches the edit control's own procedure without passing through TextBox_WndProc again, so the
// handlers can query the control without recursion. The fallback covers the time when no procedure
// has been stored, such as right after a reset.
LRESULT Previous(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return State().previous ? CallWindowProcW(State().previous, window, message, wParam, lParam)
                            : DefWindowProcW(window, message, wParam, lParam);
}

std::u16string EditText(HWND window)
{
    const auto length = static_cast<int>(Previous(window, WM_GETTEXTLENGTH, 0, 0));
    // One unit more than the length, because WM_GETTEXT counts the terminator in the buffer size
    // but not in its result. The resize below drops it again.
    std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
    const auto got = static_cast<int>(
        Previous(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(static_cast<std::size_t>(std::clamp(got, 0, length)));
    return text;
}

DWORD SelectionStart(HWND window)
{
    DWORD start = 0, end = 0;
    // The positions are taken through the two pointers because the packed return value has just 16
    // bits for each of them.
    Previous(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start;
}

DWORD SelectionEnd(HWND window)
{
    DWORD start = 0, end = 0;
    Previous(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return end;
}

void StoreCaret(HWND window)
{
    if (QgurToolkit().setCaret)
        QgurToolkit().setCaret(TextInputGetCurrent(), static_cast<int32_t>(SelectionStart(window)));
}

// Reports type 3 with the select code, the pair that NotifyInputMethodFinished looks for. Nothing
// is closed here; the toolkit decides that when the event comes round.
void EndInput() { AmNotifyKeyEvent(3, kAmEventKeySelect, 0); }

// Waits until the VM window has handled the message, and does nothing when there is no such
// window.
void SendToVm(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HWND vm = NativeControlsVmWindow())
        SendMessageW(vm, message, wParam, lParam);
}

void OpenPhoneBook(HWND window)
{
    // Must be set before the call: the picker takes the focus while it opens, so OnKillFocus runs
    // inside PhoneBookOpen and reads this flag.
    State().phoneBook = true;
    PhoneBookOpen(window);
}

// Carries out a soft-key command. With the picker open, end and cancel become its OK and Cancel;
// without it, end finishes the input and cancel does nothing. A command of -1 falls through to the
// default.
void OnCommandInner(HWND window, int32_t command)
{
    const int32_t constraints = QgurGet(TextInputGetCurrent(), kQgurConstraints);
    switch (command) {
    case kCommandEnd:
        if (State().phoneBook)
            SendMessageW(PhoneBookListWindow(), WM_COMMAND, IDOK, 0);
        else
            EndInput();
        break;
    case kCommandCancel:
        if (State().phoneBook)
            SendMessageW(PhoneBookListWindow(), WM_COMMAND, IDCANCEL, 0);
        break;
    case kCommandPhoneBook:
        if (constraints == kConstraintsPhone)
            OpenPhoneBook(window);
        break;
    default:
        break;
    }
}

// Gives -1 when the host has no soft-key lookup, which OnCommandInner ignores.
int32_t SoftKeyCommand(UINT virtualKey)
{
    const NativeControlsHostLink& host = NativeControlsHost();
    return host.softKeyCommand ? host.softKeyCommand(virtualKey) : -1;
}

void OnGuiSetFocus(HWND window)
{
    // Written before SetFocus, since that call delivers WM_SETFOCUS before it returns and
    // OnSetFocus then moves the state on to 2.
    State().focusState = 1;
    State().focusedEdit = window;
    SendToVm(MAIN_EVENT_TEXT_INPUT, 1, reinterpret_cast<LPARAM>(window));
    SetFocus(window);
}

// Sets up soft keys, back key and input mode for the component's constraints. OnKillFocus undoes
// the soft-key lock and the back-key override.
void OnSetFocus(HWND window)
{
    TextBoxState& state = State();
    state.focusState = 2;
    // The focus came back after the editor was left. Passing it on raises WM_KILLFOCUS here, which
    // clears focusLeft, so the next arrival takes the normal path.
    if (state.focusLeft) {
        SetFocus(NativeControlsVmWindow());
        return;
    }
    const NativeControlsHostLink& host = NativeControlsHost();
    const int32_t component = TextInputGetCurrent();
    const int32_t constraints = QgurGet(component, kQgurConstraints);
    if (host.lockSoftKeys)
        host.lockSoftKeys(1);
    // The second soft key starts blank and disabled; the phone branch below labels and enables it
    // again, so it has to come after this.
    if (host.setSoftKeyLabel) {
        host.setSoftKeyLabel(402, 402, u"");
        host.setSoftKeyLabel(401, kCommandEnd, LocaleMgr_LoadStr(kStrEndInput));
    }
    if (host.enableSoftKey)
        host.enableSoftKey(402, 0);
    if (host.overrideBackKey)
        host.overrideBackKey(kBackKey, 1);
    wm_gfx_OpenInput();
    if (constraints == kConstraintsPhone) {
        if (host.setSoftKeyLabel)
            host.setSoftKeyLabel(402, kCommandPhoneBook, LocaleMgr_LoadStr(kStrPhoneBook));
        if (host.enableSoftKey)
            host.enableSoftKey(402, 1);
        SendMessageW(window, EM_SETINPUTMODE, 0, EIM_NUMBERS);
    } else if (constraints == kConstraintsNumeric || constraints == kConstraintsDecimal) {
        SendMessageW(window, EM_SETINPUTMODE, 0, EIM_NUMBERS);
    } else if (QgurToolkit().inputModeText
        && QgurToolkit().inputModeText(component) == u"MIDP_UPPERCASE_LATIN") {
        SendMessageW(window, EM_SETINPUTMODE, 0, 0x02020000);
        // Adds the flag to the live style, so the control itself turns typed letters into
        // capitals.
        SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | ES_UPPERCASE);
    }
    StoreCaret(window);
}

bool IsSymbolMenu(HWND window)
{
    // A class name longer than 31 characters arrives cut off, which still cannot equal the shorter
    // name compared here. A failed call gives 0 and counts as no match.
    char16_t name[32] {};
    return GetClassNameW(window, name, 32) > 0 && std::u16string(name) == u"MS_SymMenu";
}

// Sorts focus losses into three kinds: the editor's own hand-over, a move to the VM window, and a
// move elsewhere. Just the last can set focusLeft and report code 2 to the VM window.
void OnKillFocus(HWND window, HWND newFocus)
{
    TextBoxState& state = State();
    const NativeControlsHostLink& host = NativeControlsHost();
    state.focusState = 3;
    if (host.lockSoftKeys)
        host.lockSoftKeys(0);
    // This loss was caused by OnSetFocus passing the focus on. It returned before opening input or
    // overriding the back key, so neither is undone here.
    if (state.focusLeft) {
        state.focusLeft = false;
        return;
    }
    wm_gfx_CloseInput();
    if (host.overrideBackKey)
        host.overrideBackKey(kBackKey, 0);
    HWND vm = NativeControlsVmWindow();
    // Leaves the state at 3, which OnSetCursor later takes as the sign that the input has to be
    // ended.
    if (newFocus && newFocus == vm)
        return;
    state.focusState = 4;
    state.focusLeft = true;
    // The picker, children of the VM window and the symbol menu are part of editing, so moving
    // there is not leaving. A null newFocus stays a departure unless the picker is open.
    if (state.phoneBook || (newFocus && (IsChild(vm, newFocus) || IsSymbolMenu(newFocus))))
        state.focusLeft = false;
    if (state.focusLeft)
        SendToVm(MAIN_EVENT_TEXT_INPUT, 2, reinterpret_cast<LPARAM>(window));
}

void OnSetCursor(HWND window)
{
    TextBoxState& state = State();
    const int32_t component = TextInputGetCurrent();
    // The focus is with the VM window while the control is touched again: the running input is
    // ended first, then the control asks for the focus anew below.
    if (state.focusState == 3) {
        SetFocus(NativeControlsVmWindow());
        EndInput();
        state.focusState = 1;
    }
    // Raises the component's state to 3 but does not lower a higher one. Paint draws the focus
    // frame from 2 upwards.
    if (QgurGet(component, kQgurState) < 3 && QgurToolkit().storeState)
        QgurToolkit().storeState(component, 3);
    OnGuiSetFocus(window);
}

// Handles, in this order, leaving by arrow key, growing after Enter, and the soft, back, end and
// home keys. The first two return early, so the order decides which one wins.
void OnKeyUp(HWND window, WPARAM key, LPARAM lParam)
{
    TextBoxState& state = State();
    StoreCaret(window);
    const std::size_t bit = key & 0xFF;
    // Read before the bit is cleared, since the check further down needs to know whether the press
    // was seen here.
    const bool wasDown = state.keysDown.test(bit);
    state.keysDown.reset(bit);
    const int32_t component = TextInputGetCurrent();
    // With focus policy 1, up and down move out of the field: the input is ended and the key-up is
    // passed to the VM window, so that it sees the key too.
    if (QgurGet(component, kQgurFocusPolicy) == 1 && (key == VK_UP || key == VK_DOWN)) {
        SetFocus(NativeControlsVmWindow());
        EndInput();
        SendToVm(WM_KEYUP, key, lParam);
        return;
    }
    // Enter has added its line by now, so the present height still belongs to lines minus grow.
    // For example, 3 lines after Enter with a height of 40 give a divisor of 2, a line height of
    // 20 and a new height of 60.
    if (state.grow > 0) {
        RECT rect {};
        GetWindowRect(window, &rect);
        const std::u16string text = EditText(window);
        const auto lines = static_cast<int32_t>(std::count(text.begin(), text.end(), u'\n')) + 1;
        const int32_t divisor = lines - state.grow;
        // a control that refused the Enter has one line: nothing to measure a line by
        if (divisor <= 0)
            return;
        const int32_t height = rect.bottom - rect.top;
        const int32_t lineHeight = height / divisor;
        // The zero position is ignored because of SWP_NOMOVE; just the height changes.
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left,
            height + state.grow * lineHeight, SWP_NOMOVE | SWP_NOZORDER);
        return;
    }
    // A key pressed before the control had the focus and released in it must not trigger an
    // action.
    if (!wasDown)
        return;
    if (key == VK_F1 || key == VK_F2)
        OnCommandInner(window, SoftKeyCommand(static_cast<UINT>(key)));
    else if (key == kBackKey)
        SHSendBackToFocusWindow(WM_HOTKEY, 2, 0x1B0000);
    else if (key == VK_F4 || key == VK_LWIN)
        SetForegroundWindow(
            reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(GetDesktopWindow()) | 1));
}

// Covers a to z; accented and non-Latin letters come back unchanged.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// Builds the text as it would be after the character, tests it against the maximum size and the
// constraints, and passes the character to the control if it holds. Returning 0 drops the
// character.
LRESULT OnChar(HWND window, WPARAM wParam, LPARAM lParam)
{
    TextBoxState& state = State();
    const int32_t component = TextInputGetCurrent();
    auto character = static_cast<char16_t>(wParam);
    const std::u16string current = EditText(window);
    const std::size_t n = current.size();
    // Clamped to the text length, so the insert, erase and index operations below stay inside the
    // string.
    const std::size_t caret = std::min<std::size_t>(SelectionEnd(window), n);
    const int32_t maxSize = QgurGet(component, kQgurMaxSize);
    const int32_t constraints = QgurGet(component, kQgurConstraints);
    const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    // Growing is limited to multi-line form fields without constraints; other controls keep their
    // height on Enter.
    const bool mayGrow = QgurGet(component, kQgurAppType) == kAppTypeTextField
        && (style & ES_MULTILINE) && constraints == 0;
    std::u16string preview = current;
    if (character == u'\r') {
        preview.insert(caret, u"\r\n");
        // Compares the length before Enter, in the control's own units where a line break counts
        // as two: 9 units with a maximum of 10 grow, 10 do not. The resize itself waits for
        // OnKeyUp.
        if (mayGrow)
            state.grow = static_cast<int32_t>(n) < maxSize ? 1 : 0;
    } else if (character == u'\b') {
        if (caret > 0) {
            // a CR LF goes as one; a lone LF (or one at the start) alone
            const bool pair
                = caret >= 2 && current[caret - 1] == u'\n' && current[caret - 2] == u'\r';
            // With "a", CR, LF and the caret at 3, both units go and "a" is left, so the preview
            // does not end in a stray CR.
            preview.erase(caret - (pair ? 2 : 1), pair ? 2 : 1);
        }
    } else {
        preview.insert(caret, 1, character);
    }
    // The maximum counts toolkit characters, where a line break is one, while the control counts
    // two. With a maximum of 5, "ab", CR LF, "cd" has 6 units but 5 characters, so it passes and
    // the control's limit becomes 6.
    const std::u16string lfPreview = FromEditLineBreaks(preview);
    const auto crCount = static_cast<int32_t>(preview.size() - lfPreview.size());
    if (maxSize < static_cast<int32_t>(lfPreview.size()))
        return 0;
    Previous(window, EM_LIMITTEXT, static_cast<WPARAM>(crCount + maxSize), 0);
    // A typed Enter carries a repeat count in lParam and is dropped in a single-line control; one
    // sent with lParam 0 goes through.
    if (character == u'\r' && lParam != 0 && !(style & ES_MULTILINE))
        return 0;
    // Enter and backspace skip the character test, because the numeric, phone and decimal sets do
    // not contain them and deleting would be refused.
    if (character != u'\r' && character != u'\b'
        && !TextBox_IsCharAllowed(constraints, character, lfPreview))
        return 0;
    // Mode 1 capitalises at the start and after a space. Mode 2 does so at the start and after a
    // full stop and a space: with "a. " and the caret at 3, a typed b becomes B.
    const int32_t capital = QgurGet(component, kQgurCapitalMode);
    if ((capital == 1 && (caret == 0 || current[caret - 1] == u' '))
        || (capital == 2
            && (caret == 0
                || (caret >= 3 && current[caret - 2] == u'.' && current[caret - 1] == u' '))))
        character = Upper(character);
    return Previous(window, WM_CHAR, character, lParam);
}

// Takes the picker down in either case, and replaces the text when the low word is 1 and a number
// was chosen. The number outlives the picker because the phone book keeps it apart from the
// window.
void OnPhoneBookEnd(HWND window, WPARAM wParam)
{
    State().phoneBook = false;
    PhoneBookClose();
    std::u16string number;
    PhoneBookGetChosenNumber(number);
    if (LOWORD(wParam) != 1 || number.empty())
        return;
    const auto limit = static_cast<std::size_t>(Previous(window, EM_GETLIMITTEXT, 0, 0));
    // A negative maximum becomes 0 first; converted directly to an unsigned size it would turn
    // into a huge limit.
    const auto maxSize = static_cast<std::size_t>(
        std::max<int32_t>(QgurGet(TextInputGetCurrent(), kQgurMaxSize), 0));
    const std::u16string text = PhoneBookNumberForEdit(number, std::min(limit, maxSize));
    SetWindowTextW(window, text.c_str());
    Previous(window, EM_SETSEL, 0, 0);
    Previous(window, EM_SCROLLCARET, 0, 0);
}

// Lets the control paint and then draws the focus frame, which the control's own painting could
// otherwise cover. With frameOffFirst the old frame is removed beforehand, so a component that
// lost its state ends up without one.
LRESULT Paint(HWND window, bool frameOffFirst)
{
    const bool focused = QgurGet(TextInputGetCurrent(), kQgurState) >= 2;
    if (frameOffFirst)
        DrawFocusFrame(window, false);
    const LRESULT result = Previous(window, WM_PAINT, 0, 0);
    if (focused)
        DrawFocusFrame(window, true);
    return result;
}

// Handlers that break still let the control's own procedure see the message at the end. Those that
// return have either called it themselves or keep the message from it.
LRESULT TextBox_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TextBoxState& state = State();
    switch (message) {
    case WM_SETFOCUS:
        OnSetFocus(window);
        break;
    case WM_KILLFOCUS:
        OnKillFocus(window, reinterpret_cast<HWND>(wParam));
        break;
    case WM_PAINT: {
        const LRESULT result = Paint(window, false);
        StoreCaret(window);
        return result;
    }
    case WM_SETCURSOR:
        OnSetCursor(window);
        break;
    case WM_KEYDOWN:
        // Forgets growth asked for by an earlier press. Key-down, character, key-up is the order
        // for a key, so a value set in OnChar lasts until that key's release.
        state.grow = 0;
        state.keysDown.set(wParam & 0xFF);
        break;
    case WM_KEYUP:
        OnKeyUp(window, wParam, lParam);
        break;
    case WM_CHAR:
        return OnChar(window, wParam, lParam);
    case WM_COMMAND:
        // Soft keys are ignored while the VM window has the focus. Ids other than 401 and 402
        // become -1, which does nothing.
        if (state.focusState != 3) {
            const WORD id = LOWORD(wParam);
            OnCommandInner(window,
                id == 401       ? SoftKeyCommand(VK_F1)
                    : id == 402 ? SoftKeyCommand(VK_F2)
                                : -1);
        }
        break;
    case WM_LBUTTONUP:
        StoreCaret(window);
        break;
    case WM_HOTKEY:
        // The high word of a hot-key message's lParam is the virtual key.
        if (HIWORD(lParam) == VK_F2
            && QgurGet(TextInputGetCurrent(), kQgurConstraints) == kConstraintsPhone)
            OpenPhoneBook(window);
        break;
    case WM_PHONEBOOK_END:
        OnPhoneBookEnd(window, wParam);
        break;
    case WM_USER_GUI_SETFOCUS:
        OnGuiSetFocus(window);
        break;
    case WM_USER_GUI_TXT_SETSTATE:
        return Paint(window, true);
    // A parameter of 1 cancels a recorded departure, so the next focus arrival sets the editor up
    // instead of passing the focus back.
    case 5171: // VM_TEXT_BOX_SET_VM_STATE
        if (wParam == 1)
            state.focusLeft = false;
        return 0;
    default:
        break;
    }
    return Previous(window, message, wParam, lParam);
}

// VM thread: the open component's property changes hand the text box a select, from which it
// decides whether its active state (and so the editor) ends.
int32_t ComEvtHandler(QgurComEvent* event)
{
    const QgurToolkitLink& toolkit = QgurToolkit();
    if (event->component == TextInputGetCurrent()) {
        // Gets the default handling, but its result is replaced by 0 and no select is sent.
        if (event->number == 14) {
            toolkit.defaultCom(kQgurTextBoxClass, event);
            return 0;
        }
        // The same numbers TextEditorLaunch registers. The select goes first, then the change
        // itself reaches the default handler below.
        if (event->number >= 29 && event->number <= 39) {
            QgurKeyEvent select { event->component, 3, 20, 0 };
            toolkit.defaultKey(kQgurTextBoxClass, &select);
        }
    }
    return toolkit.defaultCom(kQgurTextBoxClass, event);
}

// VM thread: the select that the editor posted comes back through Java's key queue; the
// component's other keys are not the toolkit's while the editor is open.
int32_t NotifyInputMethodFinished(QgurKeyEvent* event)
{
    const QgurToolkitLink& toolkit = QgurToolkit();
    if (event->component != TextInputGetCurrent())
        return toolkit.defaultKey(kQgurTextBoxClass, event);
    // The posted code 0x80000014 is exchanged for key 20, which is 0x14, before the class's
    // default handler sees it.
    if (event->type == 3 && event->keyIndex == kAmEventKeySelect) {
        QgurKeyEvent select { event->component, 3, 20, 0 };
        return toolkit.defaultKey(kQgurTextBoxClass, &select);
    }
    return 0;
}

// Splits a one-based toolkit font number into the two arguments of the font lookup. Number 30
// gives index 29, hence 29 % 3 + 1 = 3 and 32 | 5 / 3 = 33. Numbers out of range give null.
HFONT NativeFont(int32_t toolkitFont)
{
    const int32_t index = toolkitFont - 1;
    if (index < 0 || index >= kQmFontCount)
        return nullptr;
    QmFont* font = QmFontGetFont(index % 3 + 1, index / 24 * 32 | index % 24 / 3);
    // The font found must carry the same index; a different one is not used, and null leaves the
    // control with the system font.
    return font && font->index == index ? font->handle : nullptr;
}

} // namespace

// Installs the toolkit handlers, creates and fills the control, and only then subclasses it and
// gives it the focus, so the setup messages do not run through TextBox_WndProc.
void TextEditorLaunch(int32_t component)
{
    const QgurToolkitLink& toolkit = QgurToolkit();
    if (!toolkit.get)
        return;
    if (QgurGet(component, kQgurType) != kTextBoxType) {
        toolkit.reportPlatformError(1);
        return;
    }
    for (int32_t number = 29; number <= 39; ++number)
        toolkit.setComHandler(kQgurTextBoxClass, number, ComEvtHandler);
    toolkit.setComHandler(kQgurTextBoxClass, 14, ComEvtHandler);
    toolkit.setKeyHandler(kQgurTextBoxClass, NotifyInputMethodFinished);

    const int32_t constraints = QgurGet(component, kQgurConstraints);
    const bool password = QgurGet(component, kQgurPassword) == 1;
    const bool editable = QgurGet(component, kQgurEditable) == 1;
    const std::u16string text = toolkit.text(component);
    // Constrained and password fields are single-line. Password text also keeps its line ends
    // unconverted.
    const bool multiline = !password && constraints == 0;
    const std::u16string display = password ? text : ToEditLineBreaks(text);
    const int32_t maxSize = QgurGet(component, kQgurMaxSize);
    DWORD style = kBaseStyle;
    if (multiline)
        style |= ES_MULTILINE;
    if (!editable)
        style |= ES_READONLY;
    if (password)
        style = (style & ~ES_MULTILINE) | ES_PASSWORD;
    HWND vm = NativeControlsVmWindow();
    platform::ui::EnsureControlClasses();
    HWND edit = CreateWindowExW(0, WC_EDIT, u"", style, QgurGet(component, kQgurX),
        QgurGet(component, kQgurY), QgurGet(component, kQgurWidth), QgurGet(component, kQgurHeight),
        vm, reinterpret_cast<HMENU>(static_cast<intptr_t>(-1)), nullptr, nullptr);
    // no control, no editor: the toolkit's text stays as it is
    if (!edit)
        return;
    SendMessageW(edit, WM_SETFONT,
        reinterpret_cast<WPARAM>(NativeFont(QgurGet(component, kQgurFont))), FALSE);
    int tabStop = 1;
    SendMessageW(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
    // Makes room for the CRs that were added: "ab", LF, "cd" has 5 characters and shows as 6, so a
    // maximum of 5 becomes a limit of 6. OnChar recomputes this for the characters it passes on.
    SendMessageW(edit, EM_LIMITTEXT,
        static_cast<WPARAM>(maxSize + static_cast<int32_t>(display.size() - text.size())), 0);
    SetWindowTextW(edit, display.c_str());
    SendMessageW(edit, EM_SETSEL, display.size(), static_cast<LPARAM>(display.size()));
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    toolkit.setNativePeer(component, static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(edit)));
    // Has to precede the line that saves the previous procedure, which this reset would wipe. The
    // component is stored before subclassing because the handlers look it up.
    TextEditorResetState();
    Editor().edit = edit;
    Editor().component = component;
    State().previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TextBox_WndProc)));
    // Paints the focus frame, then the second message asks for the focus. Both need the new
    // procedure in place.
    SendMessageW(edit, WM_USER_GUI_TXT_SETSTATE, 1, component);
    SendMessageW(edit, WM_USER_GUI_SETFOCUS, 1, 0);
}

void TextEditorClose()
{
    HWND vm = NativeControlsVmWindow();
    // Moving the focus first lets OnKillFocus see the VM window as its target while the component
    // is still known: input and back key are restored and no departure is reported.
    SetFocus(vm);
    if (HWND edit = Editor().edit.load())
        DestroyWindow(edit);
    if (vm)
        InvalidateRect(vm, nullptr, FALSE);
    // Cleared after the destruction, since messages sent during it can still ask for the current
    // component.
    Editor().edit = nullptr;
    Editor().component = -1;
}

void TextEditorResetState() { State() = TextBoxState {}; }

HWND TextEditorFocusedEdit() { return State().focusedEdit; }

HWND TextInputGetCurrentEdit() { return Editor().edit.load(); }

int32_t TextInputGetCurrent() { return Editor().component.load(); }

// Expects LF line ends: a CR goes in front of every LF without a look at what precedes it. "a",
// LF, "b" grows from 3 to 4 units.
std::u16string ToEditLineBreaks(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\n')
            out += u'\r';
        out += c;
    }
    return out;
}

std::u16string FromEditLineBreaks(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            // Skips the LF of a pair, so CR LF yields one LF and not two.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Refuses a leading zero that is followed by something other than a point: "0" and "0.5" pass,
// "05" does not.
bool TextBox_IsDecimalTextValid(const std::u16string& preview)
{
    if (preview == u"." || preview == u"-" || preview.size() < 2 || preview[0] != u'0')
        return true;
    return preview[1] == u'.';
}

// Tests the character against a fixed set; the decimal case looks at the whole preview too.
// Constraints outside 0 to 5 refuse every character.
bool TextBox_IsCharAllowed(int32_t constraints, char16_t character, const std::u16string& preview)
{
    auto among
        = [&](std::u16string_view set) { return set.find(character) != std::u16string_view::npos; };
    switch (constraints) {
    case 0:
    case 1:
    case 4:
        return true;
    case kConstraintsNumeric:
        return among(u"0123456789-");
    case kConstraintsPhone:
        return among(u"0123456789+#*");
    case kConstraintsDecimal:
        return among(u"0123456789-.") && TextBox_IsDecimalTextValid(preview);
    default:
        return false;
    }
}
