/*
 * Plays media through a DirectShow filter graph held in m_pGB. SetMediaData puts the bytes in a
 * temporary file, and Realize builds a graph over that file or over a stream's locator. The
 * transport, seek, volume and window methods then query the graph for the interface they need at
 * the time of the call. Graph events reach the application window as one registered message that
 * carries the player's id; the handler looks the player up, takes its lock and drains the graph's
 * event queue. Changes of the video rectangle are also posted to that window by id.
 */
#include "wbx/src/MMAPIv2/DShowPlayer.h"

#include "wbx/src/MMAPIv2/MediaFileParser.h"
#include "wbx/src/MMAPIv2/MediaRmi.h"
#include "wbx/src/MMAPIv2/MediaStream.h"
#include "wbx/src/MMAPIv2/MediaTypeProps.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/Files.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <boost/format.hpp>

namespace {

// Null until a setter is installed; OnSetVideoWindowRect then moves the window without touching
// suspension.
std::atomic<MediaSuspendAllowedSetter> g_suspendAllowed { nullptr };

// "0x" and eight hexadecimal digits.
std::string Hex(HRESULT hr)
{
    char text[16];
    // The cast gives %X the unsigned value it expects: E_FAIL prints as 0x80004005. With the
    // terminator that is 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// A macro and not a function, so that the line and file recorded are those of the place that logs.
#define DSHOW_LOG(level, function) MmapiLogRecord(level, function, __LINE__, __FILE__)

std::string HrX(const char* text, HRESULT hr) { return std::string(text) + " hrX=" + Hex(hr); }

// Per module, as the handler table is: the registered message and whether its handler is in.
struct DShowModule {
    // Guards both fields below. It is not recursive, so a function holding it must not call
    // EventMessage.
    std::mutex lock;
    UINT message = 0;
    bool handlerAdded = false;
};

UINT EventMessage()
{
    DShowModule& module = platform::win::Module<DShowModule>();
    std::lock_guard guard(module.lock);
    // Registration returns 0 when it fails, and 0 also means not yet registered, so a failed
    // attempt is made again at the next call.
    if (!module.message)
        module.message = RegisterWindowMessageW(kDShowEventMessageName);
    return module.message;
}

// One entry serves every player of the process: the handler finds its player by lParam.
void AddEventHandlerOnce()
{
    // Fetched before the lock is taken below, because EventMessage locks the same mutex.
    UINT message = EventMessage();
    DShowModule& module = platform::win::Module<DShowModule>();
    std::lock_guard guard(module.lock);
    if (module.handlerAdded)
        return;
    module.handlerAdded = true;
    MsgHandlerMgr::GetInst().AddMsgHandler(message, &DShowPlayer::SOnDShowEvent, 0);
}

// With the handler table, which the test boundary renews.
void ResetDShowPlayerForTests()
{
    // Clearing both makes the next LoadNativeResource register the message and add the handler to
    // the new table.
    DShowModule& module = platform::win::Module<DShowModule>();
    std::lock_guard guard(module.lock);
    module.message = 0;
    module.handlerAdded = false;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetDShowPlayerForTests);

void DShowPlayer_SetSuspendAllowedSetter(MediaSuspendAllowedSetter setter)
{
    g_suspendAllowed = setter;
}

// Turns a level of 1 to 127 into hundredths of a decibel, the unit of IBasicAudio, where 0 is full
// volume and -10000 silence. Level 127 gives 0, level 64 gives 4000 * log10(64 / 127), cut to
// -1190, and level 1 gives -8415. Zero and below are taken out first, since the logarithm of 0 has
// no finite value.
int32_t DShowVolumeOfLevel(int32_t level)
{
    if (level <= 0)
        return -10000;
    return static_cast<int32_t>(4000.0 * std::log10(static_cast<double>(level) / 127.0));
}

BasicMediaPlayer* NewDShowPlayer(int32_t type, int32_t id) { return new DShowPlayer(type, id); }

// A null pointer casts to null, so it answers false.
bool IsDShowPlayer(const BasicMediaPlayer* player)
{
    return dynamic_cast<const DShowPlayer*>(player) != nullptr;
}

DShowPlayer::DShowPlayer(int32_t mediaType, int32_t playerId)
    : MmTimerStopTimeControlMediaPlayer(mediaType, playerId)
{
}

DShowPlayer::~DShowPlayer()
{
    m_tempFile.reset();
    m_pGB.reset();
}

int DShowPlayer::GetMediaKind()
{
    // The parser is built afresh from the stored bytes at each call and freed on return. Media for
    // which there is no parser counts as audio, which keeps GetMediaSize from asking for a
    // picture.
    std::unique_ptr<BasicMediaFileParser> parser(
        QmMediaType::FileParser(m_mediaType, m_mediaData.GetData(), m_mediaData.GetSize()));
    return parser ? parser->GetMediaKind() : kMediaKindAudio;
}

void DShowPlayer::GetMediaSize(int32_t& width, int32_t& height)
{
    // Set first, so that every early return below leaves the caller with 0 by 0.
    width = height = 0;
    if (GetMediaKind() == kMediaKindAudio || !m_pGB)
        return;
    auto video = MediaQuery<IBasicVideo>(m_pGB);
    if (!video) {
        DSHOW_LOG(kMmapiLogError, "DShowPlayer::GetMediaSize")
            << "CComQIPtr<IBasicVideo>() failed.";
        return;
    }
    LONG w = 0, h = 0;
    HRESULT hr = video->GetVideoSize(&w, &h);
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, "DShowPlayer::GetMediaSize")
            << "pBasicVideo->GetVideoSize() failed, "
            << "hr=" << Hex(hr);
        return;
    }
    width = w, height = h;
}

