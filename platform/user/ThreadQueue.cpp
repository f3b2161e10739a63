// The per-thread queues and the thread-local hold on them. A thread's queue is made at its
// first window call and ends with the thread: what was sent to it fails, its windows are
// forgotten (no procedure runs on a thread that is going away).
#include "platform/user/ThreadQueue.h"

#include "platform/user/Messages.h"
#include "platform/user/PosixBroker.h"
#include "platform/user/UserState.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/PosixSync.h"
#include "platform/win/Threads.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace platform::user {

namespace {

// Keeps what is waiting for a thread: posted messages, messages sent to it, timers, a quit request
// and pending paints, besides its active and focus windows. CurrentQueue makes the calling
// thread's queue and enters it in the shared state; QueueOfThread finds it there for others, which
// then use Post or PushSent. The owning thread takes things out through the Take methods, which
// apply a MessageFilter, and PopSent. m_lock guards the lists, atomics mirror parts of them for
// cheap reading, and NoteChange wakes waiters after m_lock is released.
constexpr std::int64_t kNoTimer = std::numeric_limits<std::int64_t>::max();

// Owns the thread's queue; the shared state has just a weak reference. The destructor ends the
// queue first, so that nothing more can be posted or sent to it while the windows are forgotten,
// and then removes the registry entry.
struct QueueHold {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHold()
    {
        if (!queue)
            return;
        DWORD threadId = queue->ThreadId();
        queue->End();
        ForgetThreadWindows(threadId);
        UserState& state = State();
        std::lock_guard lock(state.lock);
        // The entry goes only if it still refers to this queue, because CurrentQueue overwrites
        // the entry when it registers another queue under the same thread id.
        auto it = state.queues.find(threadId);
        if (it != state.queues.end() && it->second.lock() == queue)
            state.queues.erase(it);
    }
};
// Behind a plain pointer, so that it stays readable to the thread's last call: the main thread's
// static destructors and exit handlers run after its thread_local objects are gone, and may
// still look at the queue. A thread's hold ends with its thread_local objects, before its
// kernel thread object ends (so its windows are gone once a wait on the thread ends); the main
// thread's lasts as long as the process.
thread_local QueueHold* t_queue = nullptr;

struct QueueHoldEnd {
    ~QueueHoldEnd()
    {
        if (platform::win::KernelThreadId() == platform::win::KernelProcessId())
            return; // the process is exiting
        // The exchange clears t_queue before the destructor runs, so CurrentQueueIfAny returns
        // null during the teardown instead of reaching into a hold that is being destroyed.
        delete std::exchange(t_queue, nullptr);
    }
};
thread_local QueueHoldEnd t_queueEnd;

QueueHold& Hold()
{
    if (!t_queue) {
        // Taking the address counts as a use of the thread_local, which makes the thread construct
        // it and register its destructor. Without this, nothing would delete the hold when the
        // thread ends.
        [[maybe_unused]] QueueHoldEnd* registered = &t_queueEnd; // its destructor is due now
        t_queue = new QueueHold;
    }
    return *t_queue;
}

} // namespace

// Timer due times are on this clock. It is monotonic, so setting the system time neither fires nor
// delays a timer.
std::int64_t SteadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SentMessage::Complete(LRESULT result, bool delivered)
{
    // The first caller wins; a later Complete, say from End after a reply, returns without
    // touching the result.
    if (m_completing.exchange(true))
        return;
    m_result = result;
    m_delivered = delivered;
    if (onComplete)
        onComplete(*this);
    // Stored last, with release order: a thread that reads m_done with acquire also sees the
    // result and whatever onComplete did. Waiters are woken after that, so they find the message
    // done.
    m_done.store(true, std::memory_order_release);
    platform::win::NotifyWaiters();
}

bool SentSignal::IsSignaled() { return m_queue.HasSent(); }

