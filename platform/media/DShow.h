// The handset's media framework as the graph-based player drives it: a filter graph that renders
// a file (a handset path) or an rtsp/http locator and is controlled, sought, measured and heard
// through the interfaces below, all answered by one graph object. The graph's notifications
// (EC_COMPLETE at the end of the media, EC_ERRORABORT when playing fails) are queued for GetEvent
// and announced by posting the notify window's message with the instance data as lParam.
//
// References are shared pointers; a query is MediaQuery<Interface>(graph), null when the graph
// does not answer it. Times are 100 ns units. Calls may come from any thread; notifications are
// posted from the framework's own streaming threads.
//
// The audio goes where MIVREL_MEDIA_AUDIO says: unset or empty, a clocked null sink (the media
// plays in real time and nothing is heard); "auto", the machine's audio output; any other value
// names the framework's sink element to use (for example "pulsesink").
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <memory>
#include <string>

constexpr LONG EC_COMPLETE = 1;
constexpr LONG EC_ERRORABORT = 3;

// The graph's states, as GetState reports them.
constexpr LONG State_Stopped = 0;
constexpr LONG State_Paused = 1;
constexpr LONG State_Running = 2;

constexpr DWORD AM_SEEKING_NoPositioning = 0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;

constexpr int TIME_FORMAT_MEDIA_TIME = 1; // 100 ns units, the only format

// A state change still under way when GetState's time-out ran out.
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_NO_TIME_FORMAT = static_cast<HRESULT>(0x8004025Fu);

class IMediaUnknown {
public:
    virtual ~IMediaUnknown() = default;
};

class IBaseFilter : public IMediaUnknown {
public:
    virtual const char16_t* Name() const = 0;
};

class IEnumFilters : public IMediaUnknown {
public:
    // S_OK with the next filter, S_FALSE when none is left.
    virtual HRESULT Next(std::shared_ptr<IBaseFilter>* filter) = 0;
    virtual HRESULT Reset() = 0;
};

class IFilterGraph : public IMediaUnknown {
public:
    virtual HRESULT EnumFilters(std::shared_ptr<IEnumFilters>* filters) = 0;
    virtual HRESULT RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) = 0;
};

class IGraphBuilder : public IFilterGraph {
public:
    // Builds the graph for the source and pre-rolls it (paused at the start); fails with the
    // HRESULT of a missing file (0x80070002) or of media it cannot play. `playList` must be null.
    virtual HRESULT RenderFile(const char16_t* source, const char16_t* playList) = 0;
};

class IMediaControl : public IMediaUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Keeps the position, as a pause does, and reports State_Stopped.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG timeoutMs, LONG* state) = 0;
};

class IMediaSeeking : public IMediaUnknown {
public:
    virtual HRESULT SetTimeFormat(int format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
    // Only the current position moves (flushing, to the exact time); the stop must be
    // AM_SEEKING_NoPositioning.
    virtual HRESULT SetPositions(
        LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
        = 0;
};

class IMediaEventEx : public IMediaUnknown {
public:
    // A null window stops the announcements; events are still queued.
    virtual HRESULT SetNotifyWindow(HWND window, LONG message, LONG_PTR instanceData) = 0;
    // 0 announces, 1 (AM_MEDIAEVENT_NONOTIFY) does not.
    virtual HRESULT SetNotifyFlags(LONG flags) = 0;
    // E_ABORT when no event comes within the time-out.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

class IBasicAudio : public IMediaUnknown {
public:
    // Hundredths of a decibel, -10000 (silent) to 0 (full).
    virtual HRESULT put_Volume(LONG volume) = 0;
    virtual HRESULT get_Volume(LONG* volume) = 0;
};

class IBasicVideo : public IMediaUnknown {
public:
    // The negotiated size of the video stream; VFW_E_NOT_CONNECTED when there is none.
    virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;
};

// The video's window: its owner, visibility and place in the owner's client area.
class IVideoWindow : public IMediaUnknown {
public:
    virtual HRESULT put_Owner(HWND owner) = 0;
    virtual HRESULT get_Owner(HWND* owner) = 0;
    // -1 shows, 0 hides.
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT get_Visible(LONG* visible) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
};

// The descriptive tags the rendered source carries (ID3, Vorbis comments and the like), as
// read while it was rendered; S_FALSE and an empty text for a tag it lacks. The date is the
// source's own text of it (often only the year).
class IAMMediaContent : public IMediaUnknown {
public:
    virtual HRESULT get_AuthorName(std::u16string* text) = 0;
    virtual HRESULT get_Title(std::u16string* text) = 0;
    virtual HRESULT get_Copyright(std::u16string* text) = 0;
    virtual HRESULT get_Date(std::u16string* text) = 0;
};

// A new empty filter graph (CoCreateInstance of CLSID_FilterGraph for IGraphBuilder).
HRESULT CreateFilterGraph(std::shared_ptr<IGraphBuilder>* graph);

template <class Interface>
std::shared_ptr<Interface> MediaQuery(const std::shared_ptr<IMediaUnknown>& object)
{
    return std::dynamic_pointer_cast<Interface>(object);
}
