// What the control files share: the object behind each control window and the procedure that
// finds it, the process's table of controls, notifications to the parent, and the plain
// painting every control does through GDI. A control's object is made at WM_NCCREATE and let go
// at WM_NCDESTROY; it is touched only on its window's thread. The table has one lock, held only
// while it is looked up or changed.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/ui/ControlModel.h"
#include "platform/ui/Controls.h"
#include "platform/user/User.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Control {
public:
    Control(HWND hwnd, ControlKind kind);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The window procedure's body. Unhandled messages go to Default.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The model tests read; the base fills the window's part.
    virtual void Snapshot(ControlSnapshot& snapshot) const;

    HWND Hwnd() const { return m_hwnd; }
    ControlKind Kind() const { return m_kind; }

protected:
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    DWORD Style() const;
    int Id() const;
    // The title the window layer keeps (static and button texts).
    std::u16string WindowText() const;
    // The parent of a child control, the owner of any other.
    HWND NotifyTarget() const;
    // WM_COMMAND (id | code << 16, the control) to the parent.
    void SendCommand(WORD code);
    // WM_NOTIFY to the parent, with the header filled in; the parent's answer.
    LRESULT SendNotify(NMHDR& header, UINT code);
    void Redraw();
    HFONT Font() const;
    TEXTMETRICW FontMetrics() const;
    // Controls take the focus when tapped, as on the handset.
    void TakeFocusOnTap();

    HWND m_hwnd;
    ControlKind m_kind;
    HFONT m_font = nullptr;

private:
    // Measured once per font: layouts ask for the metrics at every row.
    mutable TEXTMETRICW m_metrics {};
    mutable bool m_metricsKnown = false;
};

// The table of this process's controls, by window.
void AddControl(HWND hwnd, std::shared_ptr<Control> control);
std::shared_ptr<Control> FindControlObject(HWND hwnd);
void ForgetAllControls();
// The controls `match` picks; it runs under the table's lock and must not call into the table.
std::vector<std::shared_ptr<Control>> ControlsWhere(
    const std::function<bool(const Control&)>& match);

// The procedure of a control class: the object of type T behind each window.
LRESULT DispatchToControl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
template <class T> LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        AddControl(hwnd, std::make_shared<T>(hwnd));
    return DispatchToControl(hwnd, message, wParam, lParam);
}

// The message that carries a model read to the control's thread (with kModelReadTag in wParam
// and the snapshot in lParam, so that a private message of a subclass cannot pass for it).
constexpr UINT kModelReadMessage = 0x7FE3;
constexpr WPARAM kModelReadTag = 0x4D6F646C;

// BeginPaint .. EndPaint with the control's font selected, text transparent, and the client
// rectangle at hand; the border and scroll bars are painted first.
class PaintScope {
public:
    PaintScope(HWND hwnd, HFONT font);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    HDC Dc() const { return m_paint.hdc; }
    const RECT& Client() const { return m_client; }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_paint {};
    RECT m_client {};
    HGDIOBJ m_oldFont = nullptr;
};

// A memory DC with a font selected, for measuring text outside WM_PAINT.
class MeasureScope {
public:
    explicit MeasureScope(HFONT font);
    ~MeasureScope();
    MeasureScope(const MeasureScope&) = delete;
    MeasureScope& operator=(const MeasureScope&) = delete;

    HDC Dc() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HGDIOBJ m_oldFont = nullptr;
};

// The x of every character boundary of `text` drawn from 0 (text.size() + 1 values); a tab
// goes to the next stop (`tabStops` in pixels, repeating the last interval; none: 8 average
// characters).
std::vector<int> CharacterEdges(
    HDC dc, const std::u16string& text, const std::vector<int>& tabStops);
// Draws `text` with its left edge at x, each character where CharacterEdges puts it.
void DrawEdges(HDC dc, const std::u16string& text, const std::vector<int>& edges, int x, int y,
    const RECT& clip, COLORREF color);

void FillWithColor(HDC dc, const RECT& rect, int sysColor);
void FrameWithColor(HDC dc, const RECT& rect, int sysColor);
// One line of text in `rect` with DrawTextW's DT_ flags (DT_SINGLELINE | DT_NOPREFIX added).
void DrawLine(HDC dc, const std::u16string& text, RECT rect, UINT format, int sysColor);
int TextWidth(HDC dc, const std::u16string& text);

// The border (WS_BORDER, WS_DLGFRAME, WS_EX_CLIENTEDGE) and the window scroll bars of a window,
// drawn on the screen outside its client area where no other top-level window covers it.
void PaintNonClient(HWND hwnd);

