// The toolkit's Java peers and the GUI event bridge called as the interpreter calls them, over
// the toolkit started on the port's real table: the start and the stopped run, a list's items
// and keys, its events in the UI queue, and Java's answer run through the response table.
#include "graphics/GUIToolKitPortTable.h"
#include "graphics/QmFont.h"
#include "graphics/VirtualScreen.h"
#include "natives/GuiEventNatives.h"
#include "natives/mvNatives.h"
#include "platform/gdi/Fonts.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginEvent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginList.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginPopUpList.h"
#include "toolkit/QginText.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvVmCallback.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/EventFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// GuiResponseWord.cpp
int32_t TestGuiResponseWord(void (*handler)(const int32_t* record));

namespace {

using namespace platform::vm;

// Ends in a slash, so that a bare class name can be appended.
constexpr const char* kKivo = "com/mivrel/kivo/";
// kClick is the kind of key event and kKeyDown the key itself, the one that moves a list's focus
// to the next item; it does not mean that a key is pressed.
constexpr int32_t kKeyDown = 19, kClick = 3;

// Takes the class name as a string because most callers join it from kKivo. A missing binding
// fails the test but is still returned as null.
vmNativeFunction Native(const std::string& className, const char* method, const char* descriptor)
{
    vmNativeFunction native = FindNativeBinding(className.c_str(), method, descriptor);
    EXPECT_NE(native, nullptr) << className << "." << method << descriptor;
    return native;
}

class KivoNatives : public services_core::EventFixture {
protected:
    void SetUp() override
    {
        // Chosen before the base set-up and given back only after the base tear-down, so the
        // backend does not change while fonts and graphics are up.
        platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
        EventFixture::SetUp();
        mvNatives_registerBindings();
        kjava_gfx_init();
        // Read once graphics are up; fonts and alpha blending are both sized from this one record
        // and so agree.
        const QmVideoProperty screen = QmVideoGetPropertyRecord();
        KJFimplFont_Init(screen.width, screen.height);
        KJFimplAlphaBlend_Init(screen.width, screen.height);
        initialize_qm_font();
        // Empties the callback list, so that the single callback counted in the first test is the
        // one the toolkit's start adds.
        mvVmCallback_reset();
    }
    void TearDown() override
    {
        ClearPendingException(m_thread);
        // Ends the toolkit first, whether or not the test stopped it. Fonts, blending and graphics
        // then go down in the reverse of their order in SetUp.
        QginFinalize();
        finalize_qm_font();
        KJFimplAlphaBlend_Fin();
        KJFimplFont_Fin();
        kjava_gfx_fin();
        EventFixture::TearDown();
        platform::gdi::SetFontBackendForTests(std::nullopt);
    }

    // Pushes `this` (unless 0 is not wanted) and the int arguments; the int result or -999.
    int32_t Call(vmNativeFunction native, JavaRef self, std::vector<int32_t> arguments,
        bool instance = true, char result = 'I')
    {
        if (instance)
            PushRef(m_thread, self);
        for (int32_t argument : arguments)
            PushInt(m_thread, argument);
        // The count leaves out `this`, which lies below the arguments on the stack; the instance
        // flag tells the call that it is there.
        const NativeOutcome outcome = InvokeNative(
            m_thread, native, static_cast<int32_t>(arguments.size()), instance, result);
        EXPECT_EQ(outcome, NativeOutcome::Returned);
        // A void or failed call leaves no result to pop, so the stack is not touched and -999 only
        // marks the absence of a value.
        if (outcome != NativeOutcome::Returned || result == 'V')
            return -999;
        const auto value = static_cast<int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        return value;
    }
    // For classes under kKivo only, since the prefix is added here; natives of the lcdui classes
    // go through Call and Native with their full name.
    int32_t Static(const std::string& cls, const char* method, const char* descriptor,
        std::vector<int32_t> arguments = {}, char result = 'I')
    {
        return Call(Native(kKivo + cls, method, descriptor), 0, arguments, false, result);
    }
    bool Start() { return Static("KivoComponent", "nativeInitialize", "()Z") == 1; }

