// The "STATIC" control: a text (SS_LEFT, SS_CENTER, SS_RIGHT, word-wrapped; SS_LEFTNOWORDWRAP on
// one line; vertically centred with SS_CENTERIMAGE), a bitmap (SS_BITMAP, STM_SETIMAGE; at the
// top left, or centred with SS_CENTERIMAGE, the rest filled with the bitmap's top-left colour)
// or an icon (SS_ICON, STM_SETICON). SS_NOTIFY makes a tap send STN_CLICKED.
#include "platform/ui/ControlBase.h"

#include "platform/ui/Dialogs.h"

namespace platform::ui {

namespace {

// Draws a static control from three things: its style bits, its window text and one image slot
// (m_image with m_imageType). OnMessage turns the image messages into SetImage calls, which swap
// the slot and ask for a redraw. Paint then picks a single branch by Type(): bitmap, icon or text.
// The image is drawn only when both the style and the slot's type agree, so an icon stored in an
// SS_BITMAP control leaves just the background.
constexpr WPARAM kImageBitmap = 0; // IMAGE_BITMAP
constexpr WPARAM kImageIcon = 1; // IMAGE_ICON

class StaticControl : public Control {
public:
    explicit StaticControl(HWND hwnd)
        : Control(hwnd, ControlKind::Static)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;

private:
    // The mask strips the flag bits, so the result can be compared with ==. Style 0x0201 gives
    // 0x0001, SS_CENTER, while SS_CENTERIMAGE (0x0200) has to be tested on Style() itself.
    DWORD Type() const { return Style() & SS_TYPEMASK; }
    HANDLE SetImage(WPARAM type, HANDLE image);
    void Paint();
    void PaintBitmap(HDC dc, const RECT& client);

    // Borrowed: the control never deletes it, so whoever set it must keep it valid while it is
    // shown.
    HANDLE m_image = nullptr;
    WPARAM m_imageType = kImageBitmap;
};

HANDLE StaticControl::SetImage(WPARAM type, HANDLE image)
{
    // The old handle is returned only when it has the type being set. Replacing a bitmap with an
    // icon returns null.
    HANDLE previous = m_imageType == type ? m_image : nullptr;
    m_image = image;
    m_imageType = type;
    Redraw();
    return previous;
}

void StaticControl::PaintBitmap(HDC dc, const RECT& client)
{
    BITMAP info {};
    if (!m_image || !GetObjectW(m_image, sizeof info, &info))
        return;
    HDC source = CreateCompatibleDC(dc);
    if (!source)
        return;
    // A bitmap can be drawn from only while selected into a memory DC. The DC's own bitmap is put
    // back before DeleteDC, which leaves m_image free for the next paint.
    HGDIOBJ old = SelectObject(source, m_image);
    int x = 0, y = 0;
    if (Style() & SS_CENTERIMAGE) {
        const COLORREF corner = GetPixel(source, 0, 0);
        HBRUSH brush = CreateSolidBrush(corner == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : corner);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        // A bitmap larger than the client gets a negative offset and is cropped evenly: client
        // width 100 and bitmap width 120 give x = -10, width 40 gives x = 30.
        x = (client.right - info.bmWidth) / 2;
        y = (client.bottom - info.bmHeight) / 2;
    }
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

void StaticControl::Paint()
{
    PaintScope paint(m_hwnd, Font());
    HDC dc = paint.Dc();
    if (!dc)
        return;
    const RECT& client = paint.Client();
    FillWithColor(dc, client, COLOR_WINDOW);
    const DWORD type = Type();
    if (type == SS_BITMAP) {
        if (m_imageType == kImageBitmap)
            PaintBitmap(dc, client);
        return;
    }
    if (type == SS_ICON) {
        if (m_image && m_imageType == kImageIcon)
            DrawIconEx(dc, 0, 0, static_cast<HICON>(m_image), 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    const std::u16string text = WindowText();
    if (text.empty())
        return;
    UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    if (Style() & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    // DT_VCENTER works only together with DT_SINGLELINE, so SS_CENTERIMAGE also turns word
    // wrapping off.
    if (type == SS_LEFTNOWORDWRAP || (Style() & SS_CENTERIMAGE))
        format |= DT_SINGLELINE | (Style() & SS_CENTERIMAGE ? DT_VCENTER : 0);
    else
        format |= DT_WORDBREAK;
    SetTextColor(dc, GetSysColor(IsWindowEnabled(m_hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    RECT area = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
}

LRESULT StaticControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT: {
        if (Type() == SS_BITMAP || Type() == SS_ICON)
            return TRUE; // a template's title here names a resource, not a text
        LRESULT result = Default(message, wParam, lParam);
        Redraw();
        return result;
    }
    case WM_PAINT:
        Paint();
        return 0;
    case STM_SETIMAGE:
        return reinterpret_cast<LRESULT>(SetImage(wParam, reinterpret_cast<HANDLE>(lParam)));
    case STM_GETIMAGE:
        // Asking for the type that is not stored gives null, not the other image's handle.
        return reinterpret_cast<LRESULT>(m_imageType == wParam ? m_image : nullptr);
    case STM_SETICON:
        return reinterpret_cast<LRESULT>(SetImage(kImageIcon, reinterpret_cast<HANDLE>(wParam)));
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(m_imageType == kImageIcon ? m_image : nullptr);
    case WM_LBUTTONDOWN:
        // The click is reported when the button goes down; its release plays no part.
        if (Style() & SS_NOTIFY)
            SendCommand(STN_CLICKED);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return Control::OnMessage(message, wParam, lParam);
    }
}

void StaticControl::Snapshot(ControlSnapshot& snapshot) const
{
    Control::Snapshot(snapshot);
    snapshot.image = m_image;
    snapshot.imageType = static_cast<UINT>(m_imageType);
}

} // namespace

void RegisterStaticClass()
{
    RegisterControlClass(WC_STATIC, ControlProc<StaticControl>, 0, COLOR_WINDOW);
}

} // namespace platform::ui
