// Both dialogs build their rows at the first activation, when the client size is final, and
// only show: the value fields are read-only.
#include "port/ams/AmsInfoDialogs.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/user/Metrics.h"
#include "platform/user/User.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "utils/LocaleMgr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Builds the label/value rows of the two information dialogs and tells the scroll state how large
// the content is. The frame calls BuildRows, which fetches each text, places a label and a
// read-only field below the last row, and unites the row rectangles into the scroll size. When the
// width changes for a scroll bar, NarrowRows shortens the existing windows without building them
// again. The suite dialog gives each text one line, while the runtime dialog measures its texts
// and reserves as many lines as they need.
constexpr UINT kNotAvailable = 1713;

struct InfoRow {
    UINT label;
    const char* attribute; // null: the domain row
};

// The table order is the order on the screen.
constexpr InfoRow kSuiteInfoRows[] = {
    { 1714, "MIDlet-Name" },
    { 1715, "MIDlet-Vendor" },
    { 1716, "MIDlet-Version" },
    { 1717, "MIDlet-Jar-URL" },
    { 1718, "MIDlet-Description" },
    { 1723, "MIDlet-Info-URL" },
    { 1719, "MIDlet-Data-Size" },
    { 1727, "MIDlet-1" },
    { 1728, "MIDlet-Jar-Size" },
    { 1720, nullptr },
};

