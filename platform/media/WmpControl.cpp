// The media player control over the filter graph: one graph per opened URL, whose notifications
// come to the host window as a private message and are turned there into the control's events.
// Only the host window's thread touches the control, so it needs no lock of its own.
#include "platform/media/Wmp.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Threads.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Hosts a player control in a window and passes the graph's events to the client's sinks. HostProc
// makes an AxHost when the window is created; a client finds it with AtlAxQueryHost, calls
// CreateControl, then takes the player from QueryControl. put_URL builds a graph aimed at the host
// window, whose messages lead through HostProc to OnOpened and OnGraphEvents, and on to Fire. The
// methods that clients call on host and control compare the thread with the one that created the
// window. Destroying the window closes the control, even when a client still holds a pointer to
// it.
constexpr UINT kGraphEventMessage = WM_APP + 0x3A0; // the graph has events queued
constexpr UINT kOpenedMessage = WM_APP + 0x3A1; // the URL is open

// One object answers for all its interfaces, so a pointer to any of them shares ownership of the
// whole control. It has to be held by a shared_ptr, as shared_from_this needs one;
// AxHost::CreateControl makes it so. The methods called from HostProc do not check the thread,
// since the window's messages already arrive on it.
class WmpControl final : public IWMPPlayer,
                         public IWMPSettings,
                         public IWMPControls,
                         public IWMPMedia,
                         public IConnectionPointContainer,
                         public IConnectionPoint,
                         public std::enable_shared_from_this<WmpControl> {
public:
    explicit WmpControl(HWND host)
        : m_host(host)
        , m_thread(GetCurrentThreadId())
    {
    }

    // IWMPPlayer
    HRESULT get_settings(std::shared_ptr<IWMPSettings>* settings) override
    {
        return Give(settings, shared_from_this());
    }
    HRESULT put_URL(const char16_t* url) override;
    HRESULT get_controls(std::shared_ptr<IWMPControls>* controls) override
    {
        return Give(controls, shared_from_this());
    }
    HRESULT get_currentMedia(std::shared_ptr<IWMPMedia>* media) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        if (!m_graph) {
            media->reset();
            return S_FALSE;
        }
        *media = shared_from_this();
        return S_OK;
    }
    HRESULT put_uiMode(const char16_t* mode) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        m_uiMode = mode ? mode : u"";
        return S_OK;
    }
    HRESULT get_uiMode(std::u16string* mode) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        *mode = m_uiMode;
        return S_OK;
    }

    // IWMPSettings
    HRESULT put_autoStart(bool autoStart) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        m_autoStart = autoStart;
        return S_OK;
    }
    HRESULT put_enableErrorDialogs(bool) override { return OnThread() ? S_OK : RPC_E_WRONG_THREAD; }
    HRESULT put_volume(LONG volume) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        if (volume < 0 || volume > 100)
            return E_INVALIDARG;
        // Kept even with no graph open, since put_URL applies it to the next one.
        m_volume = volume;
        ApplyVolume();
        return S_OK;
    }
    HRESULT get_volume(LONG* volume) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        *volume = m_volume;
        return S_OK;
    }

    // IWMPControls
    HRESULT play() override { return Control(&IMediaControl::Run); }
    HRESULT pause() override { return Control(&IMediaControl::Pause); }
    HRESULT stop() override { return Control(&IMediaControl::Stop); }
    HRESULT get_currentPosition(double* seconds) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        LONGLONG position = 0;
        auto seeking = MediaQuery<IMediaSeeking>(m_graph);
        // With nothing to seek on, the position is 0 and the call succeeds, whereas
        // put_currentPosition and get_duration answer VFW_E_WRONG_STATE.
        HRESULT hr = seeking ? seeking->GetCurrentPosition(&position) : S_OK;
        *seconds = static_cast<double>(position) / 1e7;
        return hr;
    }
    HRESULT put_currentPosition(double seconds) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        auto seeking = MediaQuery<IMediaSeeking>(m_graph);
        if (!seeking)
            return VFW_E_WRONG_STATE;
        // Positions are in units of 100 ns: 1.5 seconds become 15000000. The stop value is passed
        // along, but AM_SEEKING_NoPositioning leaves the stop position as it is.
        LONGLONG current = std::llround(seconds * 1e7), stop = -1;
        return seeking->SetPositions(
            &current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    }

    // IWMPMedia
    HRESULT get_duration(double* seconds) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        LONGLONG duration = 0;
        auto seeking = MediaQuery<IMediaSeeking>(m_graph);
        HRESULT hr = seeking ? seeking->GetDuration(&duration) : VFW_E_WRONG_STATE;
        *seconds = SUCCEEDED(hr) ? static_cast<double>(duration) / 1e7 : 0.0;
        return hr;
    }

    HRESULT get_attributeCount(LONG* count) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        *count = static_cast<LONG>(Attributes().size());
        return S_OK;
    }
    HRESULT getAttributeName(LONG index, std::u16string* name) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        // The index counts the tags found, not the four possible ones: for media with just Title
        // and ReleaseDate, 0 is Title and 1 is ReleaseDate. The list is built anew on each call,
        // so one copy serves both the range check and the read.
        const auto attributes = Attributes();
        if (index < 0 || index >= static_cast<LONG>(attributes.size()))
            return E_INVALIDARG;
        *name = attributes[static_cast<std::size_t>(index)].first;
        return S_OK;
    }
    HRESULT getItemInfo(const char16_t* name, std::u16string* value) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        value->clear();
        for (const auto& [key, text] : Attributes())
            if (name && key == name)
                *value = text;
        return S_OK;
    }

    // IConnectionPointContainer, IConnectionPoint
    HRESULT FindConnectionPoint(
        WmpEventInterface, std::shared_ptr<IConnectionPoint>* point) override
    {
        // The interface asked for makes no difference: both kinds share this one connection point
        // and its sinks.
        return Give(point, shared_from_this());
    }
    HRESULT Advise(const std::shared_ptr<IWMPEvents>& sink, DWORD* cookie) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = ++m_lastCookie;
        // Cookies start at 1, and a sink advised twice has two entries and gets its events twice.
        m_sinks[*cookie] = sink;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        return m_sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
    }

    // The host window's thread, from its procedure.
    void OnOpened() { Fire(&IWMPEvents::OpenStateChange, wmposMediaOpen); }
    void OnGraphEvents()
    {
        auto events = MediaQuery<IMediaEventEx>(m_graph);
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // The timeout of 0 makes GetEvent fail at once when the queue is empty, which ends the
        // loop; one message may thus deal with several events.
        while (events && SUCCEEDED(events->GetEvent(&code, &p1, &p2, 0))) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE)
                Fire(&IWMPEvents::PlayStateChange, wmppsMediaEnded);
            // A sink may have called put_URL from its event, so the interface is fetched anew;
            // else the loop would go on reading the old graph.
            events = MediaQuery<IMediaEventEx>(m_graph);
        }
    }
    void Close()
    {
        // A client can keep the control alive past its window. Dropping the sinks stops further
        // events and lets go of a sink that in turn holds the control; without a graph,
        // get_currentMedia answers S_FALSE.
        m_sinks.clear();
        m_graph.reset();
    }

