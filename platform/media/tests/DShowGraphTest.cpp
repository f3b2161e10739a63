// The filter graph over GStreamer on a WAVE file made with sox: rendering, duration, the end of
// the media after its real length on the clocked null sink, and the refusals; the tags of files
// made with ffmpeg.
#include "platform/media/DShow.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using platform::testsupport::RunCommand;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::TestDeviceRoot;

namespace {

// Plays generated media through filter graphs and checks what their interfaces report. Each test
// creates its own graphs, makes its files on the host through m_root's FsPath, and names them to
// RenderFile as device paths with a leading backslash. Seeking, control, event and content
// interfaces are then queried from the same graph, after the rendering attempt. Setup steps use
// ASSERT, since the later steps depend on their results.
class DShowGraph : public ::testing::Test {
protected:
    TestDeviceRoot m_root;
    ScopedEnvironment m_audio { "MIVREL_MEDIA_AUDIO", std::nullopt };
};

TEST_F(DShowGraph, RendersAHandsetFileAndCompletesAfterItsRealLength)
{
    // There is no input file (-n): sox synthesises 0.4 s of mono 16-bit sound, 3200 samples at
    // 8000 Hz.
    ASSERT_EQ(RunCommand({ "sox", "-n", "-r", "8000", "-c", "1", "-b", "16", m_root.FsPath("a.wav"),
                             "synth", "0.4", "sine", "440" })
                  .exitCode,
        0);
    std::shared_ptr<IGraphBuilder> graph;
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    ASSERT_EQ(graph->RenderFile(u"\\a.wav", nullptr), S_OK);
    auto seeking = MediaQuery<IMediaSeeking>(graph);
    auto control = MediaQuery<IMediaControl>(graph);
    auto events = MediaQuery<IMediaEventEx>(graph);
    ASSERT_TRUE(seeking && control && events);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    // Durations are in units of 100 ns: 0.4 s times 10,000,000 is 4,000,000.
    EXPECT_EQ(duration, 4000000);
    LONG state = -1;
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);

    // Taken before Run, so that the measured span cannot come out shorter than the playback.
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 5000), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Slightly under the 400 ms of sound, to leave some slack; a sink that ignored the clock would
    // finish far sooner.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));
    // E_ABORT is what GetEvent gives when its timeout passes without an event, so completion was
    // reported once.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), static_cast<HRESULT>(0x80004004u));
    // Reaching the end does not stop the graph: it still counts as running.
    EXPECT_EQ(control->GetState(1000, &state), S_OK);
    EXPECT_EQ(state, State_Running);
}

TEST_F(DShowGraph, RefusesMissingFilesAndDataItCannotPlay)
{
    std::shared_ptr<IGraphBuilder> graph;
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    // ERROR_FILE_NOT_FOUND (2) wrapped as an HRESULT.
    EXPECT_EQ(
        graph->RenderFile(u"\\My Documents\\none.wav", nullptr), static_cast<HRESULT>(0x80070002u));
    // Plain text under a .wav name, so the extension alone must not make it playable.
    ASSERT_EQ(
        RunCommand({ "sh", "-c", "echo not media > '" + m_root.FsPath("b.wav") + "'" }).exitCode,
        0);
    EXPECT_TRUE(FAILED(graph->RenderFile(u"\\b.wav", nullptr)));
    LONGLONG duration = 0;
    // After two failed renders the same graph has no duration to give.
    EXPECT_TRUE(FAILED(MediaQuery<IMediaSeeking>(graph)->GetDuration(&duration)));
}

// The tags a source carries, as rendering found them: ID3 in an MP3, Vorbis comments in Ogg;
// none in a WAVE (S_FALSE, empty).
TEST_F(DShowGraph, TheSourcesTagsAreReadWhileItRenders)
{
    struct Case {
        const char* file;
        std::vector<std::string> codec;
        bool tagged;
    };
    const Case cases[] = {
        { "a.mp3", { "-c:a", "libmp3lame" }, true },
        { "a.ogg", { "-c:a", "libvorbis" }, true },
        { "a.wav", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> line { "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=0.3" };
        line.insert(line.end(), c.codec.begin(), c.codec.end());
        // The tags go in before the output path, because ffmpeg applies options to the next file
        // named.
        if (c.tagged)
            line.insert(line.end(),
                { "-metadata", "title=A Title", "-metadata", "artist=Some One", "-metadata",
                    "copyright=(c) Us", "-metadata", "date=2026" });
        line.push_back(m_root.FsPath(c.file));
        ASSERT_EQ(RunCommand(line).exitCode, 0);
        std::shared_ptr<IGraphBuilder> graph;
        ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
        const std::string path = std::string("\\") + c.file;
        ASSERT_EQ(
            graph->RenderFile(std::u16string(path.begin(), path.end()).c_str(), nullptr), S_OK);
        auto content = MediaQuery<IAMMediaContent>(graph);
        ASSERT_TRUE(content);
        std::u16string author, title, copyright, date;
        // S_FALSE is a success code too, so SUCCEEDED could not tell an absent tag from a present
        // one.
        const HRESULT expected = c.tagged ? S_OK : S_FALSE;
        EXPECT_EQ(content->get_AuthorName(&author), expected);
        EXPECT_EQ(content->get_Title(&title), expected);
        EXPECT_EQ(content->get_Copyright(&copyright), expected);
        EXPECT_EQ(content->get_Date(&date), expected);
        if (c.tagged) {
            EXPECT_EQ(author, u"Some One");
            EXPECT_EQ(title, u"A Title");
            EXPECT_EQ(copyright, u"(c) Us");
            EXPECT_EQ(date, u"2026");
        } else {
            EXPECT_EQ(author + title + copyright + date, u"");
        }
    }
}

} // namespace