HWND CreateChild(HWND parent, const char16_t* className, DWORD style, const RECT& r)
{
    return CreateWindowExW(0, reinterpret_cast<LPCWSTR>(className), u"", style, r.left, r.top,
        r.right - r.left, r.bottom - r.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

int ClientWidth(HWND window)
{
    RECT r {};
    GetClientRect(window, &r);
    return r.right - r.left;
}

// Each row's windows get `width` less their left edge.
void Narrow(const std::list<DialogRow>& rows, int width)
{
    // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
    // client coordinates, hence the mapping. The left edge stays and the right edge lands at
    // `width`: with left 16 and width 225 the window becomes 209 wide.
    for (const DialogRow& row : rows) {
        for (HWND window : { row.label, row.value }) {
            RECT r {};
            GetWindowRect(window, &r);
            MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
            MoveWindow(window, r.left, r.top, width - r.left, r.bottom - r.top, TRUE);
        }
    }
}

} // namespace

// ---- the suite's attributes

cAppInfoDialog::cAppInfoDialog(HWND opener, const SuiteRecord& suite)
    : AmsRowsDialog(opener)
    , m_suite(suite)
{
}

void cAppInfoDialog::BuildRows()
{
    for (const InfoRow& row : kSuiteInfoRows) {
        const std::u16string label = LocaleMgr_LoadStr(row.label);
        std::u16string value;
        if (!row.attribute) {
            cQzmsList::GetDomainName(&m_suite, &value);
        } else {
            QzmsAttribute attribute {};
            if (qzms_getAttribute(m_suite.suiteId, row.attribute, &attribute) == 0) {
                value = Ams_AttributeText(attribute.value, sizeof attribute.value);
                // A MIDlet-1 value has the form "name, icon, class", so the cut at the first comma
                // leaves the name. Without a comma find returns npos and substr keeps the whole
                // text.
                if (std::strcmp(row.attribute, "MIDlet-1") == 0)
                    value = value.substr(0, value.find(u','));
            } else {
                value = LocaleMgr_LoadStr(kNotAvailable);
            }
        }
        AddRow(label, value);
    }
    // UnionRect ignores an empty rectangle, so the zero start value does not pull the result
    // towards the origin.
    RECT all {};
    for (const DialogRow& row : m_rows) {
        const RECT r = RowRect(row);
        UnionRect(&all, &all, &r);
    }
    m_scroll.SetScrollSize({ 0, 0, all.right, all.bottom + 24 });
}

// A row takes three line heights: a blank line, the label and the value. With h = 16 and no rows
// yet, the label spans 16 to 32 and the value 32 to 48; the next label starts at 64.
void cAppInfoDialog::AddRow(const std::u16string& label, const std::u16string& value)
{
    const int h = LineHeight(Owner() ? Owner() : m_window);
    const int y = LastRowBottom();
    const int width = ClientWidth(m_window);
    DialogRow row;
    row.label = CreateChild(m_window, u"STATIC", WS_CHILD, { 12, y + h, width, y + 2 * h });
    SetWindowTextW(row.label, reinterpret_cast<LPCWSTR>(label.c_str()));
    row.value = CreateChild(m_window, u"EDIT", WS_CHILD | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL,
        { 16, y + 2 * h, width, y + 3 * h });
    SetWindowTextW(row.value, reinterpret_cast<LPCWSTR>(value.c_str()));
    m_rows.push_back(row);
}

// The result is a right edge, not a window width. A width of 240 with a 13 pixel scroll bar gives
// 227, then 225 after the 2 pixel gap.
void cAppInfoDialog::NarrowRows(int width)
{
    int n = width - GetSystemMetrics(SM_CXVSCROLL);
    if (n > 2)
        n -= 2;
    Narrow(m_rows, n);
}

// ---- the runtime

std::u16string BuildNumberText(const char* buildDate)
{
    // "Mar  5 2009" gives month 3, skips the padding blank at index 4, reads day 5 and takes the
    // year from index 7: "v3.3.5, 20090305.2.1".
    static const char* const kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const std::string date = buildDate ? buildDate : "";
    std::string part = "NA";
    // The form needs 11 characters, and the fixed indexes below rely on them. A null or shorter
    // text keeps "NA".
    if (date.size() >= 11) {
        int month = 0;
        for (int m = 0; m < 12 && !month; ++m)
            month = std::equal(kMonths[m], kMonths[m] + 3, date.begin(),
                        [](char a, char b) {
                            return std::tolower(static_cast<unsigned char>(a))
                                == std::tolower(static_cast<unsigned char>(b));
                        })
                ? m + 1
                : 0;
        int day = 0;
        size_t i = 4;
        while (i < 7 && date[i] == ' ')
            ++i;
        for (; i < 7 && std::isdigit(static_cast<unsigned char>(date[i])); ++i)
            day = day * 10 + (date[i] - '0');
        if (month) {
            char text[32];
            std::snprintf(text, sizeof text, "%4s%02d%02d", date.substr(7, 4).c_str(), month, day);
            part = text;
        }
    }
    const std::string result = "v3.3.5, " + part + ".2.1";
    return std::u16string(result.begin(), result.end());
}

std::u16string SupportedJsrText()
{
    std::u16string text = u"JSR139, JSR118, ";
    text += u"JSR120, ";
    text += u"JSR135, ";
    text += u"JSR185, ";
    // Each piece ends in a comma and a blank; the last such pair is cut off here.
    text.erase(text.rfind(u','), 2);
    return text;
}

// __DATE__ is expanded where it stands, so the default is the day this source was compiled.
cJavaInfoDialog::cJavaInfoDialog(HWND opener, const char* buildDate)
    : AmsRowsDialog(opener)
    , m_buildDate(buildDate ? buildDate : __DATE__)
{
}

void cJavaInfoDialog::BuildRows()
{
    AddRow(LocaleMgr_LoadStr(1724), u"2.0");
    AddRow(LocaleMgr_LoadStr(1725), BuildNumberText(m_buildDate.c_str()));
    AddRow(LocaleMgr_LoadStr(1726), SupportedJsrText());
    RECT all {};
    for (const DialogRow& row : m_rows) {
        const RECT r = RowRect(row);
        UnionRect(&all, &all, &r);
    }
    m_scroll.SetScrollSize({ 0, 0, all.right, all.bottom });
}

// The line counts come from the text width alone. In a client 240 wide a line holds 208 pixels, so
// a value 500 wide gets 1 + 500 / 208 = 3 lines, and one exactly 208 wide gets 2.
void cJavaInfoDialog::AddRow(const std::u16string& label, const std::u16string& value)
{
    HDC dc = GetDC(m_window);
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    const int h = metrics.tmHeight + metrics.tmExternalLeading;
    auto widthOf = [dc](const std::u16string& text) {
        SIZE size {};
        GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(text.c_str()),
            static_cast<int>(text.size()), 0, nullptr, nullptr, &size);
        return static_cast<int>(size.cx);
    };
    const int w = ClientWidth(m_window);
    // A client 32 pixels wide or less still divides: at least one pixel a line.
    const int line = std::max(w - 32, 1);
    const int labelLines = 1 + widthOf(label) / line;
    const int valueLines = 1 + widthOf(value) / line;
    ReleaseDC(m_window, dc);
    const int y = LastRowBottom();
    DialogRow row;
    const int labelBottom = y + h + h * labelLines;
    row.label = CreateChild(
        m_window, u"STATIC", WS_CHILD | WS_VISIBLE, { 16, y + h, w - 16, labelBottom });
    SetWindowTextW(row.label, reinterpret_cast<LPCWSTR>(label.c_str()));
    row.value = CreateChild(m_window, u"EDIT",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY,
        { 16, labelBottom, w - 16, labelBottom + h * valueLines });
    SetWindowTextW(row.value, reinterpret_cast<LPCWSTR>(value.c_str()));
    m_rows.push_back(row);
}

// Keeps the right margin of 16 that AddRow leaves: 240 less a 13 pixel bar is 227, and the right
// edge goes to 211.
void cJavaInfoDialog::NarrowRows(int width)
{
    const int n = width - GetSystemMetrics(SM_CXVSCROLL);
    Narrow(m_rows, n > 16 ? n - 16 : n);
}
