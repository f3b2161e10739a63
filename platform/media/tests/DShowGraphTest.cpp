// The filter graph over GStreamer on a WAVE file made with sox: rendering, duration, the end of
// the media after its real length on the clocked null sink, and the refusals.
#include "platform/media/DShow.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::testsupport::RunCommand;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::TestDeviceRoot;

namespace {

class DShowGraph : public ::testing::Test {
protected:
    TestDeviceRoot m_root;
    ScopedEnvironment m_audio { "MIVREL_MEDIA_AUDIO", std::nullopt };
};

TEST_F(DShowGraph, RendersAHandsetFileAndCompletesAfterItsRealLength)
{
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
    EXPECT_EQ(duration, 4000000);
    LONG state = -1;
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);

    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 5000), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), static_cast<HRESULT>(0x80004004u));
    EXPECT_EQ(control->GetState(1000, &state), S_OK);
    EXPECT_EQ(state, State_Running);
}

TEST_F(DShowGraph, RefusesMissingFilesAndDataItCannotPlay)
{
    std::shared_ptr<IGraphBuilder> graph;
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    EXPECT_EQ(
        graph->RenderFile(u"\\My Documents\\none.wav", nullptr), static_cast<HRESULT>(0x80070002u));
    ASSERT_EQ(
        RunCommand({ "sh", "-c", "echo not media > '" + m_root.FsPath("b.wav") + "'" }).exitCode,
        0);
    EXPECT_TRUE(FAILED(graph->RenderFile(u"\\b.wav", nullptr)));
    LONGLONG duration = 0;
    EXPECT_TRUE(FAILED(MediaQuery<IMediaSeeking>(graph)->GetDuration(&duration)));
}

} // namespace
