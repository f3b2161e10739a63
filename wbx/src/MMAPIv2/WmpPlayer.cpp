/*
 * Drives a media player control hosted in a child window, with work split between calling threads
 * and the VM window's thread. Public methods pack arguments into an ExternalFuncFunner, and the
 * matching On... handler reads them back in the same order, uses the control and, for sent calls,
 * writes results. Media must be set before Realize, because loading the control also hands it the
 * media's URL. m_wmpWindow tells whether the control is loaded, and m_state follows the operations
 * that succeeded. Control events take the reverse path: the sink posts them back to the player
 * found by id.
 */
#include "wbx/src/MMAPIv2/WmpPlayer.h"

#include "wbx/src/MMAPIv2/DShowPlayer.h"
#include "wbx/src/MMAPIv2/MediaFileParser.h"
#include "wbx/src/MMAPIv2/MediaRmi.h"
#include "wbx/src/MMAPIv2/MediaStream.h"
#include "wbx/src/MMAPIv2/MediaTypeProps.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/user/Styles.h"
#include "platform/user/User.h"
#include "platform/user/Window.h"

#include <cstdio>

#include <boost/numeric/conversion/cast.hpp>

namespace {

// A macro rather than a function, so that __LINE__ and __FILE__ name the place of the failure. The
// function name is passed in, which lets a handler log under the public method it serves.
#define WMP_LOG(function) MmapiLogRecord(kMmapiLogError, function, __LINE__, __FILE__)

std::string Hr(HRESULT hr)
{
    // The text needs 14 bytes with its terminator: five for "hr=0x" and eight digits. E_FAIL gives
    // hr=0x80004005.
    char text[24];
    std::snprintf(text, sizeof text, "hr=0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The control's seconds as µs; a product outside 64 bits is a numeric-conversion error.
int64_t SecondsToUs(double seconds)
{
    try {
        // The cast drops the fraction of a microsecond; 1.5 s gives 1500000. A plain static_cast
        // of a double outside the range would be undefined behaviour.
        return boost::numeric_cast<int64_t>(seconds * 1000000.0);
    } catch (const boost::bad_numeric_cast& e) {
        throw MmapiCppException(std::string(e.what()));
    }
}

// The values index the three tables in OnControl, and kOpPlay, the highest, is the bound tested
// there. A new operation needs an entry in each table and a new bound.
enum ControlOp : uint32_t { kOpStop = 0, kOpPause = 1, kOpPlay = 2 };

} // namespace

int32_t QmMediaResult::ToEvent(int32_t result)
{
    if (result == 0)
        return QmMediaEvent::kJobDone;
    // OnStart and OnSeek pass -1 after logging their own failure, so it is not logged a second
    // time.
    if (result != -1)
        WMP_LOG("QmMediaResult::ToEvent") << "Invalid argument "
                                          << "value=" << result;
    return QmMediaEvent::kJobError;
}

BasicMediaPlayer* NewWmpPlayer(int32_t type, int32_t id) { return new WmpPlayer(type, id); }

bool IsWmpPlayer(const BasicMediaPlayer* player)
{
    // A null player gives null from the cast, so the answer is false.
    return dynamic_cast<const WmpPlayer*>(player) != nullptr;
}

void CWMPEventSink::OpenStateChange(LONG newState)
{
    if (newState != wmposMediaOpen)
        return;
    // Posted, not sent, so the control's callback does not wait for the work. The sink keeps an id
    // instead of a pointer, because the player may be gone when the message is handled.
    VuskAppWnd& wnd = VuskAppWnd::Instance();
    ExternalFuncFunner post(
        wnd, RmiCallable::OfPlayer<&WmpPlayer::OnOpenStateChangeMediaOpen>(m_playerId), kRmiPosted);
}

void CWMPEventSink::PlayStateChange(LONG newState)
{
    if (newState != wmppsMediaEnded)
        return;
    VuskAppWnd& wnd = VuskAppWnd::Instance();
    ExternalFuncFunner post(
        wnd, RmiCallable::OfPlayer<&WmpPlayer::OnMediaEnded>(m_playerId), kRmiPosted);
}

WmpPlayer::WmpPlayer(int32_t mediaType, int32_t playerId)
    : MmTimerStopTimeControlMediaPlayer(mediaType, playerId)
{
    // Registers the window class that hosts the control. The result is not looked at here;
    // LoadNativeResource calls it again and fails if it does.
    AtlAxWinInit();
}

WmpPlayer::~WmpPlayer()
{
    // The teardown is sent and waited for, so it ends while the members it uses still exist.
    // IsWindow answers false for a null handle, which covers a player that was never realized.
    if (IsWindow(m_wmpWindow)) {
        if (VuskAppWnd* wnd = GetVuskAppWnd(*this)) {
            ExternalFuncFunner call(*wnd, RmiCallable::Of<&WmpPlayer::OnTearDown>(this), kRmiSent);
            call.Flush();
        }
    }
    m_pConnectionPoint.reset();
    m_tempFile.reset();
    m_pWmpPlayer.reset();
}

int WmpPlayer::GetMediaKind()
{
    // The kind comes from parsing the media bytes, not from the control, so it is known before
    // anything is loaded. A type without a parser counts as audio.
    std::unique_ptr<BasicMediaFileParser> parser(
        QmMediaType::FileParser(m_mediaType, m_mediaData.GetData(), m_mediaData.GetSize()));
    return parser ? parser->GetMediaKind() : kMediaKindAudio;
}

void WmpPlayer::GetMediaSize(int32_t& width, int32_t& height)
{
    // Zeros are the answer for audio and when there is no VM window; only other media costs a call
    // to the window's thread.
    width = height = 0;
    if (GetMediaKind() == kMediaKindAudio)
        return;
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return;
    ExternalFuncFunner call(*wnd, RmiCallable::Of<&WmpPlayer::OnGetMediaSize>(this), kRmiSent);
    width = call.ReadInt32();
    height = call.ReadInt32();
}

int32_t WmpPlayer::SetMediaData(const uint8_t* data, int32_t length)
{
    // The first data set stays until OnReleaseNativeResource drops the file. A further call
    // changes nothing and still answers 0.
    if (m_tempFile)
        return 0;
    // The control opens media by URL, so the bytes have to be in a file.
    m_tempFile = WriteMediaTempFile(m_mediaType, data, length);
    BasicMediaPlayer::SetMediaData(data, length);
    return 0;
}

int32_t WmpPlayer::Realize()
{
    // A second call while the host window exists succeeds without loading again.
    if (HasNativeResource())
        return 0;
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return -1;
    // A sent call may name the object by pointer, since the caller waits inside one of its
    // methods. Posted calls name it by id instead.
    ExternalFuncFunner call(
        *wnd, RmiCallable::Of<&WmpPlayer::OnLoadNativeResource>(this), kRmiSent);
    return call.ReadInt32();
}

void WmpPlayer::OnLoadNativeResource(MmapiIInputStream&, MmapiIOutputStream& results)
{
    // Success codes other than S_OK also become 0. The -1 travels as 0xFFFFFFFF and is turned back
    // by the signed read in Realize.
    MmapiDataOutputStream(results).WriteU32(
        static_cast<uint32_t>(FAILED(LoadNativeResource()) ? -1 : 0));
}

// A handle alone is not enough: Windows destroys a child together with its parent, which leaves
// m_wmpWindow set but dead.
bool WmpPlayer::HasNativeResource() { return m_wmpWindow && IsWindow(m_wmpWindow); }

// Builds in a fixed order: host window, control, event subscription, settings, URL, visibility.
// Later steps use what earlier ones stored in the members. Must run on the VM window's thread,
// which then owns the new window.
int32_t WmpPlayer::LoadNativeResource()
{
    const char* function = "WmpPlayer::LoadNativeResource";
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return E_FAIL;
    RECT client {};
    GetClientRect(wnd->GetHwnd(), &client);
    if (!AtlAxWinInit()) {
        WMP_LOG(function) << "ATL::AtlAxWinInit() failed";
        return E_FAIL;
    }
    // The child covers the whole client area as it is now. Without WS_VISIBLE it stays hidden
    // until the media kind is looked at below.
    m_wmpWindow = CreateWindowExW(0, kAtlAxWinClassName, nullptr, WS_CHILD | WS_BORDER, client.left,
        client.top, client.right - client.left, client.bottom - client.top, wnd->GetHwnd(), nullptr,
        nullptr, nullptr);
    if (!m_wmpWindow) {
        WMP_LOG(function) << "m_wmpWindow.Create() failed, "
                          << "err=" << static_cast<uint32_t>(GetLastError());
        return E_FAIL;
    }
    std::shared_ptr<IAxWinHostWindow> host;
    HRESULT hr = AtlAxQueryHost(m_wmpWindow, &host);
    if (FAILED(hr)) {
        WMP_LOG(function) << "m_wmpWindow::QueryHost failed " << Hr(hr);
        return hr;
    }
    hr = host->CreateControl(kWmpControlClassId, m_wmpWindow);
    if (FAILED(hr)) {
        WMP_LOG(function) << "spHost::CreateControl(WMPlayer.OCX) failed, " << Hr(hr);
        return hr;
    }
    std::shared_ptr<IMediaUnknown> control;
    hr = host->QueryControl(&control);
    m_pWmpPlayer = MediaQuery<IWMPPlayer>(control);
    // Two failures meet here: no control at all, or a control without IWMPPlayer. In the second
    // case hr may be a success code, so E_FAIL is returned instead of hr.
    if (FAILED(hr) || !m_pWmpPlayer) {
        WMP_LOG(function) << "m_wmpWindow.QueryControl(&m_pWmpPlayer) failed, " << Hr(hr);
        return E_FAIL;
    }
    m_pEventListener = std::make_shared<CWMPEventSink>(m_playerId);
    auto container = MediaQuery<IConnectionPointContainer>(m_pWmpPlayer);
    if (!container) {
        WMP_LOG(function) << "CComQIPtr<IConnectionPointContainer>(m_pWmpPlayer) failed.";
        return E_FAIL;
    }
    // The IWMPEvents interface is tried first and the _WMPOCXEvents one after it. Loading fails
    // only if neither is found, and the logged hr is then that of the second attempt.
    hr = container->FindConnectionPoint(WmpEventInterface::kIWMPEvents, &m_pConnectionPoint);
    if (FAILED(hr))
        hr = container->FindConnectionPoint(WmpEventInterface::kWMPOCXEvents, &m_pConnectionPoint);
    if (FAILED(hr)) {
        WMP_LOG(function) << "pConnPtCntr->FindConnectionPoint(__uuidof(_WMPOCXEvents)) failed, "
                          << Hr(hr);
        return hr;
    }
    // Subscribed before put_URL, so that the media's opening cannot happen unheard. The cookie is
    // what TearDown needs to unsubscribe.
    hr = m_pConnectionPoint->Advise(m_pEventListener, &m_adviseCookie);
    if (FAILED(hr)) {
        WMP_LOG(function) << "m_pConnectionPoint->Advise() failed." << Hr(hr);
        return hr;
    }
    std::shared_ptr<IWMPSettings> settings = GetWmpSettings();
    if (!settings) {
        WMP_LOG(function) << "GetWmpSettings() failed.";
    } else {
        // Must come before put_URL, which would otherwise start playing at once; playback begins
        // with OnStart.
        settings->put_autoStart(false);
        settings->put_enableErrorDialogs(false);
        std::u16string source;
        // A nonzero stream id wins over the temp file, and the control is then given the stream's
        // own locator.
        if (m_streamId != 0) {
            if (BasicMediaStream* stream = MediaStreamList::GetInst()->GetStream(m_streamId))
                source = stream->m_locator;
        } else if (m_tempFile) {
            source = m_tempFile->GetPath();
        }
        hr = m_pWmpPlayer->put_URL(source.c_str());
        if (FAILED(hr)) {
            WMP_LOG(function) << "pWmpCore->put_URL("
                              << (source.empty() ? std::u16string(u"(null string)") : source)
                              << ") failed, " << Hr(hr);
            return hr;
        }
        ReadTags();
    }
    // Only video shows the host window; for other kinds it stays hidden and the control is used
    // for sound alone.
    if (GetMediaKind() == kMediaKindVideo) {
        ShowWindow(m_wmpWindow, SW_SHOW);
        m_pWmpPlayer->put_uiMode(u"none");
    } else {
        ShowWindow(m_wmpWindow, SW_HIDE);
        m_pWmpPlayer->put_uiMode(u"invisible");
    }
    // The level the volume control keeps, not full volume.
    return settings ? settings->put_volume(WmpVolumeOfLevel(m_level)) : hr;
}

// The open media's attributes by the Mobile Media API's keys; on the control's thread.
void WmpPlayer::ReadTags()
{
    // Cleared first, so that loading again does not list tags twice.
    m_tags.clear();
    std::shared_ptr<IWMPMedia> media;
    // Compared with S_OK instead of tested with FAILED, so a success code that brings no media
    // also ends here, with the list empty.
    if (m_pWmpPlayer->get_currentMedia(&media) != S_OK || !media)
        return;
    // Left is the key the tag is stored under, right the control's attribute name; for the date
    // the two differ in more than case.
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        { u"author", u"Author" },
        { u"title", u"Title" },
        { u"copyright", u"Copyright" },
        { u"date", u"ReleaseDate" },
    };
    for (const auto& [key, attribute] : keys) {
        std::u16string value;
        // An attribute that is absent or empty leaves no entry, so a stored key has a value.
        if (SUCCEEDED(media->getItemInfo(attribute, &value)) && !value.empty())
            m_tags.emplace_back(key, value);
    }
}

// Runs on the VM window's thread, as DestroyWindow works only on the thread that created the
// window. Each step tests or clears its own member, so a second call does nothing.
void WmpPlayer::TearDown()
{
    // Events are cut off first, while the connection point is still held. A zero cookie means
    // there is no subscription.
    if (m_adviseCookie != 0 && m_pConnectionPoint) {
        m_pConnectionPoint->Unadvise(m_adviseCookie);
        m_adviseCookie = 0;
    }
    m_pConnectionPoint.reset();
    m_pWmpPlayer.reset();
    if (m_wmpWindow && IsWindow(m_wmpWindow))
        DestroyWindow(m_wmpWindow);
    // From here HasNativeResource answers false, and Realize would load afresh.
    m_wmpWindow = nullptr;
    m_pEventListener.reset();
}

void WmpPlayer::OnTearDown(MmapiIInputStream&, MmapiIOutputStream&) { TearDown(); }

void WmpPlayer::ReleaseNativeResource()
{
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return;
    ExternalFuncFunner call(
        *wnd, RmiCallable::Of<&WmpPlayer::OnReleaseNativeResource>(this), kRmiSent);
    // The handler writes no results, so Flush stands where other sent calls read their answer.
    call.Flush();
}

void WmpPlayer::OnReleaseNativeResource(MmapiIInputStream&, MmapiIOutputStream&)
{
    // The control goes before the temp file, which it may still have open.
    if (HasNativeResource())
        TearDown();
    // Dropping the file and the stream id forgets the media: SetMediaData accepts new bytes again,
    // and the next load does not pick the old stream.
    m_tempFile.reset();
    m_streamId = 0;
    BasicMediaPlayer::ReleaseNativeResource();
}

int32_t WmpPlayer::LoadPlayer()
{
    // Only the state changes, because LoadNativeResource has already given the control its media.
    m_state = kPlayerPrefetched;
    return 0;
}

int32_t WmpPlayer::UnloadPlayer()
{
    // Unlike ReleaseNativeResource, this keeps the temp file and the stream id, so a later Realize
    // can load the same media.
    if (HasNativeResource()) {
        if (VuskAppWnd* wnd = GetVuskAppWnd(*this)) {
            ExternalFuncFunner call(*wnd, RmiCallable::Of<&WmpPlayer::OnTearDown>(this), kRmiSent);
            call.Flush();
        }
    }
    // The states are compared as ordered numbers. Only one at or above prefetched is lowered; an
    // earlier one stays as it is.
    if (m_state >= kPlayerPrefetched)
        m_state = kPlayerMediaSet;
    return 0;
}

std::shared_ptr<IWMPSettings> WmpPlayer::GetWmpSettings()
{
    std::shared_ptr<IWMPSettings> settings;
    // A missing control is turned into E_POINTER, so it is logged and answered with null like a
    // failed call. GetWmpControls and GetWmpMedia do the same.
    HRESULT hr = m_pWmpPlayer ? m_pWmpPlayer->get_settings(&settings) : E_POINTER;
    if (FAILED(hr)) {
        WMP_LOG("WmpPlayer::GetWmpSettings")
            << "m_pWmpPlayer->get_settings(&pWmpSettings) failed, " << Hr(hr);
        return nullptr;
    }
    return settings;
}

std::shared_ptr<IWMPControls> WmpPlayer::GetWmpControls()
{
    std::shared_ptr<IWMPControls> controls;
    HRESULT hr = m_pWmpPlayer ? m_pWmpPlayer->get_controls(&controls) : E_POINTER;
    if (FAILED(hr)) {
        WMP_LOG("WmpPlayer::GetWmpControls") << "m_spWMPPlayer->get_controls() failed, " << Hr(hr);
        return nullptr;
    }
    return controls;
}

std::shared_ptr<IWMPMedia> WmpPlayer::GetWmpMedia()
{
    std::shared_ptr<IWMPMedia> media;
    HRESULT hr = m_pWmpPlayer ? m_pWmpPlayer->get_currentMedia(&media) : E_POINTER;
    if (FAILED(hr)) {
        WMP_LOG("WmpPlayer::GetWmpMedia") << "m_pWmpPlayer->get_currentMedia() failed, " << Hr(hr);
        return nullptr;
    }
    // May be null without a log entry if the call succeeded but no media is current, so callers
    // test the pointer.
    return media;
}

void WmpPlayer::OnGetMediaSize(MmapiIInputStream&, MmapiIOutputStream& results)
{
    int32_t width = 0, height = 0;
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    // The size reported is the VM window's client area, not the media's own dimensions; current
    // media is only a condition. Otherwise both values stay 0.
    if (GetWmpMedia() && wnd) {
        RECT client {};
        GetClientRect(wnd->GetHwnd(), &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
    } else {
        WMP_LOG("WmpPlayer::OnGetMediaSize") << "GetWmpMedia() failed";
    }
    MmapiDataOutputStream out(results);
    out.WriteU32(static_cast<uint32_t>(width));
    out.WriteU32(static_cast<uint32_t>(height));
}

int32_t WmpPlayer::StartPlayer(bool setLoop, int32_t loopCount, bool loopForever)
{
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return -1;
    ExternalFuncFunner post(
        *wnd, RmiCallable::OfPlayer<&WmpPlayer::OnStart>(m_playerId), kRmiPosted);
    // OnStart reads these as byte, 32-bit word, byte; order and widths must change on both sides
    // together.
    post.DataArgs().WriteU8(setLoop ? 1 : 0);
    post.DataArgs().WriteU32(static_cast<uint32_t>(loopCount));
    post.DataArgs().WriteU8(loopForever ? 1 : 0);
    return 1;
}

void WmpPlayer::OnStart(MmapiIInputStream& args, MmapiIOutputStream&)
{
    MmapiDataInputStream in(args);
    bool setLoop = in.ReadU8() != 0;
    int32_t loopCount = static_cast<int32_t>(in.ReadU32());
    bool loopForever = in.ReadU8() != 0;
    int32_t result = -1;
    std::shared_ptr<IWMPControls> controls = GetWmpControls();
    if (!controls) {
        WMP_LOG("WmpPlayer::OnStart") << "GetWmpControls() failed";
    } else if (HRESULT hr = controls->play(); FAILED(hr)) {
        WMP_LOG("WmpPlayer::OnStart") << "pWmpControls->play() failed, " << Hr(hr);
    } else {
        // Without setLoop the loop count and the forever flag keep their earlier values. They are
        // stored only once play() has succeeded.
        if (setLoop) {
            m_loopCount = loopCount;
            m_loopForever = loopForever;
        }
        m_state = kPlayerStarted;
        result = 0;
    }
    // Sent on failure too: StartPlayer has already answered 1, so this event is the only report of
    // the outcome.
    PostMmapiEvent(QmMediaResult::ToEvent(result), 0);
}

int32_t WmpPlayer::ImplSetPlayerPosition(int64_t time)
{
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return -1;
    ExternalFuncFunner post(
        *wnd, RmiCallable::OfPlayer<&WmpPlayer::OnSeek>(m_playerId), kRmiPosted);
    post.DataArgs().WriteU64(static_cast<uint64_t>(time));
    return 1;
}

void WmpPlayer::OnSeek(MmapiIInputStream& args, MmapiIOutputStream&)
{
    auto time = static_cast<int64_t>(MmapiDataInputStream(args).ReadU64());
    int32_t result = -1;
    std::shared_ptr<IWMPControls> controls = GetWmpControls();
    if (!controls) {
        // The time is in microseconds and the control wants seconds: 2500000 becomes 2.5.
        WMP_LOG("WmpPlayer::OnSeek") << "GetWmpControls() failed";
    } else if (HRESULT hr = controls->put_currentPosition(static_cast<double>(time) * 0.000001);
               FAILED(hr)) {
        WMP_LOG("WmpPlayer::OnSeek") << "pWmpControls->put_currentPosition() failed." << Hr(hr);
    } else {
        result = 0;
    }
    // Carries the requested time, whether or not the seek worked, not a position read back from
    // the control.
    PostMmapiEvent(QmMediaResult::ToEvent(result), time);
}

// The control belongs to the VM window's thread: the calls below are carried there.
int32_t WmpPlayer::ControlCall(int32_t op)
{
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return -1;
    ExternalFuncFunner call(*wnd, RmiCallable::Of<&WmpPlayer::OnControl>(this), kRmiSent);
    call.DataArgs().WriteU32(static_cast<uint32_t>(op));
    return call.ReadInt32();
}

void WmpPlayer::OnControl(MmapiIInputStream& args, MmapiIOutputStream& results)
{
    static const char* const kFunctions[]
        = { "WmpPlayer::StopPlayer", "WmpPlayer::PausePlayer", "WmpPlayer::RestartPlayer" };
    static const char* const kFailures[] = { "pWmpControls->stop() failed.",
        "pWmpControls->pause() failed.", "pWmpControls->play() failed." };
    // Indexed by the operation: a stop goes back to prefetched, not further, as the media stays
    // loaded.
    static const int32_t kStates[] = { kPlayerPrefetched, kPlayerPaused, kPlayerStarted };
    uint32_t op = MmapiDataInputStream(args).ReadU32();
    int32_t result = -1;
    // Checked before any table is indexed. The word is unsigned, so a negative op arrives as a
    // large number and is refused with -1.
    if (op <= kOpPlay) {
        std::shared_ptr<IWMPControls> controls = GetWmpControls();
        HRESULT hr = E_FAIL;
        if (!controls)
            WMP_LOG(kFunctions[op]) << "GetWmpControls() failed";
        else if (hr = op == kOpStop   ? controls->stop()
                     : op == kOpPause ? controls->pause()
                                      : controls->play();
                 FAILED(hr))
            WMP_LOG(kFunctions[op]) << kFailures[op] << Hr(hr);
        else {
            // Reached only when the control accepted the call, so a failure leaves the state as it
            // was.
            m_state = kStates[op];
            result = 0;
        }
    }
    MmapiDataOutputStream(results).WriteU32(static_cast<uint32_t>(result));
}

int32_t WmpPlayer::StopPlayer()
{
    // Below started there is nothing to stop, so it answers 0 without going to the window's
    // thread. Pause and restart have no such test and leave the decision to the control.
    if (m_state < kPlayerStarted)
        return 0;
    return ControlCall(kOpStop);
}

int32_t WmpPlayer::PausePlayer() { return ControlCall(kOpPause); }

int32_t WmpPlayer::RestartPlayer() { return ControlCall(kOpPlay); }

// Results: a word that says what follows (0 a time, 1 a failure to log, 2 one to throw), then
// the time in µs.
void WmpPlayer::OnGetTimes(MmapiIInputStream& args, MmapiIOutputStream& results)
{
    bool duration = MmapiDataInputStream(args).ReadU32() != 0;
    MmapiDataOutputStream out(results);
    double seconds = 0;
    uint32_t outcome = 0;
    // One handler serves both getters: word 1 asks for the duration, 0 for the position.
    if (duration) {
        std::shared_ptr<IWMPMedia> media = GetWmpMedia();
        if (!media) {
            WMP_LOG("WmpPlayer::GetPlayerDuration") << "GetWmpMedia() failed";
            outcome = 1;
        } else if (HRESULT hr = media->get_duration(&seconds); FAILED(hr)) {
            WMP_LOG("WmpPlayer::GetPlayerDuration")
                << "pWmpMedia->get_duration() failed." << Hr(hr);
            outcome = 1;
        }
    } else {
        std::shared_ptr<IWMPControls> controls = GetWmpControls();
        if (!controls) {
            WMP_LOG("WmpPlayer::GetPlayerPosition") << "GetWmpControls() failed";
            outcome = 1;
        } else if (HRESULT hr = controls->get_currentPosition(&seconds); FAILED(hr)) {
            // Not logged here: GetPlayerPosition turns outcome 2 into an exception on the calling
            // thread.
            outcome = 2;
        }
    }
    out.WriteU32(outcome);
    // The time follows the outcome even on failure, as -1, so both getters can read two values.
    // 12.25 s is written as 12250000.
    out.WriteU64(static_cast<uint64_t>(outcome == 0 ? SecondsToUs(seconds) : -1));
}

int64_t WmpPlayer::GetPlayerDuration()
{
    if (!HasNativeResource())
        return -1;
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return -1;
    ExternalFuncFunner call(*wnd, RmiCallable::Of<&WmpPlayer::OnGetTimes>(this), kRmiSent);
    call.DataArgs().WriteU32(1);
    // Read only to get to the time behind it; a failed duration already arrives as -1.
    call.Results().ReadU32();
    return static_cast<int64_t>(call.Results().ReadU64());
}

int64_t WmpPlayer::GetPlayerPosition()
{
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return -1;
    ExternalFuncFunner call(*wnd, RmiCallable::Of<&WmpPlayer::OnGetTimes>(this), kRmiSent);
    call.DataArgs().WriteU32(0);
    uint32_t outcome = call.Results().ReadU32();
    auto position = static_cast<int64_t>(call.Results().ReadU64());
    // Thrown after both values are read. Outcome 1 does not throw and returns the -1 that came
    // with it.
    if (outcome == 2)
        throw MmapiCppException(std::string("pWmpControls->get_currentPosition() failed, "));
    return position;
}

int32_t WmpPlayer::ImplSetPlayerVolume(int32_t level)
{
    VuskAppWnd* wnd = GetVuskAppWnd(*this);
    if (!wnd)
        return -1;
    ExternalFuncFunner call(*wnd, RmiCallable::Of<&WmpPlayer::OnSetVolume>(this), kRmiSent);
    call.DataArgs().WriteU32(static_cast<uint32_t>(level));
    return call.ReadInt32();
}

void WmpPlayer::OnSetVolume(MmapiIInputStream& args, MmapiIOutputStream& results)
{
    auto level = static_cast<int32_t>(MmapiDataInputStream(args).ReadU32());
    int32_t result = -1;
    std::shared_ptr<IWMPSettings> settings = GetWmpSettings();
    if (!settings)
        WMP_LOG("WmpPlayer::ImplSetPlayerVolume") << "GetWmpSettings() failed.";
    else if (HRESULT hr = settings->put_volume(WmpVolumeOfLevel(level)); FAILED(hr))
        WMP_LOG("WmpPlayer::ImplSetPlayerVolume")
            << "pWmpSettings->put_volume() failed, " << Hr(hr);
    else
        result = 0;
    MmapiDataOutputStream(results).WriteU32(static_cast<uint32_t>(result));
}

MediaRect WmpPlayer::GetVideoWindowRect()
{
    MediaRect empty { 0, 0, 0, 0 };
    if (!HasNativeResource())
        return empty;
    RECT rect {};
    // The rectangle is in screen coordinates, not relative to the VM window. It is read on the
    // calling thread, since the control itself is not involved.
    if (!GetWindowRect(m_wmpWindow, &rect)) {
        WMP_LOG("WmpPlayer::GetVideoWindowRect") << "m_wmpWindow.GetWindowRect(&rect) failed.";
        return empty;
    }
    return { rect.left, rect.top, rect.right, rect.bottom };
}

void WmpPlayer::SetVideoWindowRect(const MediaRect&)
{
    if (!HasNativeResource())
        WMP_LOG("WmpPlayer::SetVideoWindowRect") << "_wmpWindow.IsWindow() failed";
}

void WmpPlayer::ShowVideoWindow(bool)
{
    if (!HasNativeResource())
        WMP_LOG("WmpPlayer::ShowVideoWindow") << "_wmpWindow.IsWindow() failed";
}

void WmpPlayer::OnOpenStateChangeMediaOpen(MmapiIInputStream&, MmapiIOutputStream&)
{
    // Nobody waits for a posted call, so an exception, such as a duration too large for 64 bits,
    // ends here as a log entry.
    try {
        PostMmapiEvent(QmMediaEvent::kDurationUpdate, GetPlayerDuration());
    } catch (const std::exception& e) {
        WMP_LOG("WmpPlayer::OnOpenStateChangeMediaOpen") << e;
    }
}

void WmpPlayer::OnMediaEnded(MmapiIInputStream&, MmapiIOutputStream&) { OnEndOfMedia(); }