bool MessageFilter::AcceptsMessage(UINT message) const
{
    // Both ends are included, and 0, 0 means no range. With min 5 and max 0 nothing passes.
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

bool MessageFilter::Accepts(HWND hwnd, UINT message) const
{
    if (!AcceptsMessage(message))
        return false;
    // threadOnly comes before the window list and lets through just messages without a window.
    // Otherwise an empty list accepts any handle, null included.
    if (threadOnly)
        return hwnd == nullptr;
    return windows.empty() || std::find(windows.begin(), windows.end(), hwnd) != windows.end();
}

ThreadQueue::ThreadQueue(DWORD threadId)
    : m_threadId(threadId)
    , m_nextTimerMs(kNoTimer)
{
    m_device.Claim();
}

ThreadQueue::~ThreadQueue() { posix::CloseDescriptor(m_sentWakeFd.load()); }

// Made on first request. PushSent writes to it only once it exists, so a caller must check for
// sent messages after getting the descriptor, or it may sleep on one that came earlier.
int ThreadQueue::SentWakeDescriptor()
{
    int fd = m_sentWakeFd.load();
    if (fd < 0) {
        fd = posix::MakeWakeDescriptor();
        m_sentWakeFd.store(fd);
    }
    return fd;
}

bool ThreadQueue::Post(const MSG& msg, UINT kind, bool front)
{
    {
        std::lock_guard lock(m_lock);
        // Checked under the lock that End holds while it sets the flag and clears the lists, so no
        // message can slip in after the clearing.
        if (m_ended.load())
            return false;
        if (front)
            m_posted.push_front({ msg, kind });
        else
            m_posted.push_back({ msg, kind });
        m_postedKinds.fetch_or(kind);
    }
    // QS_ALLPOSTMESSAGE is added for the new bits and is not stored in m_postedKinds.
    NoteChange(kind | QS_ALLPOSTMESSAGE);
    return true;
}

// Quit is a flag, not an entry in m_posted; TakeQuit builds the WM_QUIT from it. A second call
// before that replaces the exit code.
void ThreadQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        m_quitCode = exitCode;
    }
    NoteChange(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

bool ThreadQueue::PushSent(std::shared_ptr<SentMessage> sent)
{
    {
        std::lock_guard lock(m_lock);
        // On false the message has been neither queued nor completed; the caller has to deal with
        // the failure.
        if (m_ended.load())
            return false;
        m_sent.push_back(std::move(sent));
        m_sentCount.fetch_add(1);
    }
    // Wakes a thread that is polling the descriptor; NoteChange below wakes those in the wait
    // service.
    if (int fd = m_sentWakeFd.load(); fd >= 0)
        posix::WakeDescriptor(fd);
    NoteChange(QS_SENDMESSAGE);
    return true;
}

// Returns null when nothing waits. A popped message is out of reach of End and Clear, so whoever
// takes it must see that it is completed.
std::shared_ptr<SentMessage> ThreadQueue::PopSent()
{
    std::lock_guard lock(m_lock);
    if (m_sent.empty())
        return nullptr;
    std::shared_ptr<SentMessage> sent = std::move(m_sent.front());
    m_sent.pop_front();
    m_sentCount.fetch_sub(1);
    return sent;
}

// Rebuilds the mask from the whole list, because a bit may go only when no other message has that
// kind: with two of one kind, taking the first leaves the bit set. The caller holds m_lock.
void ThreadQueue::RecomputeKindsLocked()
{
    UINT kinds = 0;
    for (const Queued& queued : m_posted)
        kinds |= queued.kind;
    m_postedKinds.store(kinds);
}

// Takes the oldest message the filter accepts; refused ones keep their place. Without remove the
// message stays and the kinds are unchanged.
bool ThreadQueue::TakePosted(const MessageFilter& filter, bool remove, MSG& msg)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (!filter.Accepts(it->msg.hwnd, it->msg.message))
            continue;
        msg = it->msg;
        if (remove) {
            m_posted.erase(it);
            RecomputeKindsLocked();
        }
        return true;
    }
    return false;
}

bool ThreadQueue::TakeQuit(const MessageFilter& filter, bool remove, MSG& msg)
{
    std::lock_guard lock(m_lock);
    // Only the message range is applied, so a filter on windows does not hold back the quit. A
    // range that leaves out WM_QUIT does, and the flag then stays set.
    if (!m_quit || !filter.AcceptsMessage(WM_QUIT))
        return false;
    msg = MSG { nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, 0, { 0, 0 } };
    if (remove)
        m_quit = false;
    return true;
}

