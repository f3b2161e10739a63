// The GIF control: palettes and key colour, the canvas after each frame against the disposal
// rules applied to giflib's frames, the child window's pixels on the screen, and the animation
// thread's delays, pause and restart on a clock the test drives.
#include "wbx/src/MMAPIv2/GifAnimeControl.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/tests/GifOracle.h"
#include "wbx/src/MMAPIv2/tests/WindowThread.h"

#include "platform/display/Screen.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using giftest::Bytes;
using giftest::GifBuilder;
using platform::testsupport::TestDeviceRoot;

namespace {

// Alpha is ignored and the low bits of each channel are cut off without rounding. 0xFF555555 gives
// 10 << 11 | 21 << 5 | 10 = 0x52AA, the value the clipping test expects for grey 1.
uint16_t To565(uint32_t argb)
{
    const unsigned r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// The canvas as the disposal rules make it from giflib's frames, one frame after another.
class RuleCanvas {
public:
    // The oracle image is held by reference and must outlive the canvas. The canvas starts wholly
    // in the key colour, the state that Fill restores.
    RuleCanvas(const giftest::OracleImage& gif, uint16_t key)
        : m_gif(gif)
        , m_key(key)
        , m_pixels(size_t(gif.width) * gif.height, key)
    {
    }
    // What happens before frame d is drawn depends on the disposal of frame d - 1, not on that of
    // d. With disposal 0 or 1 the pixels stay as they are, so the result holds only if frame d - 1
    // was the last one composited: call it for 0, 1, 2 and so on in turn.
    void Composite(size_t d)
    {
        if (d == 0) {
            Fill();
        } else if (m_gif.frames[d - 1].disposal == 2) {
            // Disposal 2 clears the whole canvas, not just the rectangle of frame d - 1.
            Fill();
        } else if (m_gif.frames[d - 1].disposal == 3) {
            // Disposal 3 composites frame d - 2 again, by the same rules and onto the pixels now
            // in the canvas. Frame 1 has no frame d - 2 and starts from a filled canvas. The
            // recursion can go d / 2 deep, which suits the short files it is used on.
            if (d == 1)
                Fill();
            else
                Composite(d - 2);
        }
        const giftest::OracleFrame& f = m_gif.frames[d];
        // All 256 slots exist whatever the table's length, so an index past a short table reads
        // 0x0000 instead of running off the end. A local table replaces the global one as a whole.
        std::vector<uint16_t> palette(256, 0);
        const auto& table = f.hasLocalTable ? f.localTable : m_gif.globalTable;
        for (size_t i = 0; i < table.size(); ++i)
            palette[i] = To565(table[i]);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const int cx = f.left + x, cy = f.top + y;
                const uint8_t index = f.pixels[size_t(y) * f.width + x];
                // Parts of a frame beyond the right or bottom edge are skipped. A negative
                // transparent value stands for none, and since index is 0 to 255 it then never
                // matches.
                if (cx < m_gif.width && cy < m_gif.height && index != f.transparent)
                    m_pixels[size_t(cy) * m_gif.width + cx] = palette[index];
            }
        }
    }
    const std::vector<uint16_t>& Pixels() const { return m_pixels; }

private:
    void Fill() { std::fill(m_pixels.begin(), m_pixels.end(), m_key); }
    const giftest::OracleImage& m_gif;
    uint16_t m_key;
    std::vector<uint16_t> m_pixels;
};

// Copies exactly Width() pixels from each row, so the result is packed like RuleCanvas::Pixels and
// the two vectors compare directly, however the bitmap spaces its rows.
std::vector<uint16_t> CanvasPixels(MemoryDcWithColorKey& canvas)
{
    auto& bmp = canvas.Bitmap();
    std::vector<uint16_t> out;
    for (int y = 0; y < bmp.Height(); ++y)
        out.insert(out.end(), bmp.Row(y), bmp.Row(y) + bmp.Width());
    return out;
}

// Static because Keep is a plain function with no context argument to carry a list. The lines
// outlive a test, which is why SetUp clears them.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

