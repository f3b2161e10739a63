/*
 * Plays a list of frame delays on its own thread. Run repeats RunOnce, which steps through the
 * frames, and RunFrame calls back for one frame and then waits on m_stopEvent for the rest of its
 * delay. The position lives in m_frameIndex and m_carried, so it outlasts the thread and a later
 * Start resumes there. m_threadBusy, m_startAgain and m_finishing, under m_lock, settle what
 * Start, Stop and Pause do while a thread is on its way out. SetUp and the AddDelay calls come
 * before Start.
 */
#include "wbx/src/MMAPIv2/GifAnimeScheduler2.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "platform/win/Time.h"

namespace {

constexpr DWORD kStackBytes = 1024;

DWORD TickNow(void*) { return GetTickCount(); }
DWORD EventWait(void*, HANDLE event, DWORD timeoutMs)
{
    return WaitForSingleObject(event, timeoutMs);
}

} // namespace

GifAnimeScheduler2::GifAnimeScheduler2()
    : MmapiCJavaThread("GifAnimeScheduler2", kStackBytes, false)
    , m_clock { TickNow, EventWait, nullptr }
{
    m_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_stopEvent)
        throw Win32Exception(u"CreateEvent() failed", GetLastError());
}

GifAnimeScheduler2::~GifAnimeScheduler2()
{
    {
        // A start still pending here would send Run round again after the wake-up.
        std::lock_guard guard(m_lock);
        m_startAgain = false;
    }
    clear(); // wakes and joins a running thread while this object is still whole
    CloseHandle(m_stopEvent);
}

void GifAnimeScheduler2::SetUp(FrameCallback frame, StopCallback stop, void* owner)
{
    std::lock_guard guard(m_lock);
    m_frameCallback = frame;
    m_stopCallback = stop;
    m_owner = owner;
    m_delays.clear();
    // With stop frame 0 and no delays added, a run reports the end at once.
    m_frameIndex = m_carried = m_stopFrame = m_stopDelay = 0;
    m_inFrame = false;
}

void GifAnimeScheduler2::AddDelay(uint32_t ms)
{
    std::lock_guard guard(m_lock);
    m_delays.push_back(ms);
    // This undoes an earlier SetStop, so a stop time has to be set after the last delay.
    m_stopFrame = static_cast<uint32_t>(m_delays.size());
    m_stopDelay = 0;
}

// Stays true until the thread has really exited, a little longer than m_threadBusy.
bool GifAnimeScheduler2::IsRunning() { return GetHandle() && GetExitCode() == STILL_ACTIVE; }

void GifAnimeScheduler2::Start()
{
    {
        std::lock_guard guard(m_lock);
        if (m_threadBusy) {
            m_startAgain = true; // the thread runs on, or again once it has reported its end
            return;
        }
        // Set under the lock before the thread exists, so a second Start arriving now takes the
        // branch above and makes no second thread.
        m_threadBusy = true;
    }
    clear(); // the handle of a thread that has ended
    ResetEvent(m_stopEvent); // a wake-up nobody took must not end the new thread at once
    start(kResumeAtOnce);
    // No thread came up: the flag goes back so that a later Start can try again.
    if (!GetHandle()) {
        std::lock_guard guard(m_lock);
        m_threadBusy = false;
    }
}

void GifAnimeScheduler2::Stop()
{
    std::lock_guard guard(m_lock);
    if (!m_threadBusy)
        return;
    m_startAgain = false;
    if (m_finishing)
        return; // its frames are done: it ends as it is, keeping where it ended
    // The thread wakes in RunFrame, which leaves the index and carried time alone on a wake-up, so
    // the values set here last.
    SetEvent(m_stopEvent);
    m_inFrame = false;
    m_frameIndex = 0;
    m_carried = 0;
}

void GifAnimeScheduler2::Pause()
{
    std::lock_guard guard(m_lock);
    if (!m_threadBusy)
        return;
    m_startAgain = false;
    if (m_finishing)
        return;
    // With 10 ms carried, a frame begun at tick 1000 and paused at 1030 leaves 40 carried; on
    // resuming, a 100 ms delay waits about 60 more.
    if (m_inFrame)
        m_carried += m_clock.now(m_clock.context) - m_frameStart;
    // A second Pause before the thread wakes must not add the same time again.
    m_inFrame = false;
    SetEvent(m_stopEvent);
}

void GifAnimeScheduler2::RequestStop() { SetEvent(m_stopEvent); }

void GifAnimeScheduler2::Run()
{
    for (;;) {
        RunOnce();
        // The test of m_startAgain and the clearing of m_threadBusy share one hold of the lock: a
        // Start either is seen here or finds the thread gone and makes a new one.
        std::lock_guard guard(m_lock);
        m_finishing = false;
        if (!m_startAgain) {
            m_threadBusy = false;
            return;
        }
        m_startAgain = false;
        ResetEvent(m_stopEvent); // a stop or pause before that start is spent
    }
}