void ThreadQueue::RecomputeTimersLocked()
{
    // Without timers the result is kNoTimer, the largest value, so a comparison with the current
    // time finds nothing due.
    std::int64_t next = kNoTimer;
    for (const Timer& timer : m_timers)
        next = std::min(next, timer.dueMs);
    m_nextTimerMs.store(next);
}

// Window and id together identify a timer. Setting an existing one replaces its due time, period
// and procedure instead of adding a second.
void ThreadQueue::SetTimer(const Timer& timer)
{
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
            [&](const Timer& t) { return t.hwnd == timer.hwnd && t.id == timer.id; });
        if (it != m_timers.end())
            *it = timer;
        else
            m_timers.push_back(timer);
        RecomputeTimersLocked();
    }
    // No bits are new, but a sleeping waiter must wake to work out its deadline again, or a timer
    // due sooner would fire late.
    NoteChange(0);
}

// Waiters are not woken, since removing a timer can only move the deadline later. No WM_TIMER is
// left behind either, as TakeDueTimer makes them on demand.
bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard lock(m_lock);
    auto removed
        = std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    RecomputeTimersLocked();
    return removed > 0;
}

void ThreadQueue::KillTimersOf(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    RecomputeTimersLocked();
}

bool ThreadQueue::HasThreadTimer(UINT_PTR id) const { return FindTimer(nullptr, id).has_value(); }

std::optional<Timer> ThreadQueue::FindTimer(HWND hwnd, UINT_PTR id) const
{
    std::lock_guard lock(m_lock);
    for (const Timer& timer : m_timers)
        if (timer.hwnd == hwnd && timer.id == id)
            return timer;
    return std::nullopt;
}

bool ThreadQueue::TakeDueTimer(
    const MessageFilter& filter, bool remove, std::int64_t nowMs, MSG& msg)
{
    std::lock_guard lock(m_lock);
    Timer* due = nullptr;
    // Picks the timer that has been due longest, so a short period cannot starve the others. On a
    // tie the earlier entry in the list wins.
    for (Timer& timer : m_timers)
        if (timer.dueMs <= nowMs && filter.Accepts(timer.hwnd, WM_TIMER)
            && (!due || timer.dueMs < due->dueMs))
            due = &timer;
    if (!due)
        return false;
    msg = MSG { due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), 0, { 0, 0 } };
    if (remove) {
        // Counts from now, not from the missed due time, so late ticks merge into one: a timer of
        // period 100 due at 1000 and taken at 1350 is next due at 1450.
        due->dueMs = nowMs + due->periodMs;
        RecomputeTimersLocked();
    }
    return true;
}

// Looks just at timers the filter accepts, so a filtered wait is not cut short by a timer it could
// not take.
std::int64_t ThreadQueue::NextTimerDueMs(const MessageFilter& filter) const
{
    std::lock_guard lock(m_lock);
    std::int64_t next = kNoTimer;
    for (const Timer& timer : m_timers)
        if (filter.Accepts(timer.hwnd, WM_TIMER))
            next = std::min(next, timer.dueMs);
    return next;
}

void ThreadQueue::AddPaintPending(int delta)
{
    // The delta may be negative; only an increase is news to a waiter.
    m_paintPending.fetch_add(delta);
    if (delta > 0)
        NoteChange(QS_PAINT);
}

void ThreadQueue::NoteChange(UINT bits)
{
    // Bits first, then the counter, then the wake: a waiter that sees the new count finds the bits
    // already there.
    m_newBits.fetch_or(bits);
    m_changes.fetch_add(1);
    platform::win::NotifyWaiters();
}

// Reports what is in the queue at the moment, unlike m_newBits, which gathers what has arrived.
// The parts are read one after another, so the result is not a single snapshot.
UINT ThreadQueue::PresentBits(std::int64_t nowMs) const
{
    UINT bits = m_postedKinds.load();
    {
        std::lock_guard lock(m_lock);
        // A pending quit counts as a posted message although m_posted has no entry for it.
        if (m_quit)
            bits |= QS_POSTMESSAGE;
    }
    if (HasSent())
        bits |= QS_SENDMESSAGE;
    if (PaintPending())
        bits |= QS_PAINT;
    if (NextTimerDueMs() <= nowMs)
        bits |= QS_TIMER;
    return bits;
}

