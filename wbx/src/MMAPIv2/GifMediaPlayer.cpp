/*
 * Plays a GIF held in memory as a video-kind media player. LoadNativeResource turns the media
 * bytes into a GifAnimeControl, whose scheduler then answers for time and frames, so start, stop,
 * pause and seek act on it directly in the caller's thread. Window work takes another path:
 * PostLocked queues it, and PostedCalls::Drain runs it under the player's lock, on the window
 * thread when there is one. LoadPlayer and UnloadPlayer therefore report their outcome through
 * media events. LoadNativeResource has to succeed first, since without a control the other calls
 * fail, throw or do nothing.
 */
#include "wbx/src/MMAPIv2/GifMediaPlayer.h"

#include "wbx/src/MMAPIv2/MediaFileParser.h"
#include "wbx/src/MMAPIv2/MediaRmi.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/user/User.h"
#include "platform/win/Errors.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>

namespace {

constexpr int32_t kSOk = 0;
// E_FAIL is negative as a signed 32-bit value, which is what Realize tests for.
constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);

struct WindowCallsState {
    std::mutex lock;
    GifWindowCalls calls {};
    bool registered = false;
};

// A function-local static is built on first use, so the table is ready even for a caller that runs
// during static initialisation.
WindowCallsState& Calls()
{
    static WindowCallsState state;
    return state;
}

// The media layer's own carrier: commands of message 1215 to the VM window, once the window
// has been seen.
void RunCall(std::uintptr_t target, MmapiIInputStream&, MmapiIOutputStream&)
{
    (*reinterpret_cast<const std::function<void()>*>(target))();
}

void RunPostedCall(std::uintptr_t target, MmapiIInputStream&, MmapiIOutputStream&)
{
    // Takes back ownership of the heap copy made by the posting side, so it is freed even if the
    // call throws.
    std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(target));
    (*call)();
}

const GifWindowCalls kRmiCalls {
    [](void*) { return VuskAppWnd::Instance().GetHwnd(); },
    [](void*, const std::function<void()>& call) {
        // Only the address of the caller's function travels, so the call must have run before the
        // sender returns.
        ExternalFuncFunner sent(VuskAppWnd::Instance(),
            RmiCallable::Free(&RunCall, reinterpret_cast<std::uintptr_t>(&call)), kRmiSent);
    },
    [](void*, std::function<void()> call) {
        // A posted call outlives its caller's frame, so the function is moved to the heap and
        // RunPostedCall deletes it.
        auto* held = new std::function<void()>(std::move(call));
        ExternalFuncFunner posted(VuskAppWnd::Instance(),
            RmiCallable::Free(&RunPostedCall, reinterpret_cast<std::uintptr_t>(held)), kRmiPosted);
    },
    nullptr,
};

// Picks the carrier: a registered table wins, then the media layer's own once the VM window
// exists. Otherwise `registered` comes back false and callers run the work in place. The table is
// returned by value, so the lock is not held while a carrier is used.
GifWindowCalls CurrentCalls(bool& registered)
{
    WindowCallsState& s = Calls();
    std::lock_guard guard(s.lock);
    registered = s.registered;
    if (!registered && VuskAppWnd::Instance().GetHwnd()) {
        registered = true;
        return kRmiCalls;
    }
    return s.calls;
}

HWND ParentWindow()
{
    bool registered = false;
    const GifWindowCalls calls = CurrentCalls(registered);
    return registered ? calls.vuskAppWnd(calls.context) : nullptr;
}

void SendToWindowThread(const std::function<void()>& call)
{
    bool registered = false;
    const GifWindowCalls calls = CurrentCalls(registered);
    if (registered)
        calls.send(calls.context, call);
    else
        call();
}

// Milliseconds of the animation for a media time; a time out of range raises bad_numeric_cast.
uint32_t ToMs(int64_t us) { return boost::numeric_cast<uint32_t>(static_cast<double>(us) * 0.001); }
// Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, which does not fit in 32 bits.
int64_t ToUs(uint32_t ms) { return static_cast<int64_t>(static_cast<uint64_t>(ms) * 1000u); }

void LogError(const char* where, const char* text)
{
    MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__) << text;
}

// The error code is a parameter so that GetLastError() is read before any logging can overwrite
// it.
void LogWin32(const char* where, const char* text, DWORD error)
{
    MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__) << text << "err"
                                                              << "=" << error;
}

} // namespace

