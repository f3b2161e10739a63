// The object behind every control window, the process's table of them, the procedure that
// hands each message to its object, and the plain painting the controls share.
#include "platform/ui/ControlBase.h"

#include "platform/ui/Dialogs.h"
#include "platform/win/Debug.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Text.h"
#include "platform/win/Utf.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace platform::ui {

namespace {

// Window ids start over with a device root, so the table does too.
struct ControlTable {
    std::mutex lock;
    platform::win::DeviceBound device;
    std::unordered_map<HWND, std::shared_ptr<Control>> controls;
};

// With the table's lock held.
void ForgetOtherDevices(ControlTable& table)
{
    // Lookups and insertions come through here first, so entries of an earlier device root go
    // before a reused window id can match one of them.
    if (table.device.Renew())
        table.controls.clear();
}

ControlTable& Table() { return platform::win::Module<ControlTable>(); }

void RemoveControl(HWND hwnd)
{
    ControlTable& table = Table();
    std::lock_guard lock(table.lock);
    // Drops only the table's reference. DispatchToControl, which calls this, still holds its own,
    // so the object is destroyed after the lock is released.
    table.controls.erase(hwnd);
}

} // namespace

void AddControl(HWND hwnd, std::shared_ptr<Control> control)
{
    ControlTable& table = Table();
    std::lock_guard lock(table.lock);
    ForgetOtherDevices(table);
    table.controls[hwnd] = std::move(control); // a window id seen before a reset is new now
}

// The shared pointer keeps the object alive after the lock is released, even if the window's entry
// is removed meanwhile.
std::shared_ptr<Control> FindControlObject(HWND hwnd)
{
    ControlTable& table = Table();
    std::lock_guard lock(table.lock);
    ForgetOtherDevices(table);
    auto it = table.controls.find(hwnd);
    return it == table.controls.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Control>> ControlsWhere(
    const std::function<bool(const Control&)>& match)
{
    ControlTable& table = Table();
    std::lock_guard lock(table.lock);
    ForgetOtherDevices(table);
    std::vector<std::shared_ptr<Control>> found;
    // The map is unordered, so callers cannot rely on the order of the result.
    for (const auto& [hwnd, control] : table.controls)
        if (match(*control))
            found.push_back(control);
    return found;
}

void ForgetAllControls()
{
    ControlTable& table = Table();
    // Declared outside the locked block so that the controls swapped into it are released after
    // the lock is. A destructor that called into the table under this non-recursive lock would
    // deadlock.
    std::unordered_map<HWND, std::shared_ptr<Control>> gone;
    {
        std::lock_guard lock(table.lock);
        gone.swap(table.controls);
    }
}

LRESULT DispatchToControl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Held for the whole message: a parent may destroy the control while a notification runs.
    std::shared_ptr<Control> control = FindControlObject(hwnd);
    if (!control)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // Answered ahead of OnMessage, so no control class has to handle a model read. The snapshot
    // belongs to the sender and is filled in place.
    if (message == kModelReadMessage && wParam == kModelReadTag && lParam) {
        control->Snapshot(*reinterpret_cast<ControlSnapshot*>(lParam));
        return 1;
    }
    LRESULT result = 0;
    try {
        result = control->OnMessage(message, wParam, lParam);
    } catch (const std::exception& e) {
        // the control's own edge, so that WM_NCDESTROY still forgets the control
        platform::user::TraceProcedureFault("control procedure", hwnd, message, e);
        result = 0;
    }
    // Comes after OnMessage, so the control still handles its own WM_NCDESTROY, and is reached
    // when that handler threw a std::exception too.
    if (message == WM_NCDESTROY)
        RemoveControl(hwnd);
    return result;
}

Control::Control(HWND hwnd, ControlKind kind)
    : m_hwnd(hwnd)
    , m_kind(kind)
{
}