private:
    // The graph's tags the media carries, by attribute name.
    std::vector<std::pair<std::u16string, std::u16string>> Attributes() const
    {
        std::vector<std::pair<std::u16string, std::u16string>> found;
        auto content = MediaQuery<IAMMediaContent>(m_graph);
        if (!content)
            return found;
        using Getter = HRESULT (IAMMediaContent::*)(std::u16string*);
        const std::pair<const char16_t*, Getter> tags[] = {
            { u"Author", &IAMMediaContent::get_AuthorName },
            { u"Title", &IAMMediaContent::get_Title },
            { u"Copyright", &IAMMediaContent::get_Copyright },
            { u"ReleaseDate", &IAMMediaContent::get_Date },
        };
        for (const auto& [name, get] : tags) {
            std::u16string text;
            if (((*content).*get)(&text) == S_OK && !text.empty())
                found.emplace_back(name, text);
        }
        return found;
    }

    bool OnThread() const { return GetCurrentThreadId() == m_thread; }
    template <class I> HRESULT Give(std::shared_ptr<I>* out, const std::shared_ptr<WmpControl>& c)
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        if (!out)
            return E_POINTER;
        *out = c;
        return S_OK;
    }
    HRESULT Control(HRESULT (IMediaControl::*call)())
    {
        if (!OnThread())
            return RPC_E_WRONG_THREAD;
        auto control = MediaQuery<IMediaControl>(m_graph);
        if (!control)
            return VFW_E_WRONG_STATE;
        HRESULT hr = (control.get()->*call)();
        return FAILED(hr) ? hr : S_OK;
    }
    // put_Volume takes hundredths of a decibel: 100 gives 0, 50 gives -602 and 1 gives -4000. The
    // logarithm of 0 is minus infinity, which does not fit a LONG, so 0 is sent as -10000.
    void ApplyVolume()
    {
        if (auto audio = MediaQuery<IBasicAudio>(m_graph))
            audio->put_Volume(
                m_volume == 0 ? -10000 : static_cast<LONG>(2000.0 * std::log10(m_volume / 100.0)));
    }
    // Works on a copy of the sinks, so that a sink may advise or unadvise during its event without
    // upsetting the loop. The copy also keeps them alive until the round ends, and a sink removed
    // meanwhile still gets this event.
    void Fire(void (IWMPEvents::*event)(LONG), LONG state)
    {
        std::vector<std::shared_ptr<IWMPEvents>> sinks;
        for (auto& [cookie, sink] : m_sinks)
            sinks.push_back(sink);
        for (auto& sink : sinks)
            (sink.get()->*event)(state);
    }

    HWND m_host;
    DWORD m_thread;
    // Null until a URL has opened, after a failed or empty put_URL, and after Close.
    std::shared_ptr<IGraphBuilder> m_graph;
    std::map<DWORD, std::shared_ptr<IWMPEvents>> m_sinks;
    DWORD m_lastCookie = 0;
    LONG m_volume = 50;
    bool m_autoStart = true;
    std::u16string m_uiMode = u"full";
};

