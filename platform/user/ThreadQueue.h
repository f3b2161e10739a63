// A thread's message queue: its posted messages, the messages other threads and processes sent
// it and wait for, its quit flag, its timers, and its focus and active window. Any thread may
// post, send, quit or set a timer; only the owner thread takes messages out. State is guarded
// by the queue's own lock, never held across a window procedure or a wait; every change is
// announced through the kernel layer's waiters (NotifyWaiters) after the lock is let go, so that
// a thread blocked in any wait of the kernel layer sees it.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::user {

// A message one thread sent another and (unless `notify`) waits for. The receiver completes it
// once; `onComplete` carries the answer to a sender in another process.
class SentMessage {
public:
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Set when lParam's data travels in `payload` (from another process, or an unwaited send).
    bool carried = false;
    std::vector<std::uint8_t> payload;
    bool notify = false;
    // Data that goes back with the answer (WM_GETTEXT's text).
    std::vector<std::uint8_t> answer;
    std::function<void(const SentMessage&)> onComplete;

    // The first call counts; the waiting sender wakes.
    void Complete(LRESULT result, bool delivered);
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    LRESULT Result() const { return m_result; }
    bool Delivered() const { return m_delivered; }

private:
    std::atomic<bool> m_completing { false };
    std::atomic<bool> m_done { false };
    LRESULT m_result = 0;
    bool m_delivered = false;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT periodMs = 0;
    TIMERPROC proc = nullptr;
    std::int64_t dueMs = 0;
};

// Which messages a GetMessageW or PeekMessageW takes.
struct MessageFilter {
    bool threadOnly = false; // (HWND)-1: messages without a window
    std::vector<HWND> windows; // empty: any; else the window and its descendants
    UINT min = 0;
    UINT max = 0;
    bool Accepts(HWND hwnd, UINT message) const;
    bool AcceptsMessage(UINT message) const;
};

class ThreadQueue;

// Signalled while messages sent to the queue wait to be served (the wait engine's service hook).
class SentSignal final : public platform::win::Waitable {
public:
    explicit SentSignal(const ThreadQueue& queue)
        : Waitable(platform::win::ObjectKind::Other)
        , m_queue(queue)
    {
    }
    bool IsSignaled() override;

private:
    const ThreadQueue& m_queue;
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD threadId); // of the current device root
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    bool OfCurrentDevice() const { return m_device.Current(); }
    bool Ended() const { return m_ended.load(); }

    // `kind` is the QS_ bit the message counts as. False once the thread has ended.
    bool Post(const MSG& msg, UINT kind, bool front = false);
    void PostQuit(int exitCode);
    bool PushSent(std::shared_ptr<SentMessage> sent);
    std::shared_ptr<SentMessage> PopSent();
    bool HasSent() const { return m_sentCount.load() > 0; }
    SentSignal& SentArrivals() { return m_sentSignal; }
    // Owner thread: a descriptor that turns readable when a message is sent to the queue, for
    // a wait on descriptors (a send to another process waiting on its own connection); made
    // on first use. Read it empty before testing HasSent.
    int SentWakeDescriptor();

    // Owner thread: the first posted message the filter accepts.
    bool TakePosted(const MessageFilter& filter, bool remove, MSG& msg);
    // Owner thread: WM_QUIT when one is pending and the filter takes it.
    bool TakeQuit(const MessageFilter& filter, bool remove, MSG& msg);

    // Timers; the due time of the first is readable without the lock.
    void SetTimer(const Timer& timer);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void KillTimersOf(HWND hwnd);
    bool HasThreadTimer(UINT_PTR id) const;
    std::optional<Timer> FindTimer(HWND hwnd, UINT_PTR id) const;
    // Owner thread: a due timer the filter accepts as WM_TIMER; removing reschedules it.
    bool TakeDueTimer(const MessageFilter& filter, bool remove, std::int64_t nowMs, MSG& msg);
    std::int64_t NextTimerDueMs() const { return m_nextTimerMs.load(); }
    // The first due time among the timers the filter takes.
    std::int64_t NextTimerDueMs(const MessageFilter& filter) const;

    // Windows of the thread with a pending update region (kept by the painting code).
    void AddPaintPending(int delta);
    bool PaintPending() const { return m_paintPending.load() > 0; }

    // Announces a change: `bits` (QS_) count as new, waiters wake.
    void NoteChange(UINT bits);
    std::uint64_t Changes() const { return m_changes.load(); }
    UINT NewBits() const { return m_newBits.load(); }
    UINT TakeNewBits() { return m_newBits.exchange(0); }
    // QS_ kinds now in the queue.
    UINT PresentBits(std::int64_t nowMs) const;

    // Focus and activation of the thread.
    HWND Active() const;
    HWND Focus() const;
    void SetActive(HWND hwnd);
    void SetFocusWindow(HWND hwnd);
    // The window that had the focus inside top-level `root` when it was last active.
    HWND LastFocus(HWND root) const;
    void SetLastFocus(HWND root, HWND focus);
    // Forgets a window that is going away.
    void ForgetWindow(HWND hwnd);

    // The thread has ended: sent messages fail, nothing more is taken.
    void End();
    // Tests: drop everything queued.
    void Clear();