LRESULT Control::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT:
        // The font stays the sender's: it is kept here but never deleted. The cached metrics
        // belong to the font before, so they are marked unknown and measured again at the next
        // FontMetrics.
        m_font = reinterpret_cast<HFONT>(wParam);
        m_metricsKnown = false;
        if (LOWORD(static_cast<DWORD>(lParam)))
            Redraw();
        return 0;
    case WM_GETFONT:
        // Null when no font was set; the fallback to the system font is made in Font() and does
        // not show here.
        return reinterpret_cast<LRESULT>(m_font);
    case WM_ENABLE:
        Redraw();
        return 0;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills the whole client area
    default:
        return Default(message, wParam, lParam);
    }
}

// A derived class calls this first and then adds its own part, as ItemListControl does with its
// rows.
void Control::Snapshot(ControlSnapshot& snapshot) const
{
    snapshot.hwnd = m_hwnd;
    snapshot.kind = m_kind;
    snapshot.id = GetWindowLongW(m_hwnd, GWL_ID);
    snapshot.style = static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_STYLE));
    snapshot.exStyle = static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_EXSTYLE));
    snapshot.enabled = IsWindowEnabled(m_hwnd) != FALSE;
    snapshot.visible = IsWindowVisible(m_hwnd) != FALSE;
    // GetFocus answers for the calling thread, so this is right only on the window's own thread.
    snapshot.focused = GetFocus() == m_hwnd;
    RECT rect {};
    GetWindowRect(m_hwnd, &rect);
    // GetWindowRect gives screen coordinates. A child's are turned into its parent's client
    // coordinates, the RECT passing as two points; other windows keep screen coordinates.
    if (snapshot.style & WS_CHILD)
        MapWindowPoints(nullptr, GetParent(m_hwnd), reinterpret_cast<LPPOINT>(&rect), 2);
    snapshot.rect = rect;
    snapshot.text = WindowText();
    snapshot.shownText = snapshot.text;
}

// Asks DefWindowProcW directly instead of sending the message, so a derived class that answers
// WM_GETTEXT itself is not re-entered. The buffer has one unit more for the terminator, which the
// resize cuts off: a text of 5 units is read into 6.
std::u16string Control::WindowText() const
{
    auto length = static_cast<std::size_t>(DefWindowProcW(m_hwnd, WM_GETTEXTLENGTH, 0, 0));
    std::u16string text(length + 1, u'\0');
    DefWindowProcW(m_hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

LRESULT Control::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

DWORD Control::Style() const { return static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_STYLE)); }

int Control::Id() const { return GetWindowLongW(m_hwnd, GWL_ID); }

HWND Control::NotifyTarget() const { return GetParent(m_hwnd); }

// The id is cut to 16 bits to share wParam with the code: id 5 with code 1 is sent as 0x00010005.
// The send is synchronous, so the parent may have destroyed this window by the time it returns.
void Control::SendCommand(WORD code)
{
    HWND target = NotifyTarget();
    if (target)
        SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(Id()), code),
            reinterpret_cast<LPARAM>(m_hwnd));
}

// The target gets the address of the header itself, so in a longer record such as NMUPDOWN the
// header must come first for the target to reach the fields after it. The record needs to live
// only until the call returns. Without a target the answer is 0.
LRESULT Control::SendNotify(NMHDR& header, UINT code)
{
    header.hwndFrom = m_hwnd;
    // The step through UINT keeps a negative id from being sign-extended to pointer width: -1
    // becomes 0xFFFFFFFF.
    header.idFrom = static_cast<UINT_PTR>(static_cast<UINT>(Id()));
    header.code = code;
    HWND target = NotifyTarget();
    return target
        ? SendMessageW(target, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header))
        : 0;
}

// Only marks the client area as invalid; painting follows with WM_PAINT, so several changes in a
// row can share one paint.
void Control::Redraw() { InvalidateRect(m_hwnd, nullptr, TRUE); }