HRESULT WmpControl::put_URL(const char16_t* url)
{
    if (!OnThread())
        return RPC_E_WRONG_THREAD;
    // The old graph goes first, so a null or empty URL just closes the media and a failed open
    // leaves none behind.
    m_graph.reset();
    if (!url || !*url)
        return S_OK;
    std::shared_ptr<IGraphBuilder> graph;
    HRESULT hr = CreateFilterGraph(&graph);
    if (FAILED(hr))
        return hr;
    auto events = MediaQuery<IMediaEventEx>(graph);
    events->SetNotifyWindow(m_host, static_cast<LONG>(kGraphEventMessage), 0);
    hr = graph->RenderFile(url, nullptr);
    if (FAILED(hr))
        return hr;
    m_graph = graph;
    ApplyVolume();
    // Posted rather than fired here, so the sinks hear of the open from the message loop and not
    // from inside put_URL.
    PostMessageW(m_host, kOpenedMessage, 0, 0);
    if (m_autoStart)
        Control(&IMediaControl::Run);
    return S_OK;
}

class AxHost final : public IAxWinHostWindow {
public:
    explicit AxHost(HWND window)
        : m_window(window)
        , m_thread(GetCurrentThreadId())
    {
    }
    HRESULT CreateControl(const char16_t* name, HWND window) override
    {
        if (GetCurrentThreadId() != m_thread)
            return RPC_E_WRONG_THREAD;
        if (window != m_window || !name || std::u16string(name) != kWmpControlClassId)
            return CLASS_E_CLASSNOTAVAILABLE;
        m_control = std::make_shared<WmpControl>(m_window);
        return S_OK;
    }
    // The cast goes through IWMPPlayer because the control has six IMediaUnknown bases and a
    // direct cast would be ambiguous. Until CreateControl has succeeded the answer is E_FAIL.
    HRESULT QueryControl(std::shared_ptr<IMediaUnknown>* control) override
    {
        if (GetCurrentThreadId() != m_thread)
            return RPC_E_WRONG_THREAD;
        if (!m_control)
            return E_FAIL;
        *control = std::static_pointer_cast<IWMPPlayer>(m_control);
        return S_OK;
    }
    WmpControl* Control() { return m_control.get(); }
    void Close()
    {
        if (m_control)
            m_control->Close();
        m_control.reset();
    }

private:
    HWND m_window;
    DWORD m_thread;
    std::shared_ptr<WmpControl> m_control;
};

struct HostTable {
    std::mutex lock;
    std::map<HWND, std::shared_ptr<AxHost>> hosts;
};

HostTable& Hosts() { return platform::win::Module<HostTable>(); }

// Returns a shared pointer, so the host stays valid after the lock is released even if its window
// is destroyed meanwhile.
std::shared_ptr<AxHost> FindHost(HWND window)
{
    HostTable& table = Hosts();
    std::lock_guard guard(table.lock);
    auto found = table.hosts.find(window);
    return found == table.hosts.end() ? nullptr : found->second;
}

LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        HostTable& table = Hosts();
        std::lock_guard guard(table.lock);
        table.hosts[window] = std::make_shared<AxHost>(window);
        break;
    }
    case WM_NCDESTROY: {
        std::shared_ptr<AxHost> host;
        {
            HostTable& table = Hosts();
            std::lock_guard guard(table.lock);
            auto found = table.hosts.find(window);
            if (found != table.hosts.end()) {
                // Taken out of the table under the lock but closed after it is released: Close
                // drops sinks, whose destructors may call back into FindHost, and one thread must
                // not lock a std::mutex twice.
                host = found->second;
                table.hosts.erase(found);
            }
        }
        if (host)
            host->Close();
        break;
    }
    case kOpenedMessage:
    case kGraphEventMessage:
        if (auto host = FindHost(window))
            if (WmpControl* control = host->Control())
                message == kOpenedMessage ? control->OnOpened() : control->OnGraphEvents();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

BOOL AtlAxWinInit()
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = &HostProc;
    wc.lpszClassName = kAtlAxWinClassName;
    // Registration fails when the class is already there, so the lookup below turns a repeated
    // call into success.
    if (RegisterClassW(&wc))
        return TRUE;
    WNDCLASSW existing {};
    return GetClassInfoW(nullptr, kAtlAxWinClassName, &existing);
}

HRESULT AtlAxQueryHost(HWND window, std::shared_ptr<IAxWinHostWindow>* host)
{
    if (!host)
        return E_POINTER;
    // Any thread may ask for the host; the thread check comes with the host's own methods.
    auto found = FindHost(window);
    if (!found)
        return E_FAIL;
    *host = found;
    return S_OK;
}
