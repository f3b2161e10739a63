// For the players' tests: the VM window, on a thread of its own, whose procedure offers every
// message to the media code first, as the VM window's does; the media log and the media events
// the players post, as captured; the media files that the tools made.
#pragma once

#include "wbx/src/MMAPIv2/MediaWindow.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/user/User.h"
#include "wbx/src/MMAPIv2/MediaPlayer.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

// Construction returns once the window's thread has tried to create the window, or after ten
// seconds. Destruction closes the window through its own message loop, joins the thread and then
// frees the event. The window must be created on the thread that pumps it, since Windows delivers
// a window's messages to its creating thread.
class MediaTestWindow {
public:
    MediaTestWindow()
        : m_ready(CreateEventW(nullptr, TRUE, FALSE, nullptr))
        , m_thread([this] { Run(); })
    {
        // Run() sets the event after storing m_hwnd, so once this wait succeeds the handle can be
        // read from the test's thread.
        WaitForSingleObject(m_ready, 10000);
    }
    ~MediaTestWindow()
    {
        // Posted, because DestroyWindow works only on the thread that owns the window.
        PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
        m_thread.Join();
        // Closed after the join, when Run() can no longer signal it.
        CloseHandle(m_ready);
    }
    // The thread's lambda holds `this` and the destructor closes a handle, so a copy would break
    // both.
    MediaTestWindow(const MediaTestWindow&) = delete;
    MediaTestWindow& operator=(const MediaTestWindow&) = delete;
    HWND Hwnd() const { return m_hwnd; }
    DWORD ThreadId() const { return m_thread.Id(); }

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // A nonzero result ends the handling here; with 0 the message goes on to the close and
        // default handling below.
        if (LRESULT media = MediaRmi_OnWindowMessage(hwnd, message, wParam, lParam))
            return media;
        if (message == WM_CLOSE) {
            DestroyWindow(hwnd);
            // Puts WM_QUIT in the queue, for which GetMessageW returns 0 and ends the loop in
            // Run().
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    void Run()
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = u"MediaTestVm";
        // The result is not checked: for a later window in the same process the class exists
        // already, and its name still finds it.
        RegisterClassW(&wc);
        m_hwnd = CreateWindowExW(
            0, u"MediaTestVm", nullptr, 0, 0, 0, 176, 208, nullptr, nullptr, nullptr, nullptr);
        SetEvent(m_ready);
        MSG msg;
        // Comparing with 0 also ends the loop on GetMessageW's error result, -1.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    }

    HANDLE m_ready;
    HWND m_hwnd = nullptr;
    // Declared last: members are initialised in order, so the event exists and m_hwnd is null
    // before the thread starts to use them.
    usertest::Thread m_thread;
};

namespace mediatest {

// Guards both g_log and g_events, which are written from whichever thread logs or posts.
inline std::mutex g_lock;
inline std::vector<std::string> g_log;
struct Event {
    int32_t player, type, event;
    int64_t time;
    std::chrono::steady_clock::time_point at;
};
inline std::vector<Event> g_events;

// Keeps the low byte of each character, which suits ASCII text; U+20AC would be stored as 0xAC.
// The text is built before the lock is taken, to hold it briefly.
inline void Capture(const char16_t* piece)
{
    std::string text;
    for (; *piece; ++piece)
        text += static_cast<char>(*piece);
    std::lock_guard guard(g_lock);
    g_log.push_back(text);
}

// Searches piece by piece, so text that the log split over two pieces is not found.
inline bool Logged(const std::string& part)
{
    std::lock_guard guard(g_lock);
    for (const auto& line : g_log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

inline int32_t RecordEvent(const int32_t* e)
{
    std::lock_guard guard(g_lock);
    // The time comes as two halves, high one first. The low half is made unsigned before widening,
    // or its sign bits would overwrite the high half: 1 and -1 give 0x1FFFFFFFF.
    int64_t time = (static_cast<int64_t>(e[3]) << 32) | static_cast<uint32_t>(e[4]);
    g_events.push_back({ e[0], e[1], e[2], time, std::chrono::steady_clock::now() });
    return 0;
}

// Returns a copy, so a test can walk through it while players go on posting.
inline std::vector<Event> EventsOf(int32_t player)
{
    std::lock_guard guard(g_lock);
    std::vector<Event> found;
    for (const auto& e : g_events)
        if (e.player == player)
            found.push_back(e);
    return found;
}

// Takes no lock itself: EventsOf() does, and locking the same std::mutex twice on one thread is
// not allowed.
inline int Count(int32_t player, int32_t event)
{
    int n = 0;
    for (const auto& e : EventsOf(player))
        n += e.event == event;
    return n;
}

// A file that cannot be opened gives an empty vector.
inline std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// The chosen output format leaves just the number of seconds; std::stod throws if ffprobe printed
// none.
inline double ProbeSeconds(const std::string& path)
{
    auto out = platform::testsupport::RunCommand(
        { "ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path });
    return std::stod(out.output);
}

// Each test: its device root, the null audio sink, a VM window, and the log and events captured.
class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture()
    {
        MmapiSetLogOutput(&Capture);
        MediaPlayer_SetEventPoster(&RecordEvent);
        // Taken because the window thread, already running as a member, may log or post at the
        // same time.
        std::lock_guard guard(g_lock);
        g_log.clear();
        g_events.clear();
    }
    ~PlayerFixture() override
    {
        // One by one, outside the list's lock: a player's end may wait for the window thread,
        // which may be waiting for that lock to run a posted call.
        MediaPlayerList* list = MediaPlayerList::GetInst();
        // The empty callback makes WithPlayer a test for existence, so ids that a test has already
        // deleted are skipped. A test that makes more than kMostPlayers players would leave the
        // rest to ResetForTests().
        for (int32_t id = 1; id <= kMostPlayers; ++id)
            if (list->WithPlayer(id, [](BasicMediaPlayer&) {}))
                list->DeletePlayer(id);
        list->ResetForTests();
        // Removed last, so events posted while the players end still reach RecordEvent. m_window
        // is a member and outlives this body, so its thread still serves them.
        MediaPlayer_SetEventPoster(nullptr);
    }

    std::string Made(const std::string& name) const { return m_root.Path() + "/made-" + name; }

    // A 440 Hz sine of `seconds`, in the format the name's extension gives.
    std::string Tone(const std::string& name, double seconds)
    {
        std::string path = Made(name);
        std::string d = std::to_string(seconds);
        // The text after the last dot picks the tool and the encoding; an extension not listed
        // runs nothing, and the path comes back without a file made. For "mid" the length is
        // counted in ticks: 480 per beat at 500000 microseconds a beat is 960 a second, so 1.5
        // seconds become 1440.
        std::string ext = name.substr(name.rfind('.') + 1);
        if (ext == "wav")
            platform::testsupport::RunCommand({ "sox", "-n", "-r", "8000", "-c", "1", "-b", "16",
                path, "synth", d, "sine", "440" });
        else if (ext == "amr-nb")
            platform::testsupport::RunCommand(
                { "sox", "-n", "-r", "8000", "-c", "1", path, "synth", d, "sine", "440" });
        else if (ext == "aac")
            platform::testsupport::RunCommand({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=f=440:r=44100:d=" + d, "-c:a", "aac", "-f", "adts", path });
        else if (ext == "mp3")
            platform::testsupport::RunCommand({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=f=440:r=44100:d=" + d, "-c:a", "libmp3lame", path });
        else if (ext == "wma")
            platform::testsupport::RunCommand({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=f=440:r=44100:d=" + d, "-c:a", "wmav2", path });
        else if (ext == "lame")
            // MP3 from lame, with an ID3 tag in front.
            platform::testsupport::RunCommand({ "sh", "-c",
                "sox -n -r 44100 -c 1 -b 16 \"$1.wav\" synth " + d
                    + " sine 440 && lame --quiet --add-id3v2 --tt tone \"$1.wav\" \"$1\"",
                "sh", path });
        else if (ext == "3gp")
            platform::testsupport::RunCommand({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=size=176x144:rate=10:d=" + d, "-f", "lavfi", "-i",
                "sine=f=440:r=8000:d=" + d, "-c:v", "h263", "-c:a", "aac", "-shortest", path });
        else if (ext == "mid")
            platform::testsupport::RunCommand({ "/usr/bin/python3", "-c",
                "import mido,sys\n"
                "f=mido.MidiFile(ticks_per_beat=480);t=mido.MidiTrack();f.tracks.append(t)\n"
                "t.append(mido.MetaMessage('set_tempo',tempo=500000,time=0))\n"
                "t.append(mido.Message('note_on',note=69,velocity=100,time=0))\n"
                "t.append(mido.Message('note_off',note=69,velocity=0,time=int(960*"
                    + d + ")))\nf.save(sys.argv[1])\n",
                path });
        return path;
    }

    platform::testsupport::TestDeviceRoot m_root;
    // Declared before m_window, so the setting is in place before the window thread starts and is
    // restored after it ends.
    platform::testsupport::ScopedEnvironment m_audio { "MIVREL_MEDIA_AUDIO", std::nullopt };
    MediaTestWindow m_window;
    std::vector<std::vector<uint8_t>> m_media;
    static constexpr int32_t kMostPlayers = 64; // a test makes fewer; ids start at 1 in each
};

} // namespace mediatest