// Writes the bytes to a new temporary file and hands its ownership to the caller. A type without a
// known extension gets a file without one. On failure it throws and returns no file.
std::unique_ptr<TempFile> WriteMediaTempFile(int32_t mediaType, const uint8_t* data, int32_t length)
{
    const char16_t* ext = QmMediaType::FileExt(mediaType);
    auto file = std::make_unique<TempFile>(
        MmapiWin32PathT<1>::GetTempDirStr(), ext ? std::u16string(ext) : std::u16string());
    MmapiFileStream stream;
    HRESULT hr = stream.Open(
        file->GetPath(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS);
    int written = 0;
    // Each step runs only if the one before succeeded, so hr keeps the first failure. The close is
    // part of the chain because it can fail too.
    if (SUCCEEDED(hr))
        hr = stream.Write(data, length, written);
    if (SUCCEEDED(hr))
        hr = stream.Close();
    if (FAILED(hr)) {
        // A Win32 error wrapped in an HRESULT sits in its low 16 bits: 0x80070005 gives 5, access
        // denied.
        int code = static_cast<int>(hr & 0xFFFF);
        std::string path = ToUtf8(file->GetPath());
        throw Win32Exception(
            FromUtf8((boost::format("Write(file(\"%s\"), srcLen=%d) failed, errCode=%d") % path
                % length % code)
                         .str()),
            static_cast<DWORD>(code));
    }
    return file;
}

int32_t DShowPlayer::SetMediaData(const uint8_t* data, int32_t length)
{
    // Data is taken once: while a temporary file exists, a further call returns 0 and ignores its
    // bytes. ReleaseNativeResource clears the way for new data.
    if (m_tempFile)
        return 0;
    // This comes before the base class gets the data. If the write throws, m_tempFile is still
    // null and the base has not been given the bytes, so the call can be repeated.
    m_tempFile = WriteMediaTempFile(m_mediaType, data, length);
    BasicMediaPlayer::SetMediaData(data, length);
    return 0;
}

int32_t DShowPlayer::Realize()
{
    if (m_pGB)
        return 0;
    return FAILED(LoadNativeResource()) ? -1 : 0;
}

void DShowPlayer::ReleaseNativeResource()
{
    // Moved to a local first, so m_pGB already reads null while the graph is being destroyed.
    auto graph = std::move(m_pGB);
    m_pGB = nullptr;
    graph.reset();
    // The graph may hold the file open while it plays from it, so the file goes after the graph.
    m_tempFile.reset();
    m_streamId = 0;
    BasicMediaPlayer::ReleaseNativeResource();
}

// Creates the graph if there is none, connects its events to the application window and then
// renders the source. The events come first so that whatever rendering or playing reports already
// has somewhere to go.
int32_t DShowPlayer::LoadNativeResource()
{
    const char* function = "DShowPlayer::LoadNativeResource";
    if (!m_pGB) {
        std::shared_ptr<IGraphBuilder> graph;
        HRESULT hr = CreateFilterGraph(&graph);
        if (FAILED(hr)) {
            DSHOW_LOG(kMmapiLogError, function)
                << HrX("CoCreateInstance(CLSID_FilterGraph) failed.", hr);
            return hr;
        }
        m_pGB = graph;
    }
    auto events = MediaQuery<IMediaEventEx>(m_pGB);
    if (!events) {
        DSHOW_LOG(kMmapiLogError, function) << "CComQIPtr<IMediaEventEx> from GraphBuilder failed";
        return E_FAIL;
    }
    // The handler must be in the table before SetNotifyWindow, or an early notification would find
    // nobody to take it.
    AddEventHandlerOnce();
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return E_FAIL;
    // The player's id, not its address: a notification may outlive the player.
    HRESULT hr
        = events->SetNotifyWindow(wnd->GetHwnd(), static_cast<LONG>(EventMessage()), m_playerId);
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, function) << HrX("pMediaEventEx->SetNotifyWindow() failed.", hr);
        return hr;
    }
    // Zero turns the notifications on; the one flag defined here would turn them off.
    hr = events->SetNotifyFlags(0);
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, function) << HrX("pMediaEventEx->SetNotifyFlags(0) failed.", hr);
        return hr;
    }
    std::u16string source;
    // A stream id takes precedence over the temporary file. If the list no longer has that stream,
    // the source stays empty and the file is not tried in its place.
    if (m_streamId != 0) {
        if (BasicMediaStream* stream = MediaStreamList::GetInst()->GetStream(m_streamId))
            source = stream->m_locator;
    } else if (m_tempFile) {
        source = m_tempFile->GetPath();
    }
    // An empty source goes in as null, and a failure then logs it as (null). A partial render is a
    // success code in DirectShow, so it passes as success here.
    hr = m_pGB->RenderFile(source.empty() ? nullptr : source.c_str(), nullptr);
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, function)
            << "m_pGB->RenderFile(" << (source.empty() ? std::u16string(u"(null)") : source)
            << ") failed. " << HrX("", hr);
        return hr;
    }
    return S_OK;
}