private:
    void RecomputeKindsLocked();
    void RecomputeTimersLocked();

    struct Queued {
        MSG msg;
        UINT kind;
    };

    const DWORD m_threadId;
    platform::win::DeviceBound m_device; // claimed at construction, never changed
    mutable std::mutex m_lock;
    std::deque<Queued> m_posted;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    std::vector<Timer> m_timers;
    bool m_quit = false;
    int m_quitCode = 0;
    HWND m_active = nullptr;
    HWND m_focus = nullptr;
    std::map<HWND, HWND> m_lastFocus;

    std::atomic<bool> m_ended { false };
    std::atomic<std::uint32_t> m_sentCount { 0 };
    std::atomic<std::uint32_t> m_postedKinds { 0 };
    std::atomic<std::uint64_t> m_changes { 0 };
    std::atomic<std::uint32_t> m_newBits { 0 };
    std::atomic<std::int64_t> m_nextTimerMs;
    std::atomic<int> m_paintPending { 0 };
    std::atomic<int> m_sentWakeFd { -1 };
    SentSignal m_sentSignal { *this };
};

// Waits that end when the queue changed since `seen` (GetMessageW's).
class QueueChangeWaitable final : public platform::win::Waitable {
public:
    QueueChangeWaitable(const ThreadQueue& queue, std::uint64_t seen)
        : Waitable(platform::win::ObjectKind::Other)
        , m_queue(queue)
        , m_seen(seen)
    {
    }
    bool IsSignaled() override { return m_queue.Changes() != m_seen; }

private:
    const ThreadQueue& m_queue;
    std::uint64_t m_seen;
};

// Waits that end when a message is sent to the thread (unless `queue` is null), or `also`
// holds.
class SentArrivalWaitable final : public platform::win::Waitable {
public:
    SentArrivalWaitable(const ThreadQueue* queue, std::function<bool()> also)
        : Waitable(platform::win::ObjectKind::Other)
        , m_queue(queue)
        , m_also(std::move(also))
    {
    }
    bool IsSignaled() override { return (m_queue && m_queue->HasSent()) || (m_also && m_also()); }

private:
    const ThreadQueue* m_queue;
    std::function<bool()> m_also;
};

std::int64_t SteadyNowMs();

// The calling thread's queue, made on first use (and again after the device root changed).
std::shared_ptr<ThreadQueue> CurrentQueue();
// The calling thread's queue when it has one.
std::shared_ptr<ThreadQueue> CurrentQueueIfAny();
// The queue of a thread of this process, if it has one.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);

} // namespace platform::user