HFONT Control::Font() const
{
    return m_font ? m_font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Measures on the first call after a font change and answers from the cache afterwards. If there
// is no DC or the measurement gives nothing, height 16 and width 8 stand in, so layouts never get
// a zero or negative size; these are cached as well, until the next WM_SETFONT.
TEXTMETRICW Control::FontMetrics() const
{
    if (m_metricsKnown)
        return m_metrics;
    TEXTMETRICW metrics {};
    MeasureScope measure(Font());
    if (measure.Dc())
        GetTextMetricsW(measure.Dc(), &metrics);
    if (metrics.tmHeight <= 0)
        metrics.tmHeight = 16;
    if (metrics.tmAveCharWidth <= 0)
        metrics.tmAveCharWidth = 8;
    m_metrics = metrics;
    m_metricsKnown = true;
    return metrics;
}

void Control::TakeFocusOnTap()
{
    if (GetFocus() != m_hwnd)
        SetFocus(m_hwnd);
}

PaintScope::PaintScope(HWND hwnd, HFONT font)
    : m_hwnd(hwnd)
{
    PaintNonClient(hwnd);
    BeginPaint(hwnd, &m_paint);
    GetClientRect(hwnd, &m_client);
    // Without a DC nothing is selected and Dc() stays null, though Client() is still filled in.
    if (m_paint.hdc) {
        m_oldFont = SelectObject(m_paint.hdc, font);
        SetBkMode(m_paint.hdc, TRANSPARENT);
    }
}

PaintScope::~PaintScope()
{
    if (!m_paint.hdc)
        return;
    // The old font goes back while the DC is still valid, before EndPaint gives it up.
    if (m_oldFont)
        SelectObject(m_paint.hdc, m_oldFont);
    EndPaint(m_hwnd, &m_paint);
}

MeasureScope::MeasureScope(HFONT font)
    : m_dc(CreateCompatibleDC(nullptr))
{
    if (m_dc)
        m_oldFont = SelectObject(m_dc, font);
}

MeasureScope::~MeasureScope()
{
    if (!m_dc)
        return;
    // Selecting the old font again before the DC goes leaves the caller's font selected nowhere,
    // so its owner can delete it.
    if (m_oldFont)
        SelectObject(m_dc, m_oldFont);
    DeleteDC(m_dc);
}

std::vector<int> CharacterEdges(
    HDC dc, const std::u16string& text, const std::vector<int>& tabStops)
{
    // Entry k is the left edge of character k and the right edge of the one before it; entry 0
    // stays 0.
    std::vector<int> edges(text.size() + 1, 0);
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    const int defaultTab = std::max<int>(1, 8 * std::max<LONG>(metrics.tmAveCharWidth, 1));
    // The first stop strictly beyond x wins, so the stops must ascend, and a tab standing exactly
    // on a stop moves on to the next. Past the last stop its interval repeats: with stops 40 and
    // 100 the interval is 60, so x = 100 and x = 130 both go to 160, and x = 170 goes to 220.
    auto nextStop = [&](int x) {
        for (int stop : tabStops)
            if (stop > x)
                return stop;
        int interval = tabStops.size() >= 2 ? tabStops.back() - tabStops[tabStops.size() - 2]
            : tabStops.size() == 1          ? tabStops.back()
                                            : defaultTab;
        // Two equal last stops would give an interval of 0 and a division by zero below.
        interval = std::max(interval, 1);
        int base = tabStops.empty() ? 0 : tabStops.back();
        return x < base ? base : base + ((x - base) / interval + 1) * interval;
    };
    std::vector<int> partial(text.size());
    int x = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'\t') {
            x = nextStop(x);
            // A tab's whole width lies before the edge that follows it, so the index moves on
            // before the store.
            edges[++i] = x;
            continue;
        }
        std::size_t end = text.find(u'\t', i);
        if (end == std::u16string::npos)
            end = text.size();
        SIZE size {};
        const int count = static_cast<int>(end - i);
        // The widths come back cumulative from the start of the run, so x is added to each: a run
        // at 48 with widths 6 and 12 gets edges 54 and 60. The huge limit keeps the measurement
        // from stopping early. If the call fails, the run gets no width and its edges all stay at
        // x.
        if (GetTextExtentExPointW(
                dc, text.c_str() + i, count, 0x7FFFFFFF, nullptr, partial.data(), &size))
            for (int k = 0; k < count; ++k)
                edges[i + static_cast<std::size_t>(k) + 1]
                    = x + partial[static_cast<std::size_t>(k)];
        else
            for (int k = 0; k < count; ++k)
                edges[i + static_cast<std::size_t>(k) + 1] = x;
        x = edges[end];
        i = end;
    }
    return edges;
}

