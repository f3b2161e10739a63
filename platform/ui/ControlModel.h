// What tests read of the standard and common controls: a copy of a control's state, taken on
// the control's own thread (a direct call there, a sent message from any other thread of the
// process), found by window handle or by parent and control id. Controls of other processes
// are not readable here.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

enum class ControlKind {
    Static,
    Button,
    Edit,
    ScrollBar,
    ListBox,
    ComboBox,
    ListView,
    Progress,
    UpDown
};

struct ControlRow {
    std::u16string text; // the first column's
    std::vector<std::u16string> subItems; // list view: the texts of columns 1...
    LPARAM data = 0;
    int image = -1;
    UINT state = 0; // list view: LVIS_ bits
};

struct ControlColumn {
    std::u16string text;
    int width = 0;
    int format = 0;
};

struct ControlSnapshot {
    HWND hwnd = nullptr;
    ControlKind kind = ControlKind::Static;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    bool enabled = false;
    bool visible = false;
    bool focused = false;
    RECT rect {}; // in the parent's client area (on the screen for a top-level control)

    std::u16string text; // the window text; an edit's real text
    std::u16string shownText; // what the control paints (masked for a password)

    // EDIT
    DWORD selectionStart = 0;
    DWORD selectionEnd = 0;
    UINT limit = 0;
    bool readOnly = false;
    bool modified = false;
    int lineCount = 0;
    int firstVisibleLine = 0;
    int scrollColumn = 0; // pixels the text is scrolled to the left (ES_AUTOHSCROLL)
    std::vector<int> tabStops;
    LPARAM inputMode = 0;
    bool inputModeSet = false;
    WCHAR passwordChar = 0;

    // BUTTON: BST_ state; STATIC / BUTTON: the image shown
    WPARAM check = 0;
    bool pushed = false;
    HANDLE image = nullptr;
    UINT imageType = 0;

    // LISTBOX, COMBOBOX, list view
    std::vector<ControlRow> rows;
    std::vector<ControlColumn> columns;
    int selection = -1; // the list box's and combo box's; the list view's first selected row
    int focusRow = -1; // the list view's
    int topIndex = 0;
    int rowHeight = 0;
    bool droppedDown = false;
    DWORD listExStyle = 0;
    HIMAGELIST smallImages = nullptr;
    HIMAGELIST normalImages = nullptr;

    // SCROLLBAR, progress bar, up-down control
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    UINT page = 0;
    int trackPosition = 0;
    int step = 0;
    bool tracking = false;
    HWND buddy = nullptr;
};

// Nullopt when `hwnd` is no control of this process, or its thread did not answer in time.
std::optional<ControlSnapshot> ReadControl(HWND hwnd);
// The child of `parent` with that id.
std::optional<ControlSnapshot> ReadControl(HWND parent, int id);
HWND FindControl(HWND parent, int id);

// A window's own scroll bar (SB_VERT or SB_HORZ of a WS_VSCROLL / WS_HSCROLL window).
struct WindowScrollBar {
    int minimum = 0;
    int maximum = 0;
    UINT page = 0;
    int position = 0;
    int trackPosition = 0;
    bool shown = false;
    bool enabled = true;
};
std::optional<WindowScrollBar> ReadWindowScrollBar(HWND hwnd, int bar);

// Tests: forget every control and window scroll bar of this process (no procedure is called).
void ResetControlsForTests();

} // namespace platform::ui