void GifMediaPlayer_SetWindowCalls(const GifWindowCalls* calls)
{
    WindowCallsState& s = Calls();
    std::lock_guard guard(s.lock);
    s.registered = calls != nullptr;
    // The table is copied, so the caller's struct may go away, but its functions and context must
    // stay valid. Null clears the registration.
    s.calls = calls ? *calls : GifWindowCalls {};
}

// The calls posted to the window thread, run in order under the player's lock. The window
// thread never blocks on that lock: the VM's thread may hold it while it waits for a sent call,
// which the window thread must be free to serve, so a drain that finds it taken posts itself
// again.
struct GifMediaPlayer::PostedCalls {
    std::mutex lock;
    GifMediaPlayer* owner = nullptr; // null once the player is gone
    std::deque<std::function<void(GifMediaPlayer&)>> calls;

    // Empties the whole queue in one go. After three quick posts the first drain may run all three
    // calls, and the other two find the queue empty and return. `self` is shared, so the queue
    // survives a player destroyed before a posted drain arrives.
    static void Drain(const std::shared_ptr<PostedCalls>& self)
    {
        bool registered = false;
        const GifWindowCalls windowCalls = CurrentCalls(registered);
        std::unique_lock guard(self->lock);
        GifMediaPlayer* owner = self->owner;
        if (!owner || self->calls.empty())
            return;
        // Tried while the queue lock is held: the destructor needs that lock to clear `owner`, so
        // the player cannot vanish between the check and this line.
        if (!owner->m_lock.try_lock()) {
            if (registered) {
                guard.unlock();
                // The calls stay in the queue, so their order is kept for the next attempt.
                windowCalls.post(windowCalls.context, [self] { Drain(self); });
                return;
            }
            owner->m_lock.lock(); // no window thread: nothing waits on this one
        }
        std::deque<std::function<void(GifMediaPlayer&)>> run;
        // Taken out as a batch so the queue lock can be released before the calls run. A call that
        // posts another one can then lock the queue, and the new entry waits for its own drain.
        run.swap(self->calls);
        guard.unlock();
        for (auto& call : run)
            call(*owner);
        owner->m_lock.unlock();
    }
};

GifMediaPlayer::GifMediaPlayer(int32_t mediaType, int32_t playerId)
    : BasicMediaPlayer(mediaType, playerId)
    , m_posted(std::make_shared<PostedCalls>())
{
    m_posted->owner = this;
}

// The order matters: clearing `owner` turns later drains into no-ops, taking the player's lock
// waits for a drain already running, and only then is the control those calls use destroyed.
GifMediaPlayer::~GifMediaPlayer()
{
    {
        std::lock_guard guard(m_posted->lock);
        m_posted->owner = nullptr;
        m_posted->calls.clear();
    }
    {
        std::lock_guard wait(m_lock);
    } // a drain still running its calls
    m_GifCtrl.reset();
}

// Carries at most four integers by value to a captureless body. Missing ones are zero, so { 1 }
// arrives as 1, 0, 0, 0, and any past the fourth are dropped.
void GifMediaPlayer::PostLocked(
    void (*body)(GifMediaPlayer& player, const int32_t* args), std::initializer_list<int32_t> args)
{
    int32_t copy[4] {};
    std::copy_n(args.begin(), std::min<size_t>(args.size(), 4), copy);
    {
        // Scoped so the queue is unlocked before Drain, which may run right here and locks the
        // same non-recursive mutex.
        std::lock_guard guard(m_posted->lock);
        m_posted->calls.push_back(
            [body, a0 = copy[0], a1 = copy[1], a2 = copy[2], a3 = copy[3]](GifMediaPlayer& p) {
                const int32_t values[4] { a0, a1, a2, a3 };
                body(p, values);
            });
    }
    bool registered = false;
    const GifWindowCalls calls = CurrentCalls(registered);
    // The lambda holds the queue, not `this`, so it stays valid after the player is gone.
    std::shared_ptr<PostedCalls> posted = m_posted;
    if (registered)
        calls.post(calls.context, [posted] { PostedCalls::Drain(posted); });
    else
        PostedCalls::Drain(posted);
}

int GifMediaPlayer::GetMediaKind() { return kMediaKindVideo; }

void GifMediaPlayer::GetMediaSize(int32_t& width, int32_t& height)
{
    if (!m_GifCtrl || !m_GifCtrl->Manager())
        throw MmapiCppException("GifAnimeControl LoadFile() failed");
    width = m_GifCtrl->Manager()->Image()->screenWidth;
    height = m_GifCtrl->Manager()->Image()->screenHeight;
}