HWND ThreadQueue::Active() const
{
    std::lock_guard lock(m_lock);
    return m_active;
}

HWND ThreadQueue::Focus() const
{
    std::lock_guard lock(m_lock);
    return m_focus;
}

void ThreadQueue::SetActive(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    m_active = hwnd;
}

void ThreadQueue::SetFocusWindow(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    m_focus = hwnd;
}

HWND ThreadQueue::LastFocus(HWND root) const
{
    std::lock_guard lock(m_lock);
    auto it = m_lastFocus.find(root);
    return it == m_lastFocus.end() ? nullptr : it->second;
}

void ThreadQueue::SetLastFocus(HWND root, HWND focus)
{
    std::lock_guard lock(m_lock);
    m_lastFocus[root] = focus;
}

// Drops the handle both as a root and as a remembered focus, so LastFocus cannot return it
// afterwards. Messages already posted to the window stay in m_posted.
void ThreadQueue::ForgetWindow(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    if (m_active == hwnd)
        m_active = nullptr;
    if (m_focus == hwnd)
        m_focus = nullptr;
    std::erase_if(m_lastFocus,
        [&](const auto& entry) { return entry.first == hwnd || entry.second == hwnd; });
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    RecomputeTimersLocked();
}

void ThreadQueue::End()
{
    std::deque<std::shared_ptr<SentMessage>> sent;
    {
        std::lock_guard lock(m_lock);
        m_ended.store(true);
        // Moved out so that Complete runs without m_lock: it calls onComplete, which may come back
        // to this queue.
        sent.swap(m_sent);
        m_sentCount.store(0);
        m_posted.clear();
        m_postedKinds.store(0);
        m_timers.clear();
        RecomputeTimersLocked();
    }
    for (auto& message : sent)
        message->Complete(0, false);
}

// Empties the queue but, unlike End, leaves m_ended alone, so a queue in use goes on accepting
// messages. It also resets the quit flag, focus state, paint count and new bits.
void ThreadQueue::Clear()
{
    std::deque<std::shared_ptr<SentMessage>> sent;
    {
        std::lock_guard lock(m_lock);
        sent.swap(m_sent);
        m_sentCount.store(0);
        m_posted.clear();
        m_postedKinds.store(0);
        m_timers.clear();
        RecomputeTimersLocked();
        m_quit = false;
        m_active = nullptr;
        m_focus = nullptr;
        m_lastFocus.clear();
    }
    m_paintPending.store(0);
    m_newBits.store(0);
    for (auto& message : sent)
        message->Complete(0, false);
}

// Does not create a queue. One that belongs to another device counts as absent and is left for
// CurrentQueue to replace.
std::shared_ptr<ThreadQueue> CurrentQueueIfAny()
{
    if (!t_queue)
        return nullptr;
    std::shared_ptr<ThreadQueue>& queue = t_queue->queue;
    if (queue && !queue->OfCurrentDevice())
        return nullptr;
    return queue;
}

std::shared_ptr<ThreadQueue> CurrentQueue()
{
    std::shared_ptr<ThreadQueue>& queue = Hold().queue;
    if (queue && queue->OfCurrentDevice())
        return queue;
    // The queue is of another device: ending it fails the sends still waiting there, so their
    // senders do not hang, before a new queue takes its place.
    if (queue)
        queue->End();
    DWORD threadId = GetCurrentThreadId();
    static std::once_flag installed;
    // Runs once for the process, before the first queue is made, whichever thread comes first.
    std::call_once(installed, InstallWaitService);
    queue = std::make_shared<ThreadQueue>(threadId);
    UserState& state = State();
    std::lock_guard lock(state.lock);
    state.queues[threadId] = queue;
    return queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId)
{
    UserState& state = State();
    std::lock_guard lock(state.lock);
    auto it = state.queues.find(threadId);
    if (it == state.queues.end())
        return nullptr;
    // The shared pointer keeps the queue alive for the caller even if its thread ends right after
    // the check. Ended can change at once, so the results of Post and PushSent still count.
    std::shared_ptr<ThreadQueue> queue = it->second.lock();
    if (!queue || queue->Ended() || !queue->OfCurrentDevice())
        return nullptr;
    return queue;
}

} // namespace platform::user
