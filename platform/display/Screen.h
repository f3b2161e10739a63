// The handset's screen: one RGB565 framebuffer per device root, in shared memory under run/, so
// that every process of the device draws into the same pixels and mivrel-screen reads them.
// GDI and the shell draw here; tests and the tool read, capture and wait for changes.
//
// The file run/screen is a header followed by the pixels (all fields little-endian words):
//   0 magic "MVSC" (0x4353564D)   4 layout version (1)   8 width   12 height
//  16 stride in bytes            20 format (1 = RGB565) 24 frame counter   28 offset of the pixels
//  64 the writers' lock (a robust process-shared mutex)
// Rows run from the top, each `stride` bytes long; a pixel is bits 15-11 red, 10-5 green, 4-0
// blue. The size is taken from the device's screen setting when the file is made; a screen that
// exists keeps its size until the device's run/ is cleared.
//
// Writers take the lock, draw, let go and call NotifyChanged, which bumps the frame counter and
// wakes the readers waiting in WaitForChange. A writer that dies holding the lock does not keep
// it: the next writer gets it, and a change is announced, since the dead one may have drawn half.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform::display {

constexpr DWORD kScreenFormatRgb565 = 1;

struct Rgb888 {
    BYTE r = 0;
    BYTE g = 0;
    BYTE b = 0;
    bool operator==(const Rgb888&) const = default;
};

// RGB565 to 8 bits a channel, each field widened by repeating its top bits, as the graphics
// port reads colours back: r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4, b8 = b5 << 3 | b5 >> 2.
// So 0xF800 is (255, 0, 0), 0x8410 is (132, 130, 132) and 0x0841 is (8, 8, 8).
constexpr Rgb888 ExpandRgb565(WORD pixel)
{
    unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    return { BYTE(r << 3 | r >> 2), BYTE(g << 2 | g >> 4), BYTE(b << 3 | b >> 2) };
}

enum class LockResult {
    Acquired,
    AcquiredFromDeadWriter, // its owner died holding it; the pixels may be half drawn
    TimedOut,
    Failed,
};

class ScreenMapping;

// One process's view of the device's screen. Any thread may use it; pixels are shared with
// every process of the device, so writers hold the lock (ScreenLock) while they change them.
class Screen {
public:
    explicit Screen(std::unique_ptr<ScreenMapping> mapping);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int StrideBytes() const { return m_strideBytes; }
    DWORD Format() const { return kScreenFormatRgb565; }

    // Row y (0 <= y < Height()), Width() pixels; no check beyond an assert.
    WORD* Row(int y) const;
    std::optional<WORD> ReadPixel(int x, int y) const;

    // Fills the part of `rect` (screen pixels, right and bottom outside) that lies on the screen,
    // under the lock, and announces the change. False when the lock could not be taken.
    bool FillRect565(const RECT& rect, WORD color);

    // The writers' lock: recursive for a thread, shared by every process of the device.
    LockResult Lock(DWORD timeoutMs = INFINITE);
    void Unlock();

    DWORD FrameCounter() const;
    // Bumps the frame counter and wakes the waiting readers.
    void NotifyChanged();
    // True as soon as the frame counter differs from `seenFrame`; false when `timeoutMs` passed.
    bool WaitForChange(DWORD seenFrame, DWORD timeoutMs) const;

    // A copy of the pixels, Width() per row, rows from the top, taken under the lock (without it
    // when a writer keeps it for 2 seconds: a torn picture is better than a hung tool).
    std::vector<WORD> Snapshot();

private:
    std::unique_ptr<ScreenMapping> m_mapping;
    int m_width = 0;
    int m_height = 0;
    int m_strideBytes = 0;
};

// Holds the screen's lock for a scope.
class ScreenLock {
public:
    explicit ScreenLock(Screen& screen, DWORD timeoutMs = INFINITE);
    ~ScreenLock();
    ScreenLock(const ScreenLock&) = delete;
    ScreenLock& operator=(const ScreenLock&) = delete;

    bool Held() const { return m_result == LockResult::Acquired || FromDeadWriter(); }
    bool FromDeadWriter() const { return m_result == LockResult::AcquiredFromDeadWriter; }

private:
    Screen& m_screen;
    LockResult m_result;
};

// The current device root's screen, made on first use with the configured size, mapped once per
// process. nullptr, with the last error set, when run/screen cannot be made or is not a screen.
std::shared_ptr<Screen> OpenScreen();

// Tests: forget this process's mapping (holders of the old one keep it until they let go).
void ResetScreenForTests();

// The size a new screen is made with (the device's screen setting).
struct ScreenSize {
    int width = 240;
    int height = 320;
};
ScreenSize ConfiguredScreenSize();

} // namespace platform::display