void GifAnimeScheduler2::RunOnce()
{
    for (;;) {
        uint32_t delay;
        {
            std::lock_guard guard(m_lock);
            // Read afresh for each frame, since SetStop, SetPosition and Stop can change both
            // values meanwhile.
            if (m_frameIndex >= m_stopFrame)
                break;
            delay = m_frameIndex < m_delays.size() ? m_delays[m_frameIndex] : 0;
        }
        // Woken or failed, the run ends without stepping on, so the same frame is resumed.
        if (RunFrame(delay) != WaitEnd::TimedOut)
            return;
        std::lock_guard guard(m_lock);
        ++m_frameIndex;
    }
    uint32_t index, stopDelay;
    bool atEnd;
    {
        std::lock_guard guard(m_lock);
        index = m_frameIndex;
        // A stop frame inside the list means a stop time. With delays 100, 100, 100 and SetStop(1,
        // 40), frame 0 runs in full, frame 1 is drawn and held 40 ms, then the stop callback
        // comes.
        atEnd = m_stopFrame >= m_delays.size();
        stopDelay = m_stopDelay;
        m_finishing = atEnd;
    }
    if (atEnd) {
        if (m_frameCallback)
            m_frameCallback(m_owner, index); // past the last frame: the end
        return;
    }
    if (RunFrame(stopDelay) == WaitEnd::TimedOut) {
        {
            std::lock_guard guard(m_lock);
            // RunFrame has zeroed the carried time; putting the stop delay back makes PositionMs
            // report 140 in that example.
            m_carried = stopDelay;
            m_finishing = true;
        }
        if (m_stopCallback)
            m_stopCallback(m_owner);
    }
}

GifAnimeScheduler2::WaitEnd GifAnimeScheduler2::RunFrame(uint32_t delay)
{
    uint32_t index, carried;
    DWORD t0 = m_clock.now(m_clock.context);
    {
        std::lock_guard guard(m_lock);
        m_frameStart = t0;
        m_inFrame = true;
        index = m_frameIndex;
    }
    if (m_frameCallback)
        m_frameCallback(m_owner, index); // draws the frame
    DWORD elapsed;
    {
        std::lock_guard guard(m_lock);
        carried = m_carried;
        // Time spent drawing counts towards the delay: 15 ms of drawing in a 100 ms frame leaves a
        // wait of 85. The unsigned difference stays right when the tick count wraps.
        elapsed = m_clock.now(m_clock.context) - t0 + carried;
    }
    const DWORD result
        = m_clock.wait(m_clock.context, m_stopEvent, delay > elapsed ? delay - elapsed : 0);
    std::lock_guard guard(m_lock);
    m_inFrame = false;
    if (result == WAIT_TIMEOUT) {
        m_carried = 0;
        return WaitEnd::TimedOut;
    }
    if (result == WAIT_OBJECT_0)
        return WaitEnd::Woken;
    MmapiPrintMessage(kMmapiLogError, "GifAnimeScheduler2::RunFrame", __LINE__,
        "MmapiStoppableSleep() failed, res.value=%u, err=%u", static_cast<unsigned>(result),
        static_cast<unsigned>(GetLastError()));
    return WaitEnd::Failed;
}

uint32_t GifAnimeScheduler2::PositionMs()
{
    std::lock_guard guard(m_lock);
    uint32_t t = m_carried;
    if (m_inFrame)
        t += m_clock.now(m_clock.context) - m_frameStart;
    // With delays 100 and 200, 30 ms into frame 1 gives 130.
    for (uint32_t i = 0; i < m_frameIndex && i < m_delays.size(); ++i)
        t += m_delays[i];
    return t;
}

uint32_t GifAnimeScheduler2::DurationMs() { return FrameToTime(UINT32_MAX); }

uint32_t GifAnimeScheduler2::FrameToTime(uint32_t n)
{
    std::lock_guard guard(m_lock);
    uint32_t t = 0;
    for (uint32_t i = 0; i < n && i < m_delays.size(); ++i)
        t += m_delays[i];
    return t;
}

void GifAnimeScheduler2::TimeToFrame(uint32_t t, uint32_t& frame, uint32_t& offset)
{
    std::lock_guard guard(m_lock);
    uint32_t i = 0, base = 0;
    // For delays 100 and 200, t = 100 gives frame 1 offset 0, t = 150 frame 1 offset 50, and t =
    // 350 frame 2 offset 50.
    while (i < m_delays.size() && base + m_delays[i] <= t)
        base += m_delays[i++];
    frame = i;
    offset = t - base;
}

uint32_t GifAnimeScheduler2::FrameCount()
{
    std::lock_guard guard(m_lock);
    return static_cast<uint32_t>(m_delays.size());
}

uint32_t GifAnimeScheduler2::CurrentFrame()
{
    std::lock_guard guard(m_lock);
    return m_frameIndex;
}

uint32_t GifAnimeScheduler2::CarriedMs()
{
    std::lock_guard guard(m_lock);
    return m_carried;
}

void GifAnimeScheduler2::SetPosition(uint32_t frame, uint32_t carriedMs)
{
    std::lock_guard guard(m_lock);
    // The pair has the form TimeToFrame returns; the carried part shortens the first wait of the
    // next run.
    m_frameIndex = frame;
    m_carried = carriedMs;
}

void GifAnimeScheduler2::SetStop(uint32_t frame, uint32_t delayMs)
{
    std::lock_guard guard(m_lock);
    m_stopFrame = frame;
    m_stopDelay = delayMs;
}