// Narrows each UTF-16 unit by a cast, which suits ASCII text only. Each call adds its own entry,
// so Has finds a text only if it arrived within one piece.
void Keep(const char16_t* piece)
{
    std::string line;
    for (; *piece; ++piece)
        line += static_cast<char>(*piece);
    Logged().push_back(line);
}

bool Has(const std::string& text)
{
    return std::any_of(Logged().begin(), Logged().end(),
        [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class GifControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        Logged().clear();
        MmapiSetLogOutput(Keep);
    }
    void TearDown() override { MmapiSetLogOutput(nullptr); }

    TestDeviceRoot m_root;
};

} // namespace

TEST_F(GifControl, TheCanvasAfterEachFrameIsTheDisposalRuleOverGiflibsFrames)
{
    giftest::ScratchDir dir;
    const std::string convert = "/usr/bin/convert";
    // Each command must leave its result as a.gif, the name given to Make; p.gif and q.gif are
    // only input for gifsicle. In the second file, disposal 3 is followed once by a frame with
    // disposal 2 and once by one with none.
    const std::string commands[] = {
        convert
            + " -seed 7 -size 40x30 plasma:fractal -colors 200 -delay 7 -dispose 2"
              " \\( -size 40x30 xc:none -fill blue -draw 'circle 20,15 20,5' -delay 0 -dispose 3 "
              "\\)"
              " \\( -seed 9 -size 20x10 plasma: -colors 16 -delay 10 -set page +5+7 \\)"
              " -loop 2 -interlace GIF a.gif",
        convert + " -seed 1 -size 33x21 plasma: -colors 64 p.gif && " + convert
            + " -size 17x9 xc:none -fill red -draw 'rectangle 2,2 9,7' q.gif && gifsicle"
              " --disposal=none p.gif --disposal=previous --position 4,6 q.gif"
              " --disposal=background --position 20,15 q.gif --disposal=previous q.gif"
              " --disposal=none p.gif q.gif > a.gif",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const Bytes bytes = dir.Make(command, "a.gif");
        const giftest::OracleImage oracle = giftest::ReadWithGiflib(bytes);
        ASSERT_TRUE(oracle.accepted);
        GifAnimeControl control;
        ASSERT_EQ(control.LoadFile(bytes.data(), bytes.size()), 1);
        // The key colour comes from the control itself, so a mismatch below points to disposal or
        // drawing and not to the choice of key, which has its own test.
        RuleCanvas expected(oracle, control.Manager()->KeyColor());
        for (size_t d = 0; d < oracle.frames.size(); ++d) {
            SCOPED_TRACE("frame " + std::to_string(d));
            // LoadFile has already drawn frame 0, so the control is asked only for the later ones,
            // while the expected canvas still needs it.
            if (d > 0)
                control.Canvas()->Composite(*control.Manager(), static_cast<uint32_t>(d));
            expected.Composite(d);
            EXPECT_EQ(CanvasPixels(*control.Canvas()), expected.Pixels());
        }
    }
}