// The edges must come from CharacterEdges for the same text and font. Only the first edge of each
// run between tabs is used; the rest of the run falls into place because it was measured as one
// piece too.
void DrawEdges(HDC dc, const std::u16string& text, const std::vector<int>& edges, int x, int y,
    const RECT& clip, COLORREF color)
{
    SetTextColor(dc, color);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'\t') {
            ++i;
            continue;
        }
        std::size_t end = text.find(u'\t', i);
        if (end == std::u16string::npos)
            end = text.size();
        ExtTextOutW(dc, x + edges[i], y, ETO_CLIPPED, &clip, text.c_str() + i,
            static_cast<UINT>(end - i), nullptr);
        i = end;
    }
}

void FillWithColor(HDC dc, const RECT& rect, int sysColor)
{
    // System colour brushes belong to the system and must not be deleted.
    FillRect(dc, &rect, GetSysColorBrush(sysColor));
}

void FrameWithColor(HDC dc, const RECT& rect, int sysColor)
{
    FrameRect(dc, &rect, GetSysColorBrush(sysColor));
}

// The rectangle is taken by value because DrawTextW may write to it, as with DT_CALCRECT.
void DrawLine(HDC dc, const std::u16string& text, RECT rect, UINT format, int sysColor)
{
    if (text.empty())
        return;
    SetTextColor(dc, GetSysColor(sysColor));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
        format | DT_SINGLELINE | DT_NOPREFIX);
}

// Empty text and a failed measurement both give 0.
int TextWidth(HDC dc, const std::u16string& text)
{
    SIZE size {};
    if (text.empty()
        || !GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size))
        return 0;
    return size.cx;
}

// Walks to the first item that sorts after the text, so equal texts keep the order they were added
// in: "b" added to a, B, c goes to index 2. The place is right only while the items are already in
// order; Insert can put one anywhere. Units are compared by their lower-case values, not by a
// language's rules.
int ItemList::Add(const std::u16string& text, bool sorted)
{
    auto at = m_items.size();
    if (sorted) {
        at = 0;
        while (at < m_items.size()) {
            const std::u16string& other = m_items[at].text;
            if (std::lexicographical_compare(text.begin(), text.end(), other.begin(), other.end(),
                    [](char16_t a, char16_t b) {
                        return platform::win::ToLower(a) < platform::win::ToLower(b);
                    }))
                break;
            ++at;
        }
    }
    return Insert(static_cast<int>(at), text);
}

int ItemList::Insert(int index, const std::u16string& text)
{
    if (index == -1)
        index = Count();
    if (index < 0 || index > Count())
        return -1;
    m_items.insert(m_items.begin() + index, ListItem { text, 0 });
    // Keeps the same item selected: with selection 2, an insertion at 1 makes it 3. No selection
    // (-1) is below any valid index and stays.
    if (selection >= index)
        ++selection;
    return index;
}

bool ItemList::Erase(int index)
{
    if (!Valid(index))
        return false;
    m_items.erase(m_items.begin() + index);
    if (selection == index)
        selection = -1;
    else if (selection > index)
        --selection;
    // Keeps the first shown row on an existing item: with top 4 and four items left it becomes 3,
    // and 0 once the list is empty.
    top = std::clamp(top, 0, std::max(Count() - 1, 0));
    return true;
}

void ItemList::Clear()
{
    m_items.clear();
    selection = -1;
    top = 0;
}

int ItemList::Find(int start, const std::u16string& text, bool exact) const
{
    const int count = Count();
    if (count == 0)
        return -1;
    // The item at the start is tried last: with 4 items and start 2 the order is 3, 0, 1, 2. A
    // start out of range searches from the first item.
    const int first = Valid(start) ? start + 1 : 0;
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        const std::u16string& candidate = m_items[static_cast<std::size_t>(i)].text;
        if (exact ? platform::win::EqualsNoCase(candidate, text)
                  : platform::win::StartsWithNoCase(candidate, text))
            return i;
    }
    return -1;
}

