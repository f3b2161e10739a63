/*
 * Shows a decoded GIF in a child window by way of an off-screen canvas. LoadFile decodes the
 * bytes, draws frame 0 into m_memoryDC and gives the scheduler one delay per frame. Once started,
 * the scheduler's thread calls OnFrame, which composites into the canvas and posts kPaintNow, so
 * drawing to the screen stays in WindowProc on the window's thread. The end of the frames and a
 * reached stop time go to the listener instead.
 */
#include "wbx/src/MMAPIv2/GifAnimeControl.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"
#include "platform/win/Errors.h"

namespace {

// A frame with delay 0 would otherwise be followed by the next one with no wait.
constexpr uint32_t kMinimumDelayMs = 50;

} // namespace

GifAnimeControl::GifAnimeControl() = default;

GifAnimeControl::~GifAnimeControl()
{
    // The animation thread draws into the canvas: it ends before the canvas and frames go.
    m_scheduler.clear();
    // WM_DESTROY calls m_scheduler.Stop() during this call; the scheduler is a member and outlives
    // the destructor's body.
    if (IsWindow())
        DestroyWindow();
    m_memoryDC.reset();
    m_gifMgr.reset();
}

HWND GifAnimeControl::Create(HWND parent, const RECT& rect)
{
    WNDCLASSW existing {};
    if (!GetClassInfoW(nullptr, kClassName, &existing)) {
        WNDCLASSW wc {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &GifAnimeControl::WindowProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        // Another thread may register the class between the lookup and this call; that counts as
        // success.
        if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return nullptr;
    }
    // `this` comes back to WindowProc as lpCreateParams while this call is still running, before
    // m_hWnd is set.
    m_hWnd = CreateWindowExW(0, kClassName, u"", kStyle, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, this);
    return m_hWnd;
}

BOOL GifAnimeControl::DestroyWindow()
{
    // WM_NCDESTROY clears m_hWnd during the call, hence the local copy. When the call fails, the
    // handle is kept.
    HWND hwnd = m_hWnd;
    const BOOL done = ::DestroyWindow(hwnd);
    if (done)
        m_hWnd = nullptr;
    return done;
}

bool GifAnimeControl::IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }

LRESULT GifAnimeControl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Binds the object to the window; a message that arrives earlier finds no pointer and gets
    // default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<GifAnimeControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        self->OnPaint();
        return 0;
    case WM_DESTROY:
        // Stop only signals the animation thread and does not wait for it.
        self->m_scheduler.Stop();
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // ForgetWindow may already have cleared the member, so only a handle that is still this
        // window's is dropped.
        if (self->m_hWnd == hwnd)
            self->m_hWnd = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // Draws at once through a window DC, without invalidating and waiting for a WM_PAINT.
    case kPaintNow:
        if (self->m_memoryDC) {
            if (HDC dc = GetDC(hwnd)) {
                self->StretchCanvas(dc);
                ReleaseDC(hwnd, dc);
            }
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void GifAnimeControl::OnPaint()
{
    PAINTSTRUCT paint {};
    // BeginPaint and EndPaint run even without a canvas: they validate the update region, and
    // without them WM_PAINT would keep coming.
    HDC dc = BeginPaint(m_hWnd, &paint);
    SetBkMode(dc, TRANSPARENT);
    if (m_memoryDC) {
        StretchCanvas(dc);
    } else {
        MmapiLogRecord(kMmapiLogWarn, "GifAnimeControl::OnPaint", __LINE__, __FILE__)
            << "m_memoryDC is not prepared.";
    }
    EndPaint(m_hWnd, &paint);
}

void GifAnimeControl::StretchCanvas(HDC dc)
{
    RECT client {};
    GetClientRect(m_hWnd, &client);
    MmapiDibSectionSimpleBitmap<RGB_565_Pixel>& bmp = m_memoryDC->Bitmap();
    SetStretchBltMode(dc, COLORONCOLOR);
    if (!StretchBlt(dc, 0, 0, client.right, client.bottom, m_memoryDC->Dc(), 0, 0, bmp.Width(),
            bmp.Height(), SRCCOPY)) {
        MmapiLogRecord(kMmapiLogError, "GdiUtils::_StretchBlt", __LINE__, __FILE__)
            << "StretchBlt() failed, "
            << "err"
            << "=" << GetLastError();
    }
}

// With 3 frames, indices 0 to 2 are drawn and index 3 is the scheduler's report of the end, passed
// on as code 0.
void GifAnimeControl::OnFrame(void* owner, uint32_t frameIndex)
{
    auto* self = static_cast<GifAnimeControl*>(owner);
    if (self->m_gifMgr && frameIndex < self->m_gifMgr->FrameCount()) {
        try {
            // A failed composite is logged and the animation goes on with whatever the canvas
            // holds.
            self->m_memoryDC->Composite(*self->m_gifMgr, frameIndex);
        } catch (const MmapiCppException& e) {
            MmapiLogRecord(kMmapiLogError, "GifAnimeControl::OnFrame", __LINE__, __FILE__) << e;
        }
        if (HWND hwnd = self->m_hWnd)
            PostMessageW(hwnd, kPaintNow, 0, 0);
        return;
    }
    // The atomic is read once, so the null test and the call use the same pointer.
    if (IEventListener* listener = self->m_listener)
        listener->OnAnimeEvent(0);
}

void GifAnimeControl::OnStop(void* owner)
{
    auto* self = static_cast<GifAnimeControl*>(owner);
    if (IEventListener* listener = self->m_listener)
        listener->OnAnimeEvent(1);
}

int GifAnimeControl::LoadFile(const uint8_t* bytes, size_t length)
{
    const char* const where = "GifAnimeControl::LoadFile";
    if (m_scheduler.IsRunning()) {
        m_scheduler.Stop();
        return 0;
    }
    // Decoding goes into a new manager, which becomes m_gifMgr only when it holds at least one
    // frame; frame 0 can therefore be used below unchecked.
    auto manager = std::make_unique<GifMgr3<RGB_565_Pixel>>();
    int32_t error = manager->Open(bytes, length);
    if (error == 0 && manager->FrameCount() == 0)
        error = kGifFormatError;
    if (error != 0) {
        MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__) << "m_gifMgr.Open file filed, "
                                                                  << "err"
                                                                  << "=" << error;
        m_gifMgr.reset();
        return 0;
    }
    m_gifMgr = std::move(manager);
    const GifDecodedImage* image = m_gifMgr->Image();
    const HWND hwnd = m_hWnd;
    // Without a window this is the screen's DC, so loading also works before Create.
    HDC dc = GetDC(hwnd);
    try {
        m_memoryDC = std::make_unique<MemoryDcWithColorKey>(
            dc, image->screenWidth, image->screenHeight, m_gifMgr->KeyColor());
        m_memoryDC->Composite(*m_gifMgr, 0);
    } catch (...) {
        ReleaseDC(hwnd, dc);
        m_gifMgr.reset();
        throw;
    }
    if (hwnd && ::IsWindow(hwnd)) {
        SetWindowPos(hwnd, nullptr, 0, 0, image->screenWidth, image->screenHeight,
            SWP_NOMOVE | SWP_NOZORDER);
        // Showing the window again makes it due for painting, so frame 0 appears before the
        // animation starts.
        ShowWindow(hwnd, SW_HIDE);
        ShowWindow(hwnd, SW_SHOW);
    }
    if (!m_scheduler.IsRunning()) {
        // SetUp empties the delay list and must come before the AddDelay calls. A delay of 20 ms
        // is entered as 50, one of 120 stays 120.
        m_scheduler.SetUp(&GifAnimeControl::OnFrame, &GifAnimeControl::OnStop, this);
        for (uint32_t n = 0; n < m_gifMgr->FrameCount(); ++n) {
            const uint32_t delay = m_gifMgr->Frame(n)->delay;
            m_scheduler.AddDelay(delay >= kMinimumDelayMs ? delay : kMinimumDelayMs);
        }
    }
    ReleaseDC(hwnd, dc);
    return 1;
}