TEST_F(GifControl, KeyColourIsOneNoPaletteUses)
{
    std::vector<uint16_t> upTo0100;
    // 257 values without a gap, then 0xFFFF last to keep the list ascending: the lowest free value
    // is 0x0101.
    for (int v = 0; v <= 0x100; ++v)
        upTo0100.push_back(static_cast<uint16_t>(v));
    upTo0100.push_back(0xFFFF);
    // The expected choice is 0x0000 if it is free, else 0xFFFF if that is free, else the lowest
    // value missing from the list.
    struct Case {
        const char* what;
        std::vector<uint16_t> sorted;
        uint16_t key;
    } cases[] = {
        { "no 0x0000", { 0x0001, 0xFFFF }, 0x0000 },
        { "0x0000 but no 0xFFFF", { 0x0000, 0x0001, 0xF800 }, 0xFFFF },
        { "0x0000 to 0x0100 and 0xFFFF", upTo0100, 0x0101 },
        { "no gap at all", { 0x0000, 0xFFFF }, 0x0001 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GifKeyColor(c.sorted), c.key);
    }

    // Without any table: the grey ramp, which holds 0x0000 (0) and 0xFFFF (63) but not 0x0001.
    const Bytes bare = GifBuilder()
                           .Header(2, 2)
                           .Descriptor(0, 0, 2, 2)
                           .Literals(2, { 0, 63 & 3 })
                           .Trailer()
                           .Done();
    GifMgr3<RGB_565_Pixel> mgr;
    // Open returns 0 on success, unlike LoadFile, which returns 1.
    ASSERT_EQ(mgr.Open(bare.data(), bare.size()), 0);
    EXPECT_TRUE(Has("Both frame or global palette is not present. Assume it as Gray scale."));
    EXPECT_EQ(mgr.KeyColor(), 0x0001);
    EXPECT_EQ(mgr.PaletteOf(0)[63], 0xFFFF);
    // Entry 32 is 0x0400: green 32, red and blue 0. The low five bits of 32 are 0, while those of
    // 63 are 31, which fits the 0xFFFF above.
    EXPECT_EQ(mgr.PaletteOf(0)[32], (0 | 32 << 5 | 0 << 11));
}

TEST_F(GifControl, FramesAreClippedToTheCanvasAndDisposalThreeOfFrameZeroRefills)
{
    // Frame 0: 50 x 50 at (100, 100) on 120 x 120, grey 3 everywhere; frame 1: one pixel at
    // (0, 0) after frame 0's disposal 3.
    const Bytes pixels(2500, 3);
    const Bytes bytes = GifBuilder()
                            .Header(120, 120, 2)
                            .GraphicControl(3, 10)
                            .Descriptor(100, 100, 50, 50)
                            .Literals(2, pixels)
                            .Descriptor(0, 0, 1, 1)
                            .Literals(2, { 1 })
                            .Trailer()
                            .Done();
    GifAnimeControl control;
    ASSERT_EQ(control.LoadFile(bytes.data(), bytes.size()), 1);
    // The grey table holds both 0x0000 and 0xFFFF, so the key can be neither, and the count of
    // white pixels cannot include untouched canvas.
    const uint16_t key = control.Manager()->KeyColor(), white = 0xFFFF;
    auto& bmp = control.Canvas()->Bitmap();
    ASSERT_EQ(bmp.Width(), 120);
    int drawn = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            drawn += bmp.Row(y)[x] == white;
    // Only columns and rows 100 to 119 of the 50 x 50 frame lie on the canvas.
    EXPECT_EQ(drawn, 20 * 20);
    EXPECT_EQ(bmp.Row(100)[100], white);
    EXPECT_EQ(bmp.Row(99)[100], key);
    // No frame comes before frame 0, so its disposal 3 fills the canvas with the key before the
    // pixel of frame 1 goes in: the white at (119, 119) must be gone.
    control.Canvas()->Composite(*control.Manager(), 1);
    EXPECT_EQ(bmp.Row(119)[119], key);
    EXPECT_EQ(bmp.Row(0)[0], To565(0xFF555555));
}

namespace {

// The animation's clock: the test sets the time and ends each wait, as a time-out or through
// the stop event; the waits asked for are kept.
class DrivenClock {
public:
    // Auto-reset and unsignalled at first: one TimeOut ends one wait, and a TimeOut that comes
    // just before the thread blocks is kept for it. Two without a wait between them would count as
    // one.
    DrivenClock()
        : m_timeOut(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
    }
    // The animation thread may be blocked on this handle, and the tests declare the clock after
    // the control, so the clock is destroyed first. Each test that uses it therefore waits for
    // Ended before it returns.
    ~DrivenClock() { CloseHandle(m_timeOut); }

    GifAnimeClock Clock() { return { &Now, &Wait, this }; }
    void Set(DWORD now) { m_now = now; }
    void TimeOut() { SetEvent(m_timeOut); }
    // The next wait the thread asks for.
    std::optional<DWORD> NextWait()
    {
        // Takes the oldest wait not yet read, even one asked for before the call. Ten seconds
        // without any give nullopt, which equals no expected delay, so a stuck thread fails the
        // test instead of hanging it.
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_waits.empty(); }))
            return std::nullopt;
        const DWORD ms = m_waits.front();
        m_waits.erase(m_waits.begin());
        return ms;
    }