int32_t DShowPlayer::LoadPlayer()
{
    // No work is left for this step, since LoadNativeResource has already rendered the source; it
    // just records the state.
    m_state = kPlayerPrefetched;
    return 0;
}

// Takes the graph apart but keeps the temporary file, so a later Realize can build a new graph
// from the same data. The order is stop, end the notifications, detach the window, remove the
// filters, drop the graph.
int32_t DShowPlayer::UnloadPlayer()
{
    if (HasNativeResource()) {
        if (auto control = MediaQuery<IMediaControl>(m_pGB)) {
            control->Stop();
            LONG state = 0;
            // Stopping may finish later than the call, so this waits up to 500 ms for it. The
            // outcome is logged and the teardown goes on either way.
            HRESULT hr = control->GetState(500, &state);
            DSHOW_LOG(kMmapiLogWarn, "DShowPlayer::UnloadPlayer")
                << "pMediaControl->GetState after pMediaControl->Stop returns "
                << "hr(" << Hex(hr) << ")"
                << ", "
                << "filterState=" << state;
        }
        // Ends the notifications while the graph still exists, so that it posts no more messages
        // for this player.
        if (auto events = MediaQuery<IMediaEventEx>(m_pGB))
            events->SetNotifyWindow(nullptr, 0, 0);
        if (auto window = MediaQuery<IVideoWindow>(m_pGB)) {
            // The video window is parted from the application window before the graph that owns it
            // is destroyed.
            window->put_Owner(nullptr);
            window->put_Visible(0);
        }
        std::shared_ptr<IEnumFilters> filters;
        if (SUCCEEDED(m_pGB->EnumFilters(&filters)) && filters) {
            std::shared_ptr<IBaseFilter> filter;
            // A filter the graph refuses to remove would come back at every Reset.
            while (filters->Next(&filter) == S_OK && SUCCEEDED(m_pGB->RemoveFilter(filter))) {
                // Removing a filter puts the enumerator out of step with the graph, so it starts
                // over and takes the first of those left. With three filters the loop removes one
                // in each of three passes, and the fourth Next ends it.
                filters->Reset();
                filter.reset();
            }
        }
        m_pGB.reset();
    }
    // Lowers the state but does not raise it: a player that had not yet got its media stays where
    // it was.
    if (m_state > kPlayerMediaSet)
        m_state = kPlayerMediaSet;
    return 0;
}

