// The screen as the device's programs see it: rows, pixels, the writers' lock and the change
// counter over the mapping of PosixScreen.cpp, and the one mapping per process and device root.
#include "platform/display/Screen.h"

#include "platform/display/PosixScreen.h"
#include "platform/user/Metrics.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::display {

namespace {

constexpr DWORD kSnapshotLockMs = 2000;

} // namespace

Screen::Screen(std::unique_ptr<ScreenMapping> mapping)
    : m_mapping(std::move(mapping))
    , m_width(m_mapping->Width())
    , m_height(m_mapping->Height())
    , m_strideBytes(m_mapping->StrideBytes())
{
}

Screen::~Screen() = default;

WORD* Screen::Row(int y) const
{
    assert(y >= 0 && y < m_height);
    return reinterpret_cast<WORD*>(m_mapping->Pixels() + std::size_t(y) * m_strideBytes);
}

std::optional<WORD> Screen::ReadPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return std::nullopt;
    return __atomic_load_n(Row(y) + x, __ATOMIC_RELAXED);
}

bool Screen::FillRect565(const RECT& rect, WORD color)
{
    int left = std::max(int(rect.left), 0), right = std::min(int(rect.right), m_width);
    int top = std::max(int(rect.top), 0), bottom = std::min(int(rect.bottom), m_height);
    ScreenLock lock(*this);
    if (!lock.Held())
        return false;
    if (left >= right || top >= bottom)
        return true;
    for (int y = top; y < bottom; ++y)
        std::fill_n(Row(y) + left, right - left, color);
    NotifyChanged();
    return true;
}

LockResult Screen::Lock(DWORD timeoutMs)
{
    LockResult result = m_mapping->Lock(timeoutMs);
    if (result == LockResult::AcquiredFromDeadWriter)
        NotifyChanged(); // readers should look again at what the dead writer left
    return result;
}

void Screen::Unlock() { m_mapping->Unlock(); }

DWORD Screen::FrameCounter() const { return m_mapping->Frame(); }

void Screen::NotifyChanged() { m_mapping->BumpFrame(); }

bool Screen::WaitForChange(DWORD seenFrame, DWORD timeoutMs) const
{
    return m_mapping->WaitForFrameOtherThan(seenFrame, timeoutMs);
}

std::vector<WORD> Screen::Snapshot()
{
    std::vector<WORD> pixels(std::size_t(m_width) * m_height);
    ScreenLock lock(*this, kSnapshotLockMs);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(pixels.data() + std::size_t(y) * m_width, Row(y), std::size_t(m_width) * 2);
    return pixels;
}

ScreenLock::ScreenLock(Screen& screen, DWORD timeoutMs)
    : m_screen(screen)
    , m_result(screen.Lock(timeoutMs))
{
}

ScreenLock::~ScreenLock()
{
    if (Held())
        m_screen.Unlock();
}

namespace {

// This process's mapping, kept for the device root it was opened under.
struct ScreenModule {
    std::mutex lock;
    std::shared_ptr<Screen> screen;
    platform::win::DeviceBound device;
};

ScreenModule& Module() { return platform::win::Module<ScreenModule>(); }

} // namespace

namespace {

// A screen keeps the size it was made with: a program given another one is told once, since its
// layout (the work area, the strips) follows its own setting.
void WarnOfAnotherSize(const Screen& screen)
{
    static std::atomic<bool> warned { false };
    const char* setting = std::getenv("MIVREL_SCREEN");
    const platform::user::ScreenSize wanted = platform::user::ConfiguredScreenSize();
    if (!setting || (wanted.width == screen.Width() && wanted.height == screen.Height())
        || warned.exchange(true))
        return;
    std::fprintf(stderr, "warning: this device's screen is %dx%d; MIVREL_SCREEN=%s is ignored\n",
        screen.Width(), screen.Height(), setting);
}

} // namespace

std::shared_ptr<Screen> OpenScreen()
{
    ScreenModule& module = Module();
    std::lock_guard guard(module.lock);
    if (module.screen && module.device.Current())
        return module.screen;
    module.screen.reset();
    auto mapping
        = ScreenMapping::Open(platform::win::DeviceRunDir() + "/screen", ConfiguredScreenSize());
    if (!mapping)
        return nullptr;
    module.screen = std::make_shared<Screen>(std::move(mapping));
    module.device.Claim();
    WarnOfAnotherSize(*module.screen);
    return module.screen;
}

void ResetScreenForTests()
{
    ScreenModule& module = Module();
    std::lock_guard guard(module.lock);
    module.screen.reset();
}
MIVREL_TEST_RESET(Display, ResetScreenForTests);

} // namespace platform::display