int32_t GifMediaPlayer::Realize() { return LoadNativeResource() >= 0 ? 0 : -1; }

void GifMediaPlayer::ReleaseNativeResource()
{
    // Moved out first, so m_GifCtrl is already null while the control is being destroyed.
    std::unique_ptr<GifAnimeControl> control = std::move(m_GifCtrl);
    control.reset();
    BasicMediaPlayer::ReleaseNativeResource();
}

// Builds the control, has its window made, then decodes the bytes. A decoding failure drops the
// control, so the null checks elsewhere see an unloaded player.
int32_t GifMediaPlayer::LoadNativeResource()
{
    const char* const where = "GifMediaPlayer::LoadNativeResource";
    try {
        m_GifCtrl.reset();
        m_GifCtrl = std::make_unique<GifAnimeControl>();
    } catch (const std::exception&) {
        LogError(where, "new GifAnimeControl() failed.");
        return kEFail;
    }
    try {
        // Sent rather than posted, so the attempt is over before loading goes on. A Win32 window
        // belongs to the thread that creates it, hence the trip to the window thread. Failure is
        // only logged, because OnLoadPlayer tries again when there is no window.
        SendToWindowThread([this] { OnCreateWindow(); });
    } catch (const std::exception& e) {
        MmapiLogRecord(kMmapiLogError, where, __LINE__, __FILE__) << e;
    }
    if (!m_GifCtrl->LoadFile(m_mediaData.GetData(), static_cast<size_t>(m_mediaData.GetSize()))) {
        LogError(where, "m_GifCtrl->LoadFile() failed.");
        m_GifCtrl.reset();
        return kEFail;
    }
    const GifDecodedImage* image = m_GifCtrl->Manager()->Image();
    m_videoRect = { 0, 0, image->screenWidth, image->screenHeight };
    m_sourceWidth = image->screenWidth;
    m_sourceHeight = image->screenHeight;
    return kSOk;
}

// A return of 1 means only that the work was handed over; the result comes as kJobDone or
// kJobError from OnLoadPlayer.
int32_t GifMediaPlayer::LoadPlayer()
{
    if (!m_GifCtrl) {
        LogError("GifMediaPlayer::LoadPlayer", "m_GifCtrl.get() failed");
        return -1;
    }
    PostLocked([](GifMediaPlayer& p, const int32_t*) { p.OnLoadPlayer(); });
    return 1;
}

// Completion is reported by the kJobDone event from OnUnloadPlayer, not by the return value.
int32_t GifMediaPlayer::UnloadPlayer()
{
    if (!m_GifCtrl) {
        LogError("GifMediaPlayer::UnloadPlayer", "m_GifCtrl.get() failed");
        return 0;
    }
    PostLocked([](GifMediaPlayer& p, const int32_t*) { p.OnUnloadPlayer(); });
    return 1;
}

int32_t GifMediaPlayer::StartPlayer(bool setLoop, int32_t loopCount, bool loopForever)
{
    if (m_GifCtrl)
        m_GifCtrl->Scheduler().Start();
    // Without setLoop the loop settings of an earlier start stay in force.
    if (setLoop) {
        m_loopCount = loopCount;
        m_loopForever = loopForever;
    }
    m_state = kPlayerStarted;
    return 0;
}

int32_t GifMediaPlayer::StopPlayer()
{
    if (m_GifCtrl)
        m_GifCtrl->Scheduler().Stop();
    m_state = kPlayerPrefetched;
    return 0;
}

int32_t GifMediaPlayer::PausePlayer()
{
    if (m_GifCtrl)
        m_GifCtrl->Scheduler().Pause();
    m_state = kPlayerPaused;
    return 0;
}

// Same scheduler call as StartPlayer, but the loop settings are left alone.
int32_t GifMediaPlayer::RestartPlayer()
{
    if (m_GifCtrl)
        m_GifCtrl->Scheduler().Start();
    m_state = kPlayerStarted;
    return 0;
}

int64_t GifMediaPlayer::GetPlayerDuration()
{
    if (!m_GifCtrl) {
        LogError("GifMediaPlayer::GetPlayerDuration", "m_GifCtrl.get() failed");
        return -1;
    }
    return ToUs(m_GifCtrl->Scheduler().DurationMs());
}

int64_t GifMediaPlayer::GetPlayerPosition()
{
    return m_GifCtrl ? ToUs(m_GifCtrl->Scheduler().PositionMs()) : 0;
}