private:
    static DWORD Now(void* self) { return static_cast<DrivenClock*>(self)->m_now; }
    static DWORD Wait(void* context, HANDLE stop, DWORD ms)
    {
        auto* self = static_cast<DrivenClock*>(context);
        {
            // The lock must be released before the blocking wait below, or NextWait could not get
            // at the entry just added.
            std::lock_guard lock(self->m_lock);
            self->m_waits.push_back(ms);
        }
        self->m_changed.notify_all();
        // The stop event comes first because WaitForMultipleObjects reports the lowest signalled
        // index: if both are set, the stop wins. The wait itself is INFINITE; ms is only recorded.
        const HANDLE both[] = { stop, self->m_timeOut };
        const DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        // The second handle is reported as WAIT_TIMEOUT, so the scheduler sees what a timed wait
        // on the stop event alone would return.
        return which == WAIT_OBJECT_0 + 1 ? WAIT_TIMEOUT : which;
    }

    // Atomic because the animation thread reads it through Now while the test sets it.
    std::atomic<DWORD> m_now { 1000 };
    HANDLE m_timeOut;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<DWORD> m_waits;
};

// Delays are in hundredths of a second. Each frame is one pixel at (0, 0), with its colour index
// cycling through 0 to 3 to stay inside the 2-bit table.
Bytes FramesWithDelays(std::initializer_list<int> delaysCs, int disposal = 0)
{
    GifBuilder b;
    b.Header(4, 4, 2);
    int n = 0;
    for (int cs : delaysCs)
        b.GraphicControl(disposal, cs)
            .Descriptor(0, 0, 1, 1)
            .Literals(2, { Bytes::value_type(n++ & 3) });
    return b.Trailer().Done();
}

bool Ended(GifAnimeScheduler2& s)
{
    return WaitForSingleObject(s.GetHandle(), 10000) == WAIT_OBJECT_0;
}

} // namespace

TEST_F(GifControl, DelaysUnderFiftyMillisecondsBecomeFifty)
{
    const Bytes bytes = FramesWithDelays({ 0, 3, 12 });
    GifAnimeControl control;
    ASSERT_EQ(control.LoadFile(bytes.data(), bytes.size()), 1);
    GifAnimeScheduler2& s = control.Scheduler();
    EXPECT_EQ(s.FrameCount(), 3u);
    // The decoder turns the delays into 10, 30 and 120 ms, and the scheduler raises the first two
    // to 50. Frame 2 thus starts at 50 + 50 = 100, and the whole lasts 100 + 120 = 220.
    EXPECT_EQ(s.FrameToTime(1), 50u);
    EXPECT_EQ(s.FrameToTime(2), 100u);
    EXPECT_EQ(s.DurationMs(), 220u);
}

TEST_F(GifControl, APauseAfter80MsOfA200MsFrameShowsItThe120MsLeftAfterARestart)
{
    const Bytes bytes = FramesWithDelays({ 20, 10 });
    GifAnimeControl control;
    ASSERT_EQ(control.LoadFile(bytes.data(), bytes.size()), 1);
    DrivenClock clock;
    GifAnimeScheduler2& s = control.Scheduler();
    s.SetClock(clock.Clock());
    s.Start();
    EXPECT_EQ(clock.NextWait(), 200u);
    // The clock moves only after NextWait has seen the wait, so frame 0 is timed from 1000 and the
    // position is 1080 - 1000 = 80.
    clock.Set(1080);
    EXPECT_EQ(s.PositionMs(), 80u);
    s.Pause();
    ASSERT_TRUE(Ended(s));
    EXPECT_EQ(s.CurrentFrame(), 0u);
    EXPECT_EQ(s.CarriedMs(), 80u);
    EXPECT_EQ(s.PositionMs(), 80u);

    // The 3920 ms between pause and restart must not count: the wait is 200 - 80 = 120.
    clock.Set(5000);
    s.Start();
    EXPECT_EQ(clock.NextWait(), 120u);
    clock.TimeOut();
    EXPECT_EQ(clock.NextWait(), 100u); // frame 1, nothing carried
    EXPECT_EQ(s.CurrentFrame(), 1u);
    // TimeOut ends a wait without moving the clock, so no time has passed in frame 1 and the
    // position is its start, 200.
    EXPECT_EQ(s.PositionMs(), 200u);

    // LoadFile while the animation runs loads nothing and stops it, back at frame 0.
    EXPECT_EQ(control.LoadFile(bytes.data(), bytes.size()), 0);
    ASSERT_TRUE(Ended(s));
    EXPECT_EQ(s.CurrentFrame(), 0u);
    EXPECT_EQ(s.CarriedMs(), 0u);
}