// The strings and item data of a list box or combo box, with its selection (-1: none).
struct ListItem {
    std::u16string text;
    LPARAM data = 0;
};
class ItemList {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    const ListItem& At(int index) const { return m_items[static_cast<std::size_t>(index)]; }
    ListItem& At(int index) { return m_items[static_cast<std::size_t>(index)]; }
    // At its sorted place (without regard to case) or at the end; the index.
    int Add(const std::u16string& text, bool sorted);
    // -1 appends; the index, or -1 for an index past the end.
    int Insert(int index, const std::u16string& text);
    bool Erase(int index);
    void Clear();
    // After `start` (-1: from the first), going round once: a prefix or the whole text, without
    // regard to case; -1 when none.
    int Find(int start, const std::u16string& text, bool exact) const;
    int selection = -1;
    int top = 0;

private:
    std::vector<ListItem> m_items;
};

// A list box or combo box: its items and the messages that add, find and read them, which both
// answer alike under their own numbers. The control says what an item change means to it.
class ItemListControl : public Control {
public:
    struct Messages {
        UINT addString, insertString, deleteString, resetContent, getCurSel, getText, getTextLength,
            getCount, findString, findStringExact, selectString, getItemData, setItemData;
        DWORD sortStyle;
    };

    ItemListControl(HWND hwnd, ControlKind kind, const Messages& messages);

    // The item messages; any other goes to Control.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The base's part, the rows and the selection.
    void Snapshot(ControlSnapshot& snapshot) const override;

protected:
    // Items were added, removed or cleared.
    virtual void ItemsChanged() = 0;
    // SELECTSTRING found `index`.
    virtual void SelectItem(int index) = 0;

    ItemList m_list;

private:
    const Messages& m_messages;
};

// A NUL-terminated text a message points to (empty for null).
std::u16string TextAt(LPARAM lParam);
// Copies `text` with a terminator to a buffer of unknown size, as LB_GETTEXT does; the length.
LRESULT CopyOut(const std::u16string& text, LPARAM buffer);
// Copies at most maxUnits - 1 units and a terminator; the units copied.
LRESULT CopyOut(const std::u16string& text, LPWSTR buffer, std::size_t maxUnits);

// The classes of each control file, registered by EnsureControlClasses.
void RegisterStaticClass();
void RegisterButtonClass();
void RegisterEditClass();
void RegisterScrollBarClass();
void RegisterListBoxClass();
void RegisterComboBoxClass();
void RegisterListViewClass();
void RegisterProgressClass();
void RegisterUpDownClass();
// A system class record for one of ours.
bool RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style, int background);

// A list box or edit that is the buddy of an up-down control gives it its arrow keys: true when
// one took the key.
bool ForwardKeyToUpDown(HWND buddy, UINT virtualKey);
// The list box's spin step: moves the selection by `delta`, wrapping when asked; true when it
// moved. (ControlListBox.cpp)
bool SpinListBox(HWND listBox, int delta, bool wrap);

// A scroll bar's numbers, of a SCROLLBAR control or of a window (ControlScrollInfo.cpp).
struct ScrollState {
    int minimum = 0;
    int maximum = 0;
    UINT page = 0;
    int position = 0;
    int trackPosition = 0;
    bool tracking = false;
    bool enabled = true;
};
// Takes the fields the record's mask names, then keeps page and position in the range.
void ApplyScrollInfo(ScrollState& state, const SCROLLINFO& info);
void FillScrollInfo(const ScrollState& state, SCROLLINFO& info);
// ERROR_INVALID_PARAMETER for a record of neither size the handset knows.
bool ValidScrollInfoSize(const SCROLLINFO* info);
// The largest position the page allows.
int MaxScrollPosition(const ScrollState& state);
// The parts of a bar: an arrow of the bar's thickness at each end, the track between them and
// the thumb in it (when the page is smaller than the range and the bar is enabled).
struct ScrollBarParts {
    RECT lineUp {};
    RECT lineDown {};
    RECT track {};
    RECT thumb {};
    bool hasThumb = false;
};
ScrollBarParts LayOutScrollBar(const RECT& rect, bool vertical, const ScrollState& state);
// The position whose thumb starts `offsetPixels` into the track.
int PositionAtThumbOffset(
    const ScrollBarParts& parts, bool vertical, const ScrollState& state, int offsetPixels);
void DrawScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollState& state);
// A small filled triangle in the middle of `box`.
enum class ArrowDirection { Up, Down, Left, Right };
void DrawArrow(HDC dc, const RECT& box, ArrowDirection direction, int sysColor);
// An arrow button: face, frame and arrow.
void DrawArrowButton(HDC dc, const RECT& box, ArrowDirection direction, bool enabled, bool pushed);

// Forgets the window scroll bars, of one window or all.
void ForgetWindowScrollBars(HWND hwnd);
void ResetWindowScrollBars();

} // namespace platform::ui
