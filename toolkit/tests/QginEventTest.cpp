// GUI events: the component's hook before the sink, the default sink, requests, and Java's
// answers through the closed table of responses, also when they come late or twice.
#include "toolkit/QginEvent.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

using namespace toolkit_test;

namespace {

using Ints = std::vector<int32_t>;

class QginGUIEvents : public ToolkitTest { };

int32_t g_hookAnswer = 0;
std::vector<int32_t> g_hooked;

int32_t ScriptedHook(int32_t, const QginGUIEvent* event)
{
    g_hooked.push_back(event->id);
    return g_hookAnswer;
}

TEST_F(QginGUIEvents, TheHookRunsBeforeTheSinkAndMayKeepTheEvent)
{
    const int32_t c = CreateTestComponent();
    QginComponentSetEventHook(c, ScriptedHook);
    g_hooked.clear();
    g_hookAnswer = 5;
    EXPECT_EQ(QginGUIEventPostId1(c, QG_GUI_EVT_VALUE_CHANGED, 3), 5);
    EXPECT_EQ(g_hooked, Ints { QG_GUI_EVT_VALUE_CHANGED });
    EXPECT_EQ(Events().gui.size(), 0u);
    g_hookAnswer = 0; // passes it on
    EXPECT_EQ(QginGUIEventPostId2(c, QG_GUI_EVT_COMMAND_OK, 1, 2), 1);
    ASSERT_EQ(Events().gui.size(), 1u);
    const QginGUIEvent& posted = Events().gui[0].event;
    EXPECT_EQ((Ints { posted.first, posted.component, posted.id, posted.param1, posted.param2,
                  posted.param3, posted.param4 }),
        (Ints { 0, c, QG_GUI_EVT_COMMAND_OK, 1, 2, 0, 0 }));
    // For no component the sink has it at once
    EXPECT_EQ(QginGUIEventPostId3(kQginNone, QG_GUI_EVT_REPAINT_SCREEN, 1, 2, 3), 1);
    EXPECT_EQ(g_hooked.size(), 2u);
    EXPECT_EQ(Events().gui.size(), 2u);
    DeleteTestComponent(c);
}

TEST_F(QginGUIEvents, PostingNeedsASinkAndAResponse)
{
    const QginGUIEvent event { 0, kQginNone, QG_GUI_EVT_REPAINT_SCREEN, 0, 0, 0, 0 };
    EXPECT_EQ(ErrorOf([&] { QginGUIEventPostEvent(kQginResponseNone, &event); }), kQginErrorState);
    EXPECT_EQ(
        ErrorOf([] { QginGUIEventPostRequest(kQginResponseNone, kQginNone); }), kQginErrorState);
    EXPECT_EQ(ErrorOf([] { QginGUIEventSetHandler(nullptr); }), kQginErrorArgument);
    EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);
    QginGUIEventInitialize(); // the default sink again
    EXPECT_EQ(ErrorOf([&] { QginGUIEventPostEvent(kQginResponseEmpty, &event); }), kQginErrorState);
}

TEST_F(QginGUIEvents, ARequestCarriesItsResponseToTheSink)
{
    const int32_t c = CreateTestComponent();
    QginGUIEventPostRequest(kQginResponseEmpty, c);
    ASSERT_EQ(Events().gui.size(), 1u);
    EXPECT_EQ(Events().gui[0].event.id, QG_GUI_EVT_REQUEST_SCREEN);
    EXPECT_EQ(Events().gui[0].response, kQginResponseEmpty);
    // Java answers, twice: both run, on a live component
    EXPECT_EQ(QginGUIEventRespond(Events().gui[0].response, &Events().gui[0].event), 1);
    EXPECT_EQ(QginGUIEventRespond(Events().gui[0].response, &Events().gui[0].event), 1);
    DeleteTestComponent(c);
}

TEST_F(QginGUIEvents, AnAnswerForADeletedComponentOrAnUnknownTokenIsIgnored)
{
    const int32_t c = CreateTestComponent();
    QginGUIEventPostRequest(kQginResponseEmpty, c);
    const PostedEvent posted = Events().gui.at(0);
    DeleteTestComponent(c);
    // The MIDlet left the screen before Java answered, and another component took the slot
    const int32_t successor = CreateTestComponent();
    EXPECT_EQ(QginGUIEventRespond(posted.response, &posted.event), 0);
    // Tokens are rows of a closed table: anything else, an address among them, runs nothing
    const auto address = static_cast<int32_t>(reinterpret_cast<intptr_t>(&ScriptedHook));
    QginGUIEvent live = posted.event;
    live.component = successor;
    for (int32_t token : { kQginResponseNone, -1, 2, 1000, address }) {
        SCOPED_TRACE(token);
        EXPECT_EQ(QginGUIEventRespond(token, &live), 0);
    }
    EXPECT_EQ(QginGUIEventRespond(kQginResponseEmpty, &live), 1);
    EXPECT_EQ(QginGUIEventRespond(kQginResponseEmpty, nullptr), 0);
    DeleteTestComponent(successor);
}

int32_t Consumed(QginPointerEvent* event) { return event->x + event->y; }

TEST_F(QginGUIEvents, PointerEventsGoToThePointerHandler)
{
    const int32_t c = CreateTestComponent(
        QginComponentDefaultKeyEvtHandler, QginComponentDefaultActiveKeyEvtHandler, Consumed);
    QginPointerEvent event { c, 1, 0, 3, 4 };
    EXPECT_EQ(QginComponentProcessPointerEvent(&event), 7);
    DeleteTestComponent(c);
    EXPECT_EQ(ErrorOf([&] { QginComponentProcessPointerEvent(&event); }), kQginErrorHandle);
}

} // namespace