// The common path of run, pause and stop: it calls the given method on the graph's control
// interface and moves m_state to newState only when that succeeds. On failure it logs, returns -1
// and leaves the state alone. Run and Pause may answer S_FALSE while the graph is still changing
// over, which is not a failure, so the state can be ahead of the graph for a moment.
int32_t DShowPlayer::MediaControlCall(
    HRESULT (IMediaControl::*call)(), const char* function, const char* failure, int32_t newState)
{
    auto control = MediaQuery<IMediaControl>(m_pGB);
    if (!control) {
        DSHOW_LOG(kMmapiLogError, function)
            << "ATL::CComQIPtr<IMediaControl>(IGraphBuilder) failed";
        return -1;
    }
    HRESULT hr = (control.get()->*call)();
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, function) << failure << "hr=" << Hex(hr);
        return -1;
    }
    m_state = newState;
    return 0;
}

int32_t DShowPlayer::StartPlayer(bool setLoop, int32_t loopCount, bool loopForever)
{
    int32_t state = m_state;
    if (MediaControlCall(&IMediaControl::Run, "DShowPlayer::MediaControlRun",
            "pMediaControl->Run() failed, ", kPlayerStarted)
        != 0) {
        m_state = state;
        return -1;
    }
    // The loop settings change only after the graph has accepted Run, and only when the caller
    // asks; otherwise those of an earlier start stay in force.
    if (setLoop) {
        m_loopCount = loopCount;
        m_loopForever = loopForever;
    }
    return 0;
}

int32_t DShowPlayer::StopPlayer()
{
    // A player that was not started has nothing to stop, so this succeeds without a call to the
    // graph.
    if (m_state < kPlayerStarted)
        return 0;
    return MediaControlCall(&IMediaControl::Stop, "DShowPlayer::StopPlayer",
        "pMediaControl->Stop() failed.", kPlayerPrefetched);
}

int32_t DShowPlayer::PausePlayer()
{
    return MediaControlCall(&IMediaControl::Pause, "DShowPlayer::PausePlayer",
        "pMediaControl->Pause() failed.", kPlayerPaused);
}

int32_t DShowPlayer::RestartPlayer()
{
    return MediaControlCall(&IMediaControl::Run, "DShowPlayer::RestartPlayer",
        "pMediaControl->Run() failed.", kPlayerStarted);
}

// Gives the length in microseconds, or -1 without a graph. Once there is a graph, failures are
// thrown and not returned, so callers must expect both.
int64_t DShowPlayer::GetPlayerDuration()
{
    if (!m_pGB)
        return -1;
    auto seeking = MediaQuery<IMediaSeeking>(m_pGB);
    if (!seeking)
        throw MmapiCppException(std::string("ATL::CComQIPtr<IMediaSeeking>(IGraphBuilder) failed"));
    // The graph answers in whatever time format is set, so the format is fixed before the question
    // is asked.
    HRESULT hr = seeking->SetTimeFormat(TIME_FORMAT_MEDIA_TIME);
    if (FAILED(hr))
        throw MmapiCppException(
            HrX("pMediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME) failed.", hr));
    LONGLONG duration = 0;
    hr = seeking->GetDuration(&duration);
    if (FAILED(hr))
        throw MmapiCppException(HrX("pMediaSeeking->GetDuration() failed.", hr));
    // Media time counts units of 100 ns, ten to the microsecond: a clip of 2.5 s reads 25000000
    // and returns 2500000.
    return duration / 10;
}

// The position in microseconds, by the same conversion as the duration. Failures are thrown; on
// the event path SOnDShowEvent catches them.
int64_t DShowPlayer::GetPlayerPosition()
{
    auto seeking = MediaQuery<IMediaSeeking>(m_pGB);
    if (!seeking)
        throw MmapiCppException(std::string("ATL::CComQIPtr<IMediaSeeking>(IGraphBuilder) failed"));
    HRESULT hr = seeking->SetTimeFormat(TIME_FORMAT_MEDIA_TIME);
    if (FAILED(hr))
        throw MmapiCppException(
            "pMediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME) failed, hr=" + Hex(hr));
    LONGLONG position = 0;
    hr = seeking->GetCurrentPosition(&position);
    if (FAILED(hr))
        throw MmapiCppException("pMediaSeeking->GetCurrentPosition() failed, hr=" + Hex(hr));
    return position / 10;
}

