// The animation thread of a GIF control: it draws each frame through the frame callback and
// waits the frame's delay on its stop event, then steps to the next frame; at the end it calls
// the frame callback with an index past the last frame, at a stop time the stop callback. Stop
// and pause wake it through the event and it ends; a new start makes a new thread that goes on
// from the kept frame and carried time.
//
// The control's threads (the VM's, under the player's lock) call the operations; the animation
// thread runs Run. Frame index, carried time, stop frame and delay and the frame start are kept
// under m_lock, never held across a callback or a wait. A start while the thread is finishing (it
// reported the end and has not yet returned) is not lost: the thread sees it and runs again.
#pragma once

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiCJavaThread.h"

#include "platform/win/Types.h"

#include <cstdint>
#include <mutex>
#include <vector>

// The clock and the wait of the animation: the tick count and WaitForSingleObject unless a test
// drives them.
struct GifAnimeClock {
    DWORD (*now)(void* context);
    DWORD (*wait)(void* context, HANDLE event, DWORD timeoutMs);
    void* context;
};

class GifAnimeScheduler2 : public MmapiCJavaThread {
public:
    using FrameCallback = void (*)(void* owner, uint32_t frameIndex);
    using StopCallback = void (*)(void* owner);

    GifAnimeScheduler2();
    ~GifAnimeScheduler2() override;

    void SetUp(FrameCallback frame, StopCallback stop, void* owner);
    // Appends a delay; the stop frame becomes the list's length, the stop delay 0.
    void AddDelay(uint32_t ms);
    void Start();
    // Only while the thread runs: ends it, back at frame 0 with nothing carried.
    void Stop();
    // Only while the thread runs: ends it, keeping the frame and the time spent in it.
    void Pause();
    bool IsRunning();

    // Time spent in the current frame so far (while a frame wait runs) + carried time +
    // the delays of the frames before it, in ms.
    uint32_t PositionMs();
    uint32_t DurationMs();
    // Frame i and offset for t: the first frame whose end lies past t (count and the excess
    // at or past the end).
    void TimeToFrame(uint32_t t, uint32_t& frame, uint32_t& offset);
    // Sum of the first min(n, count) delays.
    uint32_t FrameToTime(uint32_t n);
    uint32_t FrameCount();
    uint32_t CurrentFrame();
    void SetPosition(uint32_t frame, uint32_t carriedMs);
    void SetStop(uint32_t frame, uint32_t delayMs);
    uint32_t CarriedMs();

    void SetClock(const GifAnimeClock& clock) { m_clock = clock; }

    void Run() override;
    void finalize() override { }
    void RequestStop() override;

private:
    enum class WaitEnd { TimedOut, Woken, Failed };
    void RunOnce();
    WaitEnd RunFrame(uint32_t delay);

    std::mutex m_lock;
    HANDLE m_stopEvent = nullptr; // auto-reset
    std::vector<uint32_t> m_delays;
    uint32_t m_frameIndex = 0;
    uint32_t m_carried = 0;
    bool m_inFrame = false; // a frame wait runs, started at m_frameStart
    DWORD m_frameStart = 0;
    uint32_t m_stopFrame = 0;
    uint32_t m_stopDelay = 0;
    bool m_threadBusy = false; // Run has not yet passed its last look at m_startAgain
    bool m_startAgain = false;
    // The thread has shown its frames and only reports the end or the stop time: a stop or
    // pause now finds nothing running.
    bool m_finishing = false;
    FrameCallback m_frameCallback = nullptr;
    StopCallback m_stopCallback = nullptr;
    void* m_owner = nullptr;
    GifAnimeClock m_clock;
};