// The record is kept by reference, so it must outlive the control.
ItemListControl::ItemListControl(HWND hwnd, ControlKind kind, const Messages& messages)
    : Control(hwnd, kind)
    , m_messages(messages)
{
}

LRESULT ItemListControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // One set of return values serves both kinds of control, which holds only while their
    // constants agree.
    static_assert(LB_ERR == CB_ERR && LB_OKAY == CB_OKAY);
    constexpr LRESULT kError = LB_ERR;
    const Messages& m = m_messages;
    // Narrowing through a signed type lets -1 arrive as -1, which Insert takes as append and Find
    // as a search from the top.
    const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
    // The numbers are members that differ by control kind, not constants, so this is a chain of
    // tests and not a switch.
    if (message == m.addString || message == m.insertString) {
        const int at = message == m.addString
            ? m_list.Add(TextAt(lParam), (Style() & m.sortStyle) != 0)
            : m_list.Insert(index, TextAt(lParam));
        ItemsChanged();
        return at < 0 ? kError : at;
    }
    if (message == m.deleteString) {
        if (!m_list.Erase(index))
            return kError;
        ItemsChanged();
        return m_list.Count();
    }
    if (message == m.resetContent) {
        m_list.Clear();
        ItemsChanged();
        return LB_OKAY;
    }
    // With nothing selected this is -1, which is also LB_ERR.
    if (message == m.getCurSel)
        return m_list.selection;
    if (message == m.getText)
        return m_list.Valid(index) ? CopyOut(m_list.At(index).text, lParam) : kError;
    if (message == m.getTextLength)
        return m_list.Valid(index) ? static_cast<LRESULT>(m_list.At(index).text.size()) : kError;
    if (message == m.getCount)
        return m_list.Count();
    if (message == m.findString || message == m.findStringExact || message == m.selectString) {
        // All three messages share the search; only findStringExact wants the whole text, and only
        // selectString then changes the selection, through the derived class.
        const int found = m_list.Find(index, TextAt(lParam), message == m.findStringExact);
        if (found < 0)
            return kError;
        if (message == m.selectString)
            SelectItem(found);
        return found;
    }
    if (message == m.getItemData)
        return m_list.Valid(index) ? m_list.At(index).data : kError;
    if (message == m.setItemData) {
        if (!m_list.Valid(index))
            return kError;
        m_list.At(index).data = lParam;
        return TRUE;
    }
    return Control::OnMessage(message, wParam, lParam);
}

void ItemListControl::Snapshot(ControlSnapshot& snapshot) const
{
    Control::Snapshot(snapshot);
    for (int i = 0; i < m_list.Count(); ++i)
        snapshot.rows.push_back({ m_list.At(i).text, {}, m_list.At(i).data, -1, 0 });
    snapshot.selection = m_list.selection;
}

std::u16string TextAt(LPARAM lParam)
{
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    return text ? std::u16string(text) : std::u16string();
}

// The buffer must have room for the text and its terminator, since no size is known to check
// against. A null buffer copies nothing and still gives the length.
LRESULT CopyOut(const std::u16string& text, LPARAM buffer)
{
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (!out)
        return static_cast<LRESULT>(text.size());
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return static_cast<LRESULT>(text.size());
}

LRESULT CopyOut(const std::u16string& text, LPWSTR buffer, std::size_t maxUnits)
{
    // A size of 0 must be turned away before the subtraction below, which would wrap. With room
    // for 4 units, "hello" is cut to "hel" plus the terminator, and the answer is 3.
    if (!buffer || maxUnits == 0)
        return 0;
    std::size_t n = std::min(text.size(), maxUnits - 1);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

bool RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style, int background)
{
    // Zeroed first, so the fields not set below, such as the menu name and the extra bytes, stay
    // empty.
    WNDCLASSW wc {};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // a system colour index + 1 stands for its brush
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    wc.lpszClassName = name;
    return user::RegisterSystemClass(wc) != 0;
}

} // namespace platform::ui