// Microseconds are cut to whole milliseconds, then split into a frame and an offset: 250,999 us is
// looked up as 250 ms. A time of -1000 us or less throws in ToMs before the scheduler is touched.
int32_t GifMediaPlayer::ImplSetPlayerPosition(int64_t time)
{
    if (!m_GifCtrl)
        return 0;
    uint32_t frame = 0, offset = 0;
    m_GifCtrl->Scheduler().TimeToFrame(ToMs(time), frame, offset);
    m_GifCtrl->Scheduler().SetPosition(frame, offset);
    return 0;
}

// No window is an exception, while a failed query of an existing window gives an empty rectangle.
MediaRect GifMediaPlayer::GetVideoWindowRect()
{
    if (!m_GifCtrl || !m_GifCtrl->IsWindow())
        throw MmapiCppException("!m_GifCtrl || !m_GifCtrl->IsWindow()");
    RECT rect {};
    if (!GetWindowRect(m_GifCtrl->Window(), &rect)) {
        LogWin32("GifMediaPlayer::GetVideoWindowRect", "m_GifCtrl->GetWindowRect(&rect) failed, ",
            GetLastError());
        return { 0, 0, 0, 0 };
    }
    return { rect.left, rect.top, rect.right, rect.bottom };
}

void GifMediaPlayer::SetVideoWindowRect(const MediaRect& r)
{
    if (!m_GifCtrl || !m_GifCtrl->IsWindow())
        return;
    RECT now {};
    if (!GetWindowRect(m_GifCtrl->Window(), &now)) {
        LogWin32("GifMediaPlayer::SetVideoWindowRect", "m_GifCtrl->GetWindowRect(&rect) failed, ",
            GetLastError());
        return;
    }
    // An unchanged rectangle is not posted, which spares a move and a full repaint.
    if (now.left == r.left && now.top == r.top && now.right == r.right && now.bottom == r.bottom)
        return;
    PostLocked(
        [](GifMediaPlayer& p, const int32_t* a) { p.OnSetVideoWindowRect(a[0], a[1], a[2], a[3]); },
        { r.left, r.top, r.right, r.bottom });
}

void GifMediaPlayer::ShowVideoWindow(bool show)
{
    if (!m_GifCtrl || !m_GifCtrl->IsWindow())
        return;
    PostLocked(
        [](GifMediaPlayer& p, const int32_t* a) { p.OnShowVideoWindow(a[0] != 0); }, { show });
}

void GifMediaPlayer::ImplCancelPlayerStopTime()
{
    // The frame count is one past the last index, so with 5 frames, 0 to 4, the stop is set at 5.
    if (m_GifCtrl)
        m_GifCtrl->Scheduler().SetStop(m_GifCtrl->Scheduler().FrameCount(), 0);
}

void GifMediaPlayer::ImplSetPlayerStopTime(int64_t stopTime, int64_t)
{
    // Kept even without a control; OnStoppedAtTimeEvent reports this value.
    m_stopTime = stopTime;
    if (!m_GifCtrl)
        return;
    uint32_t frame = 0, offset = 0;
    m_GifCtrl->Scheduler().TimeToFrame(ToMs(stopTime), frame, offset);
    m_GifCtrl->Scheduler().SetStop(frame, offset);
}

int64_t GifMediaPlayer::ConvertFrameToTime(int32_t frame)
{
    if (!m_GifCtrl)
        throw MmapiCppException("m_GifCtrl is null");
    GifAnimeScheduler2& s = m_GifCtrl->Scheduler();
    // The unsigned cast sends a negative frame to a huge number, so -1 is clamped to the frame
    // count just like a frame past the end.
    return ToUs(s.FrameToTime(std::min(static_cast<uint32_t>(frame), s.FrameCount())));
}

int32_t GifMediaPlayer::ConvertTimeToFrame(int64_t time)
{
    if (!m_GifCtrl)
        throw MmapiCppException("m_GifCtrl is null");
    uint32_t frame = 0, offset = 0;
    m_GifCtrl->Scheduler().TimeToFrame(ToMs(time), frame, offset);
    return static_cast<int32_t>(frame);
}

int32_t GifMediaPlayer::GetCurFrame()
{
    if (!m_GifCtrl)
        throw MmapiCppException("m_GifCtrl is null");
    return static_cast<int32_t>(m_GifCtrl->Scheduler().CurrentFrame());
}