namespace {

struct EndListener : GifAnimeControl::IEventListener {
    void OnAnimeEvent(int code) override
    {
        {
            std::lock_guard lock(m_lock);
            m_codes.push_back(code);
        }
        m_changed.notify_all();
    }
    // Counts all codes since the listener was made, not those since the last call, so a second
    // report is awaited with 2.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(
            lock, std::chrono::seconds(10), [&] { return m_codes.size() >= count; });
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_codes;
};

} // namespace

TEST_F(GifControl, AStopTimeDrawsTheStopFrameWaitsItsDelayAndReportsCodeOne)
{
    const Bytes bytes = FramesWithDelays({ 10, 10, 10 });
    GifAnimeControl control;
    EndListener listener;
    control.SetListener(&listener);
    ASSERT_EQ(control.LoadFile(bytes.data(), bytes.size()), 1);
    DrivenClock clock;
    GifAnimeScheduler2& s = control.Scheduler();
    s.SetClock(clock.Clock());
    s.SetStop(1, 30);
    s.Start();
    EXPECT_EQ(clock.NextWait(), 100u);
    clock.TimeOut();
    EXPECT_EQ(clock.NextWait(), 30u);
    clock.TimeOut();
    ASSERT_TRUE(listener.WaitFor(1));
    ASSERT_TRUE(Ended(s));
    // Read without the lock, which is fine only because Ended has already returned true.
    EXPECT_EQ(listener.m_codes, std::vector<int> { 1 });
    EXPECT_EQ(s.CurrentFrame(), 1u);
    EXPECT_EQ(s.CarriedMs(), 30u);

    // To the end: code 0 once the last delay has passed, the index past the last frame.
    s.SetStop(3, 0);
    // Resumes in frame 1 with 30 of its 100 ms carried, so 70 are left; frame 2 then runs its full
    // 100.
    s.Start();
    for (DWORD ms : { 70u, 100u }) {
        EXPECT_EQ(clock.NextWait(), ms);
        clock.TimeOut();
    }
    ASSERT_TRUE(listener.WaitFor(2));
    ASSERT_TRUE(Ended(s));
    EXPECT_EQ(listener.m_codes.back(), 0);
    EXPECT_EQ(s.CurrentFrame(), 3u);
}

TEST_F(GifControl, AStartFromTheEndReportIsNotLost)
{
    // The listener starts the animation again from inside the end report, while the thread
    // that reports is still alive: the thread must play again.
    struct Restarter : EndListener {
        GifAnimeScheduler2* s = nullptr;
        void OnAnimeEvent(int code) override
        {
            // The list is empty only during the first report, because the base class adds the code
            // afterwards; the second report therefore does not restart. SetPosition is needed
            // since the end leaves the index past the last frame.
            if (m_codes.empty()) {
                s->SetPosition(0, 0);
                s->Start();
            }
            EndListener::OnAnimeEvent(code);
        }
    } listener;
    const Bytes bytes = FramesWithDelays({ 10 });
    GifAnimeControl control;
    control.SetListener(&listener);
    listener.s = &control.Scheduler();
    ASSERT_EQ(control.LoadFile(bytes.data(), bytes.size()), 1);
    DrivenClock clock;
    control.Scheduler().SetClock(clock.Clock());
    control.Scheduler().Start();
    EXPECT_EQ(clock.NextWait(), 100u);
    clock.TimeOut();
    EXPECT_EQ(clock.NextWait(), 100u); // played again
    clock.TimeOut();
    ASSERT_TRUE(listener.WaitFor(2));
    ASSERT_TRUE(Ended(control.Scheduler()));
}