int32_t DShowPlayer::ImplSetPlayerPosition(int64_t time)
{
    const char* function = "DShowPlayer::ImplSetPlayerPosition";
    auto seeking = MediaQuery<IMediaSeeking>(m_pGB);
    if (!seeking) {
        DSHOW_LOG(kMmapiLogError, function)
            << "ATL::CComQIPtr<IMediaSeeking>(IGraphBuilder) failed";
        return -1;
    }
    HRESULT hr = seeking->SetTimeFormat(TIME_FORMAT_MEDIA_TIME);
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, function)
            << "pMediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME) failed."
            << "hr=" << Hex(hr);
        return -1;
    }
    // Microseconds back to units of 100 ns: 1500000 becomes 15000000. The stop value is a
    // placeholder, since its flag tells the graph to leave the stop position as it is.
    LONGLONG current = time * 10, stop = -1;
    hr = seeking->SetPositions(
        &current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, function)
            << "pMediaSeeking->SetPositions("
            << "newPos_forDShow=" << static_cast<int64_t>(time * 10) << ") failed. "
            << "hr=" << Hex(hr);
        return -1;
    }
    return 0;
}

int32_t DShowPlayer::ImplSetPlayerVolume(int32_t level)
{
    const char* function = "DShowPlayer::ImplSetPlayerVolume";
    auto audio = MediaQuery<IBasicAudio>(m_pGB);
    if (!audio) {
        DSHOW_LOG(kMmapiLogError, function) << "ATL::CComQIPtr<IBasicAudio>(IGraphBuilder) failed";
        return -1;
    }
    int32_t volume = DShowVolumeOfLevel(level);
    HRESULT hr = audio->put_Volume(volume);
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, function) << "pBasicAudio->put_Volume("
                                            << "dshowVolume=" << volume << ") failed, "
                                            << "hr=" << Hex(hr);
        return -1;
    }
    return 0;
}

MediaRect DShowPlayer::GetVideoWindowRect()
{
    // Returned both without a graph and when the position cannot be read. A missing window
    // interface is thrown instead.
    MediaRect empty { 0, 0, 0, 0 };
    if (!m_pGB)
        return empty;
    auto window = MediaQuery<IVideoWindow>(m_pGB);
    if (!window)
        throw MmapiCppException(std::string("CComQIPtr<IVideoWindow>() failed"));
    LONG left = 0, top = 0, width = 0, height = 0;
    HRESULT hr = window->GetWindowPosition(&left, &top, &width, &height);
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, "DShowPlayer::GetVideoWindowRect")
            << "videoWindow->GetWindowPosition() failed, "
            << "hr=" << Hex(hr);
        return empty;
    }
    // The graph gives a size while MediaRect holds edges: left 10 and width 160 make right 170.
    return { left, top, left + width, top + height };
}

// Compares the wanted rectangle with the present one and, if they differ, posts the change to the
// application window, where OnSetVideoWindowRect makes it. On return the window may therefore not
// have moved yet.
void DShowPlayer::SetVideoWindowRect(const MediaRect& rect)
{
    const char* function = "DShowPlayer::SetVideoWindowRect";
    if (!m_pGB) {
        DSHOW_LOG(kMmapiLogError, function) << "m_pGB is null";
        return;
    }
    auto window = MediaQuery<IVideoWindow>(m_pGB);
    if (!window) {
        DSHOW_LOG(kMmapiLogError, function) << "CComQIPtr<IVideoWindow>() failed";
        return;
    }
    LONG left = 0, top = 0, width = 0, height = 0;
    HRESULT hr = window->GetWindowPosition(&left, &top, &width, &height);
    // A position that cannot be read does not stop the request; it just loses the shortcut for an
    // unchanged rectangle.
    if (FAILED(hr)) {
        DSHOW_LOG(kMmapiLogError, function) << "videoWindow->GetWindowPosition() failed, "
                                            << "hr=" << Hex(hr);
    } else if (rect.left == left && rect.top == top && rect.right == left + width
        && rect.bottom == top + height) {
        return;
    }
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return;
    // The call names the player by id and not by pointer, as it may be carried out after this
    // method has returned.
    ExternalFuncFunner post(
        *wnd, RmiCallable::OfPlayer<&DShowPlayer::OnSetVideoWindowRect>(m_playerId), kRmiPosted);
    // The raw bytes of the structure are the whole message, and OnSetVideoWindowRect must read the
    // same size back.
    post.Args().Write(&rect, sizeof rect);
}