// Code 0 is the end of the media and 1 the stop time; other codes are ignored. The handling is
// queued so that state changes happen under the player's lock.
void GifMediaPlayer::OnAnimeEvent(int code)
{
    if (code == 0)
        PostLocked([](GifMediaPlayer& p, const int32_t*) { p.OnEndOfMedia(); });
    else if (code == 1)
        PostLocked([](GifMediaPlayer& p, const int32_t*) { p.OnStoppedAtTimeEvent(); });
}

void GifMediaPlayer::OnStoppedAtTimeEvent()
{
    m_state = kPlayerPrefetched;
    PostMmapiEvent(QmMediaEvent::kStoppedAtTime, m_stopTime);
}

void GifMediaPlayer::OnCreateWindow()
{
    if (!m_GifCtrl || m_GifCtrl->IsWindow())
        return;
    // Created with an empty rectangle, because LoadNativeResource asks for the window before the
    // GIF's size is known.
    if (!m_GifCtrl->Create(ParentWindow(), { 0, 0, 0, 0 }))
        LogWin32("GifMediaPlayer::OnCreateWindow", "CreateWindow() failed, ", GetLastError());
}

void GifMediaPlayer::OnLoadPlayer()
{
    if (!m_GifCtrl)
        return;
    // Reached without a window when the attempt in LoadNativeResource failed or an unload
    // destroyed it. By now the image is decoded, so the new window gets its size.
    if (!m_GifCtrl->IsWindow()) {
        if (!m_GifCtrl->Create(ParentWindow(), { 0, 0, 0, 0 })) {
            LogWin32("GifMediaPlayer::OnLoadPlayer", "CreateWindow() failed, ", GetLastError());
            PostMmapiEvent(QmMediaEvent::kJobError, 0);
            return;
        }
        SetWindowPos(m_GifCtrl->Window(), nullptr, 0, 0, m_sourceWidth, m_sourceHeight,
            SWP_NOMOVE | SWP_NOZORDER);
    }
    // Showing a window that is already visible changes nothing, so hiding it first makes the next
    // call a real change to visible.
    ShowWindow(m_GifCtrl->Window(), SW_HIDE);
    ShowWindow(m_GifCtrl->Window(), SW_SHOW);
    m_GifCtrl->SetListener(this);
    m_state = kPlayerPrefetched;
    PostMmapiEvent(QmMediaEvent::kJobDone, 0);
}

// Runs through the queue because DestroyWindow works only on the thread that created the window.
// The control itself is kept, so LoadPlayer can follow without decoding again. kJobDone is posted
// even if there was no window.
void GifMediaPlayer::OnUnloadPlayer()
{
    if (m_GifCtrl && m_GifCtrl->Window()) {
        if (!m_GifCtrl->DestroyWindow())
            LogWin32("GifMediaPlayer::OnUnloadPlayer", "DestroyWindow() failed, ", GetLastError());
        m_GifCtrl->ForgetWindow();
    }
    m_state = kPlayerMediaSet;
    PostMmapiEvent(QmMediaEvent::kJobDone, 0);
}

void GifMediaPlayer::OnSetVideoWindowRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Checked again here, since the window may have gone between the post and this call.
    if (!m_GifCtrl || !m_GifCtrl->IsWindow())
        return;
    HWND hwnd = m_GifCtrl->Window();
    // Edges become a size: 10, 20, 110, 95 gives a window of 100 x 75 at 10, 20.
    if (!SetWindowPos(hwnd, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER))
        LogWin32("GifMediaPlayer::OnSetVideoWindowRect", "SetWindowPos() failed, ", GetLastError());
    if (!InvalidateRect(hwnd, nullptr, TRUE))
        LogWin32(
            "GifMediaPlayer::OnSetVideoWindowRect", "InvalidateRect() failed, ", GetLastError());
}

void GifMediaPlayer::OnShowVideoWindow(bool show)
{
    if (m_GifCtrl && m_GifCtrl->IsWindow())
        ShowWindow(m_GifCtrl->Window(), show ? SW_SHOW : SW_HIDE);
}

// The caller owns the new player.
BasicMediaPlayer* NewGifMediaPlayer(int32_t type, int32_t id)
{
    return new GifMediaPlayer(type, id);
}

bool IsGifMediaPlayer(const BasicMediaPlayer* player)
{
    // A null player gives false, as dynamic_cast of null is null.
    return dynamic_cast<const GifMediaPlayer*>(player) != nullptr;
}
