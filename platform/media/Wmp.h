// The handset's media player control, hosted in a child window of the ActiveX host class
// "AtlAxWin80": the control of class "{6BF52A52-394A-11d3-B153-00C04F79FAA6}" plays the URL it is
// given (a handset path or a locator) on the filter graph of DShow.h. Like a single-threaded
// control it belongs to the thread that made its host window: every call from another thread
// answers RPC_E_WRONG_THREAD, and its events reach the sinks on that thread, posted there from
// the framework's threads: OpenStateChange(13) once the URL is open, PlayStateChange(8) at the end
// of the media. Times are seconds; the volume is 0-100, linear.
#pragma once

#include "platform/media/DShow.h"

#include <memory>
#include <string>

constexpr const char16_t* kAtlAxWinClassName = u"AtlAxWin80";
constexpr const char16_t* kWmpControlClassId = u"{6BF52A52-394A-11d3-B153-00C04F79FAA6}";

constexpr HRESULT RPC_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010Eu);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

constexpr LONG wmposMediaOpen = 13;
constexpr LONG wmppsPlaying = 3;
constexpr LONG wmppsMediaEnded = 8;

// The event interfaces a connection point can be asked for.
enum class WmpEventInterface { kIWMPEvents, kWMPOCXEvents };

class IWMPEvents : public IMediaUnknown {
public:
    virtual void OpenStateChange(LONG newState) = 0;
    virtual void PlayStateChange(LONG newState) = 0;
};

class IWMPSettings : public IMediaUnknown {
public:
    virtual HRESULT put_autoStart(bool autoStart) = 0;
    virtual HRESULT put_enableErrorDialogs(bool enable) = 0;
    virtual HRESULT put_volume(LONG volume) = 0; // 0-100
    virtual HRESULT get_volume(LONG* volume) = 0;
};

class IWMPControls : public IMediaUnknown {
public:
    virtual HRESULT play() = 0;
    virtual HRESULT pause() = 0;
    // Keeps the position, as a pause does.
    virtual HRESULT stop() = 0;
    virtual HRESULT get_currentPosition(double* seconds) = 0;
    virtual HRESULT put_currentPosition(double seconds) = 0;
};

// The open media: its length and its descriptive attributes ("Author", "Title", "Copyright",
// "ReleaseDate"), those the media carries counted and named by index.
class IWMPMedia : public IMediaUnknown {
public:
    virtual HRESULT get_duration(double* seconds) = 0;
    virtual HRESULT get_attributeCount(LONG* count) = 0;
    // E_INVALIDARG past the count.
    virtual HRESULT getAttributeName(LONG index, std::u16string* name) = 0;
    // An empty text for an attribute the media lacks.
    virtual HRESULT getItemInfo(const char16_t* name, std::u16string* value) = 0;
};

class IWMPPlayer : public IMediaUnknown {
public:
    virtual HRESULT get_settings(std::shared_ptr<IWMPSettings>* settings) = 0;
    // Opens the source (pre-rolls it); OpenStateChange(13) follows on the control's thread.
    virtual HRESULT put_URL(const char16_t* url) = 0;
    virtual HRESULT get_controls(std::shared_ptr<IWMPControls>* controls) = 0;
    // S_FALSE and null while no URL is open.
    virtual HRESULT get_currentMedia(std::shared_ptr<IWMPMedia>* media) = 0;
    virtual HRESULT put_uiMode(const char16_t* mode) = 0;
    virtual HRESULT get_uiMode(std::u16string* mode) = 0;
};

class IConnectionPoint : public IMediaUnknown {
public:
    virtual HRESULT Advise(const std::shared_ptr<IWMPEvents>& sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
};

class IConnectionPointContainer : public IMediaUnknown {
public:
    virtual HRESULT FindConnectionPoint(
        WmpEventInterface which, std::shared_ptr<IConnectionPoint>* point)
        = 0;
};

// The host window's side: it makes the control named by its class id and hands it out.
class IAxWinHostWindow : public IMediaUnknown {
public:
    virtual HRESULT CreateControl(const char16_t* name, HWND window) = 0;
    virtual HRESULT QueryControl(std::shared_ptr<IMediaUnknown>* control) = 0;
};

// Registers the host window class "AtlAxWin80" (again is fine).
BOOL AtlAxWinInit();
// The host of a window of that class; E_FAIL for any other window.
HRESULT AtlAxQueryHost(HWND window, std::shared_ptr<IAxWinHostWindow>* host);
