// The GIF animation control: a child window of class "GifAnimeControl" that shows the current
// frame of a decoded GIF, stretched to its client area, and the animation thread that
// composites the frames into its canvas. The VM's threads load and drive it (under the player's
// lock); the animation thread composites and posts message 1125; the window's own thread paints.
#pragma once

#include "wbx/src/MMAPIv2/GifAnimeScheduler2.h"
#include "wbx/src/MMAPIv2/GifMgr3.h"

#include "platform/user/Styles.h"
#include "platform/user/UserTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>

class GifAnimeControl {
public:
    class IEventListener {
    public:
        virtual ~IEventListener() = default;
        // 0: the last frame's delay has passed; 1: the stop time is reached. On the animation
        // thread.
        virtual void OnAnimeEvent(int code) = 0;
    };

    static constexpr UINT kPaintNow = 1125; // WM_USER + 101
    static constexpr const char16_t* kClassName = u"GifAnimeControl";
    static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

    GifAnimeControl();
    ~GifAnimeControl();
    GifAnimeControl(const GifAnimeControl&) = delete;
    GifAnimeControl& operator=(const GifAnimeControl&) = delete;

    // The window as a child of `parent` (the class is registered on first use); null with the
    // last error set on failure. On the thread that is to run the window.
    HWND Create(HWND parent, const RECT& rect);
    BOOL DestroyWindow();
    bool IsWindow() const;
    HWND Window() const { return m_hWnd; }
    void ForgetWindow() { m_hWnd = nullptr; }

    // 1 once decoded with at least one frame, composited and set up for playing; 0 on failure,
    // and while the animation runs (which is then stopped). A canvas that cannot be made raises
    // MmapiCppException.
    int LoadFile(const uint8_t* bytes, size_t length);

    void SetListener(IEventListener* listener) { m_listener = listener; }
    GifAnimeScheduler2& Scheduler() { return m_scheduler; }
    const GifMgr3<RGB_565_Pixel>* Manager() const { return m_gifMgr.get(); }
    MemoryDcWithColorKey* Canvas() { return m_memoryDC.get(); }

private:
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void OnFrame(void* owner, uint32_t frameIndex);
    static void OnStop(void* owner);
    void OnPaint();
    void StretchCanvas(HDC dc);

    // Read on the animation thread while the window thread sets them.
    std::atomic<HWND> m_hWnd { nullptr };
    std::atomic<IEventListener*> m_listener { nullptr };
    std::unique_ptr<GifMgr3<RGB_565_Pixel>> m_gifMgr;
    std::unique_ptr<MemoryDcWithColorKey> m_memoryDC;
    GifAnimeScheduler2 m_scheduler;
};
