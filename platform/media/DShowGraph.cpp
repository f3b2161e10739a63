// The filter graph over GStreamer: one playbin per graph, its audio to the sink the setting
// names and its video to a clocked null sink whose window geometry is only kept. End of stream
// and errors reach the graph's event queue from the bus's synchronous handler, on the streaming
// thread that posted them.
#include "platform/media/DShow.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/Files.h"
#include "platform/win/Utf.h"

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace {

// Answers a whole family of media interfaces with one object around a GStreamer playbin.
// RenderFile builds and pre-rolls the pipeline; the control, seek and query calls then take a
// reference of their own to it and work on it with m_lock released. Bus messages come in on the
// threads that post them and become tags or queued events, which GetEvent hands out. The one mutex
// covers the pipeline pointer and the cached state, and is let go before calls that may wait for a
// streaming thread, because the bus handler takes it too. Removing the filter, a failed render and
// destruction all end in DropPipeline.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kEventTimeout = static_cast<HRESULT>(0x80004004u); // E_ABORT
// Bounds each wait for pre-roll, for a seek to settle and for the duration scan, so that a stalled
// source cannot hold the caller for good.
constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;

void InitOnce()
{
    // Graphs may be created on several threads at once; call_once makes the later ones wait until
    // gst_init has finished.
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// The element comes back with a floating reference, which the playbin takes over when it is set as
// its sink. Whatever cannot be made from the setting ends in the silent sink, so a wrong setting
// costs the sound but not the playing.
GstElement* MakeAudioSink()
{
    const char* chosen = std::getenv("MIVREL_MEDIA_AUDIO");
    if (chosen && *chosen) {
        // A chain of elements ("audioconvert ! wavenc ! filesink location=x.wav") records what
        // the handset would have played.
        if (std::strchr(chosen, '!')) {
            GError* error = nullptr;
            // TRUE gives the bin ghost pads for the chain's unlinked ends, which the playbin needs
            // to link to it. A chain that yields no bin is tried below as an element name.
            if (GstElement* bin = gst_parse_bin_from_description(chosen, TRUE, &error))
                return bin;
            if (error)
                g_error_free(error);
        }
        const char* name = std::strcmp(chosen, "auto") == 0 ? "autoaudiosink" : chosen;
        if (GstElement* sink = gst_element_factory_make(name, nullptr))
            return sink;
    }
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // A fakesink does not follow the clock by default and would swallow the media at once; with
    // sync on, the end of the stream comes when the media would really have finished.
    g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// Frames are decoded and timed but not drawn. Following the clock keeps a source without sound to
// real time as well.
GstElement* MakeVideoSink()
{
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// With position 0, rfind can match only at the start, so this is a prefix test. It is
// case-sensitive, and RenderFile treats whatever fails it as a handset path.
bool IsLocator(const std::string& source)
{
    return source.rfind("rtsp://", 0) == 0 || source.rfind("http://", 0) == 0
        || source.rfind("https://", 0) == 0;
}

// Stands for the entire playbin as the graph's single filter. It holds no reference to the
// pipeline; RemoveFilter recognises it by pointer identity.
class PlaybinFilter final : public IBaseFilter {
public:
    const char16_t* Name() const override { return u"playbin"; }
};

// The graph's filters as the graph holds them now: a Reset reads them again, so that a caller
// removing filters until none is left sees the removed ones go.
class FilterList final : public IEnumFilters {
public:
    // The initialiser of m_only calls m_current, so m_current must stay declared before it:
    // members are initialised in declaration order.
    explicit FilterList(std::function<std::shared_ptr<IBaseFilter>()> current)
        : m_current(std::move(current))
        , m_only(m_current())
    {
    }
    HRESULT Next(std::shared_ptr<IBaseFilter>* filter) override
    {
        // Hands out the snapshot once per Reset. A null snapshot, from a graph without a pipeline,
        // is an end straight away.
        if (m_done || !m_only)
            return S_FALSE;
        m_done = true;
        *filter = m_only;
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_only = m_current();
        m_done = false;
        return S_OK;
    }

private:
    // Reaches the graph through the raw pointer captured in EnumFilters, so Reset is valid only
    // while the graph lives.
    std::function<std::shared_ptr<IBaseFilter>()> m_current;
    std::shared_ptr<IBaseFilter> m_only;
    bool m_done = false;
};

// The parameters are plain numbers in the events queued here, which leaves FreeEventParams nothing
// to release.
struct GraphEvent {
    LONG code;
    LONG_PTR param1, param2;
};

// Each base brings an IMediaUnknown of its own, so a conversion from this class straight to
// IMediaUnknown would be ambiguous. Callers start from the IGraphBuilder that CreateFilterGraph
// returns, and MediaQuery's dynamic cast crosses from there to the other bases. Volume,
// notification and window settings may be made before RenderFile and are kept.
class GstFilterGraph final : public IGraphBuilder,
                             public IMediaControl,
                             public IMediaSeeking,
                             public IMediaEventEx,
                             public IBasicAudio,
                             public IBasicVideo,
                             public IVideoWindow,
                             public IAMMediaContent {
public:
    // The pipeline must go before the members do: until it has stopped, its threads can still
    // enter OnBusMessage, which uses the mutex, the tags and the event queue.
    ~GstFilterGraph() override { DropPipeline(); }

    // IFilterGraph, IGraphBuilder
    HRESULT EnumFilters(std::shared_ptr<IEnumFilters>* filters) override
    {
        *filters = std::make_shared<FilterList>([this] {
            // The filter object exists as long as the graph, but it is listed only while there is
            // a pipeline, so the enumeration is empty before RenderFile and after RemoveFilter.
            std::lock_guard guard(m_lock);
            return m_pipeline ? m_filter : nullptr;
        });
        return S_OK;
    }
    HRESULT RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) override
    {
        // Removing the single filter tears down the whole pipeline, after which RenderFile can be
        // called again. A repeated removal still matches m_filter, finds no pipeline and answers
        // S_OK.
        if (!filter || filter != m_filter)
            return E_INVALIDARG;
        DropPipeline();
        return S_OK;
    }
    HRESULT RenderFile(const char16_t* source, const char16_t* playList) override;

    // IMediaControl
    HRESULT Run() override { return ChangeState(GST_STATE_PLAYING, false); }
    HRESULT Pause() override { return ChangeState(GST_STATE_PAUSED, false); }
    // Going down to READY would lose the position, so Stop uses PAUSED just as Pause does, and
    // only the flag tells the two apart.
    HRESULT Stop() override { return ChangeState(GST_STATE_PAUSED, true); }
    HRESULT GetState(LONG timeoutMs, LONG* state) override;

    // IMediaSeeking
    HRESULT SetTimeFormat(int format) override
    {
        return format == TIME_FORMAT_MEDIA_TIME ? S_OK : VFW_E_NO_TIME_FORMAT;
    }
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetCurrentPosition(LONGLONG* position) override;
    HRESULT SetPositions(
        LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;

    // IMediaEventEx
    HRESULT SetNotifyWindow(HWND window, LONG message, LONG_PTR instanceData) override
    {
        // The three values change under one lock, so Queue cannot pair a new window with an old
        // message or instance.
        std::lock_guard guard(m_lock);
        m_notifyWindow = window;
        m_notifyMessage = static_cast<UINT>(message);
        m_instanceData = instanceData;
        return S_OK;
    }
    HRESULT SetNotifyFlags(LONG flags) override
    {
        std::lock_guard guard(m_lock);
        m_notifyFlags = flags;
        return S_OK;
    }
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override;
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    // IBasicAudio
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override
    {
        std::lock_guard guard(m_lock);
        *volume = m_volume;
        return S_OK;
    }

    // IBasicVideo
    HRESULT GetVideoSize(LONG* width, LONG* height) override;

    // IVideoWindow
    HRESULT put_Owner(HWND owner) override
    {
        std::lock_guard guard(m_lock);
        m_owner = owner;
        return S_OK;
    }
    HRESULT get_Owner(HWND* owner) override
    {
        std::lock_guard guard(m_lock);
        *owner = m_owner;
        return S_OK;
    }
    HRESULT put_Visible(LONG visible) override
    {
        std::lock_guard guard(m_lock);
        // Any nonzero value is stored as -1, so get_Visible reports just -1 or 0.
        m_visible = visible != 0 ? -1 : 0;
        return S_OK;
    }
    HRESULT get_Visible(LONG* visible) override
    {
        std::lock_guard guard(m_lock);
        *visible = m_visible;
        return S_OK;
    }
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        std::lock_guard guard(m_lock);
        *left = m_place[0], *top = m_place[1], *width = m_place[2], *height = m_place[3];
        return S_OK;
    }
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override
    {
        // Left and top may be negative and a size of zero is accepted; only negative sizes are
        // refused, before anything is changed.
        if (width < 0 || height < 0)
            return E_INVALIDARG;
        std::lock_guard guard(m_lock);
        m_place[0] = left, m_place[1] = top, m_place[2] = width, m_place[3] = height;
        return S_OK;
    }

    // IAMMediaContent
    HRESULT get_AuthorName(std::u16string* text) override { return Tag(kAuthor, text); }
    HRESULT get_Title(std::u16string* text) override { return Tag(kTitle, text); }
    HRESULT get_Copyright(std::u16string* text) override { return Tag(kCopyright, text); }
    HRESULT get_Date(std::u16string* text) override { return Tag(kDate, text); }

private:
    // kDate must stay directly behind the plain text tags: AddTags fills the indices below it from
    // its table of names and handles the date separately.
    enum TagIndex { kAuthor, kTitle, kCopyright, kDate, kTagCount };
    HRESULT Tag(TagIndex index, std::u16string* text)
    {
        if (!text)
            return E_POINTER;
        std::lock_guard guard(m_lock);
        *text = m_tags[index];
        return text->empty() ? S_FALSE : S_OK;
    }
    // The first value of each tag wins: the container's tags come before a stream's.
    void AddTags(const GstTagList* list);
    static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer self);
    void Queue(GraphEvent event);
    HRESULT ChangeState(GstState state, bool stopped);
    // Returns a new reference, taken under the lock, so the pipeline outlives a DropPipeline on
    // another thread while the caller works on it. The caller must unref it; null means nothing is
    // rendered.
    GstElement* Pipeline()
    {
        std::lock_guard guard(m_lock);
        return m_pipeline ? GST_ELEMENT(gst_object_ref(m_pipeline)) : nullptr;
    }
    // The pointer is taken out under the lock but torn down after it is released. Going to NULL
    // waits for the streaming threads, and one of them may be in OnBusMessage waiting for m_lock,
    // so holding it here would deadlock. A second or concurrent call finds null and does nothing.
    void DropPipeline()
    {
        GstElement* pipeline;
        {
            std::lock_guard guard(m_lock);
            pipeline = m_pipeline;
            m_pipeline = nullptr;
        }
        if (!pipeline)
            return;
        // An element must be in the NULL state before its last reference goes; this also stops the
        // threads that post messages.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline);
        // Another call may still hold a reference that keeps the pipeline and its bus alive, so
        // the handler, which carries this graph's raw pointer, is detached here.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
    }

    static gint64 ScanDuration(const std::string& uri);

    std::mutex m_lock;
    std::condition_variable m_eventAdded;
    // Nanoseconds, or -1 when no scan was needed or it failed. GetDuration falls back on it.
    gint64 m_scannedDuration = -1;
    GstElement* m_pipeline = nullptr;
    std::shared_ptr<IBaseFilter> m_filter = std::make_shared<PlaybinFilter>();
    // Tells State_Stopped from State_Paused, since the pipeline is PAUSED in both.
    bool m_stopped = true;
    // True while RenderFile waits for the pre-roll; OnBusMessage then keeps errors out of the
    // event queue.
    bool m_rendering = false;
    std::deque<GraphEvent> m_events;
    HWND m_notifyWindow = nullptr;
    UINT m_notifyMessage = 0;
    LONG_PTR m_instanceData = 0;
    LONG m_notifyFlags = 0;
    // Kept as it was set, in hundredths of a decibel, so get_Volume returns it without rounding
    // and RenderFile can apply it to a new pipeline.
    LONG m_volume = 0;
    HWND m_owner = nullptr;
    LONG m_visible = 0;
    // Left, top, width and height, in this order.
    LONG m_place[4] = { 0, 0, 0, 0 };
    std::u16string m_tags[kTagCount];
};

// Runs on the bus's posting threads and in RenderFile. It collects into local strings first and
// locks only to merge. If the container brings the title "A" and a stream then brings the title
// "B" and an artist, "A" stays and the artist is added.
void GstFilterGraph::AddTags(const GstTagList* list)
{
    std::u16string found[kTagCount];
    const char* const names[] = { GST_TAG_ARTIST, GST_TAG_TITLE, GST_TAG_COPYRIGHT };
    for (int i = 0; i < kDate; ++i) {
        gchar* value = nullptr;
        if (gst_tag_list_get_string(list, names[i], &value) && value)
            found[i] = FromUtf8(value);
        // g_free accepts null, so a missing tag needs no branch of its own.
        g_free(value);
    }
    GstDateTime* stamp = nullptr;
    GDate* date = nullptr;
    // The date-time tag is preferred because it can hold more than a year, and its text has only
    // the fields that are set: a stamp with just a year reads "2004". The plain date is the
    // fallback and gives its year alone.
    if (gst_tag_list_get_date_time(list, GST_TAG_DATE_TIME, &stamp) && stamp) {
        gchar* text = gst_date_time_to_iso8601_string(stamp);
        if (text)
            found[kDate] = FromUtf8(text);
        g_free(text);
        gst_date_time_unref(stamp);
    } else if (gst_tag_list_get_date(list, GST_TAG_DATE, &date) && date) {
        found[kDate] = FromUtf8(std::to_string(g_date_get_year(date)));
        g_date_free(date);
    }
    std::lock_guard guard(m_lock);
    for (int i = 0; i < kTagCount; ++i)
        if (m_tags[i].empty())
            m_tags[i] = found[i];
}

// Resolves the source to a URI, pre-rolls a playbin on it and then gathers what is known only
// afterwards: remaining tags, length and video size. On success the pipeline is paused at the
// start while GetState reports it stopped. A failed or timed-out pre-roll drops the pipeline, so
// the same graph can render another source.
HRESULT GstFilterGraph::RenderFile(const char16_t* source, const char16_t* playList)
{
    if (!source || playList)
        return E_INVALIDARG;
    {
        std::lock_guard guard(m_lock);
        if (m_pipeline)
            return VFW_E_WRONG_STATE; // one source per graph
    }
    std::string text = ToUtf8(source);
    std::string uri;
    if (IsLocator(text)) {
        uri = text;
    } else {
        std::string hostPath;
        if (platform::win::HostPathOf(reinterpret_cast<LPCWSTR>(source), hostPath) != 0)
            return kFileNotFound;
        // A directory or a missing file is answered here, before any pipeline is built.
        if (!g_file_test(hostPath.c_str(), G_FILE_TEST_IS_REGULAR))
            return kFileNotFound;
        // The playbin takes URIs, not paths. The conversion also escapes, so "a b.mp3" arrives as
        // "a%20b.mp3".
        gchar* made = gst_filename_to_uri(hostPath.c_str(), nullptr);
        if (!made)
            return kFileNotFound;
        uri = made;
        g_free(made);
    }

    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    if (!pipeline)
        return E_FAIL;
    // The factory returns a floating reference; sinking it makes it the graph's own, which
    // DropPipeline later releases.
    gst_object_ref_sink(pipeline);
    double linear;
    {
        std::lock_guard guard(m_lock);
        // Turns hundredths of a decibel into a linear factor, 10^(dB/20): 0 gives 1.0, -2000 (-20
        // dB) gives 0.1 and -10000 gives 0.00001.
        linear = std::pow(10.0, m_volume / 2000.0);
    }
    g_object_set(pipeline, "uri", uri.c_str(), "audio-sink", MakeAudioSink(), "video-sink",
        MakeVideoSink(), "volume", linear, nullptr);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Set before the pipeline leaves NULL, so that the tags and errors of the pre-roll already
    // reach OnBusMessage.
    gst_bus_set_sync_handler(bus, &GstFilterGraph::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
    {
        std::lock_guard guard(m_lock);
        // All of this must be in place before the state change below: the first messages may come
        // at once, and they need m_rendering set and the old source's tags cleared.
        m_pipeline = pipeline;
        m_rendering = true;
        m_stopped = true;
        for (std::u16string& tag : m_tags)
            tag.clear();
    }
    // The change usually goes on in the background, so its outcome is taken from get_state, which
    // waits for it.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    GstState state = GST_STATE_VOID_PENDING;
    GstStateChangeReturn result = gst_element_get_state(pipeline, &state, nullptr, kPrerollTimeout);
    {
        std::lock_guard guard(m_lock);
        m_rendering = false;
    }
    // A time-out is no failure result, so the state reached is checked too. A live source reports
    // that it has no pre-roll, yet it reaches PAUSED and is accepted.
    if (result == GST_STATE_CHANGE_FAILURE || state != GST_STATE_PAUSED) {
        DropPipeline();
        return VFW_E_UNSUPPORTED_STREAM;
    }
    // The audio stream's tags as pre-roll left them, beside those the bus brought.
    GstTagList* audioTags = nullptr;
    g_signal_emit_by_name(pipeline, "get-audio-tags", 0, &audioTags);
    if (audioTags) {
        // Runs after the tags from the bus, so it fills only those still missing.
        AddTags(audioTags);
        gst_tag_list_unref(audioTags);
    }
    gint64 duration = 0;
    gint64 scanned = -1;
    // Raw streams (AMR, AAC in ADTS) know their length only once parsed to the end.
    if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration))
        scanned = ScanDuration(uri);
    // The video window starts at the video's own size.
    LONG width = 0, height = 0;
    // Must come before the guard below: GetVideoSize locks m_lock through Pipeline(), and a
    // std::mutex cannot be locked twice by one thread. For media without video it fails and the
    // window's size stays as it was.
    bool video = SUCCEEDED(GetVideoSize(&width, &height));
    std::lock_guard guard(m_lock);
    // Written even when no scan ran, so the length of an earlier source does not linger.
    m_scannedDuration = scanned;
    if (video)
        m_place[2] = width, m_place[3] = height;
    return S_OK;
}

// The length of the media as a second, unclocked graph finds it at the end; -1 when it fails.
gint64 GstFilterGraph::ScanDuration(const std::string& uri)
{
    GstElement* scan = gst_element_factory_make("playbin", nullptr);
    if (!scan)
        return -1;
    gst_object_ref_sink(scan);
    GstElement* audio = gst_element_factory_make("fakesink", nullptr);
    GstElement* video = gst_element_factory_make("fakesink", nullptr);
    // Without the clock the sinks take data as fast as it is decoded, so the end is reached sooner
    // than by playing.
    g_object_set(audio, "sync", FALSE, nullptr);
    g_object_set(video, "sync", FALSE, nullptr);
    g_object_set(scan, "uri", uri.c_str(), "audio-sink", audio, "video-sink", video, nullptr);
    gst_element_set_state(scan, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(scan);
    // This playbin has no sync handler, so its messages wait on the bus and are popped here; other
    // types are discarded. A time-out gives null and leaves the length at -1.
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, kPrerollTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gint64 length = -1;
    if (end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS) {
        gint64 duration = -1, position = -1;
        gst_element_query_duration(scan, GST_FORMAT_TIME, &duration);
        gst_element_query_position(scan, GST_FORMAT_TIME, &position);
        // Either query may fail and leave -1, so the larger one counts: an unknown duration and a
        // last position of 3,000,000,000 give 3 seconds.
        length = std::max(duration, position);
    }
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(scan, GST_STATE_NULL);
    gst_object_unref(scan);
    return length;
}

// Runs inside the posting thread, so it does only short work. GST_BUS_DROP keeps the messages from
// piling up on a bus that nobody pops, and makes this handler the one that must unref them.
GstBusSyncReply GstFilterGraph::OnBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* graph = static_cast<GstFilterGraph*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // A bin passes on the end of stream only when all its sinks have reached it, so sound and
        // video together give one EC_COMPLETE.
        graph->Queue({ EC_COMPLETE, 0, 0 });
        break;
    case GST_MESSAGE_TAG: {
        GstTagList* list = nullptr;
        gst_message_parse_tag(message, &list);
        if (list) {
            graph->AddTags(list);
            gst_tag_list_unref(list);
        }
        break;
    }
    case GST_MESSAGE_ERROR: {
        // Released before Queue is called, which locks the same mutex.
        std::unique_lock guard(graph->m_lock);
        bool rendering = graph->m_rendering;
        guard.unlock();
        // A failure while rendering is the render's answer, not a playing error.
        if (!rendering)
            graph->Queue({ EC_ERRORABORT, E_FAIL, 0 });
        break;
    }
    default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The event is stored before the waiters are woken and the window is told, so a GetEvent made in
// answer to the message can find it. The notify data is copied under the lock and posted after it,
// which keeps the message queue's own locking out of m_lock.
void GstFilterGraph::Queue(GraphEvent event)
{
    HWND window;
    UINT message;
    LONG_PTR instance;
    {
        std::lock_guard guard(m_lock);
        m_events.push_back(event);
        // Nonzero flags suppress only the announcement; the event stays queued.
        window = m_notifyFlags == 0 ? m_notifyWindow : nullptr;
        message = m_notifyMessage;
        instance = m_instanceData;
    }
    m_eventAdded.notify_all();
    if (window)
        PostMessageW(window, message, 0, instance);
}

// Starts the change without waiting for it: S_FALSE means it is still under way, and GetState can
// wait for it. The stopped flag changes only once the request is accepted, so a failed Run does
// not alter it.
HRESULT GstFilterGraph::ChangeState(GstState state, bool stopped)
{
    GstElement* pipeline = Pipeline();
    if (!pipeline)
        return VFW_E_WRONG_STATE;
    GstStateChangeReturn result = gst_element_set_state(pipeline, state);
    gst_object_unref(pipeline);
    if (result == GST_STATE_CHANGE_FAILURE)
        return E_FAIL;
    std::lock_guard guard(m_lock);
    m_stopped = stopped;
    return result == GST_STATE_CHANGE_ASYNC ? S_FALSE : S_OK;
}

HRESULT GstFilterGraph::GetState(LONG timeoutMs, LONG* state)
{
    GstElement* pipeline = Pipeline();
    if (!pipeline) {
        *state = State_Stopped;
        return S_OK;
    }
    GstState current = GST_STATE_NULL;
    // A negative time-out waits without limit and 0 only polls; 500 becomes 500,000,000 ns.
    GstStateChangeReturn result = gst_element_get_state(pipeline, &current, nullptr,
        timeoutMs < 0 ? GST_CLOCK_TIME_NONE : static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
    gst_object_unref(pipeline);
    bool stopped;
    {
        std::lock_guard guard(m_lock);
        stopped = m_stopped;
    }
    *state = stopped || current < GST_STATE_PAUSED ? State_Stopped
        : current == GST_STATE_PLAYING             ? State_Running
                                                   : State_Paused;
    if (result == GST_STATE_CHANGE_FAILURE)
        return E_FAIL;
    // While a change is under way, the state already written is the one reached so far, not the
    // target: PAUSED during a Run that has not finished.
    return result == GST_STATE_CHANGE_ASYNC ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

HRESULT GstFilterGraph::GetDuration(LONGLONG* duration)
{
    GstElement* pipeline = Pipeline();
    if (!pipeline)
        return VFW_E_WRONG_STATE;
    gint64 ns = 0;
    // The pipeline is asked each time, since it may have learnt the length since the render; the
    // scanned value is only the fallback.
    bool known = gst_element_query_duration(pipeline, GST_FORMAT_TIME, &ns);
    gst_object_unref(pipeline);
    if (!known) {
        std::lock_guard guard(m_lock);
        ns = m_scannedDuration;
    }
    // Negative when neither the pipeline nor the scan knows the length. Otherwise it is cut to 100
    // ns units: 3 seconds, 3,000,000,000 ns, become 30,000,000.
    if (ns < 0)
        return E_FAIL;
    *duration = ns / 100;
    return S_OK;
}

HRESULT GstFilterGraph::GetCurrentPosition(LONGLONG* position)
{
    GstElement* pipeline = Pipeline();
    if (!pipeline)
        return VFW_E_WRONG_STATE;
    gint64 ns = 0;
    bool known = gst_element_query_position(pipeline, GST_FORMAT_TIME, &ns);
    gst_object_unref(pipeline);
    *position = known ? ns / 100 : 0; // not known before the first buffer: the start
    return S_OK;
}

HRESULT GstFilterGraph::SetPositions(
    LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD stopFlags)
{
    if (stopFlags != AM_SEEKING_NoPositioning)
        return E_NOTIMPL;
    // Asking for no movement succeeds even without a pipeline.
    if (currentFlags == AM_SEEKING_NoPositioning)
        return S_OK;
    if (currentFlags != AM_SEEKING_AbsolutePositioning || !current || *current < 0)
        return E_INVALIDARG;
    GstElement* pipeline = Pipeline();
    if (!pipeline)
        return VFW_E_WRONG_STATE;
    // Pending state changes first, so the seek acts on a settled pipeline.
    gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
    // FLUSH discards what is already queued, so the seek also takes effect while paused; ACCURATE
    // goes to the exact time and not to a nearby key frame. 5 seconds come in as 50,000,000 units
    // and go out as 5,000,000,000 ns.
    bool sought = gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), *current * 100);
    // A flushing seek makes the pipeline pre-roll again in the background; waiting lets a position
    // read afterwards show the new place.
    if (sought)
        gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
    gst_object_unref(pipeline);
    return sought ? S_OK : E_FAIL;
}

HRESULT GstFilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs)
{
    // The wait releases this lock, so Queue can add an event meanwhile. The predicate covers
    // events queued before the call as well as spurious wake-ups.
    std::unique_lock guard(m_lock);
    auto ready = [this] { return !m_events.empty(); };
    // A negative time-out waits until an event comes; 0 only looks.
    if (timeoutMs < 0)
        m_eventAdded.wait(guard, ready);
    else if (!m_eventAdded.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready))
        return kEventTimeout;
    GraphEvent event = m_events.front();
    m_events.pop_front();
    *code = event.code, *param1 = event.param1, *param2 = event.param2;
    return S_OK;
}