TEST_F(GifControl, ALongChainOfDisposalThreeFramesDrawsOnTheAnimationThread)
{
    // Each frame brings back frame d - 2: drawing the last one walks back 30000 frames, deeper
    // than any thread stack holds a recursion of them.
    GifBuilder b;
    b.Header(2, 2, 2);
    for (int n = 0; n < 60001; ++n)
        b.GraphicControl(3, 10)
            .Descriptor(n & 1, 0, 1, 1)
            .Literals(2, { Bytes::value_type(n & 3) });
    const Bytes bytes = b.Trailer().Done();
    GifAnimeControl control;
    ASSERT_EQ(control.LoadFile(bytes.data(), bytes.size()), 1);
    DrivenClock clock;
    GifAnimeScheduler2& s = control.Scheduler();
    s.SetClock(clock.Clock());
    s.SetPosition(60000, 0);
    s.Start();
    // A recorded wait means that the frame is already drawn, and the thread now blocks in the
    // clock, so the bitmap can be read from here.
    EXPECT_EQ(clock.NextWait(), 100u);
    // Frames 0, 2, ..., 60000 drawn in turn at (0, 0): the last is 60000 & 3 = 0.
    auto& bmp = control.Canvas()->Bitmap();
    EXPECT_EQ(bmp.Row(0)[0], 0x0000);
    // Odd frames draw at (1, 0), and the walk from 60000 visits even ones only, so that pixel
    // keeps the key.
    EXPECT_EQ(bmp.Row(0)[1], control.Manager()->KeyColor());
    s.Stop();
    ASSERT_TRUE(Ended(s));
}

TEST_F(GifControl, TheChildWindowShowsTheCanvasStretchedOnTheScreen)
{
    giftest::ScratchDir dir;
    const Bytes bytes
        = dir.Make("/usr/bin/convert -seed 3 -size 40x30 plasma: -colors 50 a.gif", "a.gif");
    giftest::WindowThread vm(200, 200);
    ASSERT_TRUE(vm.Window());
    GifAnimeControl control;
    // Creation and destruction both go through vm.Send, since Windows lets a window be destroyed
    // only by the thread that created it.
    vm.Send([&] { control.Create(vm.Window(), { 0, 0, 0, 0 }); });
    ASSERT_TRUE(control.IsWindow());
    ASSERT_EQ(control.LoadFile(bytes.data(), bytes.size()), 1);
    RECT rect {};
    GetWindowRect(control.Window(), &rect);
    EXPECT_EQ(rect.right - rect.left, 40); // sized to the logical screen
    vm.Send([&] {
        // 80 x 60 is exactly twice the canvas, so each canvas pixel covers 2 x 2 on the screen:
        // offset (5, 3) must show Row(1)[2]. Another factor would need a different mapping in the
        // loop below.
        SetWindowPos(control.Window(), nullptr, 10, 20, 80, 60, SWP_NOZORDER);
        UpdateWindow(control.Window());
    });
    vm.Drain();
    std::shared_ptr<platform::display::Screen> screen = platform::display::OpenScreen();
    ASSERT_TRUE(screen);
    POINT origin { 0, 0 };
    ClientToScreen(control.Window(), &origin);
    auto& bmp = control.Canvas()->Bitmap();
    // Counted and checked once, so a wrong picture gives one failure and not up to 4800.
    int mismatches = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            mismatches += screen->ReadPixel(origin.x + x, origin.y + y) != bmp.Row(y / 2)[x / 2];
    EXPECT_EQ(mismatches, 0);
    vm.Send([&] { control.DestroyWindow(); });
}