    // An object of the class holding the handle, as its constructor leaves it.
    JavaRef Peer(const std::string& cls, int32_t handle)
    {
        // No constructor runs and no component is made: the handle is written straight into the
        // field, so the caller creates the component beforehand, or passes -1 for a peer that has
        // none.
        const JavaRef classRef = mvNativeMethod_findClass((kKivo + cls).c_str());
        EXPECT_NE(classRef, 0) << cls;
        m_objects.push_back(NewInstance(ClassFromRef(classRef)));
        mvNativeMethod_setIntField(
            mvNativeMethod_getFieldID("kivoHandle", "I", classRef), m_objects.back(), handle);
        return m_objects.back();
    }
    // A GUI event object made from the words as the UI event thread gets them.
    JavaRef GuiEvent(const std::vector<int32_t>& words)
    {
        const JavaRef classRef = mvNativeMethod_findClass("javax/microedition/lcdui/KivoGUIEvent");
        m_objects.push_back(NewInstance(ClassFromRef(classRef)));
        const JavaRef event = m_objects.back();
        const char* names[]
            = { "componentHandle", "type", "eventID", "param1", "param2", "param3", "param4" };
        // Words 1 to 7 fill these fields in order; word 0, the kind of the queued event, and word
        // 8 are not copied. For { 2, -1, 0, id, 1, 2, 3, 4, 77, response } the handle is -1, the
        // type 0 and param1 is 1. The vector must have ten words, because the indexes are not
        // checked.
        for (int i = 0; i < 7; ++i)
            mvNativeMethod_setIntField(mvNativeMethod_getFieldID(names[i], "I", classRef), event,
                words[static_cast<std::size_t>(i) + 1]);
        mvNativeMethod_setIntField(
            mvNativeMethod_getFieldID("responseHandler", "I", classRef), event, words[9]);
        return event;
    }
    // Plays Java's answer to a GUI event. The class's own nativeInitialize goes first on each
    // call, and it must answer 1 on repeated calls too.
    void NotifyDone(JavaRef event)
    {
        EXPECT_EQ(Static("AbstractKivoGUIEvent", "nativeInitialize", "()Z"), 1);
        Call(Native("javax/microedition/lcdui/KivoGUIEvent", "notifyDone", "()V"), event, {}, true,
            'V');
    }
    // The UI event thread's queues; its id.
    int32_t UiQueues()
    {
        // The id returned is the one TakeAll needs to empty the thread's queues.
        return Call(
            Native("javax/microedition/lcdui/UiEventThread", "initEventQueue", "(I)I"), 0, { 10 });
    }
    std::vector<JavaRef> m_objects; // kept only while no collection runs (no stress)
};

TEST_F(KivoNatives, TheToolkitStartsOnThePortTableEndsWithTheRunAndStartsAfresh)
{
    ASSERT_TRUE(Start());
    EXPECT_NE(QginGetModuleMaskA() & kQginStartedBit, 0u);
    // Both the port table and the event handler are put in place by the start, not by the fixture.
    EXPECT_EQ(QginGetPortTable(), QmGetGUIToolKitPortTable());
    EXPECT_EQ(QginGUIEventGetHandler(), mvGuiToolkit_postGUIEvent);
    ASSERT_EQ(mvVmCallback_count(), 1);
    // Creating a title proves that the toolkit works. It is deleted before the stop, so that the
    // handle count below speaks only of the toolkit's own objects.
    const int32_t title = Static("KivoTitle", "nativeCreate", "(I)I", { 273 });
    ASSERT_NE(title, -1);
    Static("KivoTitle", "nativeDelete", "(I)V", { title }, 'V');

    // Runs the callback counted above, which takes the toolkit down as the end of a run does.
    mvVmCallback_notifyStopped(0);
    EXPECT_EQ(QginGetModuleMaskA() & kQginStartedBit, 0u);
    EXPECT_EQ(QginHandleCount(), 0) << "the toolkit's own objects are gone";
    mvVmCallback_reset();
    ASSERT_TRUE(Start());
    EXPECT_NE(QginGetModuleMaskA() & kQginStartedBit, 0u);
    EXPECT_NE(Static("KivoTitle", "nativeCreate", "(I)I", { 273 }), -1);
}

TEST_F(KivoNatives, AListTakesItsItemsAndTextsAndMovesItsFocusByAKey)
{
    ASSERT_TRUE(Start());
    // Made before the list, so that the events the list raises have a queue to go to.
    UiQueues();
    const int32_t handle = Static("KivoImplicitList", "nativeCreate", "(I)I", { 262 });
    ASSERT_NE(handle, -1);
    const JavaRef list = Peer("KivoImplicitList", handle);
    // The natives are bound under the class that declares them, so the list's calls are looked up
    // in KivoList, KivoListBox and KivoComponent although the object is a KivoImplicitList.
    const std::string kList = std::string(kKivo) + "KivoList";
    for (int32_t i = 0; i < 3; ++i)
        Call(Native(kList, "insertItem", "(I)V"), list, { i }, true, 'V');
    EXPECT_EQ(Call(Native(kList, "getSize", "()I"), list, {}), 3);
    // setText (int, String): a String argument
    PushRef(m_thread, list);
    PushInt(m_thread, 1);
    // Call pushes only ints after `this`, so a String argument has to be pushed by hand. The count
    // of 2 below is the index and the text.
    PushRef(m_thread, testhooks::MakeString(u"Two"));
    ASSERT_EQ(
        InvokeNative(m_thread, Native(kList, "setText", "(ILjava/lang/String;)V"), 2, true, 'V'),
        NativeOutcome::Returned);
    // Reads the text back through the toolkit itself, which shows that it reached item 1 and not
    // just the Java side.
    const int32_t text = QginListItemGetText(QginListGetItem(handle, 1));
    ASSERT_NE(text, -1);
    // The characters are copied into a string while the lock is held; the unlock must follow on
    // the same handle.
    EXPECT_EQ(std::u16string(QginStringLockChars(text), 3), u"Two");
    QginStringUnlockChars(text);
    const std::string kBox = std::string(kKivo) + "KivoListBox";
    const std::string kComponent = std::string(kKivo) + "KivoComponent";
    // The list is sized, shown, given its state and focused on item 0 before the key arrives, so
    // one step down must end at index 1.
    Call(Native(kComponent, "setSize", "(II)V"), list, { 200, 100 }, true, 'V');
    Call(Native(kComponent, "show", "(I)V"), list, { QginGetGraphics() }, true, 'V');
    Call(Native(kComponent, "setState", "(I)V"), list, { 3 }, true, 'V');
    Call(Native(kBox, "setFocusedIndex", "(I)V"), list, { 0 }, true, 'V');
    EXPECT_EQ(Call(Native(kComponent, "getType", "()I"), list, {}), QginComponentGetType(handle));
    Call(Native(kComponent, "processKeyEvent", "(IIC)I"), list, { kClick, kKeyDown, 0 });
    EXPECT_EQ(Call(Native(kBox, "getFocusedIndex", "()I"), list, {}), 1);

    // The deleted component: finalize of the object that still holds it would be a second delete
    Call(Native(kKivo + std::string("KivoImplicitList"), "nativeDelete", "(I)V"), 0, { handle },
        false, 'V');
    // -1 is what a failed create answers and stands for no component; finalize of such a peer has
    // to return normally.
    const JavaRef emptied = Peer("KivoImplicitList", -1);
    Call(
        Native(kKivo + std::string("KivoImplicitList"), "finalize", "()V"), emptied, {}, true, 'V');
}

// The recorded response record of the test's own response function.
std::vector<int32_t> g_record;
// A response function gets nothing but the record, so the words are copied into a global that the
// test reads after the call.
void RecordResponse(const int32_t* record) { g_record.assign(record, record + 7); }

TEST_F(KivoNatives, GuiEventsReachTheUiQueueAndJavasAnswerRunsTheResponseOfTheirWordOnly)
{
    ASSERT_TRUE(Start());
    const int32_t ui = UiQueues();
    const int32_t list = QginPopUpListCreate(262);
    ASSERT_NE(list, -1);
    QginListInsertItem(list, 0);
    QginComponentSetSize(list, 100, 18);
    QginComponentShow(list, QginGetGraphics());
    QginComponentSetState(list, 2);
    // Throws away the events of creating and showing the list, so that the next take holds only
    // what the select key raises.
    TakeAll(ui);
    QginKeyEvent select { list, kClick, kQginKeySelect, 0 };
    QginComponentProcessKeyEvent(&select);
    // The screen request, with the list's kind and the word of the pop-up's opening
    std::vector<int32_t> request;
    // The size is tested before word 3 is read, so shorter events are skipped safely. If no
    // request was posted, `request` stays empty and the assertion below stops the test.
    for (const std::vector<int32_t>& event : TakeAll(ui))
        if (event.size() == 10 && event[3] == QG_GUI_EVT_REQUEST_SCREEN)
            request = event;
    ASSERT_EQ(request.size(), 10u);
    EXPECT_EQ(request[0], 2);
    EXPECT_EQ(request[1], list);
    EXPECT_EQ(request[2], QginComponentGetType(list));
    EXPECT_EQ(request[9], mvGuiToolkit_responseWord(kQginResponsePopUpListOpen));
    EXPECT_NE(request[9], 0);

    // A forged word runs nothing and is logged; the true one opens the pop-up
    console_recorder::Take();
    // Only the response word differs from the true request, so the refusal can come from nothing
    // else. 0x7FFF is the 32767 looked for in the log.
    std::vector<int32_t> forged = request;
    forged[9] = 0x7FFF;
    NotifyDone(GuiEvent(forged));
    EXPECT_EQ(QginComponentIsShown(QginPopUpListGetPopUp(list)), 0);
    EXPECT_NE(console_recorder::Take().find("unknown response 32767"), std::string::npos);
    // The same event with its own word now opens the pop-up that the forged one left hidden.
    NotifyDone(GuiEvent(request));
    EXPECT_EQ(QginComponentIsShown(QginPopUpListGetPopUp(list)), 1);
    QginPopUpListDelete(list);
}

TEST_F(KivoNatives, AnEventOfNoComponentHasKindZeroAndTheResponseRecordStartsWithTheEventId)
{
    ASSERT_TRUE(Start());
    const int32_t ui = UiQueues();
    TakeAll(ui);
    // The first field, 77, travels to word 8 of the queued event, and the handle -1 to word 1.
    // With no component to ask, the kind in word 2 is 0.
    const QginGUIEvent posted { 77, -1, QG_GUI_EVT_VALUE_CHANGED, 1, 2, 3, 4 };
    EXPECT_NE(mvGuiToolkit_postGUIEvent(kQginResponseNone, &posted), 0);
    const std::vector<std::vector<int32_t>> events = TakeAll(ui);
    ASSERT_EQ(events.size(), 1u);
    // An event posted with kQginResponseNone still carries a word, that of the empty response, so
    // Java can answer it like the others.
    EXPECT_EQ(events[0],
        (std::vector<int32_t> { 2, -1, 0, QG_GUI_EVT_VALUE_CHANGED, 1, 2, 3, 4, 77,
            mvGuiToolkit_responseWord(kQginResponseEmpty) }));
    // The empty response does nothing
    NotifyDone(GuiEvent(events[0]));

    std::vector<int32_t> words = events[0];
    // Puts the test's own function in the place of the empty response, to see which words a
    // response is given.
    words[9] = TestGuiResponseWord(RecordResponse);
    g_record.clear();
    NotifyDone(GuiEvent(words));
    // The order differs from the queue's: the event id comes first, then handle, kind and the four
    // parameters. The 77 and the response word are not passed on.
    EXPECT_EQ(g_record, (std::vector<int32_t> { QG_GUI_EVT_VALUE_CHANGED, -1, 0, 1, 2, 3, 4 }));
}

TEST_F(KivoNatives, ARefusedPostEndsTheRunWithItsMessage)
{
    ASSERT_TRUE(Start());
    UiQueues();
    const QginGUIEvent posted { 0, -1, QG_GUI_EVT_VALUE_CHANGED, 0, 0, 0, 0 };
    console_recorder::Take();
    int exitCode = 0;
    try {
        // Nothing takes events from the queue, so it fills up and a post ends the run by RunExit.
        // The 1000 is only an upper bound: if no post were refused, the exit code would stay 0 and
        // the check below would fail.
        for (int i = 0; i < 1000; ++i)
            mvGuiToolkit_postGUIEvent(kQginResponseNone, &posted);
    } catch (const RunExit& exit) {
        exitCode = exit.ExitCode();
    }
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(console_recorder::Take().find("GUI event queue full!"), std::string::npos);
    EXPECT_NE(testhooks::VmOutput().find("GUIToolKit error"), std::string::npos);
}

} // namespace