HRESULT GstFilterGraph::put_Volume(LONG volume)
{
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    GstElement* pipeline;
    {
        std::lock_guard guard(m_lock);
        m_volume = volume;
        // The reference is taken inline because Pipeline() would lock the mutex already held here.
        pipeline = m_pipeline ? GST_ELEMENT(gst_object_ref(m_pipeline)) : nullptr;
    }
    if (pipeline) {
        // The same conversion as in RenderFile: -602, about -6 dB, gives roughly 0.5.
        g_object_set(pipeline, "volume", std::pow(10.0, volume / 2000.0), nullptr);
        gst_object_unref(pipeline);
    }
    return S_OK;
}

// Reads the size from the caps negotiated on the first video stream's pad. No such stream, no caps
// yet or caps without a size all give VFW_E_NOT_CONNECTED and leave the outputs untouched.
HRESULT GstFilterGraph::GetVideoSize(LONG* width, LONG* height)
{
    GstElement* pipeline = Pipeline();
    if (!pipeline)
        return VFW_E_NOT_CONNECTED;
    GstPad* pad = nullptr;
    g_signal_emit_by_name(pipeline, "get-video-pad", 0, &pad);
    gst_object_unref(pipeline);
    if (!pad)
        return VFW_E_NOT_CONNECTED;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    if (!caps)
        return VFW_E_NOT_CONNECTED;
    // The structure belongs to the caps, so they are released only after the numbers have been
    // read.
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    gint w = 0, h = 0;
    bool known = gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h);
    gst_caps_unref(caps);
    if (!known)
        return VFW_E_NOT_CONNECTED;
    *width = w, *height = h;
    return S_OK;
}

} // namespace

HRESULT CreateFilterGraph(std::shared_ptr<IGraphBuilder>* graph)
{
    if (!graph)
        return E_POINTER;
    // GStreamer must be initialised before RenderFile makes its first element.
    InitOnce();
    *graph = std::make_shared<GstFilterGraph>();
    return S_OK;
}

#if defined(__SANITIZE_ADDRESS__)
// GLib keeps what it allocates when it is loaded for the process's whole life, and the libav
// WMA decoder loses the side data of its packets; the leak checker of the sanitizer builds is
// told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\nleak:libavcodec.so\nleak:libavutil.so\n";
}
#endif