void DShowPlayer::OnSetVideoWindowRect(MmapiIInputStream& args, MmapiIOutputStream&)
{
    const char* function = "DShowPlayer::OnSetVideoWindowRect";
    MediaRect rect {};
    args.ReadFully(&rect, sizeof rect);
    auto window = MediaQuery<IVideoWindow>(m_pGB);
    if (!window) {
        DSHOW_LOG(kMmapiLogError, function) << "CComQIPtr<IVideoWindow>() failed";
        return;
    }
    // Suspension is held off only while the window changes, then allowed as it was.
    MediaSuspendAllowedSetter setter = g_suspendAllowed.load();
    int32_t allowed = setter ? setter(0) : 1;
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    window->put_Owner(wnd ? wnd->GetHwnd() : nullptr);
    // Automation's true is -1, not 1.
    window->put_Visible(-1);
    // Takes a size, not edges: left 10 and right 170 give a width of 160.
    HRESULT hr = window->SetWindowPosition(
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (FAILED(hr))
        DSHOW_LOG(kMmapiLogError, function) << "videoWindow->SetWindowPosition() failed, "
                                            << "hr=" << Hex(hr);
    // Reached after a failed move as well. A return added between the two setter calls would leave
    // suspension held off.
    if (setter)
        setter(allowed);
}

void DShowPlayer::ShowVideoWindow(bool show)
{
    auto window = MediaQuery<IVideoWindow>(m_pGB);
    if (!window)
        throw MmapiCppException(std::string("CComQIPtr<IVideoWindow>() failed"));
    HRESULT hr = window->put_Visible(show ? -1 : 0);
    if (FAILED(hr))
        DSHOW_LOG(kMmapiLogError, "DShowPlayer::ShowVideoWindow")
            << "videoWindow->put_Visible("
            << "bShow=" << (show ? "true" : "false") << ") failed, "
            << "hr=" << Hex(hr);
}

// Handles the registered message for any player; lParam is the id that LoadNativeResource gave to
// SetNotifyWindow.
LRESULT DShowPlayer::SOnDShowEvent(WPARAM, LPARAM lParam, std::uintptr_t)
{
    bool found = MediaPlayerList::GetInst()->WithPlayer(
        static_cast<int32_t>(lParam), [](BasicMediaPlayer& p) {
            // The id may belong to a player of another kind, which has no graph to ask and is
            // passed over.
            auto* player = dynamic_cast<DShowPlayer*>(&p);
            if (!player)
                return;
            // Held while the whole queue is drained, so the player's other users of this lock wait
            // until its events are dealt with.
            std::lock_guard guard(player->m_lock);
            try {
                player->OnDShowEvent();
            } catch (const MmapiCppException& e) {
                // The exception is logged and ends here, so it does not pass out into the message
                // dispatch that called the handler.
                DSHOW_LOG(kMmapiLogError, "DShowPlayer::SOnDShowEvent")
                    << "OnDShowEvent() failed, " << e;
            }
        });
    // A message can still be under way when its player goes, so an unknown id is a warning and not
    // an error.
    if (!found)
        DSHOW_LOG(kMmapiLogWarn, "DShowPlayer::SOnDShowEvent")
            << "no player of id " << static_cast<int32_t>(lParam);
    return 0;
}

void DShowPlayer::OnDShowEvent()
{
    const char* function = "DShowPlayer::OnDShowEvent";
    if (!m_pGB) {
        DSHOW_LOG(kMmapiLogError, function) << "m_pGB is null";
        return;
    }
    auto events = MediaQuery<IMediaEventEx>(m_pGB);
    if (!events) {
        DSHOW_LOG(kMmapiLogError, function) << "pMediaEventEx is null";
        return;
    }
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // The timeout of 0 means no waiting: GetEvent fails once the queue is empty, and that ends the
    // loop. Reading on until then matters because one message may stand for several queued events.
    while (SUCCEEDED(events->GetEvent(&code, &param1, &param2, 0))) {
        // Freed at once, since only the code is used afterwards. No later way out of the loop can
        // then leave the parameters behind.
        events->FreeEventParams(code, param1, param2);
        // The end of the media and an abort are acted on; other events are read and dropped so
        // that they do not pile up.
        if (code == EC_COMPLETE)
            OnEndOfMedia();
        else if (code == EC_ERRORABORT)
            PostMmapiEvent(QmMediaEvent::kError, GetPlayerPosition());
        // Handling the event may have released the graph, and then there is nothing left to read
        // from.
        if (!m_pGB)
            return;
    }
}
